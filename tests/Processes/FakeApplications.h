#pragma once
// Application bundles made on the spot for the process and Launch Services tests: a bundle
// "Name.app" with an Info.plist, optionally a PkgInfo, and a shell script as executable that
// writes down its arguments and the launch parameters it was given, marks itself started and
// then sleeps (as `sleep`, so that ending the process ends it all). The script uses only the
// shell's built-in commands before it sleeps, so a process ended while starting leaves nothing
// behind that still writes into its bundle.

#include "Processes/Processes.h"

#include <QString>
#include <QVariantMap>

#include <filesystem>

namespace fakeapps {

struct Spec {
    QString name;               // "Alpha" makes "Alpha.app"
    QString bundleIdentifier;   // empty: none
    QString signature;          // CFBundleSignature; empty: none
    QString pkgInfo;            // PkgInfo contents; empty: no file
    bool backgroundOnly = false;
    QVariantMap extraInfo;      // more Info.plist entries
};

// Makes the bundle in `folder` and returns its path.
std::filesystem::path MakeApplication(const std::filesystem::path& folder, const Spec& spec);

// The platform root's application folder (made when missing).
std::filesystem::path ApplicationsFolder();

FSRef RefOf(const std::filesystem::path& path);

// Waits up to a few seconds until the executable of a launched bundle has written down what it
// was given; answers whether it did. After this, ending the process writes nothing more.
bool WaitUntilStarted(const std::filesystem::path& bundle);

// What the executable of a launched bundle wrote down: its launch parameters (waits up to
// a few seconds for the file to appear).
QString LaunchParametersSeenBy(const std::filesystem::path& bundle);

// The arguments the executable of a launched bundle was given, one a line (read once its
// launch parameters are there).
QString ArgumentsSeenBy(const std::filesystem::path& bundle);

// Ends every registered process except this one, and waits until they have ended.
void KillLaunchedProcesses();

}  // namespace fakeapps
