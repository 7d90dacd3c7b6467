// The questions asked before a save: whether an applet with an idle handler stays open,
// whether one that uses 32-bit-only scripting additions runs in 32-bit mode, and what to do
// about an applet that runs where the save would go. Each answer repeats the save, and a
// close the save was part of.

#include "ScriptDocument/ScriptSaving.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "services/ErrorAlert.h"
#include "services/SProgressDialog.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Alert.h"
#include "AppKit/Window.h"
#include "AppleEvents/AEConstants.h"
#include "CarbonCore/MacErrors.h"

#include <QEventLoop>
#include <QTimer>

namespace {

using ScriptSavingSupport::Localized;

// Serves events for up to `milliseconds`, sleeping while there are none.
void SleepOnEvents(int milliseconds)
{
    // The timer is bound to the local loop, so leaving this function early cannot leave a pending
    // quit aimed at a dead object. Events are handled in the meantime, so document state may
    // change during the call.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// One of the questions asked before a save: default button turns the setting on and saves,
// alternate saves as it is (and the question is not asked again), other cancels.
struct SaveQuestion {
    // Each key is looked up in the "Application" table and is paired with the English text that
    // follows it, which is shown when the table has no entry. The initialisers below rely on this
    // order: title, default button, message.
    const char* titleKey;
    const char* title;
    const char* defaultKey;
    const char* defaultTitle;
    const char* messageKey;
    const char* message;
};

namespace {

const SaveQuestion kStayOpenQuestion{"CreatingStayOpenScript", "The script has an idle handler.",
                                     "EnableStayOpenAndSave", "Stay Open and Save", "CreatingStayOpenScriptMessage",
                                     "An applet runs its idle handler only when it stays open after its run."};
const SaveQuestion k32BitQuestion{"Creating32BitScript", "The script uses scripting additions with 32-bit code only.",
                                  "Enable32BitAndSave", "Run in 32-bit Mode and Save", "Creating32BitScriptMessage",
                                  "The applet can use them only when it runs in 32-bit mode."};

}  // namespace

// Returns while the sheet is still up, so the write that asked fails with alreadyReportedError and
// the sheet's answer starts a new save. On "Save", m_stayOpenWarningIssued is what lets that
// second write get past the same test in writeScriptToURL.
void ScriptSaving::askStayOpenBeforeSaving(const QUrl& url, AppKit::SaveOperation operation)
{
    askBeforeSaving(kStayOpenQuestion, url, operation, [this](bool turnOn) {
        if (turnOn)
            m_document.setStayOpen(true);
        else
            m_stayOpenWarningIssued = true;
    });
}

// Works like the idle handler question but has its own flag, so declining one question does not
// silence the other. writeScriptToURL tests for the idle handler first, so one save can lead to
// both sheets, one after the other.
void ScriptSaving::askFor32BitBeforeSaving(const QUrl& url, AppKit::SaveOperation operation)
{
    askBeforeSaving(k32BitQuestion, url, operation, [this](bool turnOn) {
        if (turnOn)
            m_document.set32BitOnly(true);
        else
            m_32BitOnlyWarningIssued = true;
    });
}

// Shared by both questions. `answer` records the choice and is called only for the default and
// alternate buttons; with any other code neither the settings nor the warning flags change.
void ScriptSaving::askBeforeSaving(const SaveQuestion& question, const QUrl& url,
                                         AppKit::SaveOperation operation, std::function<void(bool turnOn)> answer)
{
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Localized(QLatin1String(question.titleKey), question.title),
        Localized(QLatin1String(question.defaultKey), question.defaultTitle), Localized(QStringLiteral("Save"), "Save"),
        Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")),
        Localized(QLatin1String(question.messageKey), question.message));
    // Remembers whether this save belonged to a close at the time of asking, since the member can
    // change while the sheet is open.
    const bool closing = m_closingDocument;
    QPointer<ScriptSaving> self(this);
    alert->beginSheetModalForWindow(m_document.windowForSheet(), [self, alert, url, operation, closing, answer](int code) {
        alert->deleteLater();
        // The document may be gone by the time the sheet ends. The alert is released before this
        // test so that it goes away in either case, and `answer`, which holds a bare `this`, is
        // not called after it fails.
        if (!self)
            return;
        bool resumeClose = closing;
        if (code == AppKit::AlertDefaultReturn || code == AppKit::AlertAlternateReturn) {
            // The choice has to be recorded before the save is repeated: the new write reads the
            // flag, and would otherwise ask the same question again.
            answer(code == AppKit::AlertDefaultReturn);
            self->saveAgain(url, operation);
        } else {
            // Cancelled: a close this save belonged to is dropped.
            self->m_closingDocument = false;
            resumeClose = false;
        }
        // The close goes on only if it was pending when the question was asked and still is after
        // the repeated save. The zero timer lets this sheet's handler return before the window is
        // asked to close.
        if (resumeClose && self->m_closingDocument)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    if (auto* window = qobject_cast<AppKit::Window*>(self->m_document.windowForSheet()))
                        window->performClose(&self->m_document);
            });
    });
}

// Reached from mayWrite for a user's save only; a script's save is refused with fBsyErr instead.
// `again` repeats the whole save, so the running test is made afresh.
void ScriptSaving::askAboutRunningApplet(const CFileSpec& applet, const std::function<void()>& again)
{
    const TCLString name = applet.GetDisplayName();
    const QString message = QString::fromStdU16String(ReplaceParams(
        Localized(QStringLiteral("AppletRunningMessage"), "The application “^0” is running. Quit it to save over it.")
            .toStdU16String(),
        name));
    // Unlike the other questions, the default button here is Cancel. "Activate" therefore comes
    // back as the alternate code and "Quit and Save" as the other code, while the default falls
    // through to the last branch, which drops the close.
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Localized(QStringLiteral("AppletRunning"), "The application is running."),
        Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")),
        Localized(QStringLiteral("ActivateApplet"), "Activate"), Localized(QStringLiteral("QuitAppletAndSave"), "Quit and Save"),
        message);
    const bool closing = m_closingDocument;
    QPointer<ScriptSaving> self(this);
    alert->beginSheetModalForWindow(m_document.windowForSheet(), [self, alert, applet, name, again, closing](int code) {
        alert->deleteLater();
        if (!self)
            return;
        bool resumeClose = closing;
        if (code == AppKit::AlertAlternateReturn) {
            ActivateAnApplication(applet);
        } else if (code == AppKit::AlertOtherReturn) {
            // quitApplet reports failure by throwing a long, so `again` is reached only once the
            // applet no longer runs.
            try {
                self->quitApplet(applet);
                again();
            } catch (long status) {
                if (status == -600 || status == -609) {
                    // The applet went away by itself: nothing is said, nothing saved.
                } else if (status == -1708 || status == -1712) {
                    self->m_closingDocument = false;
                    resumeClose = false;
                    AppKit::Alert* notResponding = AppKit::Alert::withMessage(
                        Localized(QStringLiteral("AppletNotResponding"), "The application does not respond."),
                        QString(), QString(), QString(),
                        QString::fromStdU16String(ReplaceParams(
                            Localized(QStringLiteral("AppletNotRespondingMessage"), "“^0” did not quit.").toStdU16String(),
                            name)));
                    notResponding->setAlertStyle(AppKit::Alert::Style::Critical);
                    notResponding->beginSheetModalForWindow(self->m_document.windowForSheet(),
                                                            [notResponding](int) { notResponding->deleteLater(); });
                } else {
                    // Any remaining status ends up here, including the userCanceledErr thrown when
                    // the wait is interrupted. The pending close is dropped, so the document stays
                    // open with its changes unsaved.
                    self->m_closingDocument = false;
                    resumeClose = false;
                    ShowErrorAlert(Localized(QStringLiteral("CannotQuitApplet"), "The application could not be quit."),
                                   status, self->m_document.windowForSheet());
                }
            }
        } else {
            self->m_closingDocument = false;
            resumeClose = false;
        }
        if (resumeClose && self->m_closingDocument)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    if (auto* window = qobject_cast<AppKit::Window*>(self->m_document.windowForSheet()))
                        window->performClose(&self->m_document);
            });
    });
}

// Returns normally only when the applet is no longer running, and throws a long status otherwise.
// It asks the applet to quit and then polls, without a time limit of its own; interrupting the
// progress dialog ends the wait.
void ScriptSaving::quitApplet(const CFileSpec& applet)
{
    const TCLString name = applet.GetDisplayName();
    SProgressDialog progress(Localized(QStringLiteral("Saving"), "Saving"));
    progress.SetMessage1(ReplaceParams(u"Telling ^0 to quit...", name));
    progress.SetIndeterminate();
    ProcessSerialNumber psn{};
    // The applet may have ended while the sheet was open. The caller takes this status as such and
    // shows no alert.
    if (!GetApplicationPSN(applet, psn))
        throw long(-600);
    CAEDesc target;
    target.Set(typeProcessSerialNumber, &psn, Size(sizeof psn));
    progress.SendEventToAnother(target, kAEWaitReply, kCoreEventClass, kAEQuitApplication);
    // A reply to the quit event does not mean that the process has ended, and a save repeated too
    // early would find the applet running and ask again.
    progress.SetMessage1(ReplaceParams(u"Waiting for ^0 to quit...", name));
    while (IsApplicationRunning(applet)) {
        progress.Run();
        if (progress.IsInterrupted())
            throw long(userCanceledErr);
        // Pauses between tests while still serving events: an applet that needs one second to quit
        // is tested about five times.
        SleepOnEvents(200);
    }
}

// A plain save of a document that has a file goes through the document's usual save, which takes
// no url. Other operations, such as Save As, reuse the url already chosen, so the place need not
// be asked for again.
void ScriptSaving::saveAgain(const QUrl& url, AppKit::SaveOperation operation)
{
    if (operation == AppKit::SaveOperation::Save && !m_document.fileName().isEmpty()) {
        m_document.saveDocumentWithCompletion({});
        return;
    }
    QString error;
    if (!m_document.saveToURL(url, m_document.fileType(), operation, &error))
        m_document.presentError(ScriptDocumentBase::tr("The document “%1” could not be saved.").arg(m_document.displayName()), error);
}
