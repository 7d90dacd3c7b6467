#include "languages/DictionaryLoadAlert.h"

#include "Foundation/SystemLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace {

class StandardDictionaryLoadAlert final : public DictionaryLoadAlert {
public:
    void Show(const TCLString& title, const TCLString& message, const TCLString& button) override
    {
        const QString titleText = QString::fromStdU16String(title);
        const QString messageText = QString::fromStdU16String(message);
        Foundation::SystemLog(titleText + QStringLiteral(": ") + messageText);
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        QMessageBox box(QMessageBox::Warning, titleText, messageText);
        box.setWindowModality(Qt::ApplicationModal);
        box.addButton(QString::fromStdU16String(button), QMessageBox::AcceptRole);
        box.exec();
    }
};

std::mutex gAlertMutex;
std::shared_ptr<DictionaryLoadAlert> gAlert;

}  // namespace

std::shared_ptr<DictionaryLoadAlert> GetDictionaryLoadAlert()
{
    std::lock_guard lock(gAlertMutex);
    if (!gAlert)
        gAlert = std::make_shared<StandardDictionaryLoadAlert>();
    return gAlert;
}

void SetDictionaryLoadAlert(std::shared_ptr<DictionaryLoadAlert> alert)
{
    std::lock_guard lock(gAlertMutex);
    gAlert = std::move(alert);
}
