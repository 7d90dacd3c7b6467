/*
 * Shows a message with up to three buttons as a modal dialog, a sheet or a modeless window, and
 * turns the button that ended it into a return code. A test hook can answer in place of the user.
 * Inside a RequestScope an alert with one button is answered at once and kept for display after
 * the outermost scope has ended, and a question is refused when the sender waits. The hook, the
 * kept alerts and the showing flag are shared by the program, while the innermost scope is held
 * per thread. Buttons and codes are parallel lists: the same index belongs to the same button.
 */
#include "AppKit/Alert.h"

#include "AppKit/Sheets.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <memory>

namespace AppKit {

namespace {

Alert::TestHook& TheTestHook()
{
    static Alert::TestHook hook;
    return hook;
}

// The request scope innermost on this thread.
thread_local Alert::RequestScope* tInnermostRequest = nullptr;

// An alert that only tells, kept from a request's handler until its reply has left.
struct KeptAlert {
    QString message;
    QString informativeText;
    Alert::Style style;
    QString buttonTitle;
};

QList<KeptAlert>& KeptAlerts()
{
    static QList<KeptAlert> kept;
    return kept;
}

// True from the showing of a kept alert until its dismissal; a further request that ends meanwhile
// then starts no second one.
bool sShowingKeptAlert = false;

// Shows the oldest kept alert, not modal; the next one follows when it is dismissed, so kept
// alerts never stack up.
void ShowNextKeptAlert()
{
    if (sShowingKeptAlert || KeptAlerts().isEmpty())
        return;
    const KeptAlert next = KeptAlerts().takeFirst();
    // The two empty titles are null strings, so withMessage adds a single button.
    Alert* alert = Alert::withMessage(next.message, next.buttonTitle, {}, {}, next.informativeText);
    alert->setAlertStyle(next.style);
    sShowingKeptAlert = true;
    alert->showModeless([alert](int) {
        // Deleted later because this handler runs from a signal of the alert's own box.
        alert->deleteLater();
        // Cleared before the call below, which would otherwise return at once and leave the rest
        // of the queue unshown.
        sShowingKeptAlert = false;
        ShowNextKeptAlert();
    });
}

}  // namespace

// Scopes form a stack linked by m_outer, so they have to end in the reverse order of their
// creation, on the thread that made them.
Alert::RequestScope::RequestScope(bool senderWaits) : m_outer(tInnermostRequest), m_senderWaits(senderWaits)
{
    tInnermostRequest = this;
}

Alert::RequestScope::~RequestScope()
{
    tInnermostRequest = m_outer;
    // An inner scope leaves the kept alerts to the outermost one. Without an application object
    // there is no event loop to show them, and they are dropped.
    if (m_outer || KeptAlerts().isEmpty())
        return;
    // The reply leaves when the handler has returned; the kept alerts come after it.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &ShowNextKeptAlert, Qt::QueuedConnection);
    else
        KeptAlerts().clear();
}

// Asks the innermost scope alone. The first refused question is recorded there; later ones are
// refused too but do not replace it.
bool Alert::RequestScope::refuses(const QString& question)
{
    RequestScope* request = tInnermostRequest;
    if (!request || !request->m_senderWaits)
        return false;
    if (request->m_refusedQuestion.isEmpty())
        request->m_refusedQuestion = question;
    return true;
}

void Alert::setTestHook(TestHook hook)
{
    TheTestHook() = std::move(hook);
}

bool Alert::hasTestHook()
{
    return bool(TheTestHook());
}

std::optional<int> Alert::askTestHook()
{
    // A copy: the hook may replace itself while it answers.
    const TestHook hook = TheTestHook();
    // No value means that the alert goes on as usual, whether no hook is set or the hook declined
    // to answer.
    if (!hook)
        return std::nullopt;
    return hook(*this);
}

Alert::Alert(QObject* parent) : QObject(parent), m_box(new QMessageBox)
{
    m_box->setIcon(QMessageBox::Warning);
    // Left to itself the box would detect markup in a message and format it.
    m_box->setTextFormat(Qt::PlainText);
}

Alert::~Alert()
{
    // The box was made without a parent, so nothing else deletes it.
    delete m_box;
}

// A null title leaves its button out, while an empty title that is not null still adds one. The
// alert has no parent, so the caller has to delete it.
Alert* Alert::withMessage(const QString& message, const QString& defaultTitle, const QString& alternateTitle,
                          const QString& otherTitle, const QString& informativeText)
{
    auto* alert = new Alert;
    alert->m_oldStyle = true;
    alert->setMessageText(message);
    alert->setInformativeText(informativeText);
    alert->addButtonWithTitle(defaultTitle.isNull() ? tr("OK") : defaultTitle);
    // Overwrites the positional code that addButtonWithTitle has just appended. With a default and
    // an other title but no alternate one, the second button therefore answers AlertOtherReturn.
    alert->m_codes.last() = AlertDefaultReturn;
    if (!alternateTitle.isNull()) {
        alert->addButtonWithTitle(alternateTitle);
        alert->m_codes.last() = AlertAlternateReturn;
    }
    if (!otherTitle.isNull()) {
        alert->addButtonWithTitle(otherTitle);
        alert->m_codes.last() = AlertOtherReturn;
    }
    return alert;
}

void Alert::setMessageText(const QString& text)
{
    m_box->setText(text);
}

QString Alert::messageText() const
{
    return m_box->text();
}

void Alert::setInformativeText(const QString& text)
{
    // The box creates the label when it is given a text, so the lookup by Qt's internal object
    // name comes after this call.
    m_box->setInformativeText(text);
    // Shown literally, like the message.
    if (auto* label = m_box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

QString Alert::informativeText() const
{
    return m_box->informativeText();
}

void Alert::setAlertStyle(Style style)
{
    m_style = style;
    m_box->setIcon(style == Style::Critical ? QMessageBox::Critical
                   : style == Style::Informational ? QMessageBox::Information
                                                    : QMessageBox::Warning);
}

QPushButton* Alert::addButtonWithTitle(const QString& title)
{
    if (m_buttons.size() >= 3)
        return nullptr;
    // The first button is the accepting one whatever its title. Cancel is recognized by its
    // translated title, so callers have to pass the translated word.
    const QMessageBox::ButtonRole role = m_buttons.isEmpty() ? QMessageBox::AcceptRole
                                         : title == tr("Cancel") ? QMessageBox::RejectRole
                                                                 : QMessageBox::DestructiveRole;
    QPushButton* button = m_box->addButton(title, role);
    if (m_buttons.isEmpty())
        m_box->setDefaultButton(button);
    if (title == tr("Cancel"))
        m_box->setEscapeButton(button);
    m_buttons.append(button);
    // The size is taken before the append: the three buttons get AlertFirstButtonReturn, that plus
    // 1 and that plus 2.
    m_codes.append(AlertFirstButtonReturn + int(m_codes.size()));
    return button;
}

QStringList Alert::buttonTitles() const
{
    QStringList titles;
    for (const QPushButton* button : m_buttons)
        titles.append(button->text());
    return titles;
}

int Alert::returnCodeForClicked() const
{
    // With no clicked button the cast gives null and the index is -1, which leads to the fallback
    // below.
    const int index = int(m_buttons.indexOf(qobject_cast<QPushButton*>(m_box->clickedButton())));
    if (index >= 0)
        return m_codes.at(index);
    // Closed without a button (Escape with no Cancel button): the last button's answer
    // when there is more than one, else the only one.
    return m_codes.isEmpty() ? AlertFirstButtonReturn : m_codes.last();
}

// Answers when the alert can be settled without an event loop; no value tells the caller to show
// it. The buttons must exist by now, since the first and last codes are read unchecked.
std::optional<int> Alert::answerWithoutLoop()
{
    // With one button the answer is known beforehand, so the handler can go on and the user reads
    // the message later. A hook's answer only prevents the keeping; the code returned is still
    // that of the button.
    if (m_buttons.size() == 1) {
        // The hook sees the alert when it arises, as it would have been shown then.
        if (askTestHook())
            return m_codes.first();
        KeptAlerts().append({messageText(), informativeText(), m_style, m_buttons.first()->text()});
        return m_codes.first();
    }
    if (!RequestScope::refuses(messageText()))
        return std::nullopt;
    // A refused question gets the answer Escape would give: for OK and Cancel that is index 1, the
    // code of Cancel. Without a Cancel button it is the last code. The hook is not asked.
    const int escape = int(m_buttons.indexOf(qobject_cast<QPushButton*>(m_box->escapeButton())));
    return escape >= 0 ? m_codes.at(escape) : m_codes.last();
}

int Alert::runModal()
{
    if (m_buttons.isEmpty())
        addButtonWithTitle(tr("OK"));
    if (tInnermostRequest) {
        if (const std::optional<int> answer = answerWithoutLoop())
            return *answer;
    }
    if (const std::optional<int> answer = askTestHook())
        return *answer;
    m_box->setWindowModality(Qt::ApplicationModal);
    m_box->exec();
    return returnCodeForClicked();
}

// Moves didEnd away only when it answers true; after false the caller still holds it and goes on
// to show the alert. An alert without buttons gets its OK button here in either case.
bool Alert::answeredByTestHook(std::function<void(int)>& didEnd)
{
    if (m_buttons.isEmpty())
        addButtonWithTitle(tr("OK"));
    const std::optional<int> answer = askTestHook();
    if (!answer)
        return false;
    // Like an alert the user ends, the answer comes after the call that showed it has returned.
    QPointer<Alert> self(this);
    // Queued on the alert itself, so the answer is dropped when the alert is deleted before the
    // event loop gets to it.
    QMetaObject::invokeMethod(
        this,
        [self, code = *answer, didEnd = std::move(didEnd)] {
            if (self && didEnd)
                didEnd(code);
        },
        Qt::QueuedConnection);
    return true;
}

void Alert::beginSheetModalForWindow(QWidget* window, std::function<void(int)> didEnd)
{
    // Without a window the sheet is a modal panel: inside a request it is answered as
    // runModal answers there.
    if (!window && tInnermostRequest) {
        if (m_buttons.isEmpty())
            addButtonWithTitle(tr("OK"));
        if (const std::optional<int> answer = answerWithoutLoop()) {
            // Unlike the other ways, this one calls didEnd before the method returns, so a caller
            // must have its state ready before it begins the sheet.
            if (didEnd)
                didEnd(*answer);
            return;
        }
    }
    if (answeredByTestHook(didEnd))
        return;
    BeginSheet(m_box, window, [this, didEnd = std::move(didEnd)](int) {
        if (didEnd)
            didEnd(returnCodeForClicked());
    });
}

void Alert::showModeless(std::function<void(int)> didEnd)
{
    if (answeredByTestHook(didEnd))
        return;
    m_box->setWindowModality(Qt::NonModal);
    // Single-shot, so an alert shown a second time does not also call the handler of the first
    // showing.
    connect(
        m_box, &QDialog::finished, this,
        [this, didEnd = std::move(didEnd)](int) {
            if (didEnd)
                didEnd(returnCodeForClicked());
        },
        Qt::SingleShotConnection);
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
}

// Clicks the button as a user would; a code that no button has does nothing.
void Alert::pressButton(int returnCode)
{
    const int index = int(m_codes.indexOf(returnCode));
    if (index >= 0)
        m_buttons.at(index)->click();
}

void Alert::installLogHookFromEnvironment()
{
    const QString logPath = qEnvironmentVariable("TRACELEAF_ALERT_LOG");
    if (logPath.isEmpty())
        return;
    // Shared because askTestHook copies the hook at each call: all copies must take from the same
    // list, or every alert would get the first answer.
    auto answers = std::make_shared<QStringList>(
        qEnvironmentVariable("TRACELEAF_ALERT_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts));
    setTestHook([logPath, answers](Alert& alert) -> std::optional<int> {
        QFile log(logPath);
        // When the log cannot be opened the alert is still answered, only without a line.
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            const QString line = alert.messageText() + QStringLiteral(" | ") + alert.informativeText() +
                                 QStringLiteral(" | ") + alert.buttonTitles().join(QStringLiteral(", "));
            // One line per alert, whatever line breaks the texts carry.
            QString flat = line;
            flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
            log.write(flat.toUtf8() + '\n');
        }
        // Entries that are no numbers are skipped: "x,7" answers 7 to the first alert. Once the
        // list is used up, each alert gets the code of its first button.
        while (!answers->isEmpty()) {
            bool ok = false;
            const int code = answers->takeFirst().trimmed().toInt(&ok);
            if (ok)
                return code;
        }
        const QList<int> codes = alert.buttonReturnCodes();
        return codes.isEmpty() ? int(AlertFirstButtonReturn) : codes.first();
    });
}

}  // namespace AppKit

#include "moc_Alert.cpp"
