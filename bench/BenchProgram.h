#pragma once
// The program's objects for a bench that drives them offscreen: a scratch home whose platform
// root ("root" in it) is its own, the Qt application, the main thread and the AppleScript
// component installed. A bench that talks to TextPad also wants a runtime folder of its own,
// where the Apple-event sockets live. What must be in place before the program's controllers
// start (an application in the platform root) is installed between the program's making and
// makeControllers().

#include "BenchComponents.h"
#include "BenchHome.h"

#include "Application/MainController.h"

#include "AppKit/Application.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>

namespace bench {

class OffscreenProgram {
public:
    enum Runtime { kNoRuntimeFolder, kRuntimeFolder };

    OffscreenProgram(int& argc, char** argv, Runtime runtime = kNoRuntimeFolder)
        : mPrepared(PrepareEnvironment(mHome.path(), runtime)), mApplication(argc, argv)
    {
        Foundation::SetMainThread();
        InstallAppleScriptComponent();
    }

    QString home() const { return mHome.path(); }
    std::filesystem::path platformRoot() const { return std::filesystem::path(home().toStdString()) / "root"; }

    // The application object and the main controller.
    void makeControllers()
    {
        new AppKit::Application;
        new MainController;
    }

private:
    static bool PrepareEnvironment(const QString& home, Runtime runtime)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        UseScratchHome(home);
        qputenv("TRACELEAF_PLATFORM_ROOT", (home + QStringLiteral("/root")).toUtf8());
        if (runtime == kRuntimeFolder) {
            const std::filesystem::path folder = home.toStdString() + "/run";
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder.string()));
        }
        return true;
    }

    QTemporaryDir mHome;
    bool mPrepared;
    QApplication mApplication;
};

}  // namespace bench
