#include "support/ComponentBundles.h"

#include "Files/Folders.h"
#include "support/ScratchFolder.h"

#include <filesystem>

namespace testsupport {

void InstallComponentBundles()
{
    namespace fs = std::filesystem;
    const struct {
        FSVolumeRefNum domain;
        const char* name;
        const char* source;
    } bundles[] = {
        {kSystemDomain, "AppleScript.component", APPLESCRIPT_COMPONENT_BUNDLE},
        {kUserDomain, "Traceleaf 4.5.component", TRACELEAF_DEBUGGING_COMPONENT_BUNDLE},
    };
    for (const auto& bundle : bundles) {
        const fs::path folder = Files::FolderPathForType(bundle.domain, kComponentsFolderType);
        fs::create_directories(folder);
        if (!fs::exists(folder / bundle.name))
            fs::copy(bundle.source, folder / bundle.name, fs::copy_options::recursive);
    }
}

void InstallAppletSkeleton()
{
    namespace fs = std::filesystem;
    const fs::path skeleton = ScratchRoot() / "platform-root/System/Library/CoreServices/Applet Skeleton";
    if (fs::exists(skeleton))
        return;
    fs::create_directories(skeleton.parent_path());
    fs::copy(APPLET_SKELETON, skeleton, fs::copy_options::recursive);
}

}  // namespace testsupport
