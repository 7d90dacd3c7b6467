# Helpers that keep every folder's CMakeLists.txt short and alike.

# The program's bundle and the platform root live at fixed places in the build tree.
set(TRACELEAF_APP_DIR "${CMAKE_BINARY_DIR}/Traceleaf.app/Contents")
set(TRACELEAF_PLATFORM_ROOT "${CMAKE_BINARY_DIR}/platform-root")
set(TRACELEAF_TEST_DATA "${CMAKE_SOURCE_DIR}/tests/data")

# traceleaf_library(<target> SOURCES ... [LINKS ...])
# One library per folder of the layout; headers are included as "<Folder>/<Header>.h"
# relative to the folder's parent. Libraries are static unless the folder sets
# TRACELEAF_LIBRARY_TYPE to SHARED (the platform layer and the scripting additions, whose state
# must exist once per process); shared ones go to TRACELEAF_LIBRARY_OUTPUT_DIRECTORY.
function(traceleaf_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT DEFINED TRACELEAF_LIBRARY_TYPE)
    set(TRACELEAF_LIBRARY_TYPE STATIC)
  endif()
  add_library(${target} ${TRACELEAF_LIBRARY_TYPE} ${ARG_SOURCES})
  if(TRACELEAF_LIBRARY_TYPE STREQUAL "SHARED" AND DEFINED TRACELEAF_LIBRARY_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${TRACELEAF_LIBRARY_OUTPUT_DIRECTORY}")
  endif()
  get_filename_component(parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
  target_include_directories(${target} PUBLIC "${parent}")
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  target_compile_definitions(${target} PRIVATE
    TRACELEAF_DEFAULT_PLATFORM_ROOT="${TRACELEAF_PLATFORM_ROOT}")
endfunction()

# traceleaf_loadable_module(<target> <folder>)
# What every module loaded with dlopen shares: no "lib" prefix, only its entry functions
# visible, built into <folder>, and every symbol resolved inside the module or the libraries
# it links (clang's instrumented builds excepted: there the sanitizer and coverage runtimes
# are linked into the program only, and the module's references to them resolve when the
# program loads it).
function(traceleaf_loadable_module target folder)
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (TRACELEAF_FUZZ OR TRACELEAF_SANITIZE)))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${folder}")
endfunction()

# traceleaf_builtin_plugin(<name> SOURCES ... [LINKS ...])
# A module of the program's own that is loaded with dlopen only when what it does is first
# needed (QVX::LoadBuiltInPlugIn), so that a launch does not load the libraries it links:
# Traceleaf.app/Contents/PlugIns/<name>.so. It links only what it lists, none of our libraries,
# and exports only its entry function; headers are included as in the folder's library.
function(traceleaf_builtin_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  get_filename_component(parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
  target_include_directories(${name} PRIVATE "${parent}" "${CMAKE_CURRENT_SOURCE_DIR}")
  traceleaf_loadable_module(${name} "${TRACELEAF_APP_DIR}/PlugIns")
endfunction()

# traceleaf_test_main(<target> <widgets>)
# The main function of the test programs, built once: one for programs that show widgets (a
# widget application drawing offscreen), one for the others.
function(traceleaf_test_main target widgets)
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} STATIC "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp")
  target_link_libraries(${target} PRIVATE GTest::gtest Qt6::Widgets traceleaf_testsupport)
  if(widgets)
    target_compile_definitions(${target} PRIVATE TRACELEAF_TEST_WIDGETS=1)
  endif()
endfunction()

# traceleaf_test_precompiled_headers(<test program>)
# The headers nearly every test program includes, compiled once in a program of their own
# with the test programs' flags, so that each test program reads them compiled. Only with clang,
# which reads a compiled header as it needs it; GCC loads all of it, which costs as much as it
# saves.
function(traceleaf_test_precompiled_headers name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT TARGET traceleaf_testheaders)
    add_executable(traceleaf_testheaders "${CMAKE_SOURCE_DIR}/tests/support/PrecompiledHeaders.cpp")
    target_link_libraries(traceleaf_testheaders PRIVATE GTest::gtest Qt6::Widgets)
    target_compile_options(traceleaf_testheaders PRIVATE -O0)
    target_precompile_headers(traceleaf_testheaders PRIVATE
      "${CMAKE_SOURCE_DIR}/tests/support/PrecompiledHeaders.h")
  endif()
  target_precompile_headers(${name} REUSE_FROM traceleaf_testheaders)
  # The meta-object code is included by the sources that need it; the file the automatic moc
  # step adds is empty and would only read the compiled headers.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# traceleaf_test(<name> SOURCES ... [LINKS ...] [WIDGETS] [DISCOVER_AT_TEST_TIME]
#                [TSAN_SUPPRESSIONS <file>])
# One GoogleTest program per area, registered with ctest. Tests never see the real home
# folder: HOME, the XDG folders and the platform root point into the test's own scratch tree.
# DISCOVER_AT_TEST_TIME lists the program's tests when ctest runs rather than when it is
# built, for tables read from a folder whose files come and go. TSAN_SUPPRESSIONS gives a
# program a ThreadSanitizer suppressions file of its own instead of the suite's.
function(traceleaf_test name)
  cmake_parse_arguments(ARG "WIDGETS;DISCOVER_AT_TEST_TIME" "TSAN_SUPPRESSIONS" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Test programs that show widgets draw offscreen; their main function is built once for all.
  set(main traceleaf_testmain)
  if(ARG_WIDGETS)
    set(main traceleaf_testmain_widgets)
  endif()
  traceleaf_test_main(${main} ${ARG_WIDGETS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock traceleaf_testsupport ${main})
  target_compile_definitions(${name} PRIVATE TRACELEAF_TEST_DATA="${TRACELEAF_TEST_DATA}")
  # The tests' own code is compiled without optimisation: what they measure is the code
  # under test, and the test sources are the larger part of the build.
  target_compile_options(${name} PRIVATE -O0)
  traceleaf_test_precompiled_headers(${name})
  include(GoogleTest)
  set(discovery_mode POST_BUILD)
  if(ARG_DISCOVER_AT_TEST_TIME)
    set(discovery_mode PRE_TEST)
  endif()
  # Each property holds one value: the discovered tests' properties pass through a list. The
  # suite's sanitizer options come from cmake/SanitizerEnvironment.cmake; a program with
  # suppressions of its own replaces them.
  set(sanitizer_environment)
  if(TRACELEAF_SANITIZE STREQUAL "thread" AND ARG_TSAN_SUPPRESSIONS)
    set(sanitizer_environment ENVIRONMENT_MODIFICATION
        "TSAN_OPTIONS=set:suppressions=${ARG_TSAN_SUPPRESSIONS} second_deadlock_stack=1")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${discovery_mode} PROPERTIES
    ENVIRONMENT "TRACELEAF_TEST_SCRATCH=${CMAKE_BINARY_DIR}/test-scratch/${name}"
    ${sanitizer_environment})
endfunction()

# traceleaf_fuzz(<name> SOURCES ... [LINKS ...] [RUN_OPTIONS ...])
# A fuzz target defines LLVMFuzzerTestOneInput. With TRACELEAF_FUZZ it links libFuzzer;
# otherwise it becomes a plain program that replays fuzz/corpus/<name> under ctest.
# RUN_OPTIONS are libFuzzer options a run of the target needs (tools/fuzz.sh reads them from
# fuzz_<name>.options beside the program).
function(traceleaf_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;RUN_OPTIONS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS})
  if(TRACELEAF_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    list(JOIN ARG_RUN_OPTIONS " " run_options)
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}.options" CONTENT "${run_options}\n")
  else()
    # The replaying main function, built once for all targets.
    if(NOT TARGET traceleaf_fuzz_replay)
      add_library(traceleaf_fuzz_replay STATIC "${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp")
    endif()
    target_link_libraries(fuzz_${name} PRIVATE traceleaf_fuzz_replay)
    if(TRACELEAF_TESTS)
      add_test(NAME fuzz_replay.${name}
               COMMAND fuzz_${name} "${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}")
    endif()
  endif()
endfunction()
