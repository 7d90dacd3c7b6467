# The options every test of a sanitizer build runs with, whichever way it was added and
# whatever it starts (the program, osascript-host and the other helpers inherit them): ctest
# reads them into its own environment before it runs the tests of this build folder.
if(NOT TRACELEAF_SANITIZE)
  return()
endif()
if(TRACELEAF_SANITIZE STREQUAL "thread")
  set(options "set(ENV{TSAN_OPTIONS} \"suppressions=${TRACELEAF_TSAN_SUPPRESSIONS} second_deadlock_stack=1\")\n")
else()
  set(leak_options "suppressions=${TRACELEAF_LSAN_SUPPRESSIONS} print_suppressions=0")
  # The sanitizer runtimes of GCC before 14 and clang before 17 misread a thread's dynamic TLS
  # block (the thread-locals of a library loaded with dlopen, such as a component): when malloc
  # happens to place the block 16 bytes past a page boundary, they take it for the block of a
  # glibc older than 2.25, read a start and a size from the 16 bytes before it, and at exit the
  # leak checker scans that made-up range and dies ("Tracer caught signal 11"). Where the block
  # lands depends on every allocation before it, down to the length of the environment, so the
  # runs it hits change with the path of the scratch folder. Those runtimes are told not to
  # follow dynamic TLS: the leak checker then scans fewer roots, which can add a report but
  # never hide a leak.
  if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
     OR (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17))
    string(APPEND leak_options " intercept_tls_get_addr=0")
  endif()
  set(options "set(ENV{LSAN_OPTIONS} \"${leak_options}\")\n")
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/SanitizerEnvironment.ctest.cmake" CONTENT "${options}")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES
  "${CMAKE_BINARY_DIR}/SanitizerEnvironment.ctest.cmake")
