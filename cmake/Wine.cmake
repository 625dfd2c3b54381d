# Windows binaries of this build run under a 32-bit Wine prefix of the build's own.
find_program(WINE_PROGRAM wine REQUIRED)
find_program(WINEBOOT_PROGRAM wineboot REQUIRED)
find_program(WINESERVER_PROGRAM wineserver REQUIRED)

set(TESSELLON_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
set(TESSELLON_WINE_ENV
    WINEPREFIX=${TESSELLON_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TESSELLON_WINE_ENV} ${WINE_PROGRAM})

# Made once; later builds reuse it. The server is waited for so that the first
# test does not race the prefix's own first start.
add_custom_command(
  OUTPUT ${TESSELLON_WINEPREFIX}/.tessellon-ready
  COMMAND ${CMAKE_COMMAND} -E env ${TESSELLON_WINE_ENV} ${WINEBOOT_PROGRAM} -i > ${CMAKE_BINARY_DIR}/wineboot.log 2>&1
  COMMAND ${CMAKE_COMMAND} -E env ${TESSELLON_WINE_ENV} ${WINESERVER_PROGRAM} -w
  COMMAND ${CMAKE_COMMAND} -E touch ${TESSELLON_WINEPREFIX}/.tessellon-ready
  COMMENT "Making the 32-bit Wine prefix"
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${TESSELLON_WINEPREFIX}/.tessellon-ready)
