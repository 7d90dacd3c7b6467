// Traceleaf's entry point: the application object, the program's bundle, the document
// controller and the application controller, then the event loop. Whatever escapes is logged.
#include "AppKit/DocumentController.h"
#include "Application/MainController.h"
#include "Application/QVXApplication.h"
#include "Foundation/Bundle.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/MainThread.h"

#include <QApplication>
#include <QDir>
#include <exception>

namespace {

int runApplication(int argc, char** argv)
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
    AppKit::DocumentController documents(&application);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        documents.loadDocumentTypes(bundle->InfoDictionary());
    application.setDocumentController(&documents);

    MainController controller;
    controller.awakeFromNib();
    application.setDelegate(&controller);
    return application.run();
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return runApplication(argc, argv);
    } catch (long status) {
        Foundation::SystemLog("Uncaught MacOS Error exception: %ld", status);
    } catch (const std::exception& error) {
        Foundation::SystemLog("Caught C++ exception: %s", error.what());
    } catch (...) {
        Foundation::SystemLog("Unexpected C++ exception");
    }
    return 1;
}
