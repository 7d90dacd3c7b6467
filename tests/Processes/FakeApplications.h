#pragma once
// Application bundles made on the spot for the process and Launch Services tests: a bundle
// "Name.app" with an Info.plist, optionally a PkgInfo, and a shell script as executable that
// writes down its arguments and the launch parameters it was given and then sleeps (as `sleep`, so that
// ending the process ends it all).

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

// What the executable of a launched bundle wrote down: its launch parameters (waits up to
// a few seconds for the file to appear).
QString LaunchParametersSeenBy(const std::filesystem::path& bundle);

// The arguments the executable of a launched bundle was given, one a line (read once its
// launch parameters are there).
QString ArgumentsSeenBy(const std::filesystem::path& bundle);

// Ends every registered process except this one.
void KillLaunchedProcesses();

}  // namespace fakeapps
