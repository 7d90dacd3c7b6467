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
  traceleaf_loadable_module(${target} "${ARG_BUNDLE}/Contents/MacOS")
  set(EXECUTABLE "${target}.so")
  configure_file("${ARG_INFO_PLIST}" "${ARG_BUNDLE}/Contents/Info.plist" @ONLY)
endfunction()
