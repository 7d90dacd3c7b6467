#pragma once
// Alerts: a message, an informative text and one to three buttons, shown as a sheet on a
// window, as an application-modal panel or as a panel that is not modal. Buttons answer 1000,
// 1001 and 1002 in the order they were added (the first is the default; one titled "Cancel"
// also answers Escape). Alerts made in the older style with default, alternate and other
// titles answer 1, 0 and -1.
//
// While the program answers a request from another process or thread (Alert::RequestScope),
// no alert runs a modal loop: see there.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>


class QPushButton;
class QWidget;

namespace AppKit {

enum AlertReturn : int {
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    AlertThirdButtonReturn = 1002,
    AlertDefaultReturn = 1,
    AlertAlternateReturn = 0,
    AlertOtherReturn = -1,
    AlertErrorReturn = -2,
};

class Alert : public QObject {
    Q_OBJECT
public:
    enum class Style { Warning = 0, Informational = 1, Critical = 2 };

    explicit Alert(QObject* parent = nullptr);
    ~Alert() override;

    // The older form: buttons "default" (1), "alternate" (0), "other" (-1); a null title
    // leaves the button out, a null default title means "OK".
    static Alert* withMessage(const QString& message, const QString& defaultTitle, const QString& alternateTitle,
                              const QString& otherTitle, const QString& informativeText);

    void setMessageText(const QString& text);
    QString messageText() const;
    void setInformativeText(const QString& text);
    QString informativeText() const;
    void setAlertStyle(Style style);
    Style alertStyle() const { return m_style; }
    // At most three buttons count.
    QPushButton* addButtonWithTitle(const QString& title);
    QStringList buttonTitles() const;
    // The return codes of the buttons, in the order of buttonTitles().
    QList<int> buttonReturnCodes() const { return m_codes; }

    // Application-modal; answers the return code. Inside a RequestScope it runs no loop and
    // answers at once (see there).
    int runModal();
    // A sheet on `window` (a panel when it is null, which inside a RequestScope is answered
    // as runModal answers there); `didEnd` hears the return code.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int returnCode)> didEnd);
    // A panel of its own that is not modal: returns at once, and holds up neither the user's
    // other windows nor the caller; `didEnd` hears the return code when the user ends it.
    void showModeless(std::function<void(int returnCode)> didEnd);

    // A hook every alert passes through before it shows (tests, and the program's alert log):
    // an answer ends the alert with that return code without showing it; no answer shows
    // it. An empty function removes the hook.
    using TestHook = std::function<std::optional<int>(Alert&)>;
    static void setTestHook(TestHook hook);
    static bool hasTestHook();
    // With TRACELEAF_ALERT_LOG=<file> set, every alert appends the line "message | informative
    // text | button titles" to that file instead of showing, and is answered with the next
    // return code of TRACELEAF_ALERT_ANSWERS (comma-separated), else with its first button.
    // Without the variable nothing changes. The program and the applets it saves use it.
    static void installLogHookFromEnvironment();

    // Lives while a handler answers a request that another process or thread sent. Then no
    // alert that only tells (one button) runs a modal loop: the request is answered at once,
    // and requests that arrive meanwhile are never handled inside an alert or inside each
    // other's. Such an alert is kept and shown once the outermost scope has ended and its
    // reply has left, without a modal loop and one kept alert at a time; runModal answers its
    // button at once. When the sender waits for the reply, an alert that asks (more buttons)
    // cannot be answered either: runModal answers as an alert closed without a choice does
    // (its Cancel button, else its last one), and the scope keeps the question so that the
    // request can be refused with it. A question in a request nobody waits for is asked as
    // ever. Scopes nest (a request handled while another one is); main thread only.
    class RequestScope {
    public:
        explicit RequestScope(bool senderWaits);
        ~RequestScope();
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;

        // The message of the first question refused while this scope was the innermost one;
        // empty when none was.
        QString refusedQuestion() const { return m_refusedQuestion; }

        // Whether a question other than an alert (a panel that asks, with these words) must
        // not be asked now, as an alert's is not: true inside a scope whose sender waits,
        // which keeps the words as the question it refused. AppKit::RunModal asks this.
        static bool refuses(const QString& question);

    private:
        friend class Alert;
        RequestScope* m_outer = nullptr;
        bool m_senderWaits = false;
        QString m_refusedQuestion;
    };

    // The box shown (tests press its buttons).
    QMessageBox* box() const { return m_box; }
    // Ends a shown alert as if the button with this return code were pressed.
    void pressButton(int returnCode);

private:
    int returnCodeForClicked() const;
    // Inside a request scope: the answer runModal gives without a loop, or none when the
    // alert is to be asked as ever (see RequestScope).
    std::optional<int> answerWithoutLoop();
    std::optional<int> askTestHook();
    // Gives the alert its OK button when it has none; when the test hook answers, `didEnd`
    // hears the answer once the caller has returned, and true is returned.
    bool answeredByTestHook(std::function<void(int)>& didEnd);

    QPointer<QMessageBox> m_box;
    QList<QPushButton*> m_buttons;
    QList<int> m_codes;
    Style m_style = Style::Warning;
    bool m_oldStyle = false;
};

}  // namespace AppKit
