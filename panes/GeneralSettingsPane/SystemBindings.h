#pragma once
// What the general pane changes outside the application: the default editor of script files
// (the desktop's default application of the script MIME types in the user's mimeapps.list,
// and the program's own Launch Services binding, made through the private binding function
// looked up at run time) and the helper application of "applescript" URLs (an Internet
// Config record).

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

#include <QString>

namespace GeneralSettings {

inline constexpr OSType kTraceleafCreator = FOUR_CHAR_CODE("daDU");
inline constexpr OSType kCompiledScriptType = FOUR_CHAR_CODE("osas");
inline constexpr OSType kScriptEditorCreator = FOUR_CHAR_CODE("ToyS");
inline constexpr const char kScriptEditorBundleID[] = "com.apple.ScriptEditor2";

// The desktop's default application of compiled scripts is this application.
bool IsAppletEditor();
// Makes this application the desktop's default of the script MIME types, respectively
// removes it where it is; then binds 'osas' files and the extensions "applescript" and
// "scptd" to this application, respectively to the standard script editor. Failures are
// logged.
void InstallAppletEditor();
void UninstallAppletEditor();

// The "applescript" URL helper is this application. Any failure answers false.
bool IsASURLHelper();
void InstallASURLHelper();
// Gives the helper back to the standard script editor when it is this application; when
// another application holds it, answers that application's name (empty otherwise).
QString UninstallASURLHelper();

}  // namespace GeneralSettings
