// The Apple-event log over real runs: scripts compiled by the debugging AppleScript component
// send their events to TextPad through a send procedure that hands each event, its reply and
// the source offset of the sending statement to the log, as the script document does.

#include "BrowserTestSupport.h"
#include "../dictionary/TextPadProcess.h"

#include "EventLogView.h"
#include "EventLogViewer.h"
#include "ResultView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "MacToolboxLib/SendAppleEvent.h"

#include "AppleEvents/AESend.h"

#include <QAction>
#include <QClipboard>
#include <QScrollBar>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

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

    // The run's result in the result pane: a list outline with its type line; its source and
    // print forms pretty printed.
    ResultView pane;
    pane.resize(560, 300);
    pane.setOSAIDValue(run.result, false);
    EXPECT_EQ(pane.currentPage(), "browser");
    EXPECT_EQ(pane.typeLineText(), "list of 2 items");
    pane.setDesiredView(ValueView::kSourceView);
    EXPECT_EQ(pane.currentPage(), "text");
    EXPECT_TRUE(pane.displayedText().startsWith("{\r\t{\r\t\t\"one\", \r\t\t\"two\"\r\t}, \r\t\"")) << pane.displayedText().toStdString();
    pane.setDesiredView(ValueView::kAEPrintView);
    EXPECT_TRUE(pane.displayedText().contains("\r\t\t")) << pane.displayedText().toStdString();
    pane.setDesiredView(ValueView::kBestView);

    if (qEnvironmentVariableIsSet("TRACELEAF_EVENTLOG_SHOT")) {
        // A picture of the log window beside the result pane, taken from outside.
        struct ShotDocument : QObject, EventLogScriptDocument {
            QObject* documentObject() override { return this; }
            QString displayName() const override { return QStringLiteral("TextPad Script"); }
            EventLogView* eventLogView() const override { return view; }
            void setEventLogView(EventLogView* newView) override { view = newView; }
            TLOSAScriptView* editorView() const override { return nullptr; }
            QWidget* documentWindow() const override { return nullptr; }
            EventLogView* view = nullptr;
        } document;
        EventLogViewer* viewer = EventLogViewer::instance();
        viewer->addScriptDocument(&document);
        LoggedRun again(*document.view, kTextPadScript);
        again.Run();
        viewer->window()->setGeometry(20, 40, 640, 560);
        viewer->window()->show();
        pane.setWindowTitle("Result");
        pane.setGeometry(680, 40, 560, 360);
        pane.show();
        pane.browserView()->expandAll();
        QTest::qWait(500);
        const QString done = qEnvironmentVariable("TRACELEAF_EVENTLOG_SHOT") + ".done";
        RunMainLoopUntil([&] { return QFileInfo::exists(done); });
        viewer->removeScriptDocument(&document);
        viewer->closeWindow(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}


// Events as a script sends them: a comment of the log command, an event to TextPad, the
// stop-log and start-log commands, and replies.
CAEDesc MakeEvent(AEEventClass eventClass, AEEventID eventID, const CAEDescReader& address,
                  const CAEDescReader* direct = nullptr)
{
    CAEDesc event;
    ::FailOSErr(AECreateAppleEvent(eventClass, eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, &event));
    if (direct)
        ::FailOSErr(AEPutParamDesc(&event, keyDirectObject, direct));
    return event;
}

CAEDesc MakeReply(std::initializer_list<std::pair<AEKeyword, CAEDesc>> parameters)
{
    CAEDesc reply = MakeEvent(FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("ansr"), QVX::GetSelfAddress());
    for (const auto& [key, value] : parameters)
        ::FailOSErr(AEPutParamDesc(&reply, key, &value));
    return reply;
}

class EventLogLevels : public EventLog {
protected:
    void SetUp() override
    {
        EventLog::SetUp();
        textPad.Start();
        const SInt32 pid = textPad.Pid();
        textPadAddress.Set(typeKernelProcessID, &pid, sizeof pid);
        component = std::make_unique<COSAComponent>(kDebuggingAppleScriptSubtype);
    }
    void Comment(const QString& text)
    {
        CAEDesc note = Text(text);
        log->logEvent(MakeEvent(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("cmnt"), QVX::GetSelfAddress(), &note),
                      *component, 3);
    }
    void GetName(long offset = 10)
    {
        log->logEvent(MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), textPadAddress), *component, offset);
        log->logReply(MakeReply({{keyDirectObject, Text("Untitled")}}), *component, offset);
    }
    void LogCommand(AEEventID id)
    {
        log->logEvent(MakeEvent(FOUR_CHAR_CODE("ToyS"), id, QVX::GetSelfAddress()), *component, 20);
    }

    dictionarytest::TextPadProcess textPad;
    CAEDesc textPadAddress;
    std::unique_ptr<COSAComponent> component;
};

TEST_F(EventLogLevels, WhatEachLevelWrites)
{
    struct Case {
        int level;
        bool stopped;
        bool comment, event, reply;
    };
    const Case cases[] = {
        {0, false, false, false, false}, {0, true, false, false, false},
        {1, false, true, false, false},  {1, true, true, false, false},
        {2, false, true, true, false},   {2, true, true, false, false},
        {3, false, true, true, true},    {3, true, true, false, false},
    };
    SOSAThreadLocker scripting;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.stopped ? ", stopped" : ""));
        log->clearLog();
        log->setLogging(c.level);
        log->scriptStarted(CAEDesc::sEmpty, *component);
        if (c.stopped)
            log->stopLogging();
        Comment("noted");
        GetName();
        log->scriptStopped(*component);
        const QString text = log->toPlainText();
        EXPECT_TRUE(text.startsWith("-- started\n")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("-- stopped\n\n\n")) << text.toStdString();
        EXPECT_EQ(text.contains("noted"), c.comment) << text.toStdString();
        EXPECT_EQ(text.contains("\tget\n"), c.event) << text.toStdString();
        EXPECT_EQ(text.contains("tell application \"TextPad\""), c.event) << text.toStdString();
        EXPECT_EQ(text.contains("-->\t\"Untitled\""), c.reply) << text.toStdString();
        EXPECT_FALSE(log->loggingStopped()) << "the end of a run starts logging again";
    }
}

TEST_F(EventLogLevels, StopLogAndStartLogAreWrittenAroundTheSilence)
{
    SOSAThreadLocker scripting;
    log->scriptStarted(CAEDesc::sEmpty, *component);
    GetName(1);
    LogCommand(FOUR_CHAR_CODE("log0"));
    GetName(2);
    LogCommand(FOUR_CHAR_CODE("log1"));
    GetName(3);
    log->scriptStopped(*component);
    const QString text = log->toPlainText();
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(text.count("\tget\n"), 2);
    EXPECT_EQ(text.count("-->\t\"Untitled\""), 2);
    // The stop-log and start-log commands are events to the program itself: each closes the
    // tell block, so the second event opens a new one.
    EXPECT_EQ(text.count("tell application \"TextPad\""), 2);
    EXPECT_EQ(text.count("end tell"), 2);
}

TEST_F(EventLogLevels, ErrorRepliesAndClearingInsideATellBlock)
{
    SOSAThreadLocker scripting;
    log->scriptStarted(CAEDesc::sEmpty, *component);
    GetName();
    // An error reply: the message, then the number with its label, one space apart.
    log->logReply(MakeReply({{keyErrorString, Text("Can't get thing.")}, {keyErrorNumber, Long(-1728)}}), *component, 5);
    // A reply with neither a value nor an error number writes nothing.
    log->logReply(MakeReply({{keyErrorString, Text("ignored")}}), *component, 5);
    QString text = log->toPlainText();
    EXPECT_TRUE(text.contains("\t-->\terror \"Can't get thing.\" number -1728\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("ignored"));
    EXPECT_EQ(log->sourceOffsetAt(text.indexOf("error")), -1);

    // Cleared inside a tell block: the next event to the same target stays indented, with
    // no new tell line.
    log->clearLog();
    GetName();
    text = log->toPlainText();
    EXPECT_TRUE(text.startsWith("\tget\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("tell"));
    log->scriptStopped(*component);
    EXPECT_TRUE(log->toPlainText().endsWith("end tell\n-- stopped\n\n\n")) << log->toPlainText().toStdString();

    // The print form, also outside any tell block.
    log->clearLog();
    log->setFormat(EventLogView::kPrintFormat);
    log->logReply(MakeReply({{keyDirectObject, Text("x")}}), *component, 5);
    EXPECT_EQ(log->toPlainText(), "-->\t'utxt'(\"x\")\n");
}

// Values without data are values all the same: an empty text or list shows its source after
// the arrow, in both source forms.
TEST_F(EventLogLevels, EmptyValuesInRepliesShowTheirSource)
{
    SOSAThreadLocker scripting;
    const struct {
        CAEDesc (*make)();
        const char* expected;
    } cases[] = {
        {[] { return Text(""); }, "-->\t\"\"\n"},
        {[] {
             CAEDesc list;
             ::FailOSErr(AECreateList(nullptr, 0, false, &list));
             return list;
         },
         "-->\t{}\n"},
    };
    for (int format : {EventLogView::kSourceFormat, EventLogView::kAlternateSourceFormat}) {
        log->setFormat(format);
        for (const auto& c : cases) {
            log->clearLog();
            log->logReply(MakeReply({{keyDirectObject, c.make()}}), *component, 5);
            EXPECT_EQ(log->toPlainText().toStdString(), c.expected) << "format " << format;
        }
    }
}

// Past its cap the log drops its oldest lines, whole, a slice at a time; the newest stay and
// none is lost between them.
TEST_F(EventLog, KeepsItsNewestWholeLinesPastTheCap)
{
    const QString filler(1000, 'x');
    const int written = int(EventLogView::kMaximumLogLength / 1008) + 300;
    for (int line = 1; line <= written; ++line)
        log->appendString(QStringLiteral("%1 %2\n").arg(line, 6, 10, QLatin1Char('0')).arg(filler));
    EXPECT_LE(log->characterCount(), EventLogView::kMaximumLogLength);
    const QStringList kept = log->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), written);
    EXPECT_EQ(kept.last().left(6).toInt(), written);
    const int first = kept.first().left(6).toInt();
    for (int i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i].size(), 1007) << i;
        ASSERT_EQ(kept[i].left(6).toInt(), first + i) << i;
    }
}

// Each piece keeps the style and source offset it was written with, among pieces written
// alike before it and after the log was cleared (which empties the log's table of styles).
TEST_F(EventLog, EachPieceKeepsItsOwnStyleBeforeAndAfterAClear)
{
    const QVariantMap red{{NSForegroundColorAttributeName, QColor(Qt::red)}};
    const QVariantMap blue{{NSForegroundColorAttributeName, QColor(Qt::blue)}};
    const QVariantMap green{{NSForegroundColorAttributeName, QColor(Qt::green)}};
    auto offsetOf = [&](const QString& piece) {
        const qsizetype at = log->toPlainText().indexOf(piece);
        return at < 0 ? -2 : log->sourceOffsetAt(at);
    };
    log->appendAttributedString(AttributedString("red10 ", red), 10);
    log->appendAttributedString(AttributedString("blue20 ", blue), 20);
    log->appendAttributedString(AttributedString("red30 ", red), 30);
    log->appendAttributedString(AttributedString("again10\n", QVariantMap(red)), 10);
    EXPECT_EQ(offsetOf("red10"), 10);
    EXPECT_EQ(offsetOf("blue20"), 20);
    EXPECT_EQ(offsetOf("red30"), 30);
    EXPECT_EQ(offsetOf("again10"), 10);

    log->clearLog();
    log->appendAttributedString(AttributedString("green40 ", green), 40);
    log->appendAttributedString(AttributedString("red10 ", red), 10);
    log->appendString(QStringLiteral("plain\n"));
    EXPECT_EQ(offsetOf("green40"), 40);
    EXPECT_EQ(offsetOf("red10"), 10);
    EXPECT_EQ(offsetOf("plain"), -1);
}

// The view over a long log: finding, selecting with the mouse, copying, wrapping and the
// marks of invisible characters, with only the lines in sight laid out.
TEST_F(EventLog, FindSelectCopyAndWrap)
{
    for (int line = 1; line <= 3000; ++line)
        log->appendString(QStringLiteral("\tline %1 of the log\n").arg(line));
    const QString longLine = QString(60, QLatin1Char('w')).append(QLatin1Char(' ')).repeated(8);
    log->appendString(longLine + QStringLiteral("\nend"));
    log->show();
    QTest::qWait(100);
    const QString text = log->toPlainText();
    const QRect inView = log->viewport()->rect();
    log->scrollToTheEnd();
    EXPECT_TRUE(inView.contains(log->positionRect(log->characterCount()))) << "the end in sight";
    // Far above the view (more lines than the view keeps laid out), a line below the other.
    const QRect first = log->positionRect(0);
    const QRect second = log->positionRect(text.indexOf('\n') + 1);
    EXPECT_LT(second.top(), 0);
    EXPECT_EQ(second.top() - first.top(), first.height());

    struct Case {
        const char* what;
        QTextDocument::FindFlags options;
        const char* found;  // what the selection starts with; null: not found
    };
    const Case cases[] = {
        {"line 2500 ", {}, "line 2500 of"},
        {"LINE 2600 ", {}, "line 2600 of"},
        {"LINE 2700 ", QTextDocument::FindCaseSensitively, nullptr},
        {"line 1", QTextDocument::FindBackward, "line 1999 "},
        {"line 19", QTextDocument::FindWholeWords | QTextDocument::FindBackward, "line 19 of"},
        {"line 3000 ", {}, "line 3000 "},
        {"line 3000 ", {}, nullptr},
    };
    log->setSelection(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = log->selectionStart();
        const bool found = log->find(QString::fromLatin1(c.what), c.options);
        ASSERT_EQ(found, c.found != nullptr);
        if (!found) {
            EXPECT_EQ(log->selectionStart(), before) << "the selection stays";
            continue;
        }
        EXPECT_EQ(log->selectedText().compare(QString::fromLatin1(c.what), Qt::CaseInsensitive), 0);
        EXPECT_TRUE(text.mid(log->selectionStart()).startsWith(QString::fromLatin1(c.found)));
        EXPECT_TRUE(inView.contains(log->positionRect(log->selectionStart()))) << "brought into view";
    }

    // A double click selects the word under the pointer; copying puts the selection on the
    // clipboard, Select All the whole log.
    const qsizetype word = text.indexOf(QStringLiteral("3000 of")) + 1;
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, log->positionRect(word).center() + QPoint(2, 0));
    EXPECT_EQ(log->selectedText(), QStringLiteral("3000"));
    log->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3000"));
    QTest::keyClick(log.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // Wrapped, the long line takes several lines of the view and there is nothing to scroll
    // sideways; unwrapped, one line and a scroll bar.
    const qsizetype longStart = text.indexOf(longLine);
    const qsizetype longEnd = longStart + longLine.size() - 1;
    log->scrollToTheEnd();
    EXPECT_EQ(log->positionRect(longEnd).top(), log->positionRect(longStart).top());
    EXPECT_GT(log->horizontalScrollBar()->maximum(), 0);
    log->setWrapLines(true);
    log->scrollToTheEnd();
    EXPECT_GT(log->positionRect(longEnd).top(), log->positionRect(longStart).top());
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(inView.contains(log->positionRect(log->characterCount()))) << "the end in sight, wrapped";

    // Invisible characters are shown, not added: the text, the positions and what is copied
    // stay the same.
    const QRect before = log->positionRect(longStart);
    log->setShowInvisibles(true);
    EXPECT_EQ(log->positionRect(longStart), before);
    EXPECT_EQ(log->positionAt(log->positionRect(longStart).center() + QPoint(1, 0)), longStart);
    log->setSelection(longStart - 5, longStart);
    EXPECT_EQ(log->selectedText(), text.mid(longStart - 5, 5));
}

TEST_F(EventLog, SavedSettings)
{
    log->setLogging(2);
    log->setFormat(EventLogView::kPrintFormat);
    log->setPrettyPrint(false);
    log->setWrapLines(true);
    log->setShowSpaces(true);
    const QVariantMap state = log->saveState();
    EventLogView other;
    other.restoreState(state);
    EXPECT_EQ(other.saveState(), state);
    EXPECT_EQ(other.logging(), 2);
    // Missing entries give 0 and off.
    other.restoreState({});
    EXPECT_EQ(other.logging(), 0);
    EXPECT_EQ(other.format(), 0);
    EXPECT_FALSE(other.prettyPrint());
    EXPECT_FALSE(other.appendLog());
    EXPECT_FALSE(other.wrapLines());
    EXPECT_FALSE(other.showSpaces());
}

// The script document as the log sees it: its editor over the script's source.
class EditorDocument : public EventLogDocument {
public:
    explicit EditorDocument(const QString& source)
    {
        model.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
        model.setString(source);
        editor.setScriptModel(&model);
        editor.resize(500, 300);
    }
    TLOSAScriptView* editorView() const override { return const_cast<TLOSAScriptView*>(&editor); }
    QWidget* documentWindow() const override { return const_cast<TLOSAScriptView*>(&editor); }
    TLOSAScriptModel model;
    TLOSAScriptView editor;
};

TEST_F(EventLog, GoToSourceSelectsTheSendingStatement)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    LoggedRun run(*log, kTextPadScript);
    EditorDocument document(run.Source());
    log->setDocument(&document);
    ASSERT_EQ(run.Run(), 0);
    log->show();
    QCoreApplication::processEvents();

    const QString text = log->toPlainText();
    const qsizetype at = text.indexOf("get name");
    ASSERT_GE(at, 0) << text.toStdString();
    const QPoint point = log->positionRect(at + 2).center();
    std::unique_ptr<QMenu> menu(log->menuForPosition(point));
    QAction* gotoSource = menu->actions().first();
    EXPECT_EQ(gotoSource->text(), "Go to Source");
    ASSERT_TRUE(gotoSource->isEnabled());
    gotoSource->trigger();
    const AppKit::TextRange selected = document.editor.selectedRange();
    const QString statement = run.Source().mid(selected.location, selected.length);
    EXPECT_TRUE(statement.contains("set theName to name of document 1")) << statement.toStdString();

    // Over the start line and the tell line it is there but disabled.
    for (const QString& line : {QStringLiteral("-- started"), QStringLiteral("tell application")}) {
        std::unique_ptr<QMenu> other(log->menuForPosition(log->positionRect(text.indexOf(line) + 2).center()));
        EXPECT_FALSE(other->actions().first()->isEnabled()) << line.toStdString();
    }
}

}  // namespace
