# traceleaf_add_preference_pane(<Name>
#     SOURCES <source files>          the pane's classes; one of them is the principal class <Name>
#     [UI <.ui forms>]                 compiled into the module; the forms' object names are the
#                                      outlets the pane's code looks up
#     [LIBS <libraries>]              what the module links besides the platform's AppKit,
#                                      Foundation and Qt Widgets (most panes: QVXAppKit)
#     [LABEL <text>]                   the pane's name in the preferences window (CFBundleName)
#     [ICON_LABEL <text>]              its name in the icon overview (NSPrefPaneIconLabel)
#     [IDENTIFIER <bundle id>]         default: com.qvx.traceleaf.prefpane.<Name>
#     [ICON <image file>]              the pane's picture (NSPrefPaneIconFile), copied into Resources
#     [RESOURCES <files>])             copied into Contents/Resources
#
# Builds the pane bundle Traceleaf.app/Contents/PreferencePanes/<Name>.prefPane:
#     Contents/Info.plist             CFBundleIdentifier, CFBundleExecutable, NSPrincipalClass
#                                      = <Name>, the labels
#     Contents/MacOS/<Name>.so        the module, which ends with TRACELEAF_PREFERENCE_PANE_MODULE(<Name>)
#     Contents/Resources/...
# The preferences window finds every bundle of that folder and loads its module with dlopen.
function(traceleaf_add_preference_pane name)
  cmake_parse_arguments(ARG "" "LABEL;ICON_LABEL;IDENTIFIER;ICON" "SOURCES;UI;LIBS;RESOURCES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL "${name}")
  endif()
  if(NOT ARG_ICON_LABEL)
    set(ARG_ICON_LABEL "${ARG_LABEL}")
  endif()
  if(NOT ARG_IDENTIFIER)
    set(ARG_IDENTIFIER "com.qvx.traceleaf.prefpane.${name}")
  endif()
  set(bundle "${TRACELEAF_APP_DIR}/PreferencePanes/${name}.prefPane")

  add_library(${name} MODULE ${ARG_SOURCES} ${ARG_UI})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_AppKit platform_Foundation Qt6::Widgets)
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  traceleaf_loadable_module(${name} "${bundle}/Contents/MacOS")
  set_target_properties(${name} PROPERTIES
    AUTOMOC ON
    AUTOUIC ON
    BUILD_RPATH "${TRACELEAF_APP_DIR}/Frameworks")

  set(PANE_NAME "${name}")
  set(PANE_LABEL "${ARG_LABEL}")
  set(PANE_ICON_LABEL "${ARG_ICON_LABEL}")
  set(PANE_IDENTIFIER "${ARG_IDENTIFIER}")
  set(PANE_VERSION "${PROJECT_VERSION}")
  set(PANE_ICON_FILE "")
  if(ARG_ICON)
    get_filename_component(PANE_ICON_FILE "${ARG_ICON}" NAME)
    list(APPEND ARG_RESOURCES "${ARG_ICON}")
  endif()
  configure_file("${CMAKE_SOURCE_DIR}/cmake/PreferencePaneInfo.plist.in" "${bundle}/Contents/Info.plist" @ONLY)
  file(MAKE_DIRECTORY "${bundle}/Contents/Resources")
  foreach(resource IN LISTS ARG_RESOURCES)
    configure_file("${resource}" "${bundle}/Contents/Resources/" COPYONLY)
  endforeach()
  # The programs and tests that load the panes need them built.
  set_property(GLOBAL APPEND PROPERTY TRACELEAF_PREFERENCE_PANES ${name})
endfunction()
