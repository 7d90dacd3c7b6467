#pragma once
// Crash reports. The program installs a signal handler at start; when the process crashes it
// writes a report (the signal, the program's version, a backtrace) into the report folder,
// $XDG_STATE_HOME/<application name>/CrashReports, where clearing the cache never reaches; the
// handler makes that folder again when it has gone. At the next launch the reporter shows each
// report it finds and asks whether to send it: "Send" posts exactly the text shown, over
// https, to the crash-report server, and removes the report once the server has it (a send that
// fails keeps it, and an alert says so); "Don't Send" removes it. Nothing is sent without the
// user's "Send": Return and Escape answer "Don't Send". A question that ends without an answer
// (closed by the window manager, or ended by the program quitting) keeps the report, and asks
// again at the next launch.
//
// The server is the main bundle's Info.plist value "QVXCrashReportURL", or the value of the
// environment variable TRACELEAF_CRASH_REPORT_SERVER; TRACELEAF_CRASH_REPORT_CA_FILE may name
// a PEM file of extra certificate authorities to trust for it (see QVXSecureTransfer.h).
#include <QDialog>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

namespace QVX {

// $XDG_STATE_HOME (or ~/.local/state) / <application name> / CrashReports.
QString DefaultCrashReportFolder();

// Makes `folder` and installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and
// SIGSYS. The handler only makes async-signal-safe calls: it writes one report file named
// "crash-<time>-<pid>.txt", then lets the signal end the process as it would have. False when
// the folder can't be made or the path is too long.
bool InstallCrashHandler(const QString& folder, const QString& version);

// The text of a report as shown and sent: at most 1 MiB of it, read as UTF-8 (damaged bytes
// become replacement characters), line ends made "\n", other control characters except tabs
// replaced.
QString CrashReportText(const QByteArray& bytes);

// The question at launch: the report's text and the buttons "Don't Send" and "Send". Only what
// the user does while it is shown answers it: a click on a button, or Return or Escape (both
// "Don't Send"). A key that was already held down when the question came up answers nothing:
// the repeats of a held key are ignored. Closed any other way, the question has no answer.
class QVXCrashReportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, DontSend, Send };

    QVXCrashReportDialog(const QString& applicationName, const QString& reportText, const QString& serverHost,
                         QWidget* parent = nullptr);

    QString reportText() const { return m_reportText; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* dontSendButton() const { return m_dontSend; }
    // What the user answered; None until a button is clicked or Return or Escape pressed.
    Choice choice() const { return m_choice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Choice m_choice = Choice::None;
    // Keys pressed while the question was shown, and when each key was last released.
    QSet<int> m_pressedHere;
    QHash<int, quint64> m_lastRelease;
    QString m_reportText;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_dontSend = nullptr;
};

class QVXCrashReporter : public QObject {
    Q_OBJECT
public:
    static QVXCrashReporter& instance();

    // Where reports are looked for (DefaultCrashReportFolder until set).
    void setReportFolder(const QString& folder) { m_folder = folder; }
    QString reportFolder() const { return m_folder; }

    // The reports waiting in the folder, oldest first.
    QStringList pendingReports() const;

    // At launch: asks about each waiting report in turn.
    void checkForCrashReport();

    // How many sends have not yet finished.
    int sendsInProgress() const { return m_sending; }

signals:
    // A send has ended; `sent` tells whether the server took the report.
    void reportSendFinished(const QString& path, bool sent);

private:
    QVXCrashReporter();

    void send(const QString& path, const QString& text);
    // A send the server did not take: the user hears why, and that the report stays.
    void tellSendFailed(const QString& error);

    QString m_folder;
    int m_sending = 0;
};

}  // namespace QVX
