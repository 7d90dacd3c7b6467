#include "dictionary/DictionaryProgressHost.h"

#include "services/ErrorText.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/MainThread.h"

namespace {

// The program's alert, so that one shown while a request is served holds no sender.
void CriticalAlert(const QString& title, const QString& message, const QString& button)
{
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(title);
    alert.setInformativeText(message);
    alert.addButtonWithTitle(button.isEmpty() ? QStringLiteral("OK") : button);
    alert.runModal();
}

}  // namespace

long DictionaryProgressHost::SendWithProgress(const AEDesc* event, AEDesc* reply, long sendMode,
                                              const TCLString& title, const TCLString& message)
{
    // Within work that already shows the panel, the send is a step of it.
    if (SProgressDialog::IsActive()) {
        SProgressDialog scope;
        return scope.SendEvent(event, reply, sendMode, 0, kAEDefaultTimeout);
    }
    SProgressDialog scope(title);
    scope.SetMessage1(message);
    return scope.SendEvent(event, reply, sendMode, 0, kAEDefaultTimeout);
}

void DictionaryProgressHost::ApplicationDied(const CFileSpec& application, const AEDesc*)
{
    QString name;
    try {
        name = QString::fromStdU16String(application.GetDisplayName());
    } catch (long) {
        name = QString::fromStdString(application.GetPath());
    }
    const QString title = QStringLiteral("The application \u201C%1\u201D quit.").arg(name);
    const QString text = QString::fromStdU16String(GetErrorText(connectionInvalid));
    Foundation::PerformOnMainThread([&] { CriticalAlert(title, text, QString()); }, true);
}

void DictionaryProgressHost::ShowAlert(const TCLString& title, const TCLString& message, const TCLString& button)
{
    const QString titleText = QString::fromStdU16String(title);
    const QString messageText = QString::fromStdU16String(message);
    const QString buttonText = QString::fromStdU16String(button);
    Foundation::PerformOnMainThread([&] { CriticalAlert(titleText, messageText, buttonText); }, true);
}

void InstallDictionaryProgressHost()
{
    static DictionaryProgressHost host;
    Dictionary::SetHost(&host);
}
