#pragma once
// Finding applications for scripts: which bundle an `application "…"` names, whether it runs
// and as which process, starting it, and where its scripting definition lies. This is the one
// place of the component that talks to the process registry and Launch Services, whose
// interfaces take the platform's string types; everything here answers in standard types.

#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"
#include "engine/ApplicationObjects.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace AppleScript {

struct LocatedApplication {
    std::string bundlePath;  // empty for a running process that has no bundle
    std::string bundleIdentifier;
    std::string name;
    OSType signature = 0;
    pid_t pid = 0;  // when it runs
};

// The running process the spec names: by name (the bundle's or the process's), bundle
// identifier or signature. Nothing when none runs.
std::optional<LocatedApplication> FindRunningApplication(const ApplicationSpec& spec);

// The running applications of the registry.
std::vector<LocatedApplication> RunningApplications();

// The application the spec names: a running one first, else the bundle Launch Services
// finds. A name with a slash is a path to the bundle. Nothing when there is none.
std::optional<LocatedApplication> FindApplication(const ApplicationSpec& spec);

// The application of a process (for addresses that name processes).
std::optional<LocatedApplication> ApplicationOfProcess(pid_t pid);

// Starts the application (behind the others) and waits until it takes Apple events, calling
// `keepWaiting` now and then: its false ends the wait. Answers the process, or a status:
// the launch's own, -609 when it ended before taking events, -1712 after 20 s.
OSStatus LaunchApplication(const LocatedApplication& application, const std::function<bool()>& keepWaiting,
    pid_t& pid);

// The path an application's file specification names. A specification names its folder by a
// number only the copy of the file system's code that made it knows; when that is another
// (the host's), the folder is looked for among the application folders by that number, the
// low half of the folder's inode. Empty when it is not found.
std::string PathOfApplicationSpec(const FSSpec& spec);

// Whether the process runs and takes Apple events.
bool TakesAppleEvents(pid_t pid);

// When the process started (0 when it does not run): a later process given the same number
// started at another time.
long long ProcessStartTime(pid_t pid);

// Brings the process to the front, as activate does when the application does not.
void BringToFront(pid_t pid);

// The scripting definition the bundle names in its Info.plist ("OSAScriptingDefinition", in
// its Resources folder); empty when it names none, or the file is missing or may not be read
// (see Files/BundleFiles.h: it must lie inside the bundle, links resolved, be a regular file
// and be of a scripting definition's size).
std::string ScriptingDefinitionOf(const std::string& bundlePath);

// The data of the 'aete' resource 0 in the bundle's resource map ("<executable>.rsrc" in its
// Resources folder, the map in the file's data fork or else its resource fork); empty when it
// has none. Read under the rule of Files/BundleFiles.h, as a resource map.
std::string TerminologyResourceOf(const std::string& bundlePath);

// A text entry of the bundle's Info.plist ("CFBundleShortVersionString"); empty when absent.
std::string BundleInfoString(const std::string& bundlePath, const std::string& key);

// Whether the running process is the frontmost one.
bool IsFrontProcess(pid_t pid);

// The scripting definitions of the installed scripting additions ("*.osax" bundles in the
// user's, the local and the system Scripting Additions folders, in that order).
std::vector<std::string> ScriptingAdditionDefinitions();

}  // namespace AppleScript
