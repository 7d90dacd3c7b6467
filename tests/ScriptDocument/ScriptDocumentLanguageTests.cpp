// How a document's source is understood and produced, in real offscreen windows with the real
// components: switching its language, the chevron view, recording, the tell block's
// application, and the description and default-state sheets.
#include "Application/MainController.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/DefaultStateSheetController.h"
#include "ScriptDocument/DescriptionSheetController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/NotificationCenter.h"
#include "MacToolboxLib/CAEDesc.h"
#include "OSA/OSA.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {


// TextPad where applications are found, for scripts that use its terms.
void InstallTextPad()
{
    // The platform root comes from the environment. The variable has to be set by now, because a
    // path cannot be built from the null that getenv returns for a missing one.
    const fs::path applications = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
    fs::create_directories(applications);
    // Without an overwrite option, fs::copy reports an error for a file that already exists, so a
    // TextPad left by an earlier run is kept. After a change to TEXTPAD_BUNDLE the old copy must
    // be removed for the new one to be used.
    if (!fs::exists(applications / "TextPad.app"))
        fs::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", fs::copy_options::recursive);
}

// Holds what the tests share: the components, TextPad and the two application objects are set up
// once for the suite, while documents, recorded alerts and the prepared answer belong to a single
// test. Tests make their documents through OpenDocument, so that TearDown can delete them.
class ScriptLanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        testsupport::InstallAndScanComponents();
        InstallTextPad();
        // Both objects are reached through globals and stay alive for the rest of the process. The
        // guards keep a second one from being made when another suite in the same program has
        // already created them.
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController)
            new MainController;
    }

    void SetUp() override
    {
        // The hook notes the alert's message and replies with the value `answer` has at that
        // moment, so a test can change the reply between two steps. It captures the fixture, which
        // is why TearDown has to take it out again.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText();
            return answer;
        });
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        // Cleared before the documents are deleted, so that a test which ended while recording
        // does not leave the global pointing at a deleted document.
        gRecordingDocument = nullptr;
        for (auto& document : documents)
            delete document.data();
    }

    // Makes a document with the given source in an exposed window. It does not compile: a test
    // that needs a compiled script calls ensureCompiled itself.
    ScriptDocument* OpenDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setDontLoadDefaults(true);
        document->setSourceString(source);
        document->makeWindowControllers();
        document->showWindows();
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can stand only in a function
        // that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window(document)));
        // Setting up the document must not count as an edit; from here on, isDocumentEdited()
        // tells what the test itself caused.
        document->updateChangeCount(AppKit::Document::ChangeCleared);
        return document;
    }

    // Needs a document whose window controllers have been made, since value(0) of an empty list is
    // a null pointer. The result is null if the window is no QMainWindow.
    static QMainWindow* Window(ScriptDocument* document)
    {
        return qobject_cast<QMainWindow*>(document->windowControllers().value(0)->window());
    }

    // The language is looked up again at each call. The first test asserts that both lookups
    // succeed; the other tests use the results unchecked.
    static COSALanguage* Plain() { return gApplicationModel.GetLanguage(kAppleScriptSubtype); }
    static COSALanguage* Debugging() { return gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype); }

    // A QPointer turns null when its document is destroyed elsewhere, and deleting null does
    // nothing, so TearDown can go through the whole list.
    QList<QPointer<ScriptDocument>> documents;
    QStringList alerts;
    int answer = AppKit::AlertDefaultReturn;
};

}  // namespace

// --- Language --------------------------------------------------------------------------------------

TEST_F(ScriptLanguageTest, SwitchingToTheDebuggingLanguageAndBackKeepsTheTextCompiled)
{
    ASSERT_NE(Plain(), nullptr);
    ASSERT_NE(Debugging(), nullptr);
    ScriptDocument* document = OpenDocument(QStringLiteral("on run\n  return 6 * 7\nend run"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    // Taken after compiling, because AppleScript lays out compiled source anew; the text as typed,
    // with its two-space indent, may differ from it.
    const QString compiledText = document->sourceString();

    // The same language, or none, changes nothing and edits nothing.
    document->setLanguage(nullptr);
    document->setLanguage(Plain());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->isCompiled());

    // The order matters: the document starts in the plain language, so going to the debugging one
    // first makes both passes a real switch.
    for (COSALanguage* language : {Debugging(), Plain()}) {
        document->setLanguage(language);
        EXPECT_EQ(document->language(), language);
        EXPECT_EQ(document->scriptModel()->language(), language);
        // One family: the new language compiles the same source again.
        EXPECT_TRUE(document->isCompiled());
        EXPECT_EQ(document->sourceString(), compiledText);
        EXPECT_TRUE(document->isDocumentEdited());
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('|')).toStdString();
}

TEST_F(ScriptLanguageTest, ALanguageSwitchWhileRunningIsRefusedWithASheet)
{
    // The loop is long so that the script is still running when the switch is tried; the assertion
    // below stops the test if it has already ended.
    ScriptDocument* document = OpenDocument(QStringLiteral("repeat 100000000 times\nend repeat"));
    document->doExecute(nullptr);
    ASSERT_FALSE(document->isStopped());
    document->setLanguage(Debugging());
    EXPECT_EQ(document->language(), Plain());
    EXPECT_EQ(alerts.size(), 1);
    document->doStop(nullptr);
    // Stopping is not taken to be immediate: qWaitFor keeps handling events for up to 30 seconds
    // until the run has ended, so TearDown does not delete a document whose script still runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return document->isStopped(); }, 30000));
}

// --- Chevron syntax ------------------------------------------------------------------------------------

TEST_F(ScriptLanguageTest, TheChevronViewShowsRawTermsAndKeepsTheCaretInItsLine)
{
    ScriptDocument* document = OpenDocument(
        QStringLiteral("set x to 1\ntell application \"TextPad\" to get line ending of document 1\nset y to 2"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    const QString plain = document->sourceString();
    // U+00AB is the left chevron that opens a raw term. The plain text must have none, or finding
    // one after the toggle would prove nothing.
    ASSERT_FALSE(plain.contains(QChar(0x00AB)));
    // The caret two characters into the third line.
    const int third = int(plain.indexOf(QStringLiteral("set y")));
    // If compiling leaves the text as typed, the first line takes 11 characters and the second 60,
    // line ends included, so `third` is 71 and the caret stands at 73, between "se" and "t y".
    document->setSelectedRange(third + 2, third + 2);

    document->doToggleChevronSyntax(nullptr);
    EXPECT_TRUE(document->showInChevronSyntax());
    const QString raw = document->sourceString();
    EXPECT_TRUE(raw.contains(QChar(0x00AB))) << raw.toStdString();
    EXPECT_TRUE(document->isCompiled());
    EXPECT_TRUE(document->isDocumentEdited());
    int start = 0, end = 0;
    document->selectedRange(start, end);
    // Raw terms change the length of the second line, so the old offset no longer fits. The
    // expected caret is worked out from where "set y" begins in the raw text, plus the same two
    // characters.
    EXPECT_EQ(start, int(raw.indexOf(QStringLiteral("set y"))) + 2);
    EXPECT_EQ(end, start);

    document->doToggleChevronSyntax(nullptr);
    EXPECT_EQ(document->sourceString(), plain);
}

TEST_F(ScriptLanguageTest, AnUncompiledScriptIsCompiledFirstOrTheViewWaits)
{
    // Cancel: the flag waits for the next display; Compile: the raw form shows at once.
    for (const int choice : {int(AppKit::AlertAlternateReturn), int(AppKit::AlertDefaultReturn)}) {
        // A new document for each choice, so that the second pass does not start from a script the
        // first one compiled.
        ScriptDocument* document =
            OpenDocument(QStringLiteral("tell application \"TextPad\" to get line ending of document 1"));
        alerts.clear();
        answer = choice;
        document->setShowInChevronSyntax(true);
        EXPECT_EQ(alerts.size(), 1);
        // The flag is set as soon as the call returns, before the answer to the sheet has taken
        // effect.
        EXPECT_TRUE(document->showInChevronSyntax());
        // The sheet's answer arrives after the call.
        QTest::qWait(50);
        EXPECT_EQ(document->isCompiled(), choice == AppKit::AlertDefaultReturn);
        EXPECT_EQ(document->sourceString().contains(QChar(0x00AB)), choice == AppKit::AlertDefaultReturn);
        EXPECT_TRUE(document->showInChevronSyntax());
    }
}

// --- Recording ----------------------------------------------------------------------------------------

TEST_F(ScriptLanguageTest, ARefusedRecordingLeavesNobodyRecordingAndSaysWhy)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("-- recorded"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    // The component already records on this instance: it refuses a second start.
    OSAID script = document->scriptModel()->scriptID();
    const ComponentInstance instance = document->scriptModel()->component().GetComponent();
    ASSERT_EQ(OSAStartRecording(instance, &script), noErr);
    document->doRecord(nullptr);
    EXPECT_EQ(gRecordingDocument, nullptr);
    EXPECT_TRUE(document->isStopped());
    EXPECT_EQ(alerts.size(), 1);
    // Ends the recording started directly on the component, so that the next doRecord is accepted.
    OSAStopRecording(instance, script);

    // Once the component takes it, the document records until Stop; nobody else may record.
    alerts.clear();
    document->doRecord(nullptr);
    EXPECT_EQ(gRecordingDocument, document);
    EXPECT_EQ(document->state(), kStateRecording);
    ScriptDocument* other = OpenDocument(QStringLiteral("-- other"));
    other->doRecord(nullptr);
    EXPECT_EQ(gRecordingDocument, document);
    EXPECT_TRUE(other->isStopped());
    document->doStop(nullptr);
    EXPECT_EQ(gRecordingDocument, nullptr);
    EXPECT_TRUE(document->isStopped());
    // Covers both attempts since the list was cleared: the accepted start and the other document's
    // refused one, which shows no alert.
    EXPECT_TRUE(alerts.isEmpty());
}

// --- The tell block's application ------------------------------------------------------------------------

namespace {

// At file scope because the handler is a plain function without access to the fixture. It holds
// the direct object of the latest open-documents event.
CAEDesc gOpened;
OSErr RememberOpened(const AppleEvent* event, AppleEvent*, SRefCon)
{
    // The old descriptor is released first, as AEGetParamDesc overwrites the structure without
    // disposing of its data. The wild card asks for no coercion, so the test sees the type that
    // was really sent.
    gOpened.Free();
    return AEGetParamDesc(event, keyDirectObject, typeWildCard, &gOpened);
}

}  // namespace

TEST_F(ScriptLanguageTest, OpenViewerSendsTheTellBlocksApplicationToTheProgram)
{
    ASSERT_EQ(AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, RememberOpened, nullptr, false), noErr);
    const QString source = QStringLiteral("tell application \"TextPad\"\n  get name\nend tell\nget 1");
    ScriptDocument* document = OpenDocument(source);
    // Emptied just before the action, so that data from an earlier event cannot satisfy the wait
    // below.
    gOpened.Free();

    // Outside any tell block with no default target, the program itself; inside, TextPad.
    document->setSelectedRange(int(source.indexOf(QStringLiteral("get name"))), int(source.indexOf(QStringLiteral("get name"))));
    // The caret is an empty selection at offset 29: 26 characters of the tell line, its line end
    // and two spaces of indent.
    document->doOpenViewer(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gOpened.HasData(); }, 10000));
    EXPECT_EQ(gOpened.GetType(), FOUR_CHAR_CODE("fsrf"));
    EXPECT_FALSE(document->tellContext().tellContextApplicationName().isEmpty());
    // Takes the handler out again, or open-documents events in later tests would still end up in
    // gOpened.
    AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments, RememberOpened, false);
}

// --- The description sheet ------------------------------------------------------------------------------

TEST_F(ScriptLanguageTest, TheDescriptionSheetHasItsOwnUndoAndEndsWithEnterOrEscape)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    document->setScriptDescription(QStringLiteral("First"));
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    int posted = 0;
    // Registered after the description was set to "First", so `posted` counts just what follows.
    // The null object means that notifications from any sender are counted.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ScriptDescriptionChangedNotification"), nullptr,
        [&posted](const Foundation::Notification&) { ++posted; });

    // Escape cancels: typed text is dropped.
    document->doShowDescription(nullptr);
    DescriptionSheetController* sheet = DescriptionSheetController::attachedTo(Window(document));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("First"));
    QTest::keyClicks(sheet->textView(), QStringLiteral(" typed"));
    QTest::keyClick(sheet->textView(), Qt::Key_Escape);
    EXPECT_EQ(document->scriptDescription(), QStringLiteral("First"));
    EXPECT_FALSE(document->isDocumentEdited());
    // A deferred deletion normally waits for the event loop. Sending those events by hand destroys
    // the closed sheet now, so the lookup below can show that none is attached.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DescriptionSheetController::attachedTo(Window(document)), nullptr);

    // Return breaks the line; the sheet's undo takes back its own typing only; Enter confirms.
    document->doShowDescription(nullptr);
    sheet = DescriptionSheetController::attachedTo(Window(document));
    ASSERT_NE(sheet, nullptr);
    sheet->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sheet->textView(), QStringLiteral("A"));
    QTest::keyClick(sheet->textView(), Qt::Key_Return);
    QTest::keyClicks(sheet->textView(), QStringLiteral("B"));
    // Typing "A", Return and "B" makes three undo steps. The fourth undo finds nothing left and
    // must not remove "First", the text the sheet opened with.
    sheet->textView()->undo(nullptr);
    sheet->textView()->undo(nullptr);
    sheet->textView()->undo(nullptr);
    sheet->textView()->undo(nullptr);
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("First"));
    sheet->textView()->redo(nullptr);
    sheet->textView()->redo(nullptr);
    sheet->textView()->redo(nullptr);
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("FirstA\nB"));
    // Qt::Key_Enter is the keypad's key, distinct from the Qt::Key_Return that broke the line
    // above.
    QTest::keyClick(sheet->textView(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(document->scriptDescription(), QStringLiteral("FirstA\nB"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(posted, 1);

    // Confirming an unchanged text posts nothing but still writes the rulers setting back.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    document->doShowDescription(nullptr);
    sheet = DescriptionSheetController::attachedTo(Window(document));
    ASSERT_NE(sheet, nullptr);
    sheet->doOK();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(document->isDocumentEdited());
    // The observer's lambda refers to the local `posted`, so it has to go before the test returns.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ScriptLanguageTest, TheDescriptionSheetFollowsOnlyItsOwnDocumentAndKeepsTypedText)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    ScriptDocument* other = OpenDocument(QStringLiteral("return 2"));
    document->setScriptDescription(QStringLiteral("Mine"));
    document->doShowDescription(nullptr);
    DescriptionSheetController* sheet = DescriptionSheetController::attachedTo(Window(document));
    ASSERT_NE(sheet, nullptr);

    other->setScriptDescription(QStringLiteral("Theirs"));
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("Mine"));
    // An unedited sheet shows its document's new description ...
    document->setScriptDescription(QStringLiteral("Changed by a script"));
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("Changed by a script"));
    // ... but never throws away what was typed.
    sheet->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sheet->textView(), QStringLiteral("!"));
    document->setScriptDescription(QStringLiteral("Again"));
    EXPECT_EQ(sheet->textView()->toPlainText(), QStringLiteral("Changed by a script!"));
    sheet->doOK();
    // The typed text wins: confirming replaces "Again", which the document was given while the
    // sheet was open.
    EXPECT_EQ(document->scriptDescription(), QStringLiteral("Changed by a script!"));
}

TEST_F(ScriptLanguageTest, TheDefaultStateSheetOffersOnlyWhatTheDocumentHas)
{
    // With no source, description, libraries or expressions there is nothing to store, so all four
    // boxes must be off and disabled.
    ScriptDocument* document = OpenDocument(QString());
    document->doSetDefaultWindowSizeAndState(nullptr);
    DefaultStateSheetController* sheet = DefaultStateSheetController::attachedTo(Window(document));
    ASSERT_NE(sheet, nullptr);
    for (QCheckBox* box : {sheet->contentsBox(), sheet->descriptionBox(), sheet->librariesBox(), sheet->expressionsBox()}) {
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    sheet->doCancel();
    // Destroys the cancelled sheet at once, so that attachedTo below cannot find it in place of
    // the second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    document->setSourceString(QStringLiteral("return 3"));
    document->setExpressions({QStringLiteral("1 + 1")});
    // Opened anew after the document gained a source and an expression, so the boxes are checked
    // on a sheet made from the new contents.
    document->doSetDefaultWindowSizeAndState(nullptr);
    sheet = DefaultStateSheetController::attachedTo(Window(document));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->contentsBox()->isChecked());
    EXPECT_TRUE(sheet->expressionsBox()->isChecked());
    EXPECT_TRUE(sheet->expressionsBox()->isEnabled());
    sheet->doCancel();
}
