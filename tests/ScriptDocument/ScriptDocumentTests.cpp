// The script document and its engine, through the real AppleScript component and the real
// debugging component installed in the scratch Components folders: compiling, running on the
// script thread, stopping, handler runs, the did-stop delegate, Apple events a running script
// sends (to TextPad and to the program itself), and the script files.

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "QVXSplitEditor/QVXSplitEditorScrollView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/SelfAddressing.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QFontInfo>
#include <QMenu>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTest>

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
    Q_INVOKABLE void documentDidStop(ScriptDocumentBase* document, void* context)
    {
        ++calls;
        lastContext = context;
        stateAtCall = document->state();
        // The document forgot this delegate before calling it.
        document->setDidStopDelegate(nullptr, nullptr);
    }
    int calls = 0;
    void* lastContext = nullptr;
    int stateAtCall = 0;
};

namespace {

fs::path ComponentsFolder(FSVolumeRefNum domain)
{
    const fs::path folder = Files::FolderPathForType(domain, kComponentsFolderType);
    fs::create_directories(folder);
    return folder;
}

// One scan for the whole program: the AppleScript component in the system folder and the
// debugging component in the user's folder.
void InstallComponents()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const fs::path system = ComponentsFolder(kSystemDomain) / "AppleScript.component";
    if (!fs::exists(system))
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, system, fs::copy_options::recursive);
    const fs::path debugger = ComponentsFolder(kUserDomain) / "Traceleaf 4.5.component";
    if (!fs::exists(debugger))
        fs::copy(TRACELEAF_DEBUGGING_COMPONENT_BUNDLE, debugger, fs::copy_options::recursive);
    gApplicationModel.ScanOSAComponents();
}

class ScriptDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        InstallComponents();
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController)
            new MainController;
    }

    void SetUp() override
    {
        ASSERT_NE(gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype), nullptr);
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.push_back(alert.messageText() + " | " + alert.informativeText());
            return 1000;
        });
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        for (auto& document : documents)
            if (document) {
                if (document->isStopped() == false) {
                    document->doStop(nullptr);
                    RunMainLoopUntil([&] { return !document || document->isStopped(); });
                }
                delete document.data();
            }
    }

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
        document->doExecute(nullptr);
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }

    static QString ResultText(ScriptDocumentBase* document)
    {
        QString text;
        document->scriptModel()->resultDesc(typeUnicodeText).GetString(text);
        return text;
    }

    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
};

TEST_F(ScriptDocumentTest, NewDocumentsSpeakTheDebuggingLanguage)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    EXPECT_EQ(document->language(), gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype));
    EXPECT_TRUE(document->isStopped());
    EXPECT_FALSE(document->isCompiled());
    EXPECT_TRUE(document->debugID().isEmpty());  // nothing compiled yet
    EXPECT_TRUE(document->ensureCompiled(true, false));
    EXPECT_TRUE(document->debugID().startsWith(QStringLiteral("TLDB-")));

    // A plain AppleScript document has no debug ID.
    document->setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
    EXPECT_FALSE(document->isCompiled());
    ASSERT_TRUE(document->ensureCompiled(true, false));
    EXPECT_TRUE(document->debugID().isEmpty());
}

TEST_F(ScriptDocumentTest, CompileKeepsTheErrorAndSelectsItsRange)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set x to 1\nset y to (x +\nreturn y"));
    QList<int> states;
    QObject::connect(document, &ScriptDocumentBase::stateChanged, [&](int state) { states.append(state); });
    document->doCheckSyntax(nullptr);
    EXPECT_FALSE(document->isCompiled());
    ScriptModel* model = document->scriptModel();
    EXPECT_NE(model->errorNumber(), 0);
    EXPECT_FALSE(model->isRuntimeError());
    long start = 0, end = 0;
    model->errorRange(start, end);
    EXPECT_GT(start, 10);
    EXPECT_GE(end, start);
    int selectionStart = 0, selectionEnd = 0;
    document->selectedRange(selectionStart, selectionEnd);
    EXPECT_EQ(selectionStart, start);
    EXPECT_EQ(selectionEnd, end);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_FALSE(alerts[0].trimmed().isEmpty());
    EXPECT_EQ(states, (QList<int>{kStateCompiling, kStateStopped}));

    // Mended, it compiles and the error is gone.
    document->setSourceString(QStringLiteral("set x to 1\nset y to (x + 1)\nreturn y"));
    document->doCheckSyntax(nullptr);
    EXPECT_TRUE(document->isCompiled());
    EXPECT_EQ(model->errorNumber(), 0);
    EXPECT_EQ(alerts.size(), 1);
    // An edit makes it uncompiled again.
    document->appendSourceString(QStringLiteral("\n"));
    EXPECT_FALSE(document->isCompiled());
}

TEST_F(ScriptDocumentTest, RunsGiveResultsAndErrors)
{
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
        EXPECT_EQ(states.mid(states.indexOf(kStateRunning)), (QList<int>{kStateRunning, kStateStopped}));
        ScriptModel* model = document->scriptModel();
        EXPECT_EQ(model->errorNumber(), c.error);
        if (c.error == 0) {
            ASSERT_TRUE(model->hasResult());
            EXPECT_EQ(ResultText(document), QString::fromUtf8(c.text));
            EXPECT_EQ(document->resultPaneText(), QString::fromUtf8(c.text).prepend(
                QString::fromUtf8(c.text) == QLatin1String("ab") ? "\"" : "").append(
                QString::fromUtf8(c.text) == QLatin1String("ab") ? "\"" : ""));
        } else {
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

TEST_F(ScriptDocumentTest, AFailedRunKeepsTheResultOfTheLastGoodOne)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 5"));
    ASSERT_TRUE(RunToEnd(document));
    document->setSourceString(QStringLiteral("error number 77"));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 77);
    ASSERT_TRUE(document->scriptModel()->hasResult());
    EXPECT_EQ(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 5);
}

TEST_F(ScriptDocumentTest, StopEndsALongRun)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat"));
    document->doExecute(nullptr);
    EXPECT_EQ(document->state(), kStateRunning);
    // A second run of a running document does nothing.
    document->doExecute(nullptr);
    QTest::qWait(200);
    EXPECT_EQ(document->state(), kStateRunning);
    document->doStop(nullptr);
    EXPECT_EQ(document->state(), kStateStopping);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ScriptDocumentTest, DidStopDelegateHearsEachRunOnceAfterTheStateIsBack)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 3"));
    StopListener listener;
    int context = 0;
    document->setDidStopDelegate(&listener, &context);
    ASSERT_TRUE(RunToEnd(document));
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.lastContext, &context);
    EXPECT_EQ(listener.stateAtCall, kStateStopped);
    // The next run has no delegate.
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(listener.calls, 1);

    // An object without the method is forgotten quietly.
    QObject other;
    document->setDidStopDelegate(&other, nullptr);
    ASSERT_TRUE(RunToEnd(document));
}

TEST_F(ScriptDocumentTest, ExecuteEventRunsTheScriptsHandler)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on open x\n\treturn \"opened \" & x\nend open\non run\n\treturn \"ran\"\nend run"));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    EXPECT_TRUE(document->hasHandlerWithSuiteID(kCoreEventClass, kAEOpenDocuments));
    EXPECT_FALSE(document->hasHandlerWithSuiteID(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle")));

    struct Case {
        AEEventID id;
        const char* expected;
    };
    for (const Case& c : {Case{kAEOpenDocuments, "opened it"}, Case{kAEOpenApplication, "ran"}}) {
        CAEDesc address(&GetCurrentPSN());
        AppleEvent event{typeNull, nullptr};
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, c.id, &address, kAutoGenerateReturnID, kAnyTransactionID, &event), noErr);
        if (c.id == kAEOpenDocuments)
            AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, "it", 2);
        StopListener listener;
        document->setDidStopDelegate(&listener, nullptr);
        document->doExecuteEvent(event, false, false, false);
        AEDisposeDesc(&event);
        EXPECT_EQ(document->state(), kStateRunning);
        ASSERT_TRUE(RunMainLoopUntil([&] { return listener.calls == 1; }));
        EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
        EXPECT_EQ(ResultText(document), QString::fromUtf8(c.expected));
    }
}

TEST_F(ScriptDocumentTest, TheHandlerEventItemsRunTheHandlersTheScriptHas)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on idle\n\treturn 7\nend idle\non reopen\n\treturn \"again\"\nend reopen\nreturn \"ran\""));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    QMenu menu;
    ScriptDocumentBase::buildEventsMenuBase(&menu, QStringLiteral("doExecuteWithEvent:"));
    EXPECT_EQ(menu.actions().size(), 8);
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
    for (const Case& c : {Case{-2, true, "ran"}, Case{-3, true, "7"}, Case{-6, true, "again"}, Case{-4, false, nullptr},
                          Case{-5, false, nullptr}}) {
        AppKit::MenuItem* menuItem = item(c.tag);
        ASSERT_NE(menuItem, nullptr) << c.tag;
        EXPECT_EQ(document->validateUserInterfaceItem(*menuItem), c.enabled) << c.tag;
        if (!c.result)
            continue;
        StopListener listener;
        document->setDidStopDelegate(&listener, nullptr);
        document->doExecuteWithEvent(menuItem);
        ASSERT_TRUE(RunMainLoopUntil([&] { return listener.calls == 1; })) << c.tag;
        EXPECT_EQ(ResultText(document), QString::fromUtf8(c.result)) << c.tag;
    }
}

TEST_F(ScriptDocumentTest, AScriptSendsEventsToTextPad)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    ScriptDocument* document = NewDocument(QStringLiteral(
        "tell application \"TextPad\"\n\tmake new document\n\tcount documents\nend tell"));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
    EXPECT_GE(document->scriptModel()->resultDesc(typeSInt32).GetLong(), 1);

    // A stop ends the wait for a reply at once.
    textPad.Pause();
    document->doExecute(nullptr);
    QTest::qWait(300);
    EXPECT_EQ(document->state(), kStateRunning);
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->errorNumber(), -128);
    textPad.Continue();
}

// A handler of the program that a script reaches through the main thread.
OSErr HandlePing(const AppleEvent*, AppleEvent* reply, SRefCon refCon)
{
    auto* seen = static_cast<QList<bool>*>(refCon);
    seen->append(Foundation::IsMainThread() && gSendingDocument != nullptr);
    const SInt32 answer = 99;
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &answer, sizeof answer);
}

TEST_F(ScriptDocumentTest, EventsToTheProgramGoThroughTheMainThread)
{
    QList<bool> seen;
    ASSERT_EQ(AEInstallEventHandler(FOUR_CHAR_CODE("TLts"), FOUR_CHAR_CODE("ping"), &HandlePing, &seen, false), noErr);
    struct Case {
        const char* source;
        OSAError error;
    };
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
    EXPECT_EQ(seen, (QList<bool>{true}));
    EXPECT_EQ(gSendingDocument, nullptr);
    AERemoveEventHandler(FOUR_CHAR_CODE("TLts"), FOUR_CHAR_CODE("ping"), &HandlePing, false);
}

TEST_F(ScriptDocumentTest, AnEventNamingAStoppedDocumentRunsItsHandler)
{
    ScriptDocument* target = NewDocument(QStringLiteral("on run\n\treturn 40 + 2\nend run"));
    ScriptDocument* failing = NewDocument(QStringLiteral("on run\n\terror \"no\" number 505\nend run"));
    ScriptDocument* busy = NewDocument(QStringLiteral("repeat\nend repeat"));
    target->setUntitledNumber(7);
    failing->setUntitledNumber(8);
    busy->setUntitledNumber(9);
    auto* controller = AppKit::DocumentController::shared();
    for (ScriptDocument* document : {target, failing, busy})
        controller->addDocument(document);
    busy->doExecute(nullptr);
    ASSERT_EQ(busy->state(), kStateRunning);

    struct Case {
        QString name;
        OSAError error;
    };
    for (const Case& c : {Case{target->displayName(), 0}, Case{failing->displayName(), 505},
                          Case{busy->displayName(), -30002}}) {
        SCOPED_TRACE(c.name.toStdString());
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
            EXPECT_EQ(message, QStringLiteral("no"));
        }
    }
    EXPECT_TRUE(target->isStopped());
    EXPECT_EQ(gSendingDocument, nullptr);
    for (ScriptDocument* document : {target, failing, busy})
        controller->removeDocument(document);
}

TEST_F(ScriptDocumentTest, ClosingARunningDocumentStopsItFirst)
{
    QPointer<ScriptDocument> document = NewDocument(QStringLiteral("repeat\nend repeat"));
    AppKit::DocumentController::shared()->addDocument(document);
    document->doExecute(nullptr);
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
    for (const Case& c : {Case{"return 1\r\nreturn 2\r\n", "return 1\nreturn 2\n"},
                          Case{"return 1\rreturn 2", "return 1\nreturn 2"},
                          Case{"return \"\xC3\xA9\"\n", "return \"\xC3\xA9\"\n"}}) {
        testsupport::WriteFileBytes(folder / "in.applescript", c.bytes);
        ScriptDocument document;
        QString error;
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / "in.applescript").string()));
        ASSERT_TRUE(document.readFromURL(url, QStringLiteral("script"), &error)) << error.toStdString();
        EXPECT_EQ(document.sourceString(), QString::fromUtf8(c.text));
        EXPECT_EQ(document.scriptType(), kScriptTypeText);
        EXPECT_FALSE(document.isDocumentEdited());
    }

    // Plain text out, and a compiled script out and back in.
    ScriptDocument* document = NewDocument(QStringLiteral("on run\n\treturn 12\nend run"));
    QString error;
    const fs::path text = folder / "out.applescript";
    const fs::path compiled = folder / "out.scpt";
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(QString::fromStdString(text.string())), {},
                                    AppKit::SaveOperation::SaveTo, &error));
    EXPECT_EQ(testsupport::ReadFileBytes(text), document->sourceString().toStdString());
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(QString::fromStdString(compiled.string())), {},
                                    AppKit::SaveOperation::SaveTo, &error)) << error.toStdString();
    const std::string stored = testsupport::ReadFileBytes(compiled);
    ASSERT_GT(stored.size(), 8u);
    EXPECT_EQ(stored.substr(stored.size() - 4), std::string("\xFA\xDE\xDE\xAD"));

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
    EXPECT_FALSE(document->saveToURL(QUrl::fromLocalFile(QString::fromStdString(compiled.string())), {},
                                     AppKit::SaveOperation::SaveTo, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::ReadFileBytes(compiled), stored);

    // Damaged compiled data is refused with a reason.
    std::string damaged = stored;
    damaged[2] ^= 0x55;
    damaged[9] ^= 0x55;
    testsupport::WriteFileBytes(folder / "bad.scpt", damaged.substr(0, 6) + stored.substr(stored.size() - 8));
    ScriptDocument bad;
    error.clear();
    EXPECT_FALSE(bad.readFromURL(QUrl::fromLocalFile(QString::fromStdString((folder / "bad.scpt").string())), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Notes what the set of opening URLs holds while the document reads.
class ObservingDocument : public ScriptDocument {
public:
    bool readFromData(const QByteArray& data, const QString& type, QString* error) override
    {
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
    EXPECT_EQ(document.seenWhileReading, QSet<QUrl>{url});
    EXPECT_TRUE(ScriptDocumentBase::openingDocumentURLs().isEmpty());

    document.makeDirty();
    EXPECT_TRUE(document.isDocumentEdited());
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
    EXPECT_EQ(document->sourceView()->string(), document->sourceString());
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->resultView()->toPlainText(), QStringLiteral("\"Hello, world\""));
    document->insertSourceString(QStringLiteral("-- note\n"));
    EXPECT_TRUE(document->sourceView()->string().contains(QStringLiteral("-- note")));
    // Its window became main: it is the current document until it goes away.
    document->makeKeyAndOrderFront();
    EXPECT_TRUE(RunMainLoopUntil([&] { return ScriptDocumentBase::currentDocument() == document; }));
    if (const char* shot = std::getenv("SCRIPT_WINDOW_SHOT")) {
        QWidget* window = document->windowControllers().value(0)->window();
        window->grab().save(QString::fromUtf8(shot));
    }
    document->close();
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
    model->setParagraphBP(1, kParagraphBP);
    view->setSelectedRange({33, 6});  // return
    ASSERT_TRUE(document->ensureCompiled(true, false));

    // The compiler's rendering, styled: every character carries one of the eight styles, and
    // more than one style shows.
    const QString source = view->string();
    EXPECT_EQ(source, document->sourceString());
    EXPECT_NE(source, QStringLiteral("set x to   1\nset y to x+2 -- sum\nreturn \"y\" & y\n"));
    QSet<int> styles;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const int style = model->tokenStyleAt(SInt32(i));
        EXPECT_GE(style, 0);
        EXPECT_LT(style, 8);
        styles.insert(style);
    }
    EXPECT_GT(styles.size(), 2);
    EXPECT_EQ(model->paragraphBP(1), kParagraphBP);
    EXPECT_EQ(view->selectedString(), QStringLiteral("return"));
    EXPECT_TRUE(document->isCompiled());

    if (const char* shot = std::getenv("SCRIPT_EDITOR_SHOT")) {
        // A picture of the window with the editor split in two panes side by side.
        document->setSourceString(QStringLiteral(
            "-- Greets everyone on the list\nproperty greeting : \"Hello\"\n\non greet(names)\n"
            "\tset out to {}\n\trepeat with n in names\n\t\tif n is not \"\" then set end of out to greeting & \", \" & n\n"
            "\tend repeat\n\treturn out\nend greet\n\nset x to (count of greeting) * 2 -- a number\n"
            "try\n\tgreet({\"Ann\", \"Bob\", x})\non error msg number 42\n\tlog msg\nend try\n"));
        EXPECT_TRUE(document->ensureCompiled(true, false));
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
    QTest::keyClicks(view, QStringLiteral("set z to (1"));
    EXPECT_FALSE(document->isCompiled());
    document->doCheckSyntax(nullptr);
    long start = 0, end = 0;
    document->scriptModel()->errorRange(start, end);
    EXPECT_EQ(view->selectedRange(), (AppKit::TextRange{start, end - start}));
    EXPECT_EQ(model->paragraphBP(1), kParagraphBP);
    document->close();
}

}  // namespace

#include "ScriptDocumentTests.moc"
