#include "services/ErrorAlert.h"

#include "services/ErrorText.h"

#include "CarbonCore/MacErrors.h"

#include <QMessageBox>

bool ErrorAlertIsSilent(long error)
{
    return error == noErr || error == userCanceledErr || error == errAEWaitCanceled;
}

void ShowErrorAlert(const QString& title, long error, QWidget* window)
{
    if (ErrorAlertIsSilent(error))
        return;
    const TCLString text = GetErrorText(error);
    auto* alert = new QMessageBox(QMessageBox::Critical, title,
                                  QString::fromStdU16String(text), QMessageBox::Ok, window);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
        return;
    }
    alert->setWindowModality(Qt::ApplicationModal);
    alert->exec();
}
