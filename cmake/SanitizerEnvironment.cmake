# The options every test of a sanitizer build runs with, whichever way it was added and
# whatever it starts (the program, osascript-host and the other helpers inherit them): ctest
# reads them into its own environment before it runs the tests of this build folder.
if(NOT TRACELEAF_SANITIZE)
  return()
endif()
if(TRACELEAF_SANITIZE STREQUAL "thread")
  set(options "set(ENV{TSAN_OPTIONS} \"suppressions=${TRACELEAF_TSAN_SUPPRESSIONS} second_deadlock_stack=1\")\n")
else()
  set(options "set(ENV{LSAN_OPTIONS} \"suppressions=${TRACELEAF_LSAN_SUPPRESSIONS} print_suppressions=0\")\n")
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/SanitizerEnvironment.ctest.cmake" CONTENT "${options}")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES
  "${CMAKE_BINARY_DIR}/SanitizerEnvironment.ctest.cmake")
