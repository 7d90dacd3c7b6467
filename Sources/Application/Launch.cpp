#include "Application/Launch.h"

#include "AppKit/Alert.h"
#include "AppKit/GuardedApplication.h"
#include "AppKit/RequiredEvents.h"
#include "Application/MainController.h"
#include "AppleEvents/AEReceive.h"
#include "PellamKit/Application/PellamApplication.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/MainThread.h"
#include "Processes/Processes.h"
#include "services/ApplicationResources.h"
#include "PellamKit/Application/ApplicationDiedReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <exception>
#include <memory>
#include <unistd.h>


void OpenReceivePort()
{
    // Other processes find the program by its bundle's identifier, name and signature.
    AEReceivePortInfo info;
    if (const auto bundle = Foundation::Bundle::MainBundle()) {
        info.bundleIdentifier = bundle->Identifier().toStdString();
        info.name = bundle->InfoString(QStringLiteral("CFBundleName")).toStdString();
        OSType type = 0;
        bundle->GetPackageInfo(type, info.signature);
        info.bundlePath = bundle->BundlePath().toStdString();
    }
    if (const OSStatus status = AEOpenReceivePort(info))
        Foundation::SystemLog("Traceleaf cannot receive Apple events (error %d)", int(status));
}

namespace {

// Another process of this program that runs for the user and takes events; 0 when there is
// none.
pid_t OtherRunningProgram()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    if (!bundle || bundle->Identifier().isEmpty())
        return 0;
    for (const Processes::ProcessEntry& entry : Processes::RunningProcesses()) {
        if (entry.pid != ::getpid() && entry.bundleIdentifier == bundle->Identifier() &&
            !entry.eventSocketPath.isEmpty())
            return entry.pid;
    }
    return 0;
}

// Started from the command line or the desktop while the program already runs: the files and
// links go to the running one, which brings its windows forward, and this start ends there.
// Two programs would share one preferences file and one list of open documents. A start with
// launch parameters was asked for by a launcher that looked for a running program already.
bool HandedToRunningProgram()
{
    UInt32 eventClass = 0, eventID = 0;
    QByteArray event;
    if (Processes::GetLaunchParameters(eventClass, eventID, event))
        return false;
    const pid_t running = OtherRunningProgram();
    if (running <= 0)
        return false;
    return AppKit::HandLaunchTo(running, QCoreApplication::arguments().mid(1)) == noErr;
}

}  // namespace

int RunApplication(int& argc, char** argv, const MainControllerFactory& makeController)
{
    // Scripts the program runs on its main thread (the Scripts menu, evaluations) recurse as
    // deep as those it runs on a thread of their own.
    Foundation::LetMainThreadStackGrowTo(32 * 1024 * 1024);
    AppKit::GuardedApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Traceleaf"));
    QApplication::setOrganizationDomain(QStringLiteral("qvx.com"));
    // The program's bundle is the folder Contents/MacOS sits in.
    QDir contents(QApplication::applicationDirPath());
    contents.cdUp();
    QDir bundleDir = contents;
    bundleDir.cdUp();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(bundleDir.absolutePath()));
    if (HandedToRunningProgram())
        return 0;
    // The program's own resources (the applet templates), read when an applet is first saved.
    SetApplicationResourceFile(QFile::encodeName(contents.absoluteFilePath(QStringLiteral("Resources/Traceleaf.rsrc"))).toStdString());
    SetMainThread();
    AppKit::Alert::installLogHookFromEnvironment();

    PellamApplication application;
    // Dictionaries talk to their applications inside the progress panel from now on.
    InstallApplicationDiedReport();
    // The application controller makes the document controller first thing.
    std::unique_ptr<MainController> controller = makeController();
    controller->awakeFromNib();
    application.setDelegate(controller.get());
    OpenReceivePort();
    const int status = application.run();
    AECloseReceivePort();
    application.setDelegate(nullptr);
    return status;
}

int RunLoggingEscapes(const std::function<int()>& run)
{
    try {
        return run();
    } catch (long status) {
        Foundation::SystemLog("Uncaught MacOS Error exception: %ld", status);
    } catch (const std::exception& error) {
        Foundation::SystemLog("Caught C++ exception: %s", error.what());
    } catch (...) {
        Foundation::SystemLog("Unexpected C++ exception");
    }
    return 1;
}
