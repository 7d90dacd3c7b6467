// The Apple-event log over real runs: scripts compiled by the debugging AppleScript component
// send their events to TextPad through a send procedure that hands each event, its reply and
// the source offset of the sending statement to the log, as the script document does.

#include "BrowserTestSupport.h"
#include "../dictionary/TextPadProcess.h"

#include "CResultBrowserItem.h"
#include "EventLogView.h"
#include "ValueViewer.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "AppleEvents/AESend.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTextBlock>

using namespace browsertest;

namespace {

const char* const kTextPadScript =
    "tell application \"TextPad\"\n"
    "\tmake new document\n"
    "\tset text of document 1 to \"one\" & return & \"two\"\n"
    "\tset theLines to every paragraph of document 1\n"
    "\tset theName to name of document 1\n"
    "end tell\n"
    "return {theLines, theName}\n";

// One run of a script whose events reach the log as they are sent.
class LoggedRun {
public:
    LoggedRun(EventLogView& log, const QString& source) : mLog(log)
    {
        auto* language = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype);
        if (!language)
            throw long(-1762);
        mComponent = std::make_unique<COSAComponent>(kDebuggingAppleScriptSubtype);
        SOSAThreadLocker scripting;
        mScript.SetOSAID(mComponent->GetComponent(), kOSANullScript);
        CAEDesc text = Text(source);
        mScript.Compile(&text, kOSAModeNull);
        mScript.GetSource(mSource);
    }
    ~LoggedRun()
    {
        SOSAThreadLocker scripting;
        result.Free();
        mScript.Free();
    }
    // Runs the script on the main thread; the status of the run.
    long Run()
    {
        SOSAThreadLocker scripting;
        const ComponentInstance ci = mComponent->GetComponent();
        ::FailOSErr(OSASetSendProc(ci, &LoggedRun::Send, this));
        mLog.scriptStarted(CAEDesc::sEmpty, *mComponent);
        long status = 0;
        try {
            result.Free();
            result.SetComponent(ci);
            mScript.Execute(result, kOSAModeNull);
        } catch (long error) {
            status = error;
        }
        mLog.scriptStopped(*mComponent);
        OSASetSendProc(ci, nullptr, nullptr);
        return status;
    }
    const QString& Source() const { return mSource; }
    const COSAComponent& Component() const { return *mComponent; }
    int sent = 0;
    COSAID result;

private:
    static OSErr Send(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
                      SInt32 timeout, AEIdleUPP, AEFilterUPP, SRefCon refCon)
    {
        auto* run = static_cast<LoggedRun*>(refCon);
        long offset = -1;
        OSAGetScriptInfo(run->mComponent->GetComponent(), run->mScript.GetOSAID(), kDebuggerCurrentOffset, &offset);
        const OSErr status = AESend(event, reply, mode, priority, timeout, nullptr, nullptr);
        ++run->sent;
        try {
            run->mLog.logEvent(CAEDescReader(*event), *run->mComponent, offset);
            if (status == noErr)
                run->mLog.logReply(CAEDescReader(*reply), *run->mComponent, offset);
        } catch (long) {
            ADD_FAILURE() << "an event could not be read";
        }
        return status;
    }

    EventLogView& mLog;
    std::unique_ptr<COSAComponent> mComponent;
    COSAID mScript;
    QString mSource;
};

class EventLog : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        log = std::make_unique<EventLogView>();
        log->resize(600, 400);
    }
    void TearDown() override
    {
        log.reset();
        BrowserTest::TearDown();
    }
    QStringList Lines() const { return log->toPlainText().split('\n'); }

    std::unique_ptr<EventLogView> log;
};

TEST_F(EventLog, TextPadRunWritesOneTellBlock)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    LoggedRun run(*log, kTextPadScript);
    ASSERT_EQ(run.Run(), 0) << log->toPlainText().toStdString();
    const QStringList lines = Lines();
    const QString text = log->toPlainText();
    SCOPED_TRACE(text.toStdString());

    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines.first(), "-- started");
    EXPECT_TRUE(lines[1].startsWith("tell application \"TextPad\"")) << lines[1].toStdString();
    EXPECT_EQ(text.count("tell application"), 1) << "one tell block for one application";
    const qsizetype endTell = lines.indexOf("end tell");
    const qsizetype stopped = lines.indexOf("-- stopped");
    ASSERT_GT(endTell, 1);
    EXPECT_EQ(stopped, endTell + 1);
    // Inside: every event indented by a tab, every reply by a tab, the arrow and a tab.
    int events = 0;
    int replies = 0;
    for (qsizetype i = 2; i < endTell; ++i) {
        // (A line break inside a string is the string's own.)
        EXPECT_TRUE(lines[i].startsWith('\t') || lines[i] == "two\"") << lines[i].toStdString();
        if (lines[i].startsWith("\t-->\t"))
            ++replies;
        else if (!lines[i].startsWith("\t\t") && !lines[i].startsWith("\t}"))
            ++events;
    }
    EXPECT_GE(events, 4);
    EXPECT_GE(replies, 3);
    EXPECT_TRUE(text.contains("\t-->\t{\n\t\t\"one\", \n\t\t\"two\"\n\t}")) << "the paragraphs pretty printed";

    // Every event and reply carries the offset of the statement that sent it; the tell lines,
    // the prefixes and the start and stop lines none.
    const QString source = run.Source();
    auto offsetOfLine = [&](const QString& start) {
        const qsizetype at = text.indexOf(start);
        return at < 0 ? -2 : log->sourceOffsetAt(at + start.size() + 1);
    };
    const long getName = offsetOfLine("\tget name");
    if (getName != -2) {
        EXPECT_EQ(getName, long(source.indexOf("set theName")));
    }
    EXPECT_EQ(log->sourceOffsetAt(0), -1);
    EXPECT_EQ(log->sourceOffsetAt(text.indexOf("tell application") + 2), -1);
    EXPECT_EQ(log->sourceOffsetAt(text.indexOf("\t-->\t") + 2), -1);

    if (qEnvironmentVariableIsSet("TRACELEAF_EVENTLOG_SHOT")) {
        // A picture of the log beside the result's viewer window, taken from outside.
        struct Document : ResultViewerDocument {
            QVariantMap resultInViewerState() override { return {}; }
        } document;
        SOSAThreadLocker scripting;
        log->setWindowTitle("Apple Event Log");
        log->setGeometry(20, 40, 620, 520);
        log->show();
        view->setOSAComponent(const_cast<COSAComponent*>(&run.Component()));
        auto* result = new CResultBrowserItem(&document, view.get(), run.result);
        result->OpenViewer(true, nullptr);
        result->GetViewer()->window()->setGeometry(660, 40, 560, 360);
        result->GetViewer()->valueView()->expandAll();
        QTest::qWait(500);
        const QString done = qEnvironmentVariable("TRACELEAF_EVENTLOG_SHOT") + ".done";
        RunMainLoopUntil([&] { return QFileInfo::exists(done); });
        result->GetViewer()->closeWindow(nullptr);
        delete result;
    }
}

}  // namespace
