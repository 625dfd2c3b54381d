# Windows binaries of this build run under a Wine prefix of the build's own:
# 32-bit for the 32-bit build, 64-bit (which holds both kinds) for the 64-bit one.
find_program(WINE_PROGRAM wine REQUIRED)
find_program(WINEBOOT_PROGRAM wineboot REQUIRED)
find_program(WINESERVER_PROGRAM wineserver REQUIRED)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TESSELLON_WINEARCH win64)
else()
  set(TESSELLON_WINEARCH win32)
endif()
set(TESSELLON_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
set(TESSELLON_WINE_ENV
    WINEPREFIX=${TESSELLON_WINEPREFIX} WINEARCH=${TESSELLON_WINEARCH} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TESSELLON_WINE_ENV} ${WINE_PROGRAM})
# tests/support/wine.py reads the architecture from here.
file(WRITE ${CMAKE_BINARY_DIR}/winearch "${TESSELLON_WINEARCH}\n")

# Made once; later builds reuse it. The server is waited for so that the first
# test does not race the prefix's own first start.
add_custom_command(
  OUTPUT ${TESSELLON_WINEPREFIX}/.tessellon-ready
  COMMAND ${CMAKE_COMMAND} -E env ${TESSELLON_WINE_ENV} ${WINEBOOT_PROGRAM} -i > ${CMAKE_BINARY_DIR}/wineboot.log 2>&1
  COMMAND ${CMAKE_COMMAND} -E env ${TESSELLON_WINE_ENV} ${WINESERVER_PROGRAM} -w
  COMMAND ${CMAKE_COMMAND} -E touch ${TESSELLON_WINEPREFIX}/.tessellon-ready
  COMMENT "Making the ${TESSELLON_WINEARCH} Wine prefix"
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${TESSELLON_WINEPREFIX}/.tessellon-ready)
