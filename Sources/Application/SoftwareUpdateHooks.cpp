#include "Application/SoftwareUpdateHooks.h"

#include "Application/QVXMainController.h"
#include "Foundation/Bundle.h"
#include "SoftwareUpdate/QVXCrashReporter.h"
#include "SoftwareUpdate/QVXSoftwareUpdateController.h"

void InstallSoftwareUpdateHooks()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    QVX::InstallCrashHandler(QVX::QVXCrashReporter::instance().reportFolder(), bundle ? bundle->Version() : QString());

    QVXMainControllerHooks& hooks = QVXMainController::hooks();
    hooks.beginScheduledUpdateCheck = [] { QVX::QVXSoftwareUpdateController::instance().beginCheckForUpdates(); };
    hooks.checkForUpdatesNow = [] { QVX::QVXSoftwareUpdateController::instance().checkForUpdates(true, nullptr); };
    hooks.checkForCrashReport = [] { QVX::QVXCrashReporter::instance().checkForCrashReport(); };
}
