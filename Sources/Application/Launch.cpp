#include "Application/Launch.h"

#include "AppKit/Alert.h"
#include "AppKit/GuardedApplication.h"
#include "Application/MainController.h"
#include "AppleEvents/AEReceive.h"
#include "PellamKit/Application/PellamApplication.h"
#include "Foundation/Bundle.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/MainThread.h"
#include "services/ApplicationResources.h"
#include "PellamKit/Application/ApplicationDiedReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <exception>
#include <memory>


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

int RunApplication(int& argc, char** argv, const MainControllerFactory& makeController)
{
    AppKit::GuardedApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Traceleaf"));
    QApplication::setOrganizationDomain(QStringLiteral("qvx.com"));
    // The program's bundle is the folder Contents/MacOS sits in.
    QDir contents(QApplication::applicationDirPath());
    contents.cdUp();
    QDir bundleDir = contents;
    bundleDir.cdUp();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(bundleDir.absolutePath()));
    // The program's own resources (the applet templates among them), before any other
    // resource file is opened.
    {
        const QByteArray resources = QFile::encodeName(contents.absoluteFilePath(QStringLiteral("Resources/Traceleaf.rsrc")));
        FSRef ref;
        ResFileRefNum file = kResFileNotOpened;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(resources.constData()), &ref, nullptr) == noErr &&
            FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file) == noErr)
            SaveApplicationResFile();
    }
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
