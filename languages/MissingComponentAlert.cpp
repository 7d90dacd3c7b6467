/*
 * Keeps one shared alert for the process, made on first request and replaceable later. The
 * standard one logs its text, shows a modal box if it can, and passes the request to terminate to
 * the main thread. A mutex guards the shared pointer, not the alert's own methods.
 */
#include "languages/MissingComponentAlert.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"

#include <QApplication>

#include <mutex>

namespace {

class StandardMissingComponentAlert final : public MissingComponentAlert {
public:
    void Show(const QString& title, const QString& message, const QString& button) override
    {
        Foundation::SystemLog(title + QStringLiteral(": ") + message);
        // The cast also gives null when there is no application object at all, so the log line is
        // then the only output.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        AppKit::Alert alert;
        alert.setAlertStyle(AppKit::Alert::Style::Critical);
        alert.setMessageText(title);
        alert.setInformativeText(message);
        alert.addButtonWithTitle(button);
        alert.runModal();
    }

    void TerminateApplication() override
    {
        // The application's terminate ends the run also when its event loop has not started
        // yet, as at start-up, where a quit of Qt's loop would be forgotten.
        if (AppKit::Application* application = AppKit::App())
            Foundation::PerformOnMainThread([application] { application->terminate(nullptr); }, true);
        else if (QCoreApplication::instance())
            Foundation::PerformOnMainThread(QCoreApplication::quit, false);
    }
};

std::mutex gMissingComponentAlertMutex;
std::shared_ptr<MissingComponentAlert> gMissingComponentAlert;

}  // namespace

std::shared_ptr<MissingComponentAlert> GetMissingComponentAlert()
{
    std::lock_guard lock(gMissingComponentAlertMutex);
    // Also true after null was set: the next request then makes a new standard alert.
    if (!gMissingComponentAlert)
        gMissingComponentAlert = std::make_shared<StandardMissingComponentAlert>();
    return gMissingComponentAlert;
}

// A caller still holding the previous alert keeps it alive. Otherwise it is destroyed here with
// the mutex held, so its destructor must not call Get or Set.
void SetMissingComponentAlert(std::shared_ptr<MissingComponentAlert> alert)
{
    std::lock_guard lock(gMissingComponentAlertMutex);
    gMissingComponentAlert = std::move(alert);
}
