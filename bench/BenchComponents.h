#pragma once
// The scripting component a bench compiles and runs with, installed into its platform root.

#include "languages/ApplicationModel.h"

#include "AppKit/Alert.h"
#include "Files/Folders.h"

#include <filesystem>
#include <optional>

namespace bench {

// Installs the AppleScript component (built with the benches) and lets the application model
// find it. Only that component is installed; the note about the missing debugging component is
// answered at once.
inline void InstallAppleScriptComponent()
{
    namespace fs = std::filesystem;
    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    const fs::path folder = Files::FolderPathForType(kSystemDomain, kComponentsFolderType);
    fs::create_directories(folder);
    if (!fs::exists(folder / "AppleScript.component"))
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, folder / "AppleScript.component", fs::copy_options::recursive);
    gApplicationModel.ScanOSAComponents();
}

}  // namespace bench
