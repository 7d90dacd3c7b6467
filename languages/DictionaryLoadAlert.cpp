/*
 * Keeps one alert for the whole process behind a mutex. The default is created on the first
 * request and stays until another is set.
 */
#include "languages/DictionaryLoadAlert.h"

#include "AppKit/Alert.h"
#include "Foundation/SystemLog.h"

#include <QApplication>

#include <mutex>

namespace {

class StandardDictionaryLoadAlert final : public DictionaryLoadAlert {
public:
    void Show(const TCLString& title, const TCLString& message, const TCLString& button) override
    {
        const QString titleText = QString::fromStdU16String(title);
        const QString messageText = QString::fromStdU16String(message);
        Foundation::SystemLog(titleText + QStringLiteral(": ") + messageText);
        // A message box needs a widget application object. Without one, Show returns at once and
        // the log line above is all that remains.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        AppKit::Alert alert;
        alert.setMessageText(titleText);
        alert.setInformativeText(messageText);
        alert.addButtonWithTitle(QString::fromStdU16String(button));
        alert.runModal();
    }
};

std::mutex gDictionaryLoadAlertMutex;
std::shared_ptr<DictionaryLoadAlert> gDictionaryLoadAlert;

}  // namespace

std::shared_ptr<DictionaryLoadAlert> GetDictionaryLoadAlert()
{
    std::lock_guard lock(gDictionaryLoadAlertMutex);
    if (!gDictionaryLoadAlert)
        gDictionaryLoadAlert = std::make_shared<StandardDictionaryLoadAlert>();
    // The caller gets its own shared reference, so an alert still being shown outlives a
    // replacement made meanwhile by SetDictionaryLoadAlert.
    return gDictionaryLoadAlert;
}

void SetDictionaryLoadAlert(std::shared_ptr<DictionaryLoadAlert> alert)
{
    std::lock_guard lock(gDictionaryLoadAlertMutex);
    gDictionaryLoadAlert = std::move(alert);
}
