#pragma once
// Running a script file from the Scripts menu when the application does not run scripts
// itself: script text is compiled, a compiled script (or a script bundle's main script) is
// loaded, and the script runs on the calling (main) thread through the generic scripting
// component, under the scripting lock.
#include "FolderMenus/QVXScriptsMenuController.h"

QVXScriptRunOutcome QVXRunScriptFile(const QString& path);

// Makes QVXRunScriptFile the Scripts menu's script runner.
void QVXInstallScriptFileRunner();
