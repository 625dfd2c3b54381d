# Each test_*.py of the calling folder as a test of its own, PREFIX_test_NAME,
# run by Python with the given label, time-out and environment; PROPERTIES adds
# more test properties (a resource lock, say).
#
#   tessellon_add_script_tests(x11 LABEL x11 TIMEOUT 600 ENVIRONMENT "A=1" "B=2")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(tessellon_add_script_tests prefix)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LABEL;TIMEOUT" "ENVIRONMENT;PROPERTIES")
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME ${prefix}_${name} COMMAND ${Python3_EXECUTABLE} ${script})
    set_tests_properties(${prefix}_${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${ARG_ENVIRONMENT}" ${ARG_PROPERTIES})
  endforeach()
endfunction()
