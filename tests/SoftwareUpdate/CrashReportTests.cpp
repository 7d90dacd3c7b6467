// Crash reports: a real child process crashes and leaves a report; the next launch asks, and
// the loopback server receives exactly the report shown, or nothing.
#include "LoopbackServer.h"
#include "SoftwareUpdate/QVXCrashReporter.h"
#include "SoftwareUpdate/QVXSecureTransfer.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace testsupport;
using QVX::QVXCrashReporter;

namespace {

// How the consent question is answered: a click on one of its buttons, or a key.
enum class ConsentAnswer { ClickSend, ClickDontSend, PressReturn, PressEscape, PressReturnOnSend };

// While alive, answers the consent question as `how` says, recording the text shown.
class ConsentAnswerer {
public:
    explicit ConsentAnswerer(bool send) : ConsentAnswerer(send ? ConsentAnswer::ClickSend : ConsentAnswer::ClickDontSend) {}
    // Polls every 10 ms because checkForCrashReport() returns only after the question is answered;
    // the timer fires inside the dialog's own event loop. The answerer must therefore exist before
    // that call.
    explicit ConsentAnswerer(ConsentAnswer how) : m_how(how)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    // One entry for each question answered, in step with `sendEnabled`, so the size tells how
    // often the user was asked.
    QStringList shown;
    QList<bool> sendEnabled;

private:
    void answer()
    {
        // The cast gives null for any other modal window, such as the message about a failed send,
        // which is left alone.
        auto* dialog = qobject_cast<QVX::QVXCrashReportDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        // Marked on the dialog itself and before answering, so that a later tick does not answer
        // the same question twice if the key leaves it open.
        dialog->setProperty("answered", true);
        // Text and button state are taken before the answer, which may close the dialog.
        shown.append(dialog->reportText());
        sendEnabled.append(dialog->sendButton()->isEnabled());
        switch (m_how) {
        // A disabled Send button ignores click(), and the question would stay up for good; Don't
        // Send ends it instead.
        case ConsentAnswer::ClickSend:
            (dialog->sendButton()->isEnabled() ? dialog->sendButton() : dialog->dontSendButton())->click();
            break;
        case ConsentAnswer::ClickDontSend:
            dialog->dontSendButton()->click();
            break;
        case ConsentAnswer::PressReturn:
        case ConsentAnswer::PressEscape:
            // The key goes where the keyboard is when the dialog comes up.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                            m_how == ConsentAnswer::PressReturn ? Qt::Key_Return : Qt::Key_Escape);
            break;
        // Puts the keyboard on Send first, the case in which Return would be most likely to send.
        case ConsentAnswer::PressReturnOnSend:
            dialog->sendButton()->setFocus();
            QTest::keyClick(dialog->sendButton(), Qt::Key_Return);
            break;
        }
    }

    ConsentAnswer m_how;
    QTimer m_timer;
};

class CrashReports : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // Accepts every report; a test that needs a refusal replaces the handler after SetUp.
        server.handler = [](const HttpRequest&) { return Reply(200, "thanks"); };
        // Written anew for each test, because one test points it at another server and TearDown
        // does not reset it.
        qputenv("TRACELEAF_CRASH_REPORT_SERVER", (server.baseURL() + QStringLiteral("/reports")).toUtf8());
        qputenv("TRACELEAF_CRASH_REPORT_CA_FILE", FixturePath(QStringLiteral("ca.pem")).toUtf8());
        folder = QString::fromStdString(MakeScratchFolder("CrashReports").string());
        // The reporter is a single instance for the process, so without this it would go on using
        // the folder of the previous test.
        QVXCrashReporter::instance().setReportFolder(folder);
    }

    void TearDown() override
    {
        // Waits up to 30 seconds for transfers still running, so that none of them outlives the
        // server, which is destroyed with the test object.
        EXPECT_TRUE(QTest::qWaitFor([] { return QVX::BackgroundTransfersRunning() == 0; }, 30000));
        qunsetenv("TRACELEAF_CRASH_REPORT_CA_FILE");
    }

    // Runs the crashing child; answers the report it left.
    QString crashChild(const char* how)
    {
        QProcess child;
        // The child is a process of its own and does not share the reporter's settings, so it is
        // given the folder, the version to report and the way to crash.
        child.start(QStringLiteral(CRASHING_CHILD),
                    {folder, QStringLiteral("9.9.9-test"), QString::fromLatin1(how)});
        EXPECT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
        const QStringList reports = QVXCrashReporter::instance().pendingReports();
        // Holds only if the folder had no report before; a test that calls this repeatedly must
        // get rid of the earlier one. With no report at all, value(0) gives an empty path instead
        // of reading past the list.
        EXPECT_EQ(reports.size(), 1);
        return reports.value(0);
    }

    // Gives empty bytes for a file that can't be opened, the same as for an empty file.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    LoopbackServer server;
    QString folder;
};

}  // namespace

TEST_F(CrashReports, ACrashLeavesAReportWithSignalVersionAndBacktrace)
{
    struct Case {
        const char* how;
        const char* signal;
    };
    // "gone": the report folder was removed while the program ran; the handler makes it again.
    for (const Case& test : {Case{"segv", "Signal: 11 (SIGSEGV)"}, Case{"abort", "Signal: 6 (SIGABRT)"},
                             Case{"gone", "Signal: 11 (SIGSEGV)"}}) {
        SCOPED_TRACE(test.how);
        // Made under a parent that is gone too, so that the handler makes both again.
        folder = QString::fromStdString(MakeScratchFolder("CrashReports").string()) + QStringLiteral("/state/CrashReports");
        QVXCrashReporter::instance().setReportFolder(folder);
        const QString path = crashChild(test.how);
        const QString report = QString::fromUtf8(readFile(path));
        EXPECT_TRUE(report.contains(QStringLiteral("Version: 9.9.9-test\n"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QString::fromLatin1(test.signal))) << report.toStdString();
        const QRegularExpressionMatch time =
            QRegularExpression(QStringLiteral("\nTime: (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC\n")).match(report);
        ASSERT_TRUE(time.hasMatch()) << report.toStdString();
        // fromString() takes the text as local time. The next statement builds the moment again
        // from the same date and time as UTC, so that the comparison with the file's time, within
        // 60 seconds, holds in any time zone.
        const QDateTime written = QDateTime::fromString(time.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_LE(std::abs(QDateTime(written.date(), written.time(), Qt::UTC).secsTo(QFileInfo(path).lastModified())), 60)
            << report.toStdString();
        const qsizetype backtrace = report.indexOf(QStringLiteral("Backtrace:\n"));
        ASSERT_GE(backtrace, 0);
        // Counted from the heading, whose own line end is the first of the three, so at least two
        // more lines must follow.
        EXPECT_GE(report.mid(backtrace).count(QLatin1Char('\n')), 3) << report.toStdString();
        // Masks out the two read bits and expects neither: other accounts must not be able to read
        // the report.
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QFile::remove(path);
    }
}

TEST_F(CrashReports, DontSendDeletesTheReportAndSendsNothing)
{
    const QString path = crashChild("segv");
    // Read before the question is put, since the answer deletes the file.
    const QString report = QString::fromUtf8(readFile(path));
    ConsentAnswerer answerer(false);
    QVXCrashReporter::instance().checkForCrashReport();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.first(), report);
    EXPECT_TRUE(answerer.sendEnabled.first());
    EXPECT_FALSE(QFile::exists(path));
    // Checked right after the call and without waiting, along with the running transfers, so a
    // send that had only just started would show up too.
    EXPECT_EQ(QVXCrashReporter::instance().sendsInProgress(), 0);
    EXPECT_EQ(QVX::BackgroundTransfersRunning(), 0);
    EXPECT_TRUE(server.requests.isEmpty());
    // The next launch has nothing to ask about.
    QVXCrashReporter::instance().checkForCrashReport();
    // The answerer is still alive and would have recorded a second question, so an unchanged count
    // means none was asked.
    EXPECT_EQ(answerer.shown.size(), 1);
}

TEST_F(CrashReports, ReturnAndEscapeSendNothing)
{
    // The third case presses Return while Send has the focus: even there the key must not send,
    // only a click does.
    for (ConsentAnswer how : {ConsentAnswer::PressReturn, ConsentAnswer::PressEscape, ConsentAnswer::PressReturnOnSend}) {
        SCOPED_TRACE(int(how));
        // Each round relies on the one before having deleted its report, as crashChild() expects
        // exactly one.
        const QString path = crashChild("segv");
        ConsentAnswerer answerer(how);
        QVXCrashReporter::instance().checkForCrashReport();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(QVXCrashReporter::instance().sendsInProgress(), 0);
        EXPECT_EQ(QVX::BackgroundTransfersRunning(), 0);
        EXPECT_TRUE(server.requests.isEmpty());
    }
}

TEST_F(CrashReports, SendPostsExactlyTheReportShown)
{
    const QString path = crashChild("segv");
    // Set up before the question, so that a send that finishes quickly is not missed.
    QSignalSpy finished(&QVXCrashReporter::instance(), &QVXCrashReporter::reportSendFinished);
    ConsentAnswerer answerer(true);
    QVXCrashReporter::instance().checkForCrashReport();
    ASSERT_EQ(answerer.shown.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 30000));
    // The second argument of the signal tells whether the send succeeded.
    EXPECT_TRUE(finished.first().at(1).toBool());
    ASSERT_EQ(server.requests.size(), 1);
    const HttpRequest& request = server.requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/reports"));
    EXPECT_EQ(request.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(request.body, answerer.shown.first().toUtf8());
    EXPECT_TRUE(request.body.contains("Signal: 11 (SIGSEGV)"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CrashReports, ADamagedReportIsShownAsTextAndSentOnlyAsShown)
{
    const QString path = folder + QStringLiteral("/crash-1-2.txt");
    static const char raw[] = "Traceleaf crash report\r\nVersion: 4.5\xff\xfe\nSig\0nal\x1b[31m: 11\rBacktrace:\n";
    // The length is passed because the text has a zero byte in the middle, where a plain C string
    // would end; the 1 taken off is the terminator alone.
    const QByteArray damaged(raw, sizeof raw - 1);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    QSignalSpy finished(&QVXCrashReporter::instance(), &QVXCrashReporter::reportSendFinished);
    ConsentAnswerer answerer(true);
    QVXCrashReporter::instance().checkForCrashReport();
    ASSERT_EQ(answerer.shown.size(), 1);
    const QString shown = answerer.shown.first();
    // Line ends \r\n and a lone \r both become \n. The invalid bytes \xff and \xfe, the zero byte
    // and the escape character each become one U+FFFD, so "Sig\0nal\x1b[31m" is shown as "Sig", a
    // mark, "nal", a mark and "[31m".
    EXPECT_EQ(shown, QVX::CrashReportText(damaged));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Traceleaf crash report\nVersion: 4.5\uFFFD\uFFFD\nSig\uFFFDnal\uFFFD[31m: 11\nBacktrace:")))
        << shown.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 30000));
    ASSERT_EQ(server.requests.size(), 1);
    // The body is the text as shown, not the bytes of the file.
    EXPECT_EQ(server.requests.first().body, shown.toUtf8());
}

TEST_F(CrashReports, AReportTheServerDidNotTakeIsKeptForTheNextLaunch)
{
    const QString path = crashChild("abort");
    // Replaced only after the child has crashed and before the question, so the one send of this
    // test meets the refusal.
    server.handler = [](const HttpRequest&) { return Reply(503, "busy"); };
    QSignalSpy finished(&QVXCrashReporter::instance(), &QVXCrashReporter::reportSendFinished);
    {
        // Lives in a block of its own so that it is gone before the second question, which has its
        // own answerer and its own record.
        ConsentAnswerer answerer(true);
        PanelAnswerer told(QStringLiteral("OK"));
        QVXCrashReporter::instance().checkForCrashReport();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 30000));
        // The user hears that the send failed and that the report stays.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.seen.empty(); }, 30000));
        EXPECT_EQ(told.seen.front().title, QStringLiteral("The problem report could not be sent."));
        EXPECT_TRUE(told.seen.front().text.contains(QStringLiteral("The report is kept on this computer")))
            << told.seen.front().text.toStdString();
    }
    EXPECT_FALSE(finished.first().at(1).toBool());
    EXPECT_TRUE(QFile::exists(path));
    // Without a usable server the report can only be deleted.
    qputenv("TRACELEAF_CRASH_REPORT_SERVER", "http://crashes.example.org/reports");
    ConsentAnswerer answerer(true);
    QVXCrashReporter::instance().checkForCrashReport();
    // With Send disabled the answerer falls back to Don't Send, which is why the report is gone
    // afterwards.
    ASSERT_EQ(answerer.sendEnabled.size(), 1);
    EXPECT_FALSE(answerer.sendEnabled.first());
    EXPECT_FALSE(QFile::exists(path));
    // Still the one request that was refused; the second question added none.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(CrashReports, AKeyHeldSinceBeforeTheQuestionAnswersNothing)
{
    // Escape went down before the question came up; the window system repeats it into the
    // question as a release and a press with one time stamp, the first pair marked as a repeat
    // and the later ones not always. The question stays, the report with it, until Escape is
    // pressed anew.
    const QString path = crashChild("segv");
    bool stayed = false;
    QTimer keys;
    keys.setInterval(10);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QVX::QVXCrashReportDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        // Sends the events directly instead of through QTest, as the test must choose the time
        // stamp and the repeat flag itself.
        auto send = [&](QEvent::Type type, bool repeat, quint64 time) {
            QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
            key.setTimestamp(time);
            QApplication::sendEvent(focus, &key);
        };
        // Ten rounds, at 1000, 1040 and so on up to 1360. Only the first is marked as a repeat; in
        // the others the equal time stamp of release and press is the only sign that the key is
        // still held.
        for (quint64 time = 1000; time < 1400; time += 40) {
            const bool marked = time == 1000;
            send(QEvent::KeyRelease, marked, time);
            // Qt itself offers a key as a ShortcutOverride before the key press, so the dialog
            // gets the same sequence here.
            send(QEvent::ShortcutOverride, marked, time);
            send(QEvent::KeyPress, marked, time);
        }
        // The real release: no press follows with the same time stamp.
        send(QEvent::KeyRelease, false, 1450);
        // Must be taken before the new press, which closes the question and deletes the report.
        stayed = dialog->isVisible() && QFile::exists(path);
        // Pressed anew: the user's answer.
        send(QEvent::ShortcutOverride, false, 2000);
        // No release shares the time stamp 2000, so this press counts as new and has to end the
        // question; otherwise checkForCrashReport() would not return.
        send(QEvent::KeyPress, false, 2000);
    });
    keys.start();
    QVXCrashReporter::instance().checkForCrashReport();
    EXPECT_TRUE(stayed) << "the held key answered the question";
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(server.requests.isEmpty());
}
