#include "services/ErrorAlert.h"

#include "services/ErrorText.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>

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

void ShowErrorNotice(const QString& title, long error)
{
    if (ErrorAlertIsSilent(error))
        return;
    const QString text = QString::fromStdU16String(GetErrorText(error));
    static QHash<QString, QPointer<AppKit::Alert>> shown;
    const QPointer<AppKit::Alert> current = shown.value(title);
    if (current && current->box() && current->box()->isVisible()) {
        current->setInformativeText(text);
        return;
    }
    AppKit::Alert* alert = AppKit::Alert::withMessage(title, QString(), QString(), QString(), text);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    shown.insert(title, alert);
    alert->showModeless([alert](int) { alert->deleteLater(); });
}
