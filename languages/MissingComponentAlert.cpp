#include "languages/MissingComponentAlert.h"

#include "AppKit/Alert.h"
#include "Foundation/SystemLog.h"

#include <QApplication>
#include <QMetaObject>

#include <mutex>

namespace {

class StandardMissingComponentAlert final : public MissingComponentAlert {
public:
    void Show(const QString& title, const QString& message, const QString& button) override
    {
        Foundation::SystemLog(title + QStringLiteral(": ") + message);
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
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

std::mutex gAlertMutex;
std::shared_ptr<MissingComponentAlert> gAlert;

}  // namespace

std::shared_ptr<MissingComponentAlert> GetMissingComponentAlert()
{
    std::lock_guard lock(gAlertMutex);
    if (!gAlert)
        gAlert = std::make_shared<StandardMissingComponentAlert>();
    return gAlert;
}

void SetMissingComponentAlert(std::shared_ptr<MissingComponentAlert> alert)
{
    std::lock_guard lock(gAlertMutex);
    gAlert = std::move(alert);
}
