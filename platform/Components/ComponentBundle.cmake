# traceleaf_component_bundle(<target> BUNDLE <path/Name.component> INFO_PLIST <file>
#                            SOURCES ... [LINKS ...])
# Builds a component's code as a shared library into BUNDLE/Contents/MacOS and puts the
# Info.plist (configured with @VAR@ substitution, EXECUTABLE = the library's file name)
# into BUNDLE/Contents. The platform libraries a component links are linked into it; their
# symbols stay inside the library, which exports only its entry point.
function(traceleaf_component_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE;INFO_PLIST" "SOURCES;LINKS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  # Every symbol must resolve inside the bundle or the libraries it links, except in clang's
  # instrumented builds: there the sanitizer and coverage runtimes are linked into the
  # program only, and the bundle's references to them resolve when the program loads it.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (TRACELEAF_FUZZ OR TRACELEAF_SANITIZE)))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${ARG_BUNDLE}/Contents/MacOS")
  set(EXECUTABLE "${target}.so")
  configure_file("${ARG_INFO_PLIST}" "${ARG_BUNDLE}/Contents/Info.plist" @ONLY)
endfunction()
