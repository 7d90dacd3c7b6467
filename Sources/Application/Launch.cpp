#include "Application/Launch.h"

#include "AppKit/DocumentController.h"
#include "Application/MainController.h"
#include "Application/QVXApplication.h"
#include "Foundation/Bundle.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/MainThread.h"
#include "services/DictionaryProgressHost.h"

#include <QApplication>
#include <QDir>
#include <exception>

int RunApplication(int& argc, char** argv, const MainControllerFactory& makeController)
{
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Traceleaf"));
    QApplication::setOrganizationDomain(QStringLiteral("qvx.com"));
    // The program's bundle is the folder Contents/MacOS sits in.
    QDir contents(QApplication::applicationDirPath());
    contents.cdUp();
    QDir bundleDir = contents;
    bundleDir.cdUp();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(bundleDir.absolutePath()));
    SetMainThread();

    QVXApplication application;
    // Dictionaries talk to their applications inside the progress panel from now on.
    InstallDictionaryProgressHost();
    AppKit::DocumentController documents(&application);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        documents.loadDocumentTypes(bundle->InfoDictionary());
    application.setDocumentController(&documents);

    std::unique_ptr<MainController> controller = makeController();
    controller->awakeFromNib();
    application.setDelegate(controller.get());
    const int status = application.run();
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
