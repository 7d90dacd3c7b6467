#pragma once
// What the folder and system commands of the standard additions share: where the running
// application is, and where a bundle keeps its resources.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <vector>

namespace StandardAdditions {

// The running program: its bundle folder ("…/TextPad.app") when it lives in one, otherwise
// the executable itself.
std::string CurrentApplicationPath();

// The Resources folder of a bundle ("…/X.app/Contents/Resources"); a folder that is no
// bundle is its own resources folder.
std::string ResourcesFolderOf(const std::string& bundle);

// The languages to look for translations in, most wanted first ("de_DE", "de", …, "en",
// "English", "Base"), from the locale variables of the environment.
std::vector<std::string> PreferredLanguages();

// Each group of commands installs its handlers.
OSErr InstallFolderCommands();
OSErr InstallSystemCommands();

}  // namespace StandardAdditions
