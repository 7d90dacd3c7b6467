#include "services/ErrorAlert.h"

#include "services/ErrorText.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"

bool ErrorAlertIsSilent(long error)
{
    return error == noErr || error == userCanceledErr || error == errAEWaitCanceled;
}

void ShowErrorAlert(const QString& title, long error, QWidget* window)
{
    if (ErrorAlertIsSilent(error))
        return;
    // The title is the alert's message and the status's text its informative text, shown
    // literally with the default button only.
    const QString text = QString::fromStdU16String(GetErrorText(error));
    AppKit::Alert* alert = AppKit::Alert::withMessage(title, QString(), QString(), QString(), text);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    if (window) {
        alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
        return;
    }
    alert->runModal();
    delete alert;
}
