// The script document and its engine, through the real AppleScript component and the real
// debugging component installed in the scratch Components folders: compiling, running on the
// script thread, stopping, handler runs, the did-stop delegate, Apple events a running script
// sends (to TextPad and to the program itself), and the script files.

#include "Application/MainController.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "ResultView.h"
#include "ValueView.h"

#include "BrowserView.h"
#include "CBrowserOSAIDItem.h"
#include "CStackLocalItem.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "QVXSplitEditor/QVXSplitEditorScrollView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/SelfAddressing.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Sheets.h"
#include "AppKit/Toolbar.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Processes/ProcessRegistry.h"
#include "Files/Files.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QFontInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QMenu>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;

// Hears the end of runs.
class StopListener : public QObject {
    Q_OBJECT
public:
    // Being Q_INVOKABLE puts the method into the meta-object, so it can be found by its name on a
    // plain QObject; no interface class is shared with the document. A QObject without it is
    // accepted as a delegate too, as DidStopDelegateHearsEachRunOnceAfterTheStateIsBack checks
    // with a bare QObject. Renaming the method or changing its parameters would therefore still
    // compile and show up as a call count that stays at zero.
    Q_INVOKABLE void documentDidStop(ScriptDocumentBase* document, void* context)
    {
        ++calls;
        lastContext = context;
        // The state is read during the call and kept, since the tests look at the listener later.
        // It shows that the document is already back in its stopped state when the delegate hears
        // of the end.
        stateAtCall = document->state();
        // The document forgot this delegate before calling it.
        document->runControl().setDidStopDelegate(nullptr, nullptr);
    }
    // The handler tests wait for this to become 1 rather than for the document to be stopped,
    // because their listener is a local object and the call has to have come in before it goes out
    // of scope.
    int calls = 0;
    // Compared by address with what was passed to setDidStopDelegate; the pointer is not followed,
    // so a test can pass the address of any local.
    void* lastContext = nullptr;
    int stateAtCall = 0;
};

namespace {

// One scan for the whole program: the AppleScript component in the system folder and the
// debugging component in the user's folder.

class ScriptDocumentTest : public ::testing::Test {
protected:
    // Googletest calls this once for each suite, and DebuggingTest inherits it, so
    // StartProgramObjects is called again in the same process when that suite begins and has to
    // bear that.
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
    }

    // A fatal failure in here makes googletest skip the test body, so without the debugging
    // component the tests report this one cause instead of failing on null languages further on.
    void SetUp() override
    {
        ASSERT_NE(gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype), nullptr);
        // Answers every alert at once with the value of its first button, so that no test hangs in
        // a modal dialog, and keeps the text for the test to look at. The function captures the
        // fixture, which is why TearDown takes it out again. Tests that need another answer
        // replace it with a hook of their own.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.push_back(alert.messageText() + " | " + alert.informativeText());
            return 1000;
        });
    }
    void TearDown() override
    {
        // The hook goes before the documents are stopped. Some tests install one that refers to
        // their own local variables, and those are gone by the time TearDown runs, so an alert
        // raised while stopping a document must not reach it.
        AppKit::Alert::setTestHook(nullptr);
        testsupport::StopAndDeleteDocuments(documents);
    }

    // Sets the source without compiling it; running the document compiles it first. The fixture
    // deletes the document at the end through its list, so a test may simply drop the pointer. A
    // test that closes or deletes the document itself is fine too, because the list holds guarded
    // pointers.
    ScriptDocument* NewDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        return document;
    }

    // Runs the document's script and waits for the run's end.
    static bool RunToEnd(ScriptDocumentBase* document)
    {
        // The script runs on its own thread and reports back to this one, so the main loop has to
        // turn while waiting. A document whose run never started, for example because it did not
        // compile, is stopped as well and gives true at once. Callers therefore also check the
        // error number or the result.
        document->doExecute(nullptr);
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }

    // Coerces the result to text, so the number 42 comes back as 42 and a string without quotes.
    // The document's resultPaneText differs from this in showing a string in its source form, with
    // the quotes.
    static QString ResultText(ScriptDocumentBase* document)
    {
        QString text;
        document->scriptModel()->resultDesc(typeUnicodeText).GetString(text);
        return text;
    }

    // Guarded pointers: an entry turns null when its document is destroyed during the test, so the
    // cleanup does not delete it a second time.
    QList<QPointer<ScriptDocumentBase>> documents;
    // One entry per alert, the message and the informative text joined by a bar. That the list is
    // empty is how a test shows that nothing was asked of the user.
    QStringList alerts;
};

TEST_F(ScriptDocumentTest, TheDebuggingToggleSwitchesTheLanguage)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    EXPECT_EQ(document->language(), gApplicationModel.GetLanguage(kAppleScriptSubtype));
    EXPECT_FALSE(document->isDebuggable());
    EXPECT_TRUE(document->isStopped());
    // The first argument asks for errors to be shown to the user, the second says that the compile
    // belongs to a save; ASyntaxErrorIsExplainedOnTheCompileErrorSheet shows the difference each
    // makes.
    ASSERT_TRUE(document->ensureCompiled(true, false));
    EXPECT_TRUE(document->debugID().isEmpty());  // a plain AppleScript document has none

    // The null sender stands for the user's own command. Some commands, such as doCheckSyntax, act
    // quietly when the sender is the document itself.
    document->doToggleDebugging(nullptr);
    EXPECT_EQ(document->language(), gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype));
    EXPECT_TRUE(document->isDebuggable());
    // Both languages are of one family: the compiled script is compiled again at once.
    EXPECT_TRUE(document->isCompiled());
    EXPECT_TRUE(document->debugID().startsWith(QStringLiteral("TLDB-")));

    // The previous result survives the switch as the previous result.
    ASSERT_TRUE(RunToEnd(document));
    // Switching back drops the current result, since it belonged to the other language's
    // component, and leaves its text behind. After a run that returned 1, hasResult is false and
    // previousResultText is "1".
    document->doToggleDebugging(nullptr);
    EXPECT_FALSE(document->isDebuggable());
    EXPECT_FALSE(document->scriptModel()->hasResult());
    EXPECT_EQ(document->scriptModel()->previousResultText(), QStringLiteral("1"));
}

TEST_F(ScriptDocumentTest, TheRawFormOfTheIDKeywordAndEmptyTextCompile)
{
    // The raw constant older scripts hold compiles as the keyword; the typed text stays until
    // the compiled source replaces it.
    const QString raw = QStringLiteral("return {name:\"x\", %1constant kfrmID  %2:7}\n").arg(QChar(0x00AB), QChar(0x00BB));
    // The two chevrons are put in by their code points, U+00AB and U+00BB. The irregular spacing
    // inside them is part of the case: the code is still to be taken as the keyword.
    ScriptDocument* withRaw = NewDocument(raw);
    ScriptDocument* withKeyword = NewDocument(QStringLiteral("return {name:\"x\", ID:7}\n"));
    ASSERT_TRUE(withKeyword->ensureCompiled(true, false)) << withKeyword->scriptModel()->errorNumber();
    ASSERT_TRUE(withRaw->ensureCompiled(true, false)) << withRaw->scriptModel()->errorNumber();
    // Both documents are compiled by now, so this compares two renderings by the component.
    // Compared before compiling, the two typed texts would differ.
    EXPECT_EQ(withRaw->sourceString(), withKeyword->sourceString());
    ASSERT_TRUE(RunToEnd(withRaw));
    EXPECT_EQ(withRaw->scriptModel()->errorNumber(), 0);

    // An empty script compiles (as a single space) and runs.
    ScriptDocument* empty = NewDocument(QString());
    EXPECT_TRUE(empty->ensureCompiled(true, false));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ScriptDocumentTest, CompileKeepsTheErrorAndSelectsItsRange)
{
    // The open parenthesis in the second line is never closed. The first line takes up offsets 0
    // to 10 with its line break, so an error range that starts above 10 lies beyond it, which is
    // what the check on start below asks.
    ScriptDocument* document = NewDocument(QStringLiteral("set x to 1\nset y to (x +\nreturn y"));
    QList<int> states;
    // The lambda is called directly as each state is entered, so the list holds the order of
    // states even where they last too short a time to be seen from outside. For a failed check it
    // must be compiling and then stopped, without a running state.
    QObject::connect(document, &ScriptDocumentBase::stateChanged, [&](int state) { states.append(state); });
    document->doCheckSyntax(nullptr);
    EXPECT_FALSE(document->isCompiled());
    ScriptModel* model = document->scriptModel();
    EXPECT_NE(model->errorNumber(), 0);
    EXPECT_FALSE(model->isRuntimeError());
    long start = 0, end = 0;
    // The range is a start and an end offset in the editor's text, and the selection is expected
    // to match it exactly. A selection in the editor view is given as a location and a length
    // instead.
    model->errorRange(start, end);
    EXPECT_GT(start, 10);
    EXPECT_GE(end, start);
    int selectionStart = 0, selectionEnd = 0;
    document->selectedRange(selectionStart, selectionEnd);
    EXPECT_EQ(selectionStart, start);
    EXPECT_EQ(selectionEnd, end);
    // The paragraph of the error carries the syntax-error mark.
    EXPECT_EQ(document->editorModel()->currentParagraph(), document->editorModel()->offsetToParagraph(SInt32(start)));
    // The paragraph states that the tests here meet are 1 where a run is paused, 3 at a runtime
    // error and 4 at a syntax error.
    EXPECT_EQ(document->editorModel()->currentParagraphState(), 4);
    // A syntax error is explained on the window's error sheet; without a window, nothing shows.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(states, (QList<int>{kStateCompiling, kStateStopped}));

    // Mended, it compiles and the error is gone.
    document->setSourceString(QStringLiteral("set x to 1\nset y to (x + 1)\nreturn y"));
    document->doCheckSyntax(nullptr);
    EXPECT_TRUE(document->isCompiled());
    EXPECT_EQ(model->errorNumber(), 0);
    EXPECT_NE(document->editorModel()->currentParagraphState(), 4);
    // An edit makes it uncompiled again.
    document->appendSourceString(QStringLiteral("\n"));
    EXPECT_FALSE(document->isCompiled());
}

// Checking the syntax of a script that names a downloaded application, whose terms only its
// running program could tell, starts the program only when the user says so: the question
// comes first, and Cancel leaves the program unstarted and the script uncompiled. A check a
// script asks for (quiet) asks nothing and starts nothing.
TEST_F(ScriptDocumentTest, CheckingTheSyntaxStartsAnApplicationForItsTermsOnlyWhenTheUserSaysSo)
{
    // The application is put together by hand in a scratch folder. Its executable is a shell
    // script that does nothing but create the marker file, so whether the marker exists tells
    // whether the program was started.
    const fs::path folder = testsupport::MakeScratchFolder("downloaded");
    const fs::path bundle = folder / "Helper.app";
    const fs::path marker = folder / "the helper ran";
    fs::create_directories(bundle / "Contents/MacOS");
    testsupport::WriteFileBytes(bundle / "Contents/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleExecutable</key><string>Helper</string>"
        "<key>CFBundleIdentifier</key><string>org.traceleaf.tests.Helper</string>"
        "<key>CFBundlePackageType</key><string>APPL</string></dict></plist>\n");
    testsupport::WriteFileBytes(bundle / "Contents/MacOS/Helper", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    // Without the execute permission the helper could not be started at all, and the checks that
    // it did not run would pass for the wrong reason.
    fs::permissions(bundle / "Contents/MacOS/Helper", fs::perms::owner_all);

    // The hook below reads this variable by reference, so assigning another value later changes
    // the answer without a new hook being installed.
    int answer = AppKit::AlertAlternateReturn;
    // Replaces the fixture's hook, which does not keep the button titles; here they are part of
    // what is checked, because the user must be offered both Launch and Cancel.
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        alerts.push_back(alert.messageText() + " | " + alert.informativeText() + " | "
                         + alert.buttonTitles().join(QLatin1Char(',')));
        return answer;
    });
    ScriptDocument* document =
        NewDocument(QStringLiteral("tell application \"%1\" to activate\n").arg(QString::fromStdString(bundle.string())));

    // Asked for by a script: nothing asked, nothing started.
    document->doCheckSyntax(document);
    EXPECT_FALSE(document->ensureCompiled(false, false));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    // The reason is still recorded in the model, so a caller that asked quietly can tell a missing
    // consent from a fault in the script's text.
    EXPECT_EQ(document->scriptModel()->errorNumber(), errAEEventWouldRequireUserConsent);
    EXPECT_FALSE(fs::exists(marker));

    // The user's check: the question, answered Cancel.
    document->doCheckSyntax(nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Compiling needs an application that is not running. | ")));
    EXPECT_TRUE(alerts[0].contains(QString::fromStdString(bundle.string())));
    EXPECT_TRUE(alerts[0].endsWith(QStringLiteral(" | Launch,Cancel")));
    EXPECT_FALSE(document->isCompiled());
    EXPECT_FALSE(fs::exists(marker)) << "the helper ran without the user's consent";

    // Answered Launch: the program runs, and the script compiles.
    alerts.clear();
    answer = AppKit::AlertDefaultReturn;
    document->doCheckSyntax(nullptr);
    EXPECT_EQ(alerts.size(), 1);
    // The marker proves the start. That the script compiles as well shows that a helper which ends
    // at once and offers no terms of its own does not stand in the way.
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(document->isCompiled()) << document->scriptModel()->errorNumber();
}

TEST_F(ScriptDocumentTest, ASyntaxErrorIsExplainedOnTheCompileErrorSheet)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set x to 1\nset y to (x +\n"));
    // The sheet needs a window to hang on. Without one a syntax error shows nothing, as
    // CompileKeepsTheErrorAndSelectsItsRange checks.
    document->makeWindowControllers();
    document->showWindows();
    QWidget* window = document->windowControllers().value(0)->window();
    // Closes the sheet, if there is one, and waits until it has been destroyed. It is deleted from
    // the main loop after doOK returns, so without the wait the next look for an attached sheet
    // could still find the old one.
    auto endSheet = [&] {
        QPointer<ScriptErrorSheetController> sheet = ScriptErrorSheetController::attachedTo(window);
        if (!sheet)
            return;
        sheet->doOK();
        RunMainLoopUntil([&] { return !sheet; });
    };

    // The Check Syntax command: the sheet in its syntax-error form, without value tabs.
    document->doCheckSyntax(nullptr);
    ScriptErrorSheetController* sheet = ScriptErrorSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->titleField()->text().endsWith(QStringLiteral("Syntax Error"))) << sheet->titleField()->text().toStdString();
    EXPECT_EQ(sheet->numberField()->text(), QString::number(document->scriptModel()->errorNumber()));
    EXPECT_FALSE(sheet->messageView()->toPlainText().trimmed().isEmpty());
    // The value tabs show the objects that a runtime error carries. A syntax error has none, so no
    // tab may be there, not even an empty one.
    EXPECT_EQ(sheet->valueTabs()->count(), 0);
    EXPECT_FALSE(sheet->saveAsTextButton()->isVisible());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    endSheet();

    // The document's own check is quiet; the caller that asked for errors gets the sheet, and
    // one raised while saving offers Save As Text.
    document->doCheckSyntax(document);
    EXPECT_EQ(ScriptErrorSheetController::attachedTo(window), nullptr);
    // Three ways to compile the same broken text: quiet by sender, quiet by argument, and with
    // errors shown for a save. The sheet has to be absent after the first two for its presence
    // after the third to mean something.
    EXPECT_FALSE(document->ensureCompiled(false, false));
    EXPECT_EQ(ScriptErrorSheetController::attachedTo(window), nullptr);
    EXPECT_FALSE(document->ensureCompiled(true, true));
    sheet = ScriptErrorSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->saveAsTextButton()->isVisible());
    endSheet();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();

    // Escape and the sheet's close button dismiss it; only its button goes on to the Save As
    // panel.
    enum class Dismissal { Escape, Close, SaveAsTextButton };
    // Each round compiles the broken script again to raise a new sheet, so the three ways of
    // dismissing it start from the same state.
    for (const Dismissal dismissal : {Dismissal::Escape, Dismissal::Close, Dismissal::SaveAsTextButton}) {
        SCOPED_TRACE(int(dismissal));
        ASSERT_FALSE(document->ensureCompiled(true, true));
        // A guarded pointer, because the sheet deletes itself once dismissed and the wait below
        // watches for just that.
        QPointer<ScriptErrorSheetController> shown = ScriptErrorSheetController::attachedTo(window);
        ASSERT_TRUE(shown);
        if (dismissal == Dismissal::Escape)
            QTest::keyClick(shown, Qt::Key_Escape);
        else if (dismissal == Dismissal::Close)
            shown->close();
        else
            QTest::mouseClick(shown->saveAsTextButton(), Qt::LeftButton);
        RunMainLoopUntil([&] { return !shown; });
        // The Save As Text the sheet asks for at its end is a queued call.
        QCoreApplication::processEvents();
        // The cast gives null both when no sheet is attached and when the attached one is not a
        // file panel, so the one check that follows covers both.
        auto* panel = qobject_cast<QFileDialog*>(AppKit::AttachedSheet(window));
        EXPECT_EQ(panel != nullptr, dismissal == Dismissal::SaveAsTextButton);
        if (panel) {
            // The panel is turned down and waited for, since a panel left attached to the window
            // would be found by a later look for a sheet.
            QPointer<QFileDialog> guarded(panel);
            panel->reject();
            RunMainLoopUntil([&] { return !guarded; });
        }
    }
    document->close();
}

TEST_F(ScriptDocumentTest, RunsGiveResultsAndErrors)
{
    // For error 0 the text is the expected result; otherwise it is the expected error message, or
    // null where the wording belongs to the component and is left unchecked.
    struct Case {
        const char* source;
        OSAError error;
        const char* text;  // result, or error message
    };
    const Case cases[] = {
        {"return 6 * 7", 0, "42"},
        {"set s to \"a\" & \"b\"\nreturn s", 0, "ab"},
        {"error \"boom\" number 1234", 1234, "boom"},
        {"return 1 / 0", -2701, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptDocument* document = NewDocument(QString::fromUtf8(c.source));
        QList<int> states;
        QObject::connect(document, &ScriptDocumentBase::stateChanged, [&](int state) { states.append(state); });
        ASSERT_TRUE(RunToEnd(document));
        // A run of an uncompiled document passes through compiling first. The list is therefore
        // compared from the first running state on, where exactly running and then stopped must
        // follow.
        EXPECT_EQ(states.mid(states.indexOf(kStateRunning)), (QList<int>{kStateRunning, kStateStopped}));
        ScriptModel* model = document->scriptModel();
        EXPECT_EQ(model->errorNumber(), c.error);
        if (c.error == 0) {
            ASSERT_TRUE(model->hasResult());
            EXPECT_EQ(ResultText(document), QString::fromUtf8(c.text));
            // The result pane shows values in source form: the string ab with its quotes, the
            // number 42 without any. ResultText above gives both bare.
            EXPECT_EQ(document->resultPaneText(), QString::fromUtf8(c.text).prepend(
                QString::fromUtf8(c.text) == QLatin1String("ab") ? "\"" : "").append(
                QString::fromUtf8(c.text) == QLatin1String("ab") ? "\"" : ""));
        } else {
            // Separates an error raised while running from one found while compiling. Both are
            // kept in the same model and have an error number other than 0.
            EXPECT_TRUE(model->isRuntimeError());
            if (c.text) {
                QString message;
                model->errorMessage().GetString(message);
                EXPECT_EQ(message, QString::fromUtf8(c.text));
            }
            EXPECT_FALSE(document->resultPaneText().isEmpty());
        }
    }
}

TEST_F(ScriptDocumentTest, AFailingRunBringsTheProgramToTheFrontWhenTheSettingSaysSo)
{
    // The user works in TextPad while the script runs.
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    ScriptDocument* document = NewDocument(QStringLiteral("error \"boom\" number 42"));
    for (const bool activate : {false, true}) {
        SCOPED_TRACE(activate);
        defaults.setBool(QStringLiteral("PrefActivateOnScriptError"), activate);
        // Put in front again in each round, so that the outcome of the earlier round cannot decide
        // this one.
        ASSERT_EQ(Processes::Registry::SetFront(textPad.Pid()), noErr);
        ASSERT_TRUE(RunToEnd(document));
        EXPECT_EQ(document->scriptModel()->errorNumber(), 42);
        // With the setting on, this program's own process must have come to the front by the end
        // of the run; with it off, the one the user worked in must have stayed there.
        EXPECT_EQ(Processes::Registry::Front(), activate ? ::getpid() : textPad.Pid());
    }
    // The defaults are shared by the whole process, so the key is removed rather than set to
    // false, and tests that run later see the setting as if it had not been touched.
    defaults.removeObjectForKey(QStringLiteral("PrefActivateOnScriptError"));
}

TEST_F(ScriptDocumentTest, AFailedRunKeepsTheResultOfTheLastGoodOne)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 5"));
    ASSERT_TRUE(RunToEnd(document));
    // The new text throws the compiled script away, and the second run compiles and runs a
    // different one. The result of the first run must outlast both steps, next to the error of the
    // second.
    document->setSourceString(QStringLiteral("error number 77"));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 77);
    ASSERT_TRUE(document->scriptModel()->hasResult());
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 5);
}

TEST_F(ScriptDocumentTest, StopEndsALongRun)
{
    // The loop has no end of its own, so the run can finish in no other way than by the stop
    // below.
    ScriptDocument* document = NewDocument(QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat"));
    document->doExecute(nullptr);
    EXPECT_EQ(document->state(), kStateRunning);
    // A second run of a running document does nothing.
    document->doExecute(nullptr);
    // The wait gives a wrongly accepted second run, or a script that fails early, time to show in
    // the state.
    QTest::qWait(200);
    EXPECT_EQ(document->state(), kStateRunning);
    document->doStop(nullptr);
    // A stop is a request. The state changes at once, while the script thread comes to the end of
    // what it is doing and reports back later, so the end has to be waited for.
    EXPECT_EQ(document->state(), kStateStopping);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    // AppleScript's number for a run cancelled by the user. It is kept as the run's error but not
    // shown, hence the empty list of alerts.
    EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ScriptDocumentTest, DidStopDelegateHearsEachRunOnceAfterTheStateIsBack)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 3"));
    StopListener listener;
    // Its value plays no part; its address is the context that has to come back unchanged.
    int context = 0;
    document->runControl().setDidStopDelegate(&listener, &context);
    ASSERT_TRUE(RunToEnd(document));
    // RunToEnd returns as soon as the state is stopped, and the delegate is told after that.
    // Pending events are handled first so that the call has come in when it is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.lastContext, &context);
    EXPECT_EQ(listener.stateAtCall, kStateStopped);
    // The next run has no delegate.
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(listener.calls, 1);

    // An object without the method is forgotten quietly.
    QObject other;
    // The call is looked up on the object by name, so a missing method must end in no call rather
    // than in a crash or a run that does not finish.
    document->runControl().setDidStopDelegate(&other, nullptr);
    ASSERT_TRUE(RunToEnd(document));
}

TEST_F(ScriptDocumentTest, ExecuteEventRunsTheScriptsHandler)
{
    // With an explicit run handler next to the open handler, each event has one handler to go to,
    // and the two results tell which of them ran.
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on open x\n\treturn \"opened \" & x\nend open\non run\n\treturn \"ran\"\nend run"));
    // Whether a handler exists is asked of the compiled script, so the script has to be compiled
    // before the two questions that follow.
    ASSERT_TRUE(document->ensureCompiled(true, false));
    EXPECT_TRUE(document->hasHandlerWithSuiteID(kCoreEventClass, kAEOpenDocuments));
    EXPECT_FALSE(document->hasHandlerWithSuiteID(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle")));

    struct Case {
        AEEventID id;
        const char* expected;
    };
    for (const Case& c : {Case{kAEOpenDocuments, "opened it"}, Case{kAEOpenApplication, "ran"}}) {
        // The event is addressed to this very process. It is not sent; the document is handed it
        // directly and runs the handler for it.
        CAEDesc address(&GetCurrentPSN());
        AppleEvent event{typeNull, nullptr};
        // The open event gets a direct parameter, which becomes x in the handler. Its length is
        // given as 2 bytes, so the terminating zero does not become part of the text.
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, c.id, &address, kAutoGenerateReturnID, kAnyTransactionID, &event), noErr);
        if (c.id == kAEOpenDocuments)
            AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, "it", 2);
        StopListener listener;
        document->runControl().setDidStopDelegate(&listener, nullptr);
        document->doExecuteEvent(event, false, false, false);
        // The caller's event is disposed of as soon as doExecuteEvent returns, while the handler
        // is still running on the script thread. The document must have taken what it needs by
        // then and may not go back to this descriptor.
        AEDisposeDesc(&event);
        EXPECT_EQ(document->state(), kStateRunning);
        // Waiting for the delegate's call instead of the stopped state keeps the listener alive
        // until it has been used; it is destroyed at the end of the round.
        ASSERT_TRUE(RunMainLoopUntil([&] { return listener.calls == 1; }));
        EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
        EXPECT_EQ(ResultText(document), QString::fromUtf8(c.expected));
    }
}

TEST_F(ScriptDocumentTest, TheHandlerEventItemsRunTheHandlersTheScriptHas)
{
    // The last line stands outside any handler and is what a plain run executes, so the Run item
    // has something to return without an explicit run handler.
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on idle\n\treturn 7\nend idle\non reopen\n\treturn \"again\"\nend reopen\nreturn \"ran\""));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    QMenu menu;
    ScriptDocumentBase::buildEventsMenuBase(&menu, QStringLiteral("doExecuteWithEvent:"));
    EXPECT_EQ(menu.actions().size(), 8);
    // Finds an item by its tag, because the tag is what names the event; the titles are not looked
    // at. Actions that are not of the menu item class are passed over by the cast.
    const auto item = [&](int tag) -> AppKit::MenuItem* {
        for (QAction* action : menu.actions())
            if (auto* found = qobject_cast<AppKit::MenuItem*>(action); found && found->tag() == tag)
                return found;
        return nullptr;
    };

    // Run always; idle and reopen because the script has them; quit and open not.
    struct Case {
        int tag;
        bool enabled;
        const char* result;
    };
    // The tags are negative numbers: -2 runs the script, -3 is idle and -6 is reopen, and -4 and
    // -5 belong to the quit and open handlers, which this script lacks. A null result goes with a
    // disabled item and ends the round after the check of its state.
    for (const Case& c : {Case{-2, true, "ran"}, Case{-3, true, "7"}, Case{-6, true, "again"}, Case{-4, false, nullptr},
                          Case{-5, false, nullptr}}) {
        AppKit::MenuItem* menuItem = item(c.tag);
        ASSERT_NE(menuItem, nullptr) << c.tag;
        // The document itself decides whether the item is enabled, from the handlers of its
        // compiled script, so the same menu can serve documents with different scripts.
        EXPECT_EQ(document->validateUserInterfaceItem(*menuItem), c.enabled) << c.tag;
        if (!c.result)
            continue;
        StopListener listener;
        document->runControl().setDidStopDelegate(&listener, nullptr);
        document->doExecuteWithEvent(menuItem);
        ASSERT_TRUE(RunMainLoopUntil([&] { return listener.calls == 1; })) << c.tag;
        EXPECT_EQ(ResultText(document), QString::fromUtf8(c.result)) << c.tag;
    }
}

TEST_F(ScriptDocumentTest, AScriptSendsEventsToTextPad)
{
    // A separate process, so the events in this script cross a process boundary and their replies
    // come back from outside.
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    ScriptDocument* document = NewDocument(QStringLiteral(
        "tell application \"TextPad\"\n\tmake new document\n\tcount documents\nend tell"));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
    // At least one, not exactly one: the count includes documents that TextPad had open before the
    // script made its own.
    EXPECT_GE(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 1);

    // A stop ends the wait for a reply at once.
    textPad.Pause();
    document->doExecute(nullptr);
    // Long enough for the script to be inside the wait. Still running after it, the script is
    // known to hang on the missing reply.
    QTest::qWait(300);
    EXPECT_EQ(document->state(), kStateRunning);
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
    // Set going again before the object goes out of scope, so that the process can end in the
    // ordinary way.
    textPad.Continue();
}

// A handler of the program that a script reaches through the main thread.
OSErr HandlePing(const AppleEvent*, AppleEvent* reply, SRefCon refCon)
{
    // The reference constant given at installation is the test's list, into which the handler
    // writes one entry per call. The list must therefore outlive the installation of the handler.
    auto* seen = static_cast<QList<bool>*>(refCon);
    // Two things at once: the event arrives on the main thread although the script runs on
    // another, and the document that sent it is known while the handler works.
    seen->append(Foundation::IsMainThread() && gSendingDocument != nullptr);
    const SInt32 answer = 99;
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &answer, sizeof answer);
}

TEST_F(ScriptDocumentTest, EventsToTheProgramGoThroughTheMainThread)
{
    QList<bool> seen;
    // The handler table belongs to the whole process and keeps a pointer to the local list, so the
    // handler is removed again at the end of the test.
    ASSERT_EQ(AEInstallEventHandler(FOUR_CHAR_CODE("TLts"), FOUR_CHAR_CODE("ping"), &HandlePing, &seen, false), noErr);
    struct Case {
        const char* source;
        OSAError error;
    };
    // An event with a handler is answered, one without gives -1708, event not handled, and quit is
    // refused with -10000 before it can end the program.
    const Case cases[] = {
        {"tell current application to «event TLtsping»", 0},
        {"tell current application to «event TLtsnone»", -1708},
        {"tell current application to quit", -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptDocument* document = NewDocument(QString::fromUtf8(c.source));
        ASSERT_TRUE(RunToEnd(document));
        EXPECT_EQ(document->scriptModel()->errorNumber(), c.error);
        if (c.error == 0) {
            EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 99);
        }
        if (c.error == -10000) {
            QString message;
            document->scriptModel()->errorMessage().GetString(message);
            EXPECT_EQ(message, QStringLiteral("A running script is not permitted to quit Traceleaf"));
        }
    }
    // One entry, from the first case. The event without a handler and the refused quit must not
    // have reached HandlePing, and the first may not have reached it twice.
    EXPECT_EQ(seen, (QList<bool>{true}));
    // The sending document is set for the time of an event and must be cleared afterwards, also
    // after an event that failed. Left set, it would name a document that may be gone.
    EXPECT_EQ(gSendingDocument, nullptr);
    AERemoveEventHandler(FOUR_CHAR_CODE("TLts"), FOUR_CHAR_CODE("ping"), &HandlePing, false);
}

TEST_F(ScriptDocumentTest, AnEventNamingAStoppedDocumentRunsItsHandler)
{
    ScriptDocument* target = NewDocument(QStringLiteral("on run\n\treturn 40 + 2\nend run"));
    ScriptDocument* failing = NewDocument(QStringLiteral("on run\n\terror \"no\" number 505\nend run"));
    // Runs without end and so stays busy for the whole test. It is stopped by the fixture's
    // cleanup at the end.
    ScriptDocument* busy = NewDocument(QStringLiteral("repeat\nend repeat"));
    // The numbers make the display names of the untitled documents differ, and it is by these
    // names that the sending script refers to them.
    target->setUntitledNumber(7);
    failing->setUntitledNumber(8);
    busy->setUntitledNumber(9);
    // The name in the event is looked up among the documents of the shared controller. Documents
    // made by NewDocument are not in it by themselves.
    auto* controller = AppKit::DocumentController::shared();
    for (ScriptDocument* document : {target, failing, busy})
        controller->addDocument(document);
    busy->doExecute(nullptr);
    ASSERT_EQ(busy->state(), kStateRunning);

    // The expected error is the one that the sending script sees: none for the target that returns
    // a result, the failing script's own 505, and -30002 for a document that already runs.
    struct Case {
        QString name;
        OSAError error;
    };
    for (const Case& c : {Case{target->displayName(), 0}, Case{failing->displayName(), 505},
                          Case{busy->displayName(), -30002}}) {
        SCOPED_TRACE(c.name.toStdString());
        // The event is written in raw form, with a document named by its title as the direct
        // parameter. The sender waits for the target's run and takes its result, 40 + 2, as the
        // reply.
        ScriptDocument* sender = NewDocument(
            QStringLiteral("tell current application to «event aevtoapp» «class docu» \"%1\"").arg(c.name));
        ASSERT_TRUE(RunToEnd(sender));
        EXPECT_EQ(sender->scriptModel()->errorNumber(), c.error);
        if (c.error == 0) {
            EXPECT_EQ(sender->scriptModel()->resultDesc(typeSInt32).GetLong(), 42);
        }
        if (c.error == 505) {
            QString message;
            sender->scriptModel()->errorMessage().GetString(message);
            // Not just the number but also the message of the inner error reaches the script that
            // sent the event.
            EXPECT_EQ(message, QStringLiteral("no"));
        }
    }
    EXPECT_TRUE(target->isStopped());
    EXPECT_EQ(gSendingDocument, nullptr);
    // The fixture deletes these documents, so they are taken out of the shared controller first;
    // otherwise it would keep pointers to deleted documents for the tests that follow.
    for (ScriptDocument* document : {target, failing, busy})
        controller->removeDocument(document);
}

TEST_F(ScriptDocumentTest, ClosingARunningDocumentStopsItFirst)
{
    // A guarded pointer, as the document deletes itself once its script has ended, and that is
    // what the last line waits for.
    QPointer<ScriptDocument> document = NewDocument(QStringLiteral("repeat\nend repeat"));
    AppKit::DocumentController::shared()->addDocument(document);
    document->doExecute(nullptr);
    // Closing a running document begins with a stop and returns while the document still exists.
    // Destroying it at once would pull it away from under the script thread.
    document->close();
    EXPECT_FALSE(document->isClosed());
    EXPECT_EQ(document->state(), kStateStopping);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !document; }));
}

TEST_F(ScriptDocumentTest, ScriptFilesAreReadAndWritten)
{
    const fs::path folder = testsupport::MakeScratchFolder("files");
    struct Case {
        const char* bytes;
        const char* text;
    };
    // Windows and old Mac line ends both turn into a single line feed. The third case holds a
    // two-byte UTF-8 letter, which must be read as one character.
    for (const Case& c : {Case{"return 1\r\nreturn 2\r\n", "return 1\nreturn 2\n"},
                          Case{"return 1\rreturn 2", "return 1\nreturn 2"},
                          Case{"return \"\xC3\xA9\"\n", "return \"\xC3\xA9\"\n"}}) {
        testsupport::WriteFileBytes(folder / "in.applescript", c.bytes);
        // A document on the stack, outside the fixture's list. It has to be destroyed exactly
        // once, by the end of its scope.
        ScriptDocument document;
        QString error;
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / "in.applescript").string()));
        ASSERT_TRUE(document.readFromURL(url, QStringLiteral("script"), &error)) << error.toStdString();
        EXPECT_EQ(document.sourceString(), QString::fromUtf8(c.text));
        EXPECT_EQ(document.scriptType(), kScriptTypeText);
        // Reading fills the editor just as typing does, but must not count as an edit, although
        // the line ends may have been changed on the way in.
        EXPECT_FALSE(document.isDocumentEdited());
    }

    // Plain text out, and a compiled script out and back in, in the kind the save panel chose.
    ScriptDocument* document = NewDocument(QStringLiteral("on run\n\treturn 12\nend run"));
    // Makes the choice a user would make in the save panel, without showing one. The panel is gone
    // when the function returns, so the document has to remember the kind itself and use it in the
    // next saveToURL.
    const auto choose = [&](int kind) {
        QFileDialog panel;
        document->prepareSavePanel(&panel, AppKit::SaveOperation::SaveTo);
        panel.findChild<SavePanelAccessory*>()->selectKind(kind);
    };
    QString error;
    const fs::path text = folder / "out.applescript";
    const fs::path compiled = folder / "out.scpt";
    choose(kScriptTypeText);
    // The type is left empty, so the format comes from the kind chosen above.
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(QString::fromStdString(text.string())), {},
                                    AppKit::SaveOperation::SaveTo, &error));
    ScriptDocument textBack;
    ASSERT_TRUE(textBack.readFromURL(QUrl::fromLocalFile(QString::fromStdString(text.string())), {}, &error));
    EXPECT_EQ(textBack.sourceString(), document->sourceString());
    EXPECT_EQ(textBack.scriptType(), kScriptTypeText);
    choose(kScriptTypeDataFork);
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(QString::fromStdString(compiled.string())), {},
                                    AppKit::SaveOperation::SaveTo, &error)) << error.toStdString();
    const std::string stored = testsupport::ReadFileBytes(compiled);
    ASSERT_GT(stored.size(), 8u);
    // The last four bytes are the end mark of a compiled script file. Together with the size check
    // this tells that compiled data was written and not the source text.
    EXPECT_EQ(stored.substr(stored.size() - 4), std::string("\xFA\xDE\xDE\xAD"));

    // Reading the compiled file gives a document that is compiled already and has its source from
    // the script itself. The comparison of the texts holds because the saved document shows the
    // component's rendering after its save.
    ScriptDocument reread;
    ASSERT_TRUE(reread.readFromURL(QUrl::fromLocalFile(QString::fromStdString(compiled.string())), {}, &error));
    EXPECT_EQ(reread.scriptType(), kScriptTypeDataFork);
    EXPECT_TRUE(reread.isCompiled());
    EXPECT_EQ(reread.language(), document->language());
    EXPECT_EQ(reread.sourceString(), document->sourceString());
    ASSERT_TRUE(RunToEnd(&reread));
    EXPECT_EQ(reread.scriptModel()->resultDesc(typeSInt32).GetLong(), 12);

    // A script that does not compile is not saved as a compiled script: the old file stays.
    document->setSourceString(QStringLiteral("return (1 +"));
    // Saving as a compiled script has to compile first. The comparison below, byte by byte with
    // the earlier contents, shows that the file is not opened for writing until that has worked.
    EXPECT_FALSE(document->saveToURL(QUrl::fromLocalFile(QString::fromStdString(compiled.string())), {},
                                     AppKit::SaveOperation::SaveTo, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::ReadFileBytes(compiled), stored);

    // Damaged compiled data is refused with a reason.
    std::string damaged = stored;
    damaged[2] ^= 0x55;
    damaged[9] ^= 0x55;
    // The first six bytes, one of them changed, are followed directly by the last eight of the
    // good file. The end mark is right while the head is wrong and the body missing, so a reader
    // that looked at the end alone would take the file.
    testsupport::WriteFileBytes(folder / "bad.scpt", damaged.substr(0, 6) + stored.substr(stored.size() - 8));
    ScriptDocument bad;
    error.clear();
    EXPECT_FALSE(bad.readFromURL(QUrl::fromLocalFile(QString::fromStdString((folder / "bad.scpt").string())), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A document that reads a compiled script shows the printing of the script that runs, never the
// text it was typed as; a file that cannot be read leaves the script it had, shown and running.
TEST_F(ScriptDocumentTest, ReadingACompiledScriptShowsAndRunsItsTreeAndAFailedReadKeepsTheOldOne)
{
    const fs::path folder = testsupport::MakeScratchFolder("reread");
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((folder / name).string())); };
    // Typed with uneven spaces on purpose. The component prints the line as return 40 + 2, so the
    // text shown later tells whether it came from the script or from the typing.
    ScriptDocument* typed = NewDocument(QStringLiteral("on run\n\treturn   40+2\nend run"));
    QFileDialog panel;
    typed->prepareSavePanel(&panel, AppKit::SaveOperation::SaveTo);
    panel.findChild<SavePanelAccessory*>()->selectKind(kScriptTypeDataFork);
    QString error;
    ASSERT_TRUE(typed->saveToURL(url("good.scpt"), {}, AppKit::SaveOperation::SaveTo, &error)) << error.toStdString();
    const std::string stored = testsupport::ReadFileBytes(folder / "good.scpt");
    // Here the first 16 bytes are left as they were and the middle is cut out, so the damage does
    // not show at either end of the file and comes out while the script is being loaded.
    testsupport::WriteFileBytes(folder / "bad.scpt", stored.substr(0, 16) + stored.substr(stored.size() - 8));

    ScriptDocument* document = NewDocument(QStringLiteral("on run\n\treturn 7\nend run"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    // Taken after the compile, so it is the rendering that belongs to the compiled script. After
    // the failed read both must still be there and fit each other, which the run returning 7
    // confirms.
    const QString before = document->sourceString();
    EXPECT_FALSE(document->readFromURL(url("bad.scpt"), {}, &error));
    EXPECT_EQ(document->sourceString(), before);
    EXPECT_TRUE(document->isCompiled());
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 7);

    // The same from a document of the script's language and from one in the debugging
    // language, which takes on the language of the component that stored the script.
    ScriptDocument* debugging = NewDocument(QStringLiteral("return 1"));
    debugging->doToggleDebugging(nullptr);
    ASSERT_EQ(debugging->language(), gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype));
    // The first reader already has a compiled script and the language of the file; the second is
    // in the debugging language and must leave it. Both have to end with the same text, language
    // and result.
    for (ScriptDocument* reader : {document, debugging}) {
        ASSERT_TRUE(reader->readFromURL(url("good.scpt"), {}, &error)) << error.toStdString();
        EXPECT_EQ(reader->language(), gApplicationModel.GetLanguage(kAppleScriptSubtype));
        // The spaces around the plus sign, the single space after return and the line break at the
        // end are all the component's.
        EXPECT_EQ(reader->sourceString(), QStringLiteral("on run\n\treturn 40 + 2\nend run\n"));
        EXPECT_TRUE(reader->isCompiled());
        ASSERT_TRUE(RunToEnd(reader));
        EXPECT_EQ(reader->scriptModel()->resultDesc(typeSInt32).GetLong(), 42);
    }
}

// Notes what the set of opening URLs holds while the document reads.
class ObservingDocument : public ScriptDocument {
public:
    bool readFromData(const QByteArray& data, const QString& type, QString* error) override
    {
        // Noted before the inherited method reads anything, since the address is listed just while
        // the file is being opened and is gone when readFromURL returns.
        seenWhileReading = openingDocumentURLs();
        return ScriptDocument::readFromData(data, type, error);
    }
    QSet<QUrl> seenWhileReading;
};

TEST_F(ScriptDocumentTest, OpeningURLsAndEditedStateWhileQuitting)
{
    const fs::path file = testsupport::MakeScratchFolder("opening") / "a.applescript";
    testsupport::WriteFileBytes(file, "return 1\n");
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    ObservingDocument document;
    QString error;
    ASSERT_TRUE(document.readFromURL(url, {}, &error));
    // The set is compared whole: while reading it holds this one file, and afterwards nothing. An
    // address left behind would make the file look as if it were still being opened.
    EXPECT_EQ(document.seenWhileReading, QSet<QUrl>{url});
    EXPECT_TRUE(ScriptDocumentBase::openingDocumentURLs().isEmpty());

    document.makeDirty();
    EXPECT_TRUE(document.isDocumentEdited());
    // While the program quits, a document does not report itself as edited. The edit is not
    // forgotten, for the state is back once the flag is cleared, and the flag has to be cleared
    // because it belongs to the whole program.
    gMainController->setTerminating(true);
    EXPECT_FALSE(document.isDocumentEdited());
    gMainController->setTerminating(false);
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST_F(ScriptDocumentTest, TheWindowShowsSourceAndResult)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set greeting to \"Hello\"\nreturn greeting & \", world\""));
    document->makeWindowControllers();
    document->showWindows();
    ASSERT_NE(document->sourceView(), nullptr);
    // The editor view and the document share one text, so a change made through either is seen in
    // the other; the insertion further down checks the same way round.
    EXPECT_EQ(document->sourceView()->string(), document->sourceString());
    ASSERT_TRUE(RunToEnd(document));
    ASSERT_NE(document->resultPanes().resultView(), nullptr);
    EXPECT_EQ(document->resultPanes().resultView()->displayedText(), QStringLiteral("Hello, world"));
    document->insertSourceString(QStringLiteral("-- note\n"));
    EXPECT_TRUE(document->sourceView()->string().contains(QStringLiteral("-- note")));
    // Its window became main: it is the current document until it goes away.
    document->makeKeyAndOrderFront();
    EXPECT_TRUE(RunMainLoopUntil([&] { return ScriptDocumentBase::currentDocument() == document; }));
    // Saves a picture of the window when the variable names a file. Without the variable nothing
    // is written and the test does the same work otherwise.
    if (const char* shot = std::getenv("SCRIPT_WINDOW_SHOT")) {
        QWidget* window = document->windowControllers().value(0)->window();
        window->grab().save(QString::fromUtf8(shot));
    }
    document->close();
    // Closing must clear the current document at once. Whoever asks for it afterwards would
    // otherwise get a closed document.
    EXPECT_EQ(ScriptDocumentBase::currentDocument(), nullptr);
}

TEST_F(ScriptDocumentTest, TheEditorShowsStyledSourceAndKeepsBreakpointsAndSelection)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set x to   1\nset y to x+2 -- sum\nreturn \"y\" & y\n"));
    document->makeWindowControllers();
    document->showWindows();
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    XTLOSAScriptModel* model = document->editorModel();
    EXPECT_EQ(view->scriptModel(), model);
    // Set on the second line before compiling. The compile replaces the text, so the breakpoint
    // and the selection have to be carried over to the new one.
    model->setParagraphBP(1, kParagraphBP);
    // The first line has 13 characters with its break and the second 20, so the third line begins
    // at 33 and the six characters from there are the word return.
    view->setSelectedRange({33, 6});  // return
    ASSERT_TRUE(document->ensureCompiled(true, false));

    // The compiler's rendering, styled: every character carries one of the eight styles, and
    // more than one style shows.
    const QString source = view->string();
    EXPECT_EQ(source, document->sourceString());
    // The uneven spacing in the typed text makes sure the rendering differs from it; otherwise the
    // checks on the kept breakpoint and selection would not cover a replaced text.
    EXPECT_NE(source, QStringLiteral("set x to   1\nset y to x+2 -- sum\nreturn \"y\" & y\n"));
    QSet<int> styles;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const int style = model->tokenStyleAt(SInt32(i));
        EXPECT_GE(style, 0);
        EXPECT_LT(style, 8);
        styles.insert(style);
    }
    // Asks for at least three styles in use. A text given one style throughout would pass the
    // range check in the loop.
    EXPECT_GT(styles.size(), 2);
    EXPECT_EQ(model->paragraphBP(1), kParagraphBP);
    EXPECT_EQ(view->selectedString(), QStringLiteral("return"));
    EXPECT_TRUE(document->isCompiled());

    // With the variable set, the document gets a longer script, a picture is taken and the test
    // returns early; the checks below this block are then not run.
    if (const char* shot = std::getenv("SCRIPT_EDITOR_SHOT")) {
        // A picture of the window with the editor split in two panes side by side.
        document->setSourceString(QStringLiteral(
            "-- Greets everyone on the list\nproperty greeting : \"Hello\"\n\non greet(names)\n"
            "\tset out to {}\n\trepeat with n in names\n\t\tif n is not \"\" then set end of out to greeting & \", \" & n\n"
            "\tend repeat\n\treturn out\nend greet\n\nset x to (count of greeting) * 2 -- a number\n"
            "try\n\tgreet({\"Ann\", \"Bob\", x})\non error msg number 42\n\tlog msg\nend try\n"));
        EXPECT_TRUE(document->ensureCompiled(true, false));
        // Climbs from the text view through its parents to the split editor around it, which the
        // document does not hand out here.
        for (QWidget* pane = view; pane; pane = pane->parentWidget())
            if (auto* scrollView = qobject_cast<QVXSplitEditorScrollView*>(pane)) {
                scrollView->splitHorizontally();
                break;
            }
        QWidget* window = document->windowControllers().value(0)->window();
        window->resize(1000, 640);
        window->raise();
        QTest::qWait(500);
        window->grab().save(QString::fromUtf8(shot));
        if (std::getenv("DISPLAY"))
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         QString::fromUtf8(shot) + QStringLiteral(".root.png")});
        document->close();
        return;
    }

    // Typing makes it uncompiled; a compile error selects its range in the editor.
    view->setSelectedRange({view->length(), 0});
    QTest::keyClicks(view, QStringLiteral("set z to 1 +"));
    EXPECT_FALSE(document->isCompiled());
    document->doCheckSyntax(nullptr);
    long start = 0, end = 0;
    document->scriptModel()->errorRange(start, end);
    // The model gives a start and an end, the view a location and a length, hence the subtraction.
    EXPECT_EQ(view->selectedRange(), (AppKit::TextRange{start, end - start}));
    // A compile that fails does not replace the text and must not lose the breakpoint either.
    EXPECT_EQ(model->paragraphBP(1), kParagraphBP);

    // Undo takes the compiler's rendering back to the typed text, uncompiled.
    {
        document->setSourceString(QStringLiteral("set x to 1\n"));
        view->setSelectedRange({view->length(), 0});
        QTest::keyClicks(view, QStringLiteral("set   w to 3"));
        QTest::keyClick(view, Qt::Key_Return);
        const QString beforeCompile = document->sourceString();
        // The first line takes 11 characters with its break, so the selection covers the end of
        // the word set, the three spaces and the w. The compile closes up those spaces, so this
        // selection has no exact match in the rendering and must have been stored to come back.
        view->setSelectedRange({13, 5});
        ASSERT_TRUE(document->ensureCompiled(true, false));
        EXPECT_NE(document->sourceString(), beforeCompile);
        // One undo takes back the whole rendering as a single step. The compiled state goes with
        // it, since the compiled script belongs to the text that was just taken away.
        view->undo();
        EXPECT_EQ(document->sourceString(), beforeCompile);
        EXPECT_FALSE(document->isCompiled());
        // The selection of the typed text comes back with it.
        EXPECT_TRUE(RunMainLoopUntil([&] { return view->selectedRange() == AppKit::TextRange{13, 5}; }))
            << view->selectedRange().location << "+" << view->selectedRange().length;
        // Redo checks the script again: compiled, as the component shows it, and its undo
        // still brings back the typed text.
        const QString compiled = [&] {
            ScriptDocument* other = NewDocument(beforeCompile);
            EXPECT_TRUE(other->ensureCompiled(false, false));
            return other->sourceString();
        }();
        // Redo through its key. It compiles anew instead of just putting the old characters back,
        // because a text without its compiled script would look compiled and not be so.
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(document->isCompiled());
        EXPECT_EQ(document->sourceString(), compiled);
        view->undo();
        EXPECT_EQ(document->sourceString(), beforeCompile);
        EXPECT_FALSE(document->isCompiled());
        // Typing after the undo leaves nothing for a redo to check.
        QTest::keyClicks(view, QStringLiteral("x"));
        view->redo();
        QCoreApplication::processEvents();
        EXPECT_FALSE(document->isCompiled());
    }
    document->close();
}

TEST_F(ScriptDocumentTest, TypingIntoARunningScriptAsksToStopIt)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n"));
    document->makeWindowControllers();
    document->showWindows();
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    document->doExecute(nullptr);
    ASSERT_EQ(document->state(), kStateRunning);
    // Kept to show that the character typed into the running script is dropped and not added after
    // the stop.
    const QString before = document->sourceString();
    // The alert hook answers with the first button, Stop.
    QTest::keyClicks(view, QStringLiteral("x"));
    EXPECT_EQ(document->sourceString(), before);
    // One key press, one question. The answer leads to an ordinary stop, which is why the run ends
    // with the same -128 as after the Stop command.
    ASSERT_EQ(alerts.size(), 1);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
    // Stopped, the text takes typing again.
    view->setSelectedRange({0, 0});
    QTest::keyClicks(view, QStringLiteral("-- x"));
    EXPECT_TRUE(document->sourceString().startsWith(QStringLiteral("-- x")));
    document->close();
}

TEST_F(ScriptDocumentTest, AFailedRunShowsTheErrorSheetOnItsWindow)
{
    // The error carries both an offending object and an empty partial result, so the two rules for
    // tabs can be seen side by side.
    ScriptDocument* document = NewDocument(QStringLiteral(
        "set x to 1\nerror \"boom\" number 42 from {1, 2} partial result {}\n"));
    document->makeWindowControllers();
    document->showWindows();
    QWidget* window = document->windowControllers().value(0)->window();
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 42);
    ScriptErrorSheetController* sheet = ScriptErrorSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->titleField()->text().endsWith(QStringLiteral("Runtime Error")));
    EXPECT_EQ(sheet->numberField()->text(), QStringLiteral("42"));
    EXPECT_EQ(sheet->messageView()->toPlainText(), QStringLiteral("boom"));
    EXPECT_FALSE(sheet->saveAsTextButton()->isVisible());
    // The offending object has a tab; the empty partial result has none.
    QStringList tabs;
    // The tabs are told apart by the object names of their pages, which do not change with the
    // titles shown.
    for (int i = 0; i < sheet->valueTabs()->count(); ++i)
        tabs << sheet->valueTabs()->widget(i)->objectName();
    EXPECT_TRUE(tabs.contains(QStringLiteral("offendingObject"))) << tabs.join(',').toStdString();
    EXPECT_FALSE(tabs.contains(QStringLiteral("partialResult")));
    // The error's statement is marked and one sheet at a time is shown.
    EXPECT_EQ(document->editorModel()->currentParagraphState(), 3);
    // The sheet is already up. Asking for it again must not add a second one, which the count of
    // sheets under the window shows.
    document->doShowScriptError(nullptr);
    EXPECT_EQ(window->findChildren<ScriptErrorSheetController*>().size(), 1);
    QPointer<ScriptErrorSheetController> guarded = sheet;
    sheet->doOK();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !guarded; }));
    document->close();
}

// A value of the error that is no list or record (the number a command failed on, or "")
// shows as the one row of its tab, not as an empty outline nor as no tab.
TEST_F(ScriptDocumentTest, TheErrorSheetShowsASingleOffendingValueAsItsRow)
{
    // The number is a value without parts. The empty string is the harder case, as it could be
    // mistaken for no value at all, and it too must have its row.
    for (const QString offendingValue : {QStringLiteral("7"), QStringLiteral("\"\"")}) {
        SCOPED_TRACE(offendingValue.toStdString());
        ScriptDocument* document =
            NewDocument(QStringLiteral("error \"boom\" number 42 from %1\n").arg(offendingValue));
        document->makeWindowControllers();
        document->showWindows();
        QWidget* window = document->windowControllers().value(0)->window();
        ASSERT_TRUE(RunToEnd(document));
        ScriptErrorSheetController* sheet = ScriptErrorSheetController::attachedTo(window);
        ASSERT_NE(sheet, nullptr);
        auto* offending = sheet->valueTabs()->findChild<BrowserView*>(QStringLiteral("offendingObject"));
        ASSERT_NE(offending, nullptr);
        ASSERT_EQ(offending->model()->rowCount(), 1) << "the offending object's tab is empty";
        // Column 1 holds the value in source form, so the string case reads as two quote marks and
        // not as an empty cell.
        EXPECT_EQ(offending->model()->index(0, 1).data().toString(), offendingValue);
        QPointer<ScriptErrorSheetController> guarded = sheet;
        sheet->doOK();
        ASSERT_TRUE(RunMainLoopUntil([&] { return !guarded; }));
        document->close();
    }
}

// --- Under the debugger ------------------------------------------------------------------------------

// A document in the debugging language with its script compiled (the editor then shows the
// component's rendering, whose lines the breakpoints name).
class DebuggingTest : public ScriptDocumentTest {
protected:
    // With `withWindow` the document has its window, whose variables outline the frames'
    // rows live in.
    ScriptDocument* NewDebuggingDocument(const QString& source, bool withWindow = false)
    {
        ScriptDocument* document = NewDocument(source);
        if (withWindow) {
            document->makeWindowControllers();
            // Asking the controller for its window builds the views, which the next line relies
            // on. The window is not shown, which is enough for the variables to have their rows.
            document->windowControllers().value(0)->window();
            EXPECT_NE(document->variablesOutline().view(), nullptr);
        }
        document->doToggleDebugging(nullptr);
        EXPECT_TRUE(document->isDebuggable());
        EXPECT_TRUE(document->ensureCompiled(true, false));
        return document;
    }
    // The paragraph of the line that holds `text` in the shown source.
    static SInt32 Line(ScriptDocumentBase* document, const QString& text)
    {
        const qsizetype at = document->sourceString().indexOf(text);
        EXPECT_GE(at, 0) << text.toStdString() << " in " << document->sourceString().toStdString();
        return document->editorModel()->offsetToParagraph(SInt32(std::max<qsizetype>(at, 0)));
    }
    // Also ends when the run is over, so that a script which fails before its breakpoint does not
    // hold the test up until the time limit. True therefore does not mean paused, and callers
    // check the state next.
    static bool WaitForPauseOrEnd(ScriptDocumentBase* document)
    {
        return RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); });
    }
    // The frames from the outermost to the innermost, each with a star if it is new since the last
    // pause. Used for the text of failures.
    static QStringList FrameNames(ScriptDocumentBase* document)
    {
        QStringList names;
        for (const auto& frame : document->run().stack().frames())
            names << frame->name() + (frame->newFrame() ? QStringLiteral("*") : QString());
        return names;
    }
    // The row of a local of the current frame, as the variables outline shows it.
    static CStackLocalItem* LocalRow(ScriptDocumentBase* document, const QString& name)
    {
        StackFrame* frame = document->run().stack().currentFrame();
        if (!frame || !frame->getLocals())
            return nullptr;
        const auto found = frame->getLocals()->find(name);
        return found == frame->getLocals()->end() ? nullptr : found->second;
    }
    // Reading a value calls the scripting component, so the lock is held for it. A missing row
    // gives a text of its own, so a comparison fails with something readable instead of following
    // a null pointer.
    static QString RowText(CBrowserAbstractItem* row)
    {
        if (!row)
            return QStringLiteral("<none>");
        SOSAThreadLocker scripting;
        TCLString text;
        bool isError = false;
        row->GetDescription(text, isError);
        return QString::fromStdU16String(text);
    }
    static QString Local(ScriptDocumentBase* document, const QString& name)
    {
        return RowText(LocalRow(document, name));
    }
    // The titles of the variables outline's top rows.
    static QStringList VariableRows(ScriptDocumentBase* document)
    {
        QStringList titles;
        BrowserView* view = document->variablesOutline().view();
        if (!view || !view->rootItem())
            return titles;
        SOSAThreadLocker scripting;
        for (CBrowserAbstractItem* row : view->rootItem()->GetSubItems())
            titles << QString::fromStdU16String(row->GetTitle());
        return titles;
    }
    // How many frames on the stack stand at this line, as the editor marks it. A line without data
    // gives -1, which cannot be mistaken for a line that has data and no frame.
    static SInt32 Called(ScriptDocumentBase* document, SInt32 paragraph)
    {
        const auto* data = document->editorModel()->paragraphData(paragraph);
        return data ? data->called : -1;
    }
    // How often the statement has run by the coverage count, with -1 for a line without data, as
    // in Called.
    static SInt32 Hits(ScriptDocumentBase* document, SInt32 paragraph)
    {
        const auto* data = document->editorModel()->paragraphData(paragraph);
        return data ? data->hits : -1;
    }
};

TEST_F(DebuggingTest, StepsThroughAHandlerWithItsFramesAndLocals)
{
    // With a being 1, the handler gets n = 1, sets doubled to 2 and returns it, and c becomes 3.
    // The values checked at each stop follow from that.
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "on twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\n"
        "set a to 1\nset b to twice(a)\nset c to b + 1\nreturn c\n"), true);
    XTLOSAScriptModel* model = document->editorModel();
    const SInt32 inner = Line(document, QStringLiteral("set doubled"));
    const SInt32 innerReturn = Line(document, QStringLiteral("return doubled"));
    const SInt32 call = Line(document, QStringLiteral("set b to"));
    // Set on the handler's first statement, so the first pause already has two frames: the script,
    // standing at its call, and the handler.
    model->setParagraphBP(inner, kParagraphBP);
    // The Run button's title follows the state of the run: Run when stopped, Resume when paused.
    EXPECT_EQ(document->run().label, QStringLiteral("Run"));

    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused) << document->scriptModel()->errorNumber();
    // Both frames are new at the first pause; the handler's is current.
    EXPECT_EQ(document->run().stack().frames().size(), 2u) << FrameNames(document).join(',').toStdString();
    EXPECT_TRUE(document->run().stack().frames().front()->newFrame());
    EXPECT_TRUE(document->run().stack().frames().back()->newFrame());
    EXPECT_EQ(document->run().stack().frames().back()->name().toLower(), QStringLiteral("twice"));
    EXPECT_EQ(document->run().stack().currentFrame(), document->run().stack().frames().back().get());
    // Row 1 of the stack table is the handler, the innermost frame. A new frame is drawn red, and
    // after a step the same query must give no colour at all.
    EXPECT_EQ(document->run().stack().tableModel()->index(1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model->currentParagraph(), inner);
    EXPECT_EQ(model->currentParagraphState(), 1);
    // The paused statement is also selected in the editor. It is compared by its beginning, so the
    // test does not depend on how much of the line break the selection takes in.
    int start = 0, end = 0;
    document->selectedRange(start, end);
    EXPECT_TRUE(document->sourceString().mid(start, end - start).trimmed().startsWith(QStringLiteral("set doubled")));
    EXPECT_TRUE(document->run().statusText.startsWith(QStringLiteral("Paused at breakpoint")))
        << document->run().statusText.toStdString();
    EXPECT_EQ(document->run().label, QStringLiteral("Resume"));
    EXPECT_EQ(Called(document, inner), 1);
    // The calling line counts as well, since the outer frame still stands there while the handler
    // runs.
    EXPECT_EQ(Called(document, call), 1);
    EXPECT_EQ(Local(document, QStringLiteral("n")), QStringLiteral("1"));

    // A step inside the handler keeps both frames, no longer new; the call count moves.
    document->doStepOver(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    ASSERT_EQ(document->run().stack().frames().size(), 2u);
    EXPECT_FALSE(document->run().stack().frames().front()->newFrame());
    EXPECT_FALSE(document->run().stack().frames().back()->newFrame());
    EXPECT_FALSE(document->run().stack().tableModel()->index(1).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->currentParagraph(), innerReturn);
    EXPECT_EQ(Called(document, inner), 0);
    EXPECT_EQ(Called(document, innerReturn), 1);
    EXPECT_EQ(Local(document, QStringLiteral("doubled")), QStringLiteral("2"));
    ASSERT_NE(LocalRow(document, QStringLiteral("n")), nullptr);
    // Changed is measured against the pause before: n was 1 then and is now, while doubled has
    // only just got its value.
    EXPECT_FALSE(LocalRow(document, QStringLiteral("n"))->IsChanged());
    EXPECT_TRUE(LocalRow(document, QStringLiteral("doubled"))->IsChanged());

    // Out of the handler: its frame and its count go.
    document->doStepOut(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(document->run().stack().frames().size(), 1u);
    EXPECT_EQ(Called(document, innerReturn), 0);

    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 3);
    EXPECT_TRUE(document->run().stack().frames().empty());
    EXPECT_EQ(Called(document, call), 0);
    // No current line, which is what -1 stands for. The counts on the lines and the frames must be
    // gone as well, or the editor would go on showing a run that is over.
    EXPECT_EQ(model->currentParagraph(), -1);
    EXPECT_EQ(model->paragraphBP(inner), kParagraphBP);  // a plain breakpoint stays
    EXPECT_TRUE(document->run().statusText.startsWith(QStringLiteral("Total"))) << document->run().statusText.toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// The variables pane lists what the script holds: its properties, the globals it declares and
// the context rows of the AppleScript object and the script's parent, while paused and once
// the run has ended.
TEST_F(DebuggingTest, TheVariablesShowTheScriptsGlobalsAndItsContext)
{
    ScriptDocument* document = NewDebuggingDocument(
        QStringLiteral("property total : 1\nglobal myFlag\nset myFlag to false\nset total to 2\nreturn total\n"), true);
    // Placed behind the statement that sets the flag, so the global has a value when the variables
    // are looked at.
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("set total to 2")), kParagraphBP);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    const QStringList expected{QStringLiteral("AppleScript"), QStringLiteral("total"), QStringLiteral("myFlag"),
                               QStringLiteral("parent")};
    // Asks that each expected row is there and lets others stand beside them, so further context
    // rows do not break the test.
    auto shows = [&](const QStringList& rows) {
        for (const QString& row : expected)
            if (!rows.contains(row))
                return false;
        return true;
    };
    EXPECT_TRUE(shows(VariableRows(document))) << VariableRows(document).join(',').toStdString();

    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_TRUE(shows(VariableRows(document))) << VariableRows(document).join(',').toStdString();
    document->close();
}

// A local nested deeper than a descriptor carries is a list row all the same, expandable
// level by level down to the mark of the cut.
TEST_F(DebuggingTest, ADeeplyNestedListIsAListRowCutWithAMark)
{
    // The loop wraps the value in a one-item list 150 times, which is deeper than the 128 levels
    // that come through.
    ScriptDocument* document = NewDebuggingDocument(
        QStringLiteral("set deep to 1\nrepeat 150 times\n\tset deep to {deep}\nend repeat\nreturn 0\n"), true);
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("return 0")), kParagraphBP);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    CBrowserAbstractItem* row = LocalRow(document, QStringLiteral("deep"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(RowText(row), QStringLiteral("list of 1 item"));
    int levels = 0;
    {
        // Opening a row makes its children by reading from the script, so the lock is held over
        // the whole walk down.
        SOSAThreadLocker scripting;
        while (row && row->IsExpandable()) {
            row->SetExpanded(true, false);
            ++levels;
            // Every level is a list of one, so the walk follows the first child. A row that opened
            // to nothing would end the loop with a null pointer, which RowText can take.
            row = row->GetSubItems().empty() ? nullptr : row->GetSubItems().front();
        }
    }
    // The list is 150 deep and 128 rows can be opened. The next one down is the ellipsis, a plain
    // string and so not expandable, which ends the loop.
    EXPECT_EQ(levels, 128);
    EXPECT_EQ(RowText(row), QStringLiteral("\"\u2026\""));
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    document->close();
}

// However a debugged run ends, the gutter marks no line as the one the script stands at (an
// error keeps its own mark on its line).
TEST_F(DebuggingTest, TheGutterMarksNoCurrentLineOnceTheRunEnds)
{
    const QString source = QStringLiteral("on twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\n"
                                          "set a to 1\nset b to twice(a)\nset c to b + 1\nreturn c\n");
    // Each case names where to pause and what to do from there. Where both are null the script
    // runs through, and the check that a mark shows during the pause is left out.
    struct Case {
        const char* name;
        QString source;
        const char* breakpointAt;  // null: none
        std::function<void(ScriptDocument*)> drive;
    };
    const auto stop = [](ScriptDocument* document) { document->doStop(nullptr); };
    const Case cases[] = {
        {"stopped at a breakpoint", source, "set doubled", stop},
        {"stopped after a step", source, "set b to",
         [&](ScriptDocument* document) {
             // Into the handler and one statement on, so the current line has moved twice, and
             // from one frame to another, before the stop.
             document->doStepInto(nullptr);
             ASSERT_TRUE(WaitForPauseOrEnd(document));
             document->doStepOver(nullptr);
             ASSERT_TRUE(WaitForPauseOrEnd(document));
             document->doStop(nullptr);
         }},
        {"stopped while a step runs", source, "set a to",
         [](ScriptDocument* document) {
             // The stop follows the step without waiting for its pause, so it meets a run that is
             // between two lines.
             document->doStepOver(nullptr);
             document->doStop(nullptr);
         }},
        {"resumed to its end", source, "set c to", [](ScriptDocument* document) { document->doExecute(nullptr); }},
        {"run to its end without a pause", source, nullptr, nullptr},
        {"ended by an error", QStringLiteral("set a to 1\nerror \"no\"\nset b to 2\n"), "set a to",
         [](ScriptDocument* document) {
             // Breaking on exceptions stops at the error first.
             document->doStepOver(nullptr);
             // The step comes to the error, where the run may pause before it ends. If it does, it
             // is sent on to its end.
             ASSERT_TRUE(WaitForPauseOrEnd(document));
             if (!document->isStopped())
                 document->doExecute(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptDocument* document = NewDebuggingDocument(c.source);
        document->makeWindowControllers();
        document->showWindows();
        TLOSAScriptTextView* textView = document->editorView()->currentTextView();
        textView->setShowBreakpoints(true);
        textView->setShowCodeCoverage(false);  // the column then holds line marks alone
        auto* gutter = qobject_cast<TLOSAScriptGutterView*>(textView->gutterView());
        ASSERT_NE(gutter, nullptr);
        XTLOSAScriptModel* model = document->editorModel();
        if (c.breakpointAt)
            model->setParagraphBP(Line(document, QString::fromUtf8(c.breakpointAt)), kParagraphBP);
        // The column of line marks as the window shows it on the screen.
        const auto markColumn = [&] {
            QCoreApplication::processEvents();
            const QRectF bar = gutter->barRect();
            const QPoint at = gutter->mapTo(gutter->window(), QPoint(int(bar.left() + gutter->barWidth()) - 12, 0));
            return gutter->screen()->grabWindow(gutter->window()->winId(), at.x(), at.y(), 12, gutter->height()).toImage();
        };
        // Taken after the breakpoint has been set, so its own mark is in both pictures and cannot
        // be what makes them differ.
        const QImage before = markColumn();
        document->doExecute(nullptr);
        ASSERT_TRUE(WaitForPauseOrEnd(document));
        if (c.drive) {
            ASSERT_EQ(document->state(), kStatePaused);
            ASSERT_NE(model->currentParagraph(), -1);
            EXPECT_FALSE(markColumn() == before) << "the paused line shows no mark";
            c.drive(document);
        }
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
        // After an error its line stays the current one with a mark of its own, so the picture is
        // compared just where no line is current.
        if (model->currentParagraph() == -1)
            EXPECT_TRUE(markColumn() == before) << "a line mark stays on the screen";
        // The images are shared, so comparing addresses is enough to tell which one the gutter
        // would draw. This checks every line of the text, not just those in view.
        const QImage* current = &TLOSAScriptGutterView::image(QStringLiteral("TLCurrLine"));
        for (SInt32 p = 0; p < model->paragraphCount(); ++p)
            EXPECT_NE(gutter->markImage(p), current) << "line " << p;
        EXPECT_TRUE(model->currentParagraph() == -1 || model->currentParagraphState() == 3)
            << model->currentParagraph() << " " << model->currentParagraphState();
        document->close();
    }
}

// Undo of a compile gives the typed text back with each breakpoint, set by clicks in the gutter,
// on its statement, and Redo (which checks the script again) keeps them there: Edit > Undo and
// Redo by their keys, the gutter's breakpoints read back line by line.
TEST_F(DebuggingTest, UndoAndRedoOfACompileKeepEachBreakpointOnItsStatement)
{
    // No line is repeated in this script, so the text of a line is enough to tell which statement
    // a breakpoint stands on.
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "on twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\n"
        "set a to 1\nset b to twice(a)\nset c to b + 1\nreturn c\n"));
    document->makeWindowControllers();
    document->showWindows();
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    view->setShowBreakpoints(true);
    auto* gutter = qobject_cast<TLOSAScriptGutterView*>(view->gutterView());
    ASSERT_NE(gutter, nullptr);
    QCoreApplication::processEvents();
    const QImage* set = &TLOSAScriptGutterView::image(QStringLiteral("TLBPSet"));
    // The statements whose breakpoint column shows a breakpoint, top to bottom.
    const auto marked = [&] {
        QCoreApplication::processEvents();
        QStringList lines;
        for (const auto& line : gutter->visibleLines())
            if (gutter->breakpointImage(line.paragraph) == set)
            {
                const NSRange range = document->editorModel()->paragraphRange(line.paragraph);
                lines << document->sourceString().mid(qsizetype(range.location), qsizetype(range.length)).trimmed();
            }
        return lines;
    };
    const auto click = [&](const QString& statement) {
        const SInt32 paragraph = Line(document, statement);
        for (const auto& line : gutter->visibleLines()) {
            if (line.paragraph != paragraph)
                continue;
            // A point inside the breakpoint column, 15 pixels in from the right end of the bar and
            // a little below the top of the line's mark.
            const QPointF at(gutter->barRect().left() + gutter->barWidth() - 15, line.markTop + 4);
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // For the press the left button is listed as held, for the release none is, as Qt
                // reports a real click.
                QMouseEvent event(type, at, gutter->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
                QApplication::sendEvent(gutter, &event);
            }
        }
    };
    click(QStringLiteral("set doubled to n * 2"));
    click(QStringLiteral("set c to b + 1"));
    const QStringList statements{QStringLiteral("set doubled to n * 2"), QStringLiteral("set c to b + 1")};
    ASSERT_EQ(marked(), statements);

    // A line typed at the top, as the compiler will not leave it; compiled.
    view->setFocus();
    view->setSelectedRange({0, 0});
    // Adds a statement above both breakpoints, so each moves down one line, and spaces it so that
    // the compile will change it.
    QTest::keyClicks(view, QStringLiteral("set   z to   0"));
    QTest::keyClick(view, Qt::Key_Return);
    const QString typed = document->sourceString();
    ASSERT_EQ(marked(), statements);
    ASSERT_TRUE(document->ensureCompiled(true, false));
    const QString compiled = document->sourceString();
    // The compile must have changed the text, or there would be no rendering for the undo to take
    // back.
    ASSERT_NE(compiled, typed);
    ASSERT_EQ(marked(), statements);

    // Twice, because a redo compiles the script again and so makes a new rendering, which has to
    // be undone with the breakpoints in place just like the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(document->sourceString(), typed);
        EXPECT_EQ(marked(), statements);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(document->sourceString(), compiled);
        EXPECT_EQ(marked(), statements);
    }
    document->close();
}

// The run and its stack need no window: a run started and continued through the run control
// pauses at a breakpoint, and the run model alone holds its frames, the current one and that
// frame's locals.
TEST_F(DebuggingTest, ARunPausedWithoutAWindowKeepsItsStackAndLocalsInTheRunModel)
{
    // With a being 4, the handler is called with 5, so at its return n is 5 and doubled 10. The
    // call's argument is an expression, so n cannot be mistaken for a.
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "on twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\n"
        "set a to 4\nset b to twice(a + 1)\nreturn b\n"));
    ASSERT_TRUE(document->windowControllers().isEmpty());
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("return doubled")), kParagraphBP);

    ScriptRunControl& control = document->runControl();
    // Started through the run control, without a command and its sender, so nothing of a window
    // takes part.
    control.doExecute();
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    // Both references are taken during the pause and used after the end of the run: the run and
    // its stack model belong to the document and are emptied, not replaced.
    const ScriptRun& run = document->run();
    ASSERT_EQ(run.state(), kStatePaused) << document->scriptModel()->errorNumber();
    // While the script is paused the run holds the lock on it, so that its values can be read
    // safely between steps. It must be given back at the end, as checked below.
    EXPECT_TRUE(run.holdsPausedLock());
    const ScriptStackModel& stack = run.stack();
    ASSERT_EQ(stack.frames().size(), 2u);
    EXPECT_EQ(stack.frames().back()->name().toLower(), QStringLiteral("twice"));
    EXPECT_EQ(stack.currentFrame(), stack.frames().back().get());
    EXPECT_EQ(stack.tableModel()->rowCount(), 2);
    const StackFrame::LocalItems* locals = stack.currentFrame()->getLocals();
    ASSERT_NE(locals, nullptr);
    ASSERT_EQ(locals->size(), 2u);
    EXPECT_EQ(RowText(locals->at(QStringLiteral("n"))), QStringLiteral("5"));
    EXPECT_EQ(RowText(locals->at(QStringLiteral("doubled"))), QStringLiteral("10"));

    // The end of the run lets go of the script and empties the stack.
    control.doExecute();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 10);
    EXPECT_FALSE(run.holdsPausedLock());
    EXPECT_TRUE(stack.frames().empty());
    EXPECT_EQ(stack.currentFrame(), nullptr);
    // The table that a stack view would show is emptied together with the frames, so no row is
    // left that refers to a deleted one.
    EXPECT_EQ(stack.tableModel()->rowCount(), 0);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(DebuggingTest, StepIntoStartsAtTheFirstStatementAndEntersScriptObjects)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "script Counter\n\tproperty total : 0\n\ton bump()\n\t\tset total to total + 1\n\t\treturn total\n\tend bump\nend script\n"
        "set x to Counter's bump()\nreturn x\n"), true);
    // The script object's definition is the first statement that runs.
    document->doStepInto(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(document->editorModel()->currentParagraph(), Line(document, QStringLiteral("script Counter")));
    document->doStepInto(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(document->editorModel()->currentParagraph(), Line(document, QStringLiteral("set x to")));
    ASSERT_EQ(document->run().stack().frames().size(), 1u);

    // From the calling line the step goes into the handler inside the script object, although that
    // handler belongs to another script than the one being run.
    document->doStepInto(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(document->editorModel()->currentParagraph(), Line(document, QStringLiteral("set total to")));
    ASSERT_EQ(document->run().stack().frames().size(), 2u);
    // Only the frame that is new is drawn red.
    EXPECT_FALSE(document->run().stack().frames().front()->newFrame());
    EXPECT_TRUE(document->run().stack().frames().back()->newFrame());
    // The handler's `me` is the script object, shown beside its locals.
    auto* root = CBrowserValueItem::ValueRowOf(document->variablesOutline().view()->rootItem(), BrowserValueSource::Script);
    ASSERT_NE(root, nullptr);
    // The property's code is four characters long, so me is filled up with two spaces.
    CBrowserAbstractItem* me = root->FindProperty(FOUR_CHAR_CODE("me  "));
    ASSERT_NE(me, nullptr);
    EXPECT_FALSE(RowText(me).isEmpty());

    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    // The object's total starts at 0 and the handler is called once.
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 1);
}

TEST_F(DebuggingTest, BreakpointsGoToTheComponentOnlyWhileARunLasts)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "set a to 1\nset b to 2\nset c to 3\nset d to 4\nreturn a + b + c + d\n"));
    XTLOSAScriptModel* model = document->editorModel();
    COSALanguage* language = document->language();
    // Asks the component itself, under the scripting lock, which breakpoints it holds for the
    // compiled script. The offsets are the component's, so the paragraph's position in the editor
    // is converted before comparing.
    const auto componentHas = [&](SInt32 paragraph) {
        const SOSAThreadLocker locker;
        CAEDesc pairs;
        language->GetAllBreakpoints(document->scriptModel()->compiledScript(), pairs);
        const long offset = document->editorToOSAOffset(model->paragraphToOffset(paragraph));
        // The list holds two items per breakpoint, the offset first, so the loop looks at items 1,
        // 3, 5 and so on. The bound asks for the second item to exist as well, which leaves out
        // half a pair.
        for (long item = 1; item + 1 <= pairs.CountItems(); item += 2) {
            CAEDesc at;
            pairs.GetItem(item, at);
            if (at.GetLong() == offset)
                return true;
        }
        return false;
    };
    // Stopped: the document is edited, the component hears nothing.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    EXPECT_FALSE(document->isDocumentEdited());
    // Breakpoints are saved with the script, so setting one counts as an edit even when the text
    // stays the same.
    model->setParagraphBP(Line(document, QStringLiteral("set b")), kParagraphBP);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(componentHas(Line(document, QStringLiteral("set b"))));

    // The start of the run is when the component gets the breakpoints; that the script pauses at
    // set b shows that they were handed over.
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(model->currentParagraph(), Line(document, QStringLiteral("set b")));
    // Paused: a new breakpoint reaches the running script at once.
    const SInt32 last = Line(document, QStringLiteral("set d"));
    model->setParagraphBP(last, kParagraphBP);
    EXPECT_TRUE(componentHas(last));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(model->currentParagraph(), last);
    // ...and a cleared one is gone from it.
    model->setParagraphBP(last, 0);
    EXPECT_FALSE(componentHas(last));
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    // 1 + 2 + 3 + 4, so every statement ran although the breakpoints changed on the way.
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 10);
}

TEST_F(DebuggingTest, TheEditorsBreakpointItemsActOncePerChoice)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral("set x to 1\nset y to 2\n"), true);
    document->showWindows();
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    XTLOSAScriptModel* model = document->editorModel();
    ASSERT_TRUE(model->paragraphCanBeBP(0));

    // Choosing an item sends its action once: a toggle that ran twice would change nothing.
    // The menu asked for at a point of the first line acts on that line.
    const auto choose = [&](const QString& action) {
        std::unique_ptr<QMenu> menu(view->menuForEvent(QPointF(5, 5)));
        for (QAction* item : menu->actions())
            if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item); menuItem && menuItem->action() == action) {
                menuItem->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose(QStringLiteral("doToggleBreakpoint:")));
    EXPECT_EQ(model->paragraphBP(0), kParagraphBP);
    ASSERT_TRUE(choose(QStringLiteral("doToggleBreakpoint:")));
    EXPECT_EQ(model->paragraphBP(0), kParagraphNoBP);
    // On a line without a breakpoint this sets a temporary one. Run twice it would have been
    // cleared again.
    ASSERT_TRUE(choose(QStringLiteral("doToggleTempBreakpoint:")));
    EXPECT_EQ(model->paragraphBP(0), kParagraphTempBP);
    document->close();
}

TEST_F(DebuggingTest, TheEditorsBreakpointItemsActOnTheStatementTheMenuNames)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral("beep\n"), true);
    document->showWindows();
    // A statement the user continued over two lines, not compiled yet.
    document->setSourceString(QStringLiteral("set x to 1 + ¬\n\t2\nset y to x * 2\nreturn y\n"));
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    XTLOSAScriptModel* model = document->editorModel();
    ASSERT_TRUE(model->paragraphCanBeBP(0));
    // One character into the second line, which starts with a tab and belongs to the statement
    // begun in the line above.
    const SInt32 inSecondLine = model->paragraphToOffset(1) + 1;
    document->setSelectedRange(inSecondLine, inSecondLine);
    ASSERT_EQ(model->offsetToParagraph(SInt32(view->selectedRange().location)), 1);

    // The item as the user finds it in the editor's menu: enabled and titled for the statement.
    const auto choose = [&](const QString& action, const QString& title) {
        std::unique_ptr<QMenu> menu(view->menuForEvent(QPointF(5, 5)));
        for (QAction* item : menu->actions())
            if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item); menuItem && menuItem->action() == action) {
                // Brings the title and the enabled state up to date before they are looked at, as
                // opening the menu would. Both depend on the breakpoint the statement has at that
                // moment.
                menuItem->validate();
                EXPECT_TRUE(menuItem->isEnabled()) << action.toStdString();
                if (!title.isEmpty())
                    EXPECT_EQ(menuItem->title(), title) << action.toStdString();
                menuItem->trigger();
                return true;
            }
        return false;
    };
    // The caret in the statement's second line: the breakpoint goes on its first.
    ASSERT_TRUE(choose(QStringLiteral("doToggleBreakpoint:"), QStringLiteral("Set Breakpoint")));
    EXPECT_EQ(model->paragraphBP(0), kParagraphBP);
    // The second line is a continuation and not a statement of its own. A breakpoint there could
    // not be matched to one in the component.
    EXPECT_EQ(model->paragraphBP(1), kParagraphNoBP);
    // A temporary breakpoint replaces the plain one, and the second choice clears it.
    ASSERT_TRUE(choose(QStringLiteral("doToggleTempBreakpoint:"), QStringLiteral("Set Temporary Breakpoint")));
    EXPECT_EQ(model->paragraphBP(0), kParagraphTempBP);
    ASSERT_TRUE(choose(QStringLiteral("doToggleTempBreakpoint:"), QStringLiteral("Clear Breakpoint")));
    EXPECT_EQ(model->paragraphBP(0), kParagraphNoBP);

    // Run to Here from the second line runs and stops at the statement; the breakpoint the
    // user set there is still a plain one after the run.
    ASSERT_TRUE(choose(QStringLiteral("doToggleBreakpoint:"), QStringLiteral("Set Breakpoint")));
    ASSERT_TRUE(choose(QStringLiteral("doExecuteToHere:"), QString()));
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    // The run compiled the script, which may have changed its lines, so the statement is looked up
    // again.
    const SInt32 statement = Line(document, QStringLiteral("set x"));
    EXPECT_EQ(model->currentParagraph(), statement);
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(model->paragraphBP(statement), kParagraphBP);
    document->close();
}

TEST_F(DebuggingTest, RunToHereStopsOnceAndForgetsItsBreakpoint)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "set total to 0\nrepeat with i from 1 to 3\n\tset total to total + i\nend repeat\nreturn total\n"));
    XTLOSAScriptModel* model = document->editorModel();
    const SInt32 body = Line(document, QStringLiteral("set total to total"));
    // The selection in the middle of the line names its statement.
    const SInt32 at = model->paragraphToOffset(body) + 5;
    document->setSelectedRange(at, at);
    document->doExecuteToHere(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(model->currentParagraph(), body);
    // The temporary breakpoint is gone as soon as it has been reached. If it stayed, the second
    // turn of the loop would stop there again.
    EXPECT_EQ(model->paragraphBP(body), 0);
    // With the temporary breakpoint gone the loop runs to its end.
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    // 1 + 2 + 3, the sum over all three turns.
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 6);

    // A temporary breakpoint never reached is gone after the run.
    model->setParagraphBP(Line(document, QStringLiteral("set total to 0")), kParagraphTempBP);
    document->setSelectedRange(0, 0);
    document->runControl().setBreakpointsEnabled(false);
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_FALSE(model->hasSetBreakpoints());
}

TEST_F(DebuggingTest, BreakOnExceptionsPausesInsideTry)
{
    // The error is caught by the script's own try block, so it shows as an error nowhere but in
    // the debugger, and the run is a success either way.
    const QString source = QStringLiteral(
        "set caught to false\ntry\n\terror \"inner trouble\" number 9\non error\n\tset caught to true\nend try\n"
        "return caught\n");
    for (const bool breakOnExceptions : {true, false}) {
        SCOPED_TRACE(breakOnExceptions);
        ScriptDocument* document = NewDebuggingDocument(source);
        document->runControl().setBreakOnExceptions(breakOnExceptions);
        QList<int> pauses;
        // Records the reason given with each pause. Stopping for an exception gives 1; with the
        // setting off, the list has to stay empty.
        QObject::connect(document, &ScriptDocumentBase::paused, [&](int reason) { pauses.append(reason); });
        document->doExecute(nullptr);
        ASSERT_TRUE(WaitForPauseOrEnd(document));
        if (breakOnExceptions) {
            ASSERT_EQ(document->state(), kStatePaused);
            EXPECT_EQ(pauses, QList<int>{1});
            EXPECT_EQ(document->editorModel()->currentParagraph(), Line(document, QStringLiteral("error \"inner")));
            // The line gets the mark of an error and not that of an ordinary pause, although the
            // script can still go on from here.
            EXPECT_EQ(document->editorModel()->currentParagraphState(), 3);
            EXPECT_TRUE(document->run().statusIsError);
            EXPECT_TRUE(document->run().statusText.contains(QStringLiteral("inner trouble")))
                << document->run().statusText.toStdString();
            document->doExecute(nullptr);
            ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
        } else {
            EXPECT_TRUE(pauses.isEmpty());
        }
        // After the pause the script goes on into its error handler, so the result is true and no
        // error is left over, the same as without the pause.
        EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
        EXPECT_TRUE(document->scriptModel()->resultDesc(typeBoolean).GetBool());
    }
}

TEST_F(DebuggingTest, CoverageCountsTheStatementsRunBetweenPauses)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "set total to 0\nrepeat with i from 1 to 3\n\tset total to total + i\nend repeat\n"
        "set marker to 1\nset total to total * 2\nreturn total\n"));
    XTLOSAScriptModel* model = document->editorModel();
    // Searched for with its ending, because three lines of the script begin with set total to.
    const SInt32 loop = Line(document, QStringLiteral("set total to total + i"));
    const SInt32 doubling = Line(document, QStringLiteral("set total to total * 2"));
    model->setParagraphBP(Line(document, QStringLiteral("set marker")), kParagraphBP);
    model->setParagraphBP(Line(document, QStringLiteral("return total")), kParagraphBP);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    // The loop ran its three turns before the first pause, and the doubling line lies behind that
    // pause and still has 0.
    EXPECT_EQ(Hits(document, loop), 3);
    EXPECT_EQ(Hits(document, doubling), 0);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    // The counts add up over the whole run: the second stretch leaves the loop at 3 and brings the
    // doubling to 1.
    EXPECT_EQ(Hits(document, loop), 3);
    EXPECT_EQ(Hits(document, doubling), 1);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));

    // Switching coverage off clears the counts.
    document->runControl().setCodeCoverage(false);
    // The count is 0 and not -1: the line keeps its data and just the number is cleared.
    EXPECT_EQ(Hits(document, loop), 0);
}

// A compiled script rests compact in its component until something needs its tree: the document
// compiled, or opened from its file, still stops at its breakpoint's line, counts the statements
// run, and saves the script that ran.
TEST_F(DebuggingTest, AScriptAtRestDebugsCountsAndSavesAsItWas)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "property runs : 0\non twice(n)\n\treturn n * 2\nend twice\nset runs to runs + 1\nreturn twice(runs)\n"));
    // Asks the component under the scripting lock. A failed query counts as not at rest, so the
    // positive checks cannot pass on an error.
    const auto atRest = [](ScriptDocumentBase* shown) {
        const SOSAThreadLocker scripting;
        long rest = 0;
        return OSAGetScriptInfo(shown->scriptModel()->component().GetComponent(), shown->scriptModel()->scriptID(),
                                ScriptModel::kScriptAtRestSelector, &rest) == noErr && rest == 1;
    };
    EXPECT_TRUE(atRest(document));
    XTLOSAScriptModel* model = document->editorModel();
    const SInt32 inner = Line(document, QStringLiteral("return n * 2"));
    const SInt32 counted = Line(document, QStringLiteral("set runs to"));
    model->setParagraphBP(inner, kParagraphBP);
    // Setting a breakpoint while stopped stays in the document and does not need the script's
    // tree.
    EXPECT_TRUE(atRest(document));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused) << document->scriptModel()->errorNumber();
    EXPECT_EQ(model->currentParagraph(), inner);
    EXPECT_EQ(Hits(document, counted), 1);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    // The property goes from 0 to 1, and twice 1 is 2.
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 2);
    EXPECT_EQ(Hits(document, counted), 1);
    // The counts are kept by the tree that ran: it does not rest while they are.
    document->scriptModel()->LetScriptRest();
    EXPECT_FALSE(atRest(document));
    EXPECT_EQ(Hits(document, counted), 1);

    // Saved and opened again: the property the run set and the breakpoint come along, and the
    // opened script rests until its run.
    const fs::path folder = testsupport::MakeScratchFolder("rest");
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / "rest.scpt").string()));
    QFileDialog panel;
    document->prepareSavePanel(&panel, AppKit::SaveOperation::SaveTo);
    panel.findChild<SavePanelAccessory*>()->selectKind(kScriptTypeDataFork);
    QString error;
    ASSERT_TRUE(document->saveToURL(url, {}, AppKit::SaveOperation::SaveTo, &error)) << error.toStdString();
    // Starts with a script of its own, to show that text, language and breakpoints all come from
    // the file.
    ScriptDocument* opened = NewDocument(QStringLiteral("return 0"));
    ASSERT_TRUE(opened->readFromURL(url, {}, &error)) << error.toStdString();
    EXPECT_TRUE(atRest(opened));
    EXPECT_EQ(opened->sourceString(), document->sourceString());
    opened->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(opened));
    ASSERT_EQ(opened->state(), kStatePaused) << opened->scriptModel()->errorNumber();
    // Both documents show the same text, so the paragraph number found in the first one is good
    // for the second.
    EXPECT_EQ(opened->editorModel()->currentParagraph(), inner);
    opened->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return opened->isStopped(); }));
    // The saved script holds its property as the run left it, 1. This run makes it 2, and twice 2
    // is 4; had the property been saved as compiled, the result would be 2 again.
    EXPECT_EQ(opened->scriptModel()->resultDesc(typeSInt32).GetLong(), 4);
}

TEST_F(DebuggingTest, PauseAndStopFromEveryRunState)
{
    const QString endless = QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n");
    // Running, then paused on request, then stopped while paused.
    {
        ScriptDocument* document = NewDebuggingDocument(endless);
        document->doExecute(nullptr);
        ASSERT_EQ(document->state(), kStateRunning);
        document->doPause(nullptr);
        // Like a stop, a pause is a request: the state says so at once, and the script comes to
        // rest at its next statement.
        EXPECT_EQ(document->state(), kStatePausing);
        ASSERT_TRUE(WaitForPauseOrEnd(document));
        ASSERT_EQ(document->state(), kStatePaused);
        EXPECT_FALSE(document->run().stack().frames().empty());
        document->doStop(nullptr);
        EXPECT_EQ(document->state(), kStateStopping);
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
        EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
        // The frames of the broken-off run must go as they do after an ordinary end.
        EXPECT_TRUE(document->run().stack().frames().empty());
    }
    // Tracing: a slow trace waits between steps; a pause from the wait stops at the next one.
    {
        ScriptDocument* document = NewDebuggingDocument(endless);
        // The slowest speed, so the wait between two steps is long enough to be met by the loop
        // below.
        document->runControl().setTraceSpeed(0.0);
        document->doTrace(nullptr);
        EXPECT_TRUE(document->run().showTraceSpeed);
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStateTraceWait || document->isStopped(); }));
        ASSERT_EQ(document->state(), kStateTraceWait);
        document->doPause(nullptr);
        EXPECT_EQ(document->state(), kStatePausing);
        // The speed control belongs to tracing and goes as soon as the pause is asked for, before
        // the script has come to rest.
        EXPECT_FALSE(document->run().showTraceSpeed);
        ASSERT_TRUE(WaitForPauseOrEnd(document));
        EXPECT_EQ(document->state(), kStatePaused);
        // Going on with tracing, then stopping in the trace wait.
        document->runControl().continueScript(0, true);
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStateTraceWait || document->isStopped(); }));
        ASSERT_EQ(document->state(), kStateTraceWait);
        // No statement is running during the trace wait, so the stop has to end the wait itself
        // and cannot count on being noticed at a next step.
        document->doStop(nullptr);
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
        EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
    }
    // A fast trace runs through on the timer by itself.
    {
        ScriptDocument* document = NewDebuggingDocument(QStringLiteral("set a to 1\nset b to 2\nreturn a + b\n"));
        document->runControl().setTraceSpeed(1.0);
        QList<int> pauses;
        QObject::connect(document, &ScriptDocumentBase::paused, [&](int reason) { pauses.append(reason); });
        document->doTrace(nullptr);
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
        EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 3);
        // A trace goes through a pause at each statement and continues from there by its timer.
        // Two at least must have been reported, and none with reason 2.
        EXPECT_GE(pauses.size(), 2);
        EXPECT_FALSE(pauses.contains(2));
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(DebuggingTest, APausedDocumentThatGoesAwayLetsItsScriptEnd)
{
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral("set a to 1\nset b to 2\nreturn b\n"));
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("set b")), kParagraphBP);
    // A shared hold on the engine, so that it can still be asked about the run after the document
    // has been deleted.
    std::shared_ptr<ScriptModel> engine = document->sharedScriptModel();
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    // Taken out of the list first, as the test deletes this document itself.
    documents.removeAll(document);
    delete document;
    // The script is paused on its own thread when the document goes. It has to be woken and told
    // to stop, or the thread would wait forever; the engine counts as busy until it has ended.
    ASSERT_TRUE(RunMainLoopUntil([&] { return !engine->isBusy(); }));
    EXPECT_EQ(engine->errorNumber(), -128);
}

// Answers on the main thread with the number of the event's direct parameter.
OSErr HandleEcho(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    // Stays 0 when the event has no such parameter, so the reply always carries a defined number.
    SInt32 value = 0;
    AEGetParamPtr(event, keyDirectObject, typeSInt32, nullptr, &value, sizeof value, nullptr);
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &value, sizeof value);
}

TEST_F(DebuggingTest, TwoDocumentsRunAtOnceEachWithItsOwnResultAndLog)
{
    ASSERT_EQ(AEInstallEventHandler(FOUR_CHAR_CODE("TLts"), FOUR_CHAR_CODE("echo"), &HandleEcho, nullptr, false), noErr);
    // Each script sends twelve events and adds up the answers: 1 + 2 + ... + 12 is 78. The factor
    // in the last line makes the results differ, 78 and 156, so a result that went to the wrong
    // document would show.
    const QString source = QStringLiteral(
        "set total to 0\nrepeat with i from 1 to 12\n"
        "\ttell current application to set total to total + («event TLtsecho» i)\nend repeat\nreturn total * %1\n");
    ScriptDocument* one = NewDocument(source.arg(1));
    ScriptDocument* two = NewDocument(source.arg(2));
    ASSERT_TRUE(one->ensureCompiled(true, false));
    ASSERT_TRUE(two->ensureCompiled(true, false));
    // The second run is started while the first is under way, and both have their events answered
    // by the one main thread.
    one->doExecute(nullptr);
    two->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return one->isStopped() && two->isStopped(); }));
    EXPECT_EQ(one->scriptModel()->resultDesc(typeSInt32).GetLong(), 78);
    EXPECT_EQ(two->scriptModel()->resultDesc(typeSInt32).GetLong(), 156);
    // Numbers from both logs go into one set. Its size of 24 means that no number was given twice,
    // even between documents.
    QSet<SInt32> serials;
    for (ScriptDocument* document : {one, two}) {
        SInt32 previous = 0;
        ASSERT_EQ(document->eventLogPart().eventLog().size(), 12);
        for (const auto& logged : document->eventLogPart().eventLog()) {
            // Growing but not without gaps, since the events of the other document take numbers
            // from the same count.
            EXPECT_GT(logged.serial, previous);
            previous = logged.serial;
            EXPECT_TRUE(logged.replied);
            EXPECT_EQ(logged.eventID, FOUR_CHAR_CODE("echo"));
            serials.insert(logged.serial);
        }
        // The duration line counts the events.
        EXPECT_TRUE(document->run().statusText.endsWith(QStringLiteral("(12)"))) << document->run().statusText.toStdString();
    }
    EXPECT_EQ(serials.size(), 24);
    AERemoveEventHandler(FOUR_CHAR_CODE("TLts"), FOUR_CHAR_CODE("echo"), &HandleEcho, false);

    // A refused quit is logged without a reply.
    ScriptDocument* quitter = NewDocument(QStringLiteral("tell current application to quit"));
    ASSERT_TRUE(RunToEnd(quitter));
    EXPECT_EQ(quitter->scriptModel()->errorNumber(), -10000);
    ASSERT_EQ(quitter->eventLogPart().eventLog().size(), 1);
    // The entry stands in the log although the event was refused before it was sent, so the user
    // sees what the script tried.
    EXPECT_FALSE(quitter->eventLogPart().eventLog().front().replied);
    EXPECT_EQ(quitter->eventLogPart().eventLog().front().eventID, kAEQuitApplication);
}

TEST_F(DebuggingTest, TheWindowShowsAPausedScript)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "property greeting : \"Hello\"\n\non greet(names)\n\tset out to {}\n\trepeat with n in names\n"
        "\t\tset end of out to greeting & \", \" & n\n\tend repeat\n\treturn out\nend greet\n\n"
        "set people to {\"Ann\", \"Bob\"}\nset greetings to greet(people)\nreturn greetings\n"));
    document->makeWindowControllers();
    document->showWindows();
    QWidget* window = document->windowControllers().value(0)->window();
    // The window already exists when the language changes, unlike in NewDebuggingDocument, so the
    // views have to follow the switch.
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    ASSERT_TRUE(document->ensureCompiled(true, false));
    const SInt32 line = Line(document, QStringLiteral("set end of out"));
    document->editorModel()->setParagraphBP(line, kParagraphBP);
    const auto toolbarItem = [&](const QString& identifier) -> AppKit::ToolbarItem* {
        for (AppKit::ToolbarItem* item : document->windowToolbarPart().toolbar()->items())
            if (item->identifier() == identifier)
                return item;
        return nullptr;
    };
    ASSERT_NE(toolbarItem(QStringLiteral("scriptDocumentToolbar.run")), nullptr);
    // Runs the script by the toolbar's own item, so the path from the button to the run is tested
    // as well.
    toolbarItem(QStringLiteral("scriptDocumentToolbar.run"))->performAction();
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    // After the step the handler's locals have been read a second time and the stack table is
    // filled from frames that are no longer new.
    document->doStepOver(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    QCoreApplication::processEvents();

    // The stack table names both frames, the innermost selected; the variables show its locals.
    QListView* stack = document->resultDrawerPart().stackView();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->model()->rowCount(), 2);
    EXPECT_EQ(stack->currentIndex().row(), 1);
    const QStringList variables = VariableRows(document);
    EXPECT_TRUE(variables.contains(QStringLiteral("names"))) << variables.join(',').toStdString();
    EXPECT_TRUE(variables.contains(QStringLiteral("out")));
    // The script's own properties and the frame's `me` sit beside the locals.
    EXPECT_TRUE(variables.contains(QStringLiteral("greeting"))) << variables.join(',').toStdString();
    auto* root = CBrowserValueItem::ValueRowOf(document->variablesOutline().view()->rootItem(), BrowserValueSource::Script);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindProperty(FOUR_CHAR_CODE("me  ")), nullptr);
    // The view's model must have a row for each title, or the outline would show something else
    // than the items behind it.
    EXPECT_EQ(document->variablesOutline().view()->model()->rowCount(), int(variables.size()));
    auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), document->run().statusText);
    // Only a shown toolbar validates its items; an earlier window of this program may have
    // stored its toolbar hidden, which every new script window follows.
    document->windowToolbarPart().toolbar()->setVisible(true);
    document->windowToolbarPart().toolbar()->validateVisibleItems();
    EXPECT_EQ(toolbarItem(QStringLiteral("scriptDocumentToolbar.run"))->label(), QStringLiteral("Resume"));
    EXPECT_TRUE(toolbarItem(QStringLiteral("scriptDocumentToolbar.stepOut"))->isEnabled());
    EXPECT_FALSE(toolbarItem(QStringLiteral("scriptDocumentToolbar.checksyntax"))->isEnabled());

    // Choosing the outer frame shows where it stands.
    stack->setCurrentIndex(stack->model()->index(0, 0));
    int start = 0, end = 0;
    document->selectedRange(start, end);
    EXPECT_TRUE(document->sourceString().mid(start, end - start).startsWith(QStringLiteral("set greetings")));
    // Its locals replace the handler's, which come back with their frame.
    EXPECT_FALSE(VariableRows(document).contains(QStringLiteral("names")));
    stack->setCurrentIndex(stack->model()->index(1, 0));
    EXPECT_TRUE(VariableRows(document).contains(QStringLiteral("names")));

    if (const char* shot = std::getenv("SCRIPT_PAUSED_SHOT")) {
        window->resize(1000, 680);
        window->raise();
        QTest::qWait(500);
        window->grab().save(QString::fromUtf8(shot));
        if (std::getenv("DISPLAY"))
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         QString::fromUtf8(shot) + QStringLiteral(".root.png")});
    }
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->resultDrawerPart().stackView()->model()->rowCount(), 0);
    EXPECT_FALSE(VariableRows(document).contains(QStringLiteral("names")));
    // The root row is the same one as during the pause and outlives the run. The frame's me must
    // have been taken from it, as there is no frame left.
    EXPECT_EQ(root->FindProperty(FOUR_CHAR_CODE("me  ")), nullptr);
    document->close();
}

// Copy on a row of the variables pane puts source on the pasteboard that names the same
// variable again: `me` by its keyword, a record's user field between bars, a local in the case
// the script wrote it, and the script's own property without the application the script
// talks to by default.
TEST_F(DebuggingTest, CopiedVariableReferencesAreSourceThatNamesTheVariable)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    // The record has a field with a space in its name, which needs bars in source, and one with a
    // plain name. The tell block gives the script a link to TextPad before the handler is called.
    ScriptDocument* document = NewDebuggingDocument(QStringLiteral(
        "property flag : true\n"
        "on probe()\n\tset aRec to {|user field|:1, label:\"box\"}\n\tset scores to {4, 5}\n\treturn aRec\nend probe\n"
        "tell application \"TextPad\"\n\tcount documents\nend tell\n"
        "probe()\n"), true);
    document->showWindows();
    // A full run comes first, without a breakpoint, so that the pause below happens in a script
    // that has already talked to TextPad.
    ASSERT_TRUE(RunToEnd(document));
    ASSERT_EQ(document->scriptModel()->errorNumber(), 0);
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("return aRec")), kParagraphBP);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused) << document->scriptModel()->errorNumber();
    QCoreApplication::processEvents();
    // The component pointed at TextPad, as exploring one of its objects does: still, no
    // variable of the script is an object of TextPad.
    const SInt32 process = textPad.Pid();
    CAEDesc address;
    address.Set(typeKernelProcessID, &process, sizeof process);
    ASSERT_EQ(OSASetDefaultTarget(document->scriptModel()->component().GetComponent(), &address), noErr);

    BrowserView* view = document->variablesOutline().view();
    ASSERT_NE(view, nullptr);
    auto* root = CBrowserValueItem::ValueRowOf(view->rootItem(), BrowserValueSource::Script);
    ASSERT_NE(root, nullptr);
    CStackLocalItem* record = LocalRow(document, QStringLiteral("aRec"));
    ASSERT_NE(record, nullptr);
    CStackLocalItem* scores = LocalRow(document, QStringLiteral("scores"));
    ASSERT_NE(scores, nullptr);
    // Opens the row and looks for a child by its name. Children without a name, like the items of
    // a list, are passed over, and null is given when there is no match.
    const auto child = [](CBrowserAbstractItem* row, const QString& name) -> CBrowserAbstractItem* {
        SOSAThreadLocker scripting;
        row->SetExpanded(true, false);
        for (CBrowserAbstractItem* sub : row->GetSubItems()) {
            TCLString title;
            if (sub->GetName(title) && QString::fromStdU16String(title) == name)
                return sub;
        }
        return nullptr;
    };
    // Selects the row and copies as the user would, then reads the general pasteboard. A missing
    // row gives a text of its own, so that a selection left from before is not copied in its
    // place.
    const auto copied = [&](CBrowserAbstractItem* row) -> QString {
        if (!row)
            return QStringLiteral("<no row>");
        view->setCurrentIndex(view->indexForItem(row));
        view->copy(nullptr);  // the Copy command of the outline
        return AppKit::Pasteboard::general()->stringForType(AppKit::StringPboardType);
    };
    CBrowserAbstractItem* flag = nullptr;
    {
        SOSAThreadLocker scripting;
        for (CBrowserAbstractItem* row : root->GetSubItems()) {
            TCLString title;
            if (row->GetName(title) && QString::fromStdU16String(title) == QStringLiteral("flag"))
                flag = row;
        }
    }
    EXPECT_EQ(copied(flag), QStringLiteral("flag"));
    EXPECT_EQ(copied(root->FindProperty(FOUR_CHAR_CODE("me  "))), QStringLiteral("me"));
    EXPECT_EQ(copied(record), QStringLiteral("aRec"));
    // The reference is built from the inside out, the field first and then the variable that holds
    // it, so it can be pasted into the handler as it stands.
    EXPECT_EQ(copied(child(record, QStringLiteral("user field"))), QStringLiteral("|user field| of aRec"));
    EXPECT_EQ(copied(child(record, QStringLiteral("label"))), QStringLiteral("label of aRec"));
    {
        SOSAThreadLocker scripting;
        scores->SetExpanded(true, false);
        ASSERT_EQ(scores->GetSubItems().size(), 2u);
    }
    // Index 1 in the array is the second child, and AppleScript counts items from 1, hence item 2.
    EXPECT_EQ(copied(scores->GetSubItems()[1]), QStringLiteral("item 2 of scores"));

    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    document->close();
}

// The result drawer of a new window shows the result's type line whole, beside its controls
// or on a line of its own below them; a window widened by the user widens the drawer with it,
// the variables pane too, and then the line fits beside the controls.
TEST_F(ScriptDocumentTest, TheResultsTypeLineShowsAndTheDrawerWidensWithTheWindow)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set scores to {1, 2, 3}\nreturn scores\n"));
    document->makeWindowControllers();
    document->showWindows();
    QWidget* window = document->windowControllers().value(0)->window();
    // Sizes are settled once the window is on the screen; widths taken earlier would not be those
    // the user sees.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(RunToEnd(document));
    QCoreApplication::processEvents();
    auto* drawer = window->findChild<QWidget*>(QStringLiteral("resultDrawer"));
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->isVisible()) << "a run's result opens the drawer";
    auto* typeLine = document->resultPanes().resultView()->findChild<ValueTypeLine*>();
    ASSERT_NE(typeLine, nullptr);
    ASSERT_EQ(typeLine->text(), QStringLiteral("list of 3 items"));
    // The line fits when it is at least as wide as its text in its own font, so nothing is cut off
    // at the end.
    const auto lineFits = [&] {
        return typeLine->isVisible() && typeLine->width() >= typeLine->fontMetrics().horizontalAdvance(typeLine->text());
    };
    EXPECT_TRUE(lineFits()) << "the type line is " << typeLine->width() << " px wide in a drawer of " << drawer->width();
    // The line's height in the pane tells where it sits. After the window has been widened it may
    // not be lower than it was.
    const int besideBefore = typeLine->y();

    BrowserView* variables = document->variablesOutline().view();
    ASSERT_NE(variables, nullptr);
    const int drawerBefore = drawer->width();
    const int variablesBefore = variables->width();
    window->resize(window->width() + 400, window->height());
    // The layout follows the window after a moment, so it is waited for. The drawer shares the 400
    // new pixels with the editor, and more than 100 is asked for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->width() > drawerBefore + 100; }))
        << "the drawer stayed " << drawer->width() << " px wide";
    QCoreApplication::processEvents();
    EXPECT_GT(variables->width(), variablesBefore + 100);
    EXPECT_TRUE(lineFits());
    EXPECT_LE(typeLine->y(), besideBefore) << "with room, the line sits beside the controls";
    document->close();
}

// --- Settings, description and window state -----------------------------------------------------

TEST_F(ScriptDocumentTest, SettingsMarkTheDocumentEditedOnlyWhenTheyChange)
{
    ScriptDocument* document = NewDocument(QString());
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    // A new document's own values. The cases below count on them: setting the same value must find
    // it already there.
    EXPECT_EQ(document->scriptType(), kScriptTypeDataFork);
    EXPECT_EQ(document->lineEndings(), 4);
    EXPECT_TRUE(document->run().codeCoverage);
    EXPECT_TRUE(document->run().breakpointsEnabled);
    EXPECT_TRUE(document->showDescriptionRulers());
    EXPECT_TRUE(document->scriptDescription().isEmpty());
    EXPECT_EQ(document->language(), gApplicationModel.GetLanguage(kAppleScriptSubtype));
    EXPECT_FALSE(document->isDocumentEdited());

    // Each case says whether its change has to mark the document as edited. The functions work on
    // one document in turn, so a later case starts from what the earlier ones left.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool edits;
    };
    // Two cases differ from the rest: user data does not mark the document even when it is new,
    // and the description rulers mark it even when set to the value they have. The last case needs
    // the one before it, as it clears the description set there.
    const Case cases[] = {
        {"same line endings", [&] { document->setLineEndings(4); }, false},
        {"same show startup", [&] { document->setShowStartup(false); }, false},
        {"same stay open", [&] { document->setStayOpen(false); }, false},
        {"same 32-bit only", [&] { document->set32BitOnly(false); }, false},
        {"studio off", [&] { document->setAppleScriptStudio(false); }, false},
        {"empty over empty description", [&] { document->setScriptDescription(QString()); }, false},
        {"user data", [&] { document->setUserData(CAEDesc::sTrue); }, false},
        {"same description rulers", [&] { document->setShowDescriptionRulers(true); }, true},
        {"stay open", [&] { document->setStayOpen(true); }, true},
        {"line endings", [&] { document->setLineEndings(2); }, true},
        {"studio on", [&] { document->setAppleScriptStudio(true); }, true},
        {"a description", [&] { document->setScriptDescription(QStringLiteral("Says hello.")); }, true},
        {"the description cleared", [&] { document->setScriptDescription(QString()); }, true},
    };
    for (const Case& c : cases) {
        // Cleared before every change, so that an edit from an earlier case does not count for a
        // later one.
        document->updateChangeCount(AppKit::Document::ChangeCleared);
        c.change();
        EXPECT_EQ(document->isDocumentEdited(), c.edits) << c.what;
    }
    EXPECT_TRUE(document->stayOpen());
    // What is set on the document is also what the next save panel starts with.
    EXPECT_TRUE(document->lastSavePanel().stayOpen);
    EXPECT_FALSE(document->appleScriptStudio());
    EXPECT_EQ(document->userData().GetType(), typeBoolean);

    // Codes outside 1 to 4 are "unchanged".
    for (const int code : {0, 7, -1}) {
        // Set to 2 first, so that the 4 read afterwards must come from the odd code and not from
        // the value the document already had.
        document->setLineEndings(2);
        document->setLineEndings(code);
        EXPECT_EQ(document->lineEndings(), 4) << code;
        EXPECT_EQ(document->lastSavePanel().lineEndings, 4) << code;
    }
}

TEST_F(ScriptDocumentTest, TheDescriptionAndItsTextStorage)
{
    ScriptDocument* document = NewDocument(QString());
    int posted = 0;
    // The observer is registered under the fixture's address for this document alone and refers to
    // a local counter, so it is removed before the test returns.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ScriptDescriptionChangedNotification"), document,
        [&](const Foundation::Notification&) { ++posted; });
    document->setScriptDescription(QStringLiteral("First line\nsecond line"));
    EXPECT_EQ(document->scriptDescription(), QStringLiteral("First line\nsecond line"));
    EXPECT_EQ(posted, 1);

    // The storage is the description while it exists; its edits mark the document edited.
    QTextDocument* storage = document->descriptionTextStorage();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->toPlainText(), QStringLiteral("First line\nsecond line"));
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    // A new cursor stands at the start of the text, so the words go in front of the first line.
    QTextCursor(storage).insertText(QStringLiteral("Edited. "));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->scriptDescription().startsWith(QStringLiteral("Edited. First line")));
    EXPECT_TRUE(document->attributedScriptDescription().contains(QStringLiteral("Edited.")));

    // A new description replaces the storage.
    document->setAttributedScriptDescription(QStringLiteral("<p><b>Bold</b> words</p>"));
    EXPECT_EQ(document->scriptDescription(), QStringLiteral("Bold words"));
    EXPECT_EQ(posted, 2);
    EXPECT_NE(document->descriptionTextStorage(), nullptr);
    EXPECT_EQ(document->descriptionTextStorage()->toPlainText(), QStringLiteral("Bold words"));
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ScriptDocumentTest, TheWindowStateTravelsAsStoredData)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return \"window\"\n-- some more text\n"));
    document->makeWindowControllers();
    QWidget* window = document->windowControllers().value(0)->window();
    ASSERT_NE(window, nullptr);
    // Values other than the ones a new document has, so that reading them back proves they
    // travelled.
    document->setShowStartup(true);
    document->runControl().setTraceSpeed(0.25);
    document->setSelectedRange(3, 9);
    window->resize(520, 400);
    const QByteArray stored = document->windowState();
    // The same state as a map, which shows the keys; the byte form above is what gets stored and
    // read back.
    const QVariantMap written = document->windowStateDictionary();
    for (const char* key : {"windowFrame", "windowSize", "toolbarVisible", "stackHeight", "variablesHeight",
                            "resultHeight", "variablesDividerPos", "selectionLocation", "selectionLength",
                            "traceSpeed", "showStartup", "stayOpen", "showDescriptionRulers", "editorState",
                            "meta-data"})
        EXPECT_TRUE(written.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(written.value(QStringLiteral("meta-data")).toMap().value(QStringLiteral("kMDItemKeywords")).toList().size(), 1);

    // Read before its window exists, the state waits for it and counts as no edit.
    ScriptDocument* reread = NewDocument(QStringLiteral("return \"window\"\n-- some more text\n"));
    reread->updateChangeCount(AppKit::Document::ChangeCleared);
    // Given before a window exists. The settings of the document apply at once, as showStartup
    // shows, while size and selection have to be kept until there is something to apply them to.
    ASSERT_TRUE(reread->setWindowState(stored, true));
    EXPECT_TRUE(reread->showStartup());
    // Cleared again after reading, so the check below is about the making of the window and the
    // state applied at that moment.
    reread->updateChangeCount(AppKit::Document::ChangeCleared);
    reread->makeWindowControllers();
    QWidget* rereadWindow = reread->windowControllers().value(0)->window();
    EXPECT_FALSE(reread->isDocumentEdited());
    EXPECT_DOUBLE_EQ(reread->run().traceSpeed, 0.25);
    int start = 0, end = 0;
    reread->selectedRange(start, end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(rereadWindow->size(), window->size());

    // Data of another kind changes nothing.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{\"format\":\"x\",\"version\":1,\"state\":{}}"),
          QByteArray(R"({"format":"Traceleaf window state","version":2,"state":{"showStartup":false}})"),
          QByteArray(R"({"format":"Traceleaf window state","version":1,"state":[]})")}) {
        EXPECT_FALSE(reread->setWindowState(bad, false)) << bad.toStdString();
        EXPECT_TRUE(reread->showStartup());
    }
    // The form earlier builds stored is still read.
    EXPECT_TRUE(reread->setWindowState(
        QByteArray(R"({"format":"Traceleaf window state","version":1,"state":{"showStartup":false}})"), false));
    // It was true until now, so the false shows that the state was not just accepted but applied.
    EXPECT_FALSE(reread->showStartup());
}

TEST_F(ScriptDocumentTest, TheDrawersPanesComeBackWithHeightAlsoWhenItWasNeverShown)
{
    // Stored from a window whose drawer never opened: the heights its panes will have.
    ScriptDocument* document = NewDocument(QStringLiteral("return 1\n"));
    document->makeWindowControllers();
    ASSERT_NE(document->windowControllers().value(0)->window(), nullptr);
    QVariantMap written = document->windowStateDictionary();
    for (const char* key : {"resultHeight", "stackHeight", "variablesHeight"})
        EXPECT_GT(written.value(QString::fromLatin1(key)).toDouble(), 0) << key;
    // The state was stored with the drawer closed. Here it is changed to open, so the stored
    // heights are used on reading.
    written.insert(QStringLiteral("resultsOpen"), true);

    // That state, and the zeros earlier builds stored, reopen with every pane showing.
    const QVariantMap zeros{{QStringLiteral("resultHeight"), 0},
                            {QStringLiteral("stackHeight"), 0},
                            {QStringLiteral("variablesHeight"), 0},
                            {QStringLiteral("resultsOpen"), true}};
    for (const QVariantMap& state : {written, zeros}) {
        ScriptDocument* reread = NewDocument(QStringLiteral("return 1\n"));
        // Applied before the window is made, as it is when a document is opened, so the heights
        // have to wait for the drawer to be laid out.
        reread->setWindowStateDictionary(state, false);
        reread->makeWindowControllers();
        reread->showWindows();
        QWidget* window = reread->windowControllers().value(0)->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(reread->resultDrawerVisible());
        QSplitter* panes = reread->resultDrawerPart().resultSplitView();
        // The split view gets its height when the drawer has been laid out; sizes read before that
        // could be 0 without anything being wrong.
        ASSERT_TRUE(RunMainLoopUntil([&] { return panes->isVisible() && panes->height() > 0; }));
        const QList<int> heights = panes->sizes();
        ASSERT_GE(heights.size(), 3);
        for (int index = 0; index < 3; ++index)
            EXPECT_GT(heights[index], 0) << "pane " << index << (state == zeros ? " (zeros stored)" : "");
        reread->close();
    }
}

TEST_F(ScriptDocumentTest, ChevronSyntaxInTheWindowStateShowsTheCompiledScriptInRawForm)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    ScriptDocument* document = NewDocument(QStringLiteral("tell application \"TextPad\" to get document 1\n"));
    document->makeWindowControllers();
    document->showWindows();
    ASSERT_TRUE(document->ensureCompiled(false, false)) << document->scriptModel()->errorNumber();
    const QString plain = document->sourceString();
    document->updateChangeCount(AppKit::Document::ChangeCleared);

    // The application's terms turn into raw codes, as no edit; the script stays compiled.
    document->setWindowStateDictionary({{QStringLiteral("chevronSyntax"), true}}, false);
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("\u00ABclass docu\u00BB")))
        << document->sourceString().toStdString();
    EXPECT_TRUE(document->isCompiled());
    EXPECT_FALSE(document->isDocumentEdited());

    // A document read with the flag shows its script raw once compiled.
    ScriptDocument* reread = NewDocument(plain);
    // Here the flag comes before there is a compiled script to print, so it has to be remembered
    // and used at the next compile.
    ASSERT_TRUE(reread->setWindowState(document->windowState(), false));
    reread->makeWindowControllers();
    reread->showWindows();
    ASSERT_TRUE(reread->ensureCompiled(false, false));
    EXPECT_EQ(reread->sourceString(), document->sourceString());

    document->setWindowStateDictionary({{QStringLiteral("chevronSyntax"), false}}, false);
    EXPECT_EQ(document->sourceString(), plain);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(ScriptDocumentTest, WindowStateOfTheWrongKindFallsBackAndClamps)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 1\n"));
    document->makeWindowControllers();
    QWidget* window = document->windowControllers().value(0)->window();
    const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();

    // Missing keys: the toolbar shows and the window takes the new-window size, wide enough
    // for the toolbar.
    document->setWindowStateDictionary({}, true);
    AppKit::Toolbar* toolbar = document->windowToolbarPart().toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    // At least 550 wide, more if the toolbar needs it, and not beyond the usable part of the
    // screen, so the expected size holds on small screens too.
    const int newWidth = std::max(550, toolbar->bar()->sizeHint().width());
    EXPECT_EQ(window->size(), QSize(std::min(newWidth, usable.width()), std::min(700, usable.height())));

    // Wrong kinds count as absent; numbers beyond reason are clamped.
    const QVariantMap odd{
        {QStringLiteral("toolbarVisible"), QStringLiteral("no")},
        {QStringLiteral("showStartup"), 1},
        {QStringLiteral("traceSpeed"), 1e300},
        {QStringLiteral("selectionLocation"), 9e18},
        {QStringLiteral("selectionLength"), QStringLiteral("all")},
        {QStringLiteral("windowFrame"), QStringLiteral("10 20 99999999 -5")},
        {QStringLiteral("stackHeight"), -40},
        {QStringLiteral("eventLogState"), QStringLiteral("not a dictionary")},
    };
    document->setWindowStateDictionary(odd, true);
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(document->showStartup());
    EXPECT_DOUBLE_EQ(document->run().traceSpeed, 1.0);
    EXPECT_TRUE(document->eventLogPart().eventLogState().isEmpty());
    int start = 0, end = 0;
    document->selectedRange(start, end);
    const int length = int(document->sourceString().size());
    EXPECT_EQ(start, length);
    EXPECT_EQ(end, length);
    // A frame that is far too wide and has a negative height must still give a window that can be
    // used, at least 100 high and no wider than the screen allows.
    EXPECT_LE(window->width(), std::max(usable.width(), 100));
    EXPECT_GE(window->height(), 100);

    // A selection that starts before the text starts at its start, shortened by as much.
    document->setWindowStateDictionary({{QStringLiteral("selectionLocation"), -2}, {QStringLiteral("selectionLength"), 5},
                                        {QStringLiteral("toolbarVisible"), false}},
                                       false);
    document->selectedRange(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_FALSE(toolbar->isVisible());
}

// --- Compiling with a parent script, the tell target and autosaving ----------------------------

TEST_F(ScriptDocumentTest, TheParentScriptIsTheContextOfTheRun)
{
    ScriptDocument* parent = NewDocument(QStringLiteral(
        "property greeting : \"hi\"\non shout(x)\n\treturn x & \"!\"\nend shout\n"));
    ScriptDocument* child = NewDocument(QStringLiteral("return shout(greeting)\n"));
    // A script cannot be its own parent, nor take as parent a script that already has it as one;
    // either would make compiling go round in a circle. The refusal changes nothing and is told by
    // the result.
    EXPECT_FALSE(parent->setParentScript(parent));
    ASSERT_TRUE(child->setParentScript(parent));
    EXPECT_FALSE(parent->setParentScript(child)) << "a parent never runs in its child";

    // Compiling the child compiles the parent, except for a save.
    ASSERT_TRUE(child->ensureCompiled(true, true));
    EXPECT_FALSE(parent->isCompiled());
    ASSERT_TRUE(child->ensureCompiled(true, false));
    EXPECT_TRUE(parent->isCompiled());
    ASSERT_TRUE(RunToEnd(child));
    EXPECT_EQ(child->scriptModel()->errorNumber(), 0);
    EXPECT_EQ(ResultText(child), QStringLiteral("hi!"));

    // A parent that does not compile stops the run before it starts.
    parent->setSourceString(QStringLiteral("on shout(x\n"));
    child->doExecute(nullptr);
    EXPECT_TRUE(child->isStopped());
    EXPECT_FALSE(parent->isCompiled());

    // Without its parent the names are unknown.
    parent->setSourceString(QStringLiteral("property greeting : \"hi\"\n"));
    ASSERT_TRUE(child->setParentScript(nullptr));
    ASSERT_TRUE(RunToEnd(child));
    EXPECT_NE(child->scriptModel()->errorNumber(), 0);

    // A closed parent says so and is forgotten: the child compiles again without it.
    ASSERT_TRUE(child->setParentScript(parent));
    ASSERT_TRUE(child->ensureCompiled(true, false));
    int closed = 0;
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ScriptDocumentDidCloseNotification"), parent,
        [&](const Foundation::Notification&) { ++closed; });
    // Deleted directly rather than closed. The fixture's guarded pointer turns null, and the child
    // has to let go of its parent and of the script compiled against it. The observer is still
    // registered here, as the notice is sent during the deletion.
    delete parent;
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(child->parentScript(), nullptr);
    EXPECT_FALSE(child->isCompiled());
}

TEST_F(ScriptDocumentTest, ATargetThatDoesNotRunIsAskedAbout)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 3\n"));
    FSRef application{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(TEXTPAD_BUNDLE), &application, nullptr), noErr);
    // The target is given as the application's file and not as a process, so it can name a program
    // that is not running.
    CAEDesc target;
    target.SetCFURL(&application);
    document->setDefaultTarget(target);
    ASSERT_TRUE(document->hasDefaultTarget());

    // Cancel: no run, the target stays.
    QList<QStringList> buttons;
    int answer = AppKit::AlertAlternateReturn;
    // Keeps the button titles of each alert, so the size of the list is also the number of
    // questions asked.
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        buttons << alert.buttonTitles();
        return answer;
    });
    // The question comes inside this call and is answered by the hook at once, so the outcome of
    // Cancel can be checked without waiting.
    document->doExecute(nullptr);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0], (QStringList{QStringLiteral("Launch"), QStringLiteral("Cancel"), QStringLiteral("Clear Target")}));
    EXPECT_TRUE(document->isStopped());
    EXPECT_FALSE(document->scriptModel()->hasResult());
    EXPECT_TRUE(document->hasDefaultTarget());

    // Clear: the target goes, an edit of the document as the toolbar menu's choice is, and the
    // script runs.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    answer = AppKit::AlertOtherReturn;
    document->doExecute(nullptr);
    // Waiting for the stopped state alone could end at once, as the document is stopped before the
    // run too. The result can come from nothing but this run, since the cancelled one left none.
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped() && document->scriptModel()->hasResult(); }));
    EXPECT_FALSE(document->hasDefaultTarget());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 3);
    EXPECT_EQ(buttons.size(), 2);
}

TEST_F(ScriptDocumentTest, ARunAutosavesACompiledEditedScriptWhenAsked)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    ScriptDocument* document = NewDocument(QStringLiteral("return 5\n"));
    // Both settings are switched off by hand, so the first run shows what happens without them
    // whatever their defaults are.
    defaults.setBool(QStringLiteral("PrefAutoSaveOnCompile"), false);
    defaults.setBool(QStringLiteral("PrefAutoSaveOnExecute"), false);
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_TRUE(document->autosavedContentsFileURL().isEmpty());

    defaults.setBool(QStringLiteral("PrefAutoSaveOnExecute"), true);
    // A new text makes the document edited again, which an autosave at the run depends on.
    document->setSourceString(QStringLiteral("return 6\n"));
    ASSERT_TRUE(RunToEnd(document));
    const QString autosaved = document->autosavedContentsFileURL().toLocalFile();
    ASSERT_FALSE(autosaved.isEmpty());
    // Read back through an ordinary document, which shows that the autosaved file is complete and
    // can be opened.
    ScriptDocument reread;
    QString error;
    ASSERT_TRUE(reread.readFromURL(QUrl::fromLocalFile(autosaved), {}, &error)) << error.toStdString();
    EXPECT_EQ(reread.sourceString(), document->sourceString());
    EXPECT_FALSE(document->hasUnautosavedChanges());
    // Deletes the autosaved file, which would otherwise stay on the disk after the test.
    document->removeAutosave();
    defaults.removeObjectForKey(QStringLiteral("PrefAutoSaveOnExecute"));
    defaults.removeObjectForKey(QStringLiteral("PrefAutoSaveOnCompile"));
}

TEST(ScriptModelOffsets, ConvertThroughTheNearestEntryBelow)
{
    // An engine without a document, as the conversion needs nothing but its maps. Before any are
    // set, every offset stands for itself.
    ScriptModel engine(nullptr);
    for (const SInt32 offset : {0, 1, 57, 100000}) {
        EXPECT_EQ(engine.EditorToScriptOffset(offset), offset);
        EXPECT_EQ(engine.ScriptToEditorOffset(offset), offset);
    }
    // One map for each direction, each from a start offset to its counterpart. The editor's text
    // is shorter than the script's here: two characters less from 10 on, five less from 20 on.
    engine.SetOffsetMaps({{0, 0}, {10, 12}, {20, 25}}, {{0, 0}, {12, 10}, {25, 20}});
    struct Case {
        SInt32 editor;
        SInt32 script;
    };
    // The entry with the largest key not above the offset gives the base, and the distance from
    // that key is added. Editor offset 15 takes the entry 10 to 12 and becomes 12 + 5 = 17; 400
    // takes 20 to 25 and becomes 25 + 380 = 405. The pairs are chosen so that the way back gives
    // the same offset.
    for (const Case c : {Case{0, 0}, Case{9, 9}, Case{10, 12}, Case{15, 17}, Case{20, 25}, Case{400, 405}}) {
        EXPECT_EQ(engine.EditorToScriptOffset(c.editor), c.script) << c.editor;
        EXPECT_EQ(engine.ScriptToEditorOffset(c.script), c.editor) << c.script;
    }
    // Below every key the first entry applies; an empty map is the identity.
    engine.SetOffsetMaps({{5, 8}}, {});
    EXPECT_EQ(engine.EditorToScriptOffset(2), 5);
    EXPECT_EQ(engine.ScriptToEditorOffset(33), 33);
}

}  // namespace

#include "ScriptDocumentTests.moc"

