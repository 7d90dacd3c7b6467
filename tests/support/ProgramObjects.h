#pragma once
// The program's objects that the tests of script documents stand on, made once for a whole
// test program: the main thread, the scripting components installed and found, the
// application object and the main controller.

#include "support/ComponentBundles.h"
#include "support/MainLoop.h"

#include "Application/MainController.h"
#include "languages/ApplicationModel.h"

#include "AppKit/Application.h"
#include "Foundation/MainThread.h"

namespace testsupport {

// Installs the AppleScript and debugging components and lets the application model find them.
inline void InstallAndScanComponents()
{
    static const bool installed = [] {
        InstallComponentBundles();
        gApplicationModel.ScanOSAComponents();
        return true;
    }();
    (void)installed;
}

inline void StartProgramObjects()
{
    Foundation::SetMainThread();
    InstallAndScanComponents();
    if (!AppKit::Application::shared())
        new AppKit::Application;
    if (!gMainController)
        new MainController;
}

// Stops each document of the list that still runs, waits for its run to end, and deletes it.
template <class Documents>
void StopAndDeleteDocuments(Documents& documents)
{
    for (auto& document : documents)
        if (document) {
            if (!document->isStopped()) {
                document->doStop(nullptr);
                RunMainLoopUntil([&] { return !document || document->isStopped(); });
            }
            delete document.data();
        }
}

}  // namespace testsupport
