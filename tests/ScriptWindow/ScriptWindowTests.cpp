// The script window's toolbar and menu rules: the rules as tables over the run states and the
// document's settings, and a real script window (offscreen) with the real AppleScript and
// debugging components: the default toolbar, the Option key on the compile item, a run item
// taken out and put back, the last-error item, and a script paused at a breakpoint.

#include "Application/MainController.h"
#include "support/MainLoop.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptDocumentMenus.h"
#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "services/OSALock.h"
#include "support/MenuTitles.h"
#include "support/ScratchFolder.h"

#include "BrowserView.h"
#include "CBrowserOSAIDItem.h"
#include "ExpressionItem.h"
#include "ExpressionsView.h"
#include "ResultView.h"
#include "Utilities/ExternalEditor/ExternalEditor.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"

#include "languages/DebuggerComponentCalls.h"

#include "AppKit/ActionObserver.h"
#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/PreferencePane.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/Sheets.h"
#include "AppKit/Window.h"
#include "AppKit/Toolbar.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "Preferences/MVPreferencesController.h"
#include "QVXSplitEditor/QVXSplitEditorScrollView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHash>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <functional>

namespace fs = std::filesystem;
namespace ID = ScriptToolbarID;

// --- The toolbar rules -----------------------------------------------------------------------------

namespace {

using testsupport::RunMainLoopUntil;

// Every combination of the flags that must not change the run items' rules.
template <typename Check>
void ForEachFlagCombination(Check check)
{
    for (bool debuggable : {false, true})
        for (bool compiled : {false, true})
            for (bool sheet : {false, true})
                for (bool recording : {false, true})
                    for (bool editable : {false, true}) {
                    ScriptWindowFlags flags;
                    flags.editable = editable;
                    flags.debuggable = debuggable;
                    flags.compiled = compiled;
                    flags.sheetAttached = sheet;
                    flags.anyDocumentRecording = recording;
                    flags.languageRecords = true;
                    check(flags);
                    }
}

std::string Describe(const ScriptWindowFlags& flags)
{
    return "state " + std::to_string(flags.state) + (flags.debuggable ? " debuggable" : "") + (flags.compiled ? " compiled" : "")
           + (flags.sheetAttached ? " sheet" : "") + (flags.anyDocumentRecording ? " recording" : "")
           + (flags.editable ? "" : " never edited");
}

}  // namespace

TEST(ScriptToolbarRules, RunItemsFollowTheRunState)
{
    // Per state: the run item's label key and enabled state, the stop item's image and enabled
    // state, and (for a debuggable script) pause, step over/into and step out.
    struct Row {
        int state;
        const char* runLabel;
        bool run;
        const char* stopImage;
        bool stop;
        bool pause;
        bool step;
        bool stepOut;
    };
    const Row rows[] = {
        {1, "Execute", true, "Stop", false, false, true, false},
        {2, "Execute", false, "Stop", false, false, false, false},
        {3, "Execute", false, "Stop", false, false, false, false},
        {4, "Execute", false, "Stop", false, false, false, false},
        {5, "Running", false, "StopRunning", true, true, false, false},
        {6, "Tracing", false, "StopRunning", true, true, false, false},
        {7, "Resume", true, "StopRunning", true, false, true, true},
        {8, "Execute", false, "StopRunning", true, false, false, false},
        {9, "Execute", false, "StopRecording", true, false, false, false},
    };
    for (const Row& row : rows) {
        ForEachFlagCombination([&](ScriptWindowFlags flags) {
            flags.state = row.state;
            const std::string where = Describe(flags);
            const auto run = ValidateScriptToolbarItem(ID::Run, flags);
            EXPECT_EQ(run.labelKey, QString::fromLatin1(row.runLabel)) << where;
            EXPECT_EQ(run.enabled, row.run) << where;
            const auto stop = ValidateScriptToolbarItem(ID::Stop, flags);
            EXPECT_EQ(stop.image, QString::fromLatin1(row.stopImage)) << where;
            EXPECT_EQ(stop.enabled, row.stop) << where;
            // The debugger's items work only for a debuggable script.
            EXPECT_EQ(ValidateScriptToolbarItem(ID::Pause, flags).enabled, flags.debuggable && row.pause) << where;
            EXPECT_EQ(ValidateScriptToolbarItem(ID::StepOver, flags).enabled, flags.debuggable && row.step) << where;
            EXPECT_EQ(ValidateScriptToolbarItem(ID::StepInto, flags).enabled, flags.debuggable && row.step) << where;
            EXPECT_EQ(ValidateScriptToolbarItem(ID::StepOut, flags).enabled, flags.debuggable && row.stepOut) << where;
            // Recording starts only from a stopped document that may be edited, while no other
            // one records.
            EXPECT_EQ(ValidateScriptToolbarItem(ID::Record, flags).enabled,
                      row.state == 1 && flags.editable && !flags.anyDocumentRecording)
                << where;
            // Compile: only a stopped script that is not compiled yet (Option is up).
            const auto compile = ValidateScriptToolbarItem(ID::CheckSyntax, flags);
            EXPECT_EQ(compile.labelKey, QStringLiteral("Compile")) << where;
            EXPECT_EQ(compile.enabled, row.state == 1 && !flags.compiled) << where;
        });
    }
}

TEST(ScriptToolbarRules, OptionTurnsCompileIntoRecompileForACompiledScript)
{
    struct Case {
        bool option;
        bool compiled;
        int state;
        const char* label;
        bool enabled;
    };
    const Case cases[] = {
        {true, true, 1, "Recompile", true},  {true, true, 7, "Recompile", false},
        {true, false, 1, "Compile", true},   {false, true, 1, "Compile", false},
        {false, false, 5, "Compile", false}, {true, false, 5, "Compile", false},
    };
    for (const Case& c : cases) {
        ScriptWindowFlags flags;
        flags.optionDown = c.option;
        flags.compiled = c.compiled;
        flags.state = c.state;
        const auto compile = ValidateScriptToolbarItem(ID::CheckSyntax, flags);
        EXPECT_EQ(compile.labelKey, QString::fromLatin1(c.label)) << c.option << c.compiled << c.state;
        EXPECT_EQ(compile.enabled, c.enabled) << c.option << c.compiled << c.state;
    }
}

TEST(ScriptToolbarRules, ItemsThatShowTheDocumentsSettings)
{
    ScriptWindowFlags flags;
    // The last error: none, the quiet -30003, and a real one.
    for (const auto& [error, enabled] : {std::pair{0L, false}, {-30003L, false}, {-2753L, true}}) {
        flags.errorNumber = error;
        EXPECT_EQ(ValidateScriptToolbarItem(ID::ShowLastError, flags).enabled, enabled) << error;
    }
    // Breakpoint and exception switches: label and image show the setting; debuggable only.
    flags.debuggable = false;
    flags.breakpointsEnabled = false;
    auto breakpoints = ValidateScriptToolbarItem(ID::BreakOnBreakpoints, flags);
    EXPECT_EQ(breakpoints.labelKey, QStringLiteral("NoBreakOnBreakpoints"));
    EXPECT_EQ(breakpoints.image, QStringLiteral("DontBreakOnBreakpoints"));
    EXPECT_FALSE(breakpoints.enabled);
    flags.debuggable = true;
    flags.breakOnExceptions = true;
    const auto exceptions = ValidateScriptToolbarItem(ID::BreakOnExceptions, flags);
    EXPECT_EQ(exceptions.labelKey, QStringLiteral("BreakOnExceptions"));
    EXPECT_TRUE(exceptions.enabled);
    // The result item names what a click does.
    flags.resultShown = true;
    EXPECT_EQ(ValidateScriptToolbarItem(ID::ToggleResult, flags).labelKey, QStringLiteral("HideResult"));
    // Open resources: only while stopped or paused.
    flags.hasOpenClosures = true;
    flags.state = 5;
    EXPECT_FALSE(ValidateScriptToolbarItem(ID::Closures, flags).enabled);
    flags.state = 7;
    EXPECT_TRUE(ValidateScriptToolbarItem(ID::Closures, flags).enabled);
    // The editable document's applet items read as literal texts.
    flags.stayOpen = false;
    flags.showStartup = true;
    const auto stayOpen = ValidateScriptDocumentToolbarItem(ID::StayOpen, flags);
    EXPECT_TRUE(stayOpen.literalLabel);
    EXPECT_EQ(stayOpen.labelKey, QStringLiteral("No Stay Open"));
    EXPECT_EQ(stayOpen.image, QStringLiteral("DontStayOpen"));
    EXPECT_EQ(ValidateScriptDocumentToolbarItem(ID::ShowStartup, flags).labelKey, QStringLiteral("Show Startup"));
    flags.hasDescription = true;
    EXPECT_EQ(ValidateScriptDocumentToolbarItem(ID::Description, flags).image, QStringLiteral("HasDescription"));
    // The editable document's rules fall through to the base's.
    flags.state = 1;
    EXPECT_EQ(ValidateScriptDocumentToolbarItem(ID::Run, flags).labelKey, QStringLiteral("Execute"));
}

// --- The menu rules --------------------------------------------------------------------------------

TEST(ScriptMenuRules, RunCommandsFollowTheRunState)
{
    struct Row {
        int state;
        const char* executeTitle;
        bool execute;
        const char* pauseTitle;
        bool pause;  // for a debuggable script
        bool stop;
        bool stepOut;
        bool stepIntoDebuggable;
        bool stepIntoOther;
    };
    const Row rows[] = {
        {1, "Execute", true, "Pause", false, false, false, true, false},
        {2, "Execute", false, "Pause", false, false, false, false, false},
        {3, "Execute", false, "Pause", false, false, false, false, false},
        {4, "Execute", false, "Pause", false, false, false, false, false},
        {5, "Running", false, "Pause", true, true, false, false, false},
        {6, "Tracing", false, "Pause", true, true, false, false, false},
        {7, "Resume", true, "Paused", false, true, true, true, true},
        {8, "Execute", false, "Pause", false, true, false, false, false},
        {9, "Execute", false, "Pause", false, true, false, false, false},
    };
    for (const Row& row : rows) {
        ForEachFlagCombination([&](ScriptWindowFlags flags) {
            flags.state = row.state;
            flags.hasHandlerForTag = [](int tag) { return tag == kIdleHandlerEventTag; };
            const std::string where = Describe(flags);
            const auto execute = ValidateScriptMenuItem(QStringLiteral("doExecute:"), 0, flags);
            const auto pause = ValidateScriptMenuItem(QStringLiteral("doPause:"), 0, flags);
            const auto stop = ValidateScriptMenuItem(QStringLiteral("doStop:"), 0, flags);
            const auto stepOut = ValidateScriptMenuItem(QStringLiteral("doStepOut:"), 0, flags);
            const auto currentLine = ValidateScriptMenuItem(QStringLiteral("doGotoCurrentLine:"), 0, flags);
            const auto stepInto = ValidateScriptMenuItem(QStringLiteral("doStepInto:"), 0, flags);
            const auto idle = ValidateScriptMenuItem(QStringLiteral("doExecuteWithEvent:"), kIdleHandlerEventTag, flags);
            const auto quit = ValidateScriptMenuItem(QStringLiteral("doExecuteWithEvent:"), kQuitHandlerEventTag, flags);
            const auto record = ValidateScriptMenuItem(QStringLiteral("doRecord:"), 0, flags);
            if (flags.sheetAttached) {
                // Under a sheet nothing can start.
                for (const auto* item : {&execute, &pause, &stop, &stepOut, &currentLine, &stepInto, &idle, &record})
                    EXPECT_FALSE(item->enabled) << where;
                return;
            }
            EXPECT_EQ(execute.titleKey, QString::fromLatin1(row.executeTitle)) << where;
            EXPECT_EQ(execute.enabled, row.execute) << where;
            EXPECT_EQ(pause.titleKey, QString::fromLatin1(row.pauseTitle)) << where;
            EXPECT_EQ(pause.enabled, flags.debuggable && row.pause) << where;
            EXPECT_EQ(stop.enabled, row.stop) << where;
            // Commands, not settings: their titles tell the state, no check mark does, but
            // for Pause while paused.
            for (const auto* command : {&execute, &stop, &record})
                EXPECT_FALSE(command->checked.has_value()) << where;
            EXPECT_EQ(pause.checked.value_or(false), row.state == 7) << where;
            EXPECT_EQ(pause.checkBoxGone, row.state != 7) << where;
            EXPECT_EQ(stepOut.enabled, row.stepOut) << where;
            EXPECT_EQ(currentLine.enabled, row.stepOut) << where;
            EXPECT_EQ(stepInto.enabled, flags.debuggable ? row.stepIntoDebuggable : row.stepIntoOther) << where;
            // Handler events: by the script's handlers, never while paused.
            EXPECT_EQ(idle.enabled, row.state != 7) << where;
            EXPECT_FALSE(quit.enabled) << where;
            // Recording: a stopped script that may be edited, while no other one records.
            EXPECT_EQ(record.enabled, row.state == 1 && flags.editable && !flags.anyDocumentRecording) << where;
            // Compiling: Check Syntax for a script not compiled, Recompile for a compiled one.
            EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doCheckSyntax:"), 0, flags).enabled,
                      row.state == 1 && !flags.compiled) << where;
            EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doRecheckSyntax:"), 0, flags).enabled,
                      row.state == 1 && flags.compiled) << where;
        });
    }
}

TEST(ScriptMenuRules, SettingsErrorsAndTheEventLog)
{
    ScriptWindowFlags flags;
    for (const auto& [error, enabled] : {std::pair{0L, false}, {-30003L, false}, {-1728L, true}}) {
        flags.errorNumber = error;
        EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doShowScriptError:"), 0, flags).enabled, enabled) << error;
        EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doGotoLastError:"), 0, flags).enabled, enabled) << error;
    }

    // Without the shared log window its settings are off; the log item itself works, unchecked.
    for (const char* action : {"doLogFormatChange:", "doLogLoggingChange:", "doToggleAppendLog:"})
        EXPECT_FALSE(ValidateScriptMenuItem(QString::fromLatin1(action), 0, flags).enabled) << action;
    auto log = ValidateScriptMenuItem(QStringLiteral("doToggleAppleEventLog:"), 0, flags);
    EXPECT_TRUE(log.enabled);
    EXPECT_FALSE(log.checked.value_or(true));
    flags.eventLogExists = flags.eventLogIsMain = true;
    flags.eventLogFormat = 2;
    EXPECT_TRUE(ValidateScriptMenuItem(QStringLiteral("doToggleAppleEventLog:"), 0, flags).checked.value_or(false));
    EXPECT_TRUE(ValidateScriptMenuItem(QStringLiteral("doLogFormatChange:"), 2, flags).checked.value_or(false));
    EXPECT_FALSE(ValidateScriptMenuItem(QStringLiteral("doLogFormatChange:"), 1, flags).checked.value_or(true));

    // Breakpoint commands are titled by what the statement at the selection holds.
    flags.supportsBreakpoints = true;
    flags.statementCanHoldBreakpoint = true;
    struct Case {
        int kind;
        const char* toggle;
        const char* temporary;
    };
    for (const Case& c : {Case{0, "SetBreakpoint", "SetTempBreakpoint"}, Case{1, "ClearBreakpoint", "SetTempBreakpoint"},
                          Case{2, "ClearBreakpoint", "ClearBreakpoint"}}) {
        flags.statementBreakpoint = c.kind;
        EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doToggleBreakpoint:"), 0, flags).titleKey, QString::fromLatin1(c.toggle));
        EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doToggleTempBreakpoint:"), 0, flags).titleKey,
                  QString::fromLatin1(c.temporary));
    }
    // A statement that can hold none but still has one (the text changed under it) can clear it.
    flags.statementCanHoldBreakpoint = false;
    flags.statementBreakpoint = 1;
    EXPECT_TRUE(ValidateScriptMenuItem(QStringLiteral("doToggleBreakpoint:"), 0, flags).enabled);
    flags.statementBreakpoint = 0;
    EXPECT_FALSE(ValidateScriptMenuItem(QStringLiteral("doToggleBreakpoint:"), 0, flags).enabled);
    EXPECT_FALSE(ValidateScriptMenuItem(QStringLiteral("doExecuteToHere:"), 0, flags).enabled);

    // External editing needs a configured editor and a stopped script; the title names it.
    auto edit = ValidateScriptMenuItem(QStringLiteral("doEditWithBBEdit:"), 0, flags);
    EXPECT_FALSE(edit.enabled);
    flags.externalEditorID = QStringLiteral("org.example.editor");
    flags.externalEditorName = QStringLiteral("Example Editor");
    edit = ValidateScriptMenuItem(QStringLiteral("doEditWithBBEdit:"), 0, flags);
    EXPECT_TRUE(edit.enabled);
    EXPECT_EQ(edit.titleKey, QStringLiteral("EditWithBBEdit"));
    EXPECT_EQ(edit.titleArgument, QStringLiteral("Example Editor"));

    // What the rules leave to others.
    EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doToggleWrapLines:"), 0, flags).decider, ScriptMenuDecider::EditorView);
    EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("doToggleNavBar:"), 0, flags).decider, ScriptMenuDecider::NavBar);
    EXPECT_EQ(ValidateScriptMenuItem(QStringLiteral("saveDocument:"), 0, flags).decider, ScriptMenuDecider::Base);
}

TEST(ScriptMenuRules, TheEditableDocumentsCommands)
{
    ScriptWindowFlags flags;
    flags.scriptType = 2;
    flags.canSaveAsScriptType = [](int kind) { return kind != 3; };
    const char* const kinds[] = {"doSetTextFile:", "doSetCompiledDataForkFile:", "doSetCompiledRsrcForkFile:",
                                 "doSetCompiledBundleFile:", "doSetCarbonApplicationFile:", "doSetBundleApplicationFile:"};
    for (int kind = 1; kind <= 6; ++kind) {
        const auto item = ValidateScriptDocumentMenuItem(QString::fromLatin1(kinds[kind - 1]), 0, flags);
        EXPECT_EQ(item.checked.value_or(false), kind == 2) << kind;
        EXPECT_EQ(item.enabled, kind != 3) << kind;
    }
    // The description sheet is refused under another sheet; the base's sheet rule does not
    // reach an applet's switches.
    flags.sheetAttached = true;
    EXPECT_FALSE(ValidateScriptDocumentMenuItem(QStringLiteral("doShowDescription:"), 0, flags).enabled);
    flags.scriptType = 5;
    flags.stayOpen = true;
    const auto stayOpen = ValidateScriptDocumentMenuItem(QStringLiteral("doToggleStayOpen:"), 0, flags);
    EXPECT_TRUE(stayOpen.enabled);
    EXPECT_TRUE(stayOpen.checked.value_or(false));
    EXPECT_FALSE(ValidateScriptDocumentMenuItem(QStringLiteral("doExecute:"), 0, flags).enabled);
    // Reveal names the file when there is one.
    flags.sheetAttached = false;
    EXPECT_FALSE(ValidateScriptDocumentMenuItem(QStringLiteral("doRevealInFinder:"), 0, flags).enabled);
    flags.hasFile = true;
    flags.displayName = QStringLiteral("Hello.scpt");
    const auto reveal = ValidateScriptDocumentMenuItem(QStringLiteral("doRevealInFinder:"), 0, flags);
    EXPECT_TRUE(reveal.enabled);
    EXPECT_EQ(reveal.titleKey, QStringLiteral("RevealXInFinder"));
    EXPECT_EQ(reveal.titleTable, QStringLiteral("PellamKit"));
    EXPECT_EQ(reveal.titleArgument, QStringLiteral("Hello.scpt"));
}

TEST(ScriptMenuRules, HandlerEventTags)
{
    struct Case {
        int tag;
        const char eventClass[5];
        const char eventID[5];
    };
    for (const Case& c : {Case{-3, "misc", "idle"}, Case{-4, "aevt", "quit"}, Case{-5, "aevt", "odoc"},
                          Case{-6, "aevt", "rapp"}, Case{-12, "faco", "fget"}, Case{-24, "dhub", "vdvd"},
                          Case{-33, "az00", "az60"}, Case{-40, "emal", "cpma"}}) {
        const auto event = HandlerEventForTag(c.tag);
        ASSERT_TRUE(event.has_value()) << c.tag;
        EXPECT_EQ(event->eventClass, FOUR_CHAR_CODE(c.eventClass)) << c.tag;
        EXPECT_EQ(event->eventID, FOUR_CHAR_CODE(c.eventID)) << c.tag;
    }
    // Tags that name no event: never enabled, whatever the script has.
    ScriptWindowFlags flags;
    flags.hasHandlerForTag = [](int) { return true; };
    for (int tag : {0, -7, -14, -41, 5}) {
        EXPECT_FALSE(HandlerEventForTag(tag).has_value()) << tag;
        EXPECT_FALSE(ValidateScriptMenuItem(QStringLiteral("doExecuteWithEvent:"), tag, flags).enabled) << tag;
    }
    EXPECT_TRUE(ValidateScriptMenuItem(QStringLiteral("doExecuteWithEvent:"), kRunHandlerEventTag, ScriptWindowFlags{}).enabled);
}

// --- A real script window ----------------------------------------------------------------------------

namespace {

class ScriptWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        testsupport::InstallComponentBundles();
        gApplicationModel.ScanOSAComponents();
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController)
            new MainController;
    }

    void SetUp() override
    {
        ASSERT_NE(gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype), nullptr);
        AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(
            AppKit::Toolbar::configurationKey(ID::Toolbar));
    }

    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        testsupport::StopAndDeleteDocuments(documents);
    }

    // A document with its window shown.
    ScriptDocument* OpenWindow(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        document->makeWindowControllers();
        document->showWindows();
        window = document->windowControllers().value(0)->window();
        QCoreApplication::processEvents();
        return document;
    }

    // The script's editor with the keys, as after a click into the window; null if it never
    // gets them.
    TLOSAScriptTextView* FocusEditor(ScriptDocument* document)
    {
        TLOSAScriptTextView* view = document->sourceView();
        if (!view)
            return nullptr;
        window->activateWindow();
        view->setFocus();
        return QTest::qWaitFor([view] { return view->hasFocus(); }) ? view : nullptr;
    }

    // Whether the menu bar offers the item: its menu is validated as when the user opens it.
    static bool MenuOffers(const QString& menu, AppKit::MenuItem* item)
    {
        QMenu* opened = AppKit::MainMenu::shared().menuNamed(menu);
        if (!opened || !item)
            return false;
        emit opened->aboutToShow();
        return item->isEnabled();
    }

    static AppKit::ToolbarItem* Item(ScriptDocumentBase* document, const QString& identifier)
    {
        for (AppKit::ToolbarItem* item : document->windowToolbarPart().toolbar()->items())
            if (item->identifier() == identifier)
                return item;
        return nullptr;
    }

    // Validates a menu item of `action` (and `tag`) through the document's rules.
    static bool MenuEnabled(ScriptDocumentBase* document, const char* action, QString* title = nullptr,
                            bool* checked = nullptr)
    {
        AppKit::MenuItem item(QStringLiteral("untitled"), QString::fromLatin1(action));
        const bool enabled = document->validateMenuItem(item);
        if (title)
            *title = item.title();
        if (checked)
            *checked = item.isChecked();
        return enabled;
    }

    QList<QPointer<ScriptDocumentBase>> documents;
    QWidget* window = nullptr;
};

}  // namespace

TEST_F(ScriptWindowTest, TheToolbarStartsWithTheDefaultItemsAndTheBusyIndicatorAtItsEnd)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    AppKit::Toolbar* toolbar = document->windowToolbarPart().toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("scriptDocument.toolbar"));
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{ID::CheckSyntax, AppKit::ToolbarSeparatorItemIdentifier, ID::Record, ID::Stop, ID::Run, ID::Pause,
                           ID::StepOver, ID::StepInto, ID::StepOut, AppKit::ToolbarFlexibleSpaceItemIdentifier,
                           ID::ToggleResult}));
    EXPECT_TRUE(toolbar->allowsUserCustomization());
    EXPECT_TRUE(toolbar->autosavesConfiguration());
    // The window shows the toolbar's bar, whose last widget holds the busy indicator and the
    // target image, also after the user changes the items.
    const auto lastWidget = [&] {
        const QList<QAction*> actions = toolbar->bar()->actions();
        auto* last = actions.isEmpty() ? nullptr : qobject_cast<QWidgetAction*>(actions.last());
        return last ? last->defaultWidget() : nullptr;
    };
    ASSERT_NE(lastWidget(), nullptr);
    EXPECT_EQ(lastWidget()->objectName(), QStringLiteral("titleAccessories"));
    ASSERT_TRUE(toolbar->userInsertItem(ID::Comment, 2));
    ASSERT_NE(lastWidget(), nullptr);
    EXPECT_EQ(lastWidget()->objectName(), QStringLiteral("titleAccessories"));
    // Every item the user may add can be made, with a label, for the customization palette.
    for (const QString& identifier : toolbar->allowedItemIdentifiers()) {
        std::unique_ptr<AppKit::ToolbarItem> item(toolbar->makePaletteItem(identifier));
        ASSERT_NE(item, nullptr) << identifier.toStdString();
        EXPECT_FALSE(item->paletteLabel().isEmpty()) << identifier.toStdString();
    }
    toolbar->runToolbarCustomizationPalette(nullptr);
    ASSERT_NE(toolbar->customizationSheet(), nullptr);
    AppKit::EndSheet(toolbar->customizationSheet(), AppKit::SheetOK);
    QCoreApplication::processEvents();
    // The run button's text-only form carries the handler-event menu.
    ASSERT_NE(document->windowToolbarPart().executeMenuItem(), nullptr);
    EXPECT_EQ(document->windowToolbarPart().executeMenuItem()->menu(), document->windowToolbarPart().executeToolbarMenu());
    EXPECT_EQ(document->windowToolbarPart().executeMenuItem()->action(), QStringLiteral("doToolbarExecute:"));
}

TEST_F(ScriptWindowTest, ASavedConfigurationLosesItemsNobodyMakes)
{
    Foundation::UserDefaults::standardUserDefaults().setDictionary(
        AppKit::Toolbar::configurationKey(ID::Toolbar),
        QVariantMap{{QStringLiteral("itemIdentifiers"),
                     QStringList{ID::Run, QStringLiteral("somebody.else.item"), ID::Trace, ID::Bundle, ID::Stop}}});
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    const QStringList items = document->windowToolbarPart().toolbar()->itemIdentifiers();
    EXPECT_TRUE(items.contains(ID::Run)) << items.join(',').toStdString();
    EXPECT_FALSE(items.contains(QStringLiteral("somebody.else.item")));
    EXPECT_FALSE(items.contains(ID::Trace));
    EXPECT_FALSE(items.contains(ID::Bundle));
}

TEST_F(ScriptWindowTest, OptionOverACompiledScriptOffersRecompile)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1 + 1\n"));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    AppKit::ToolbarItem* compile = Item(document, ID::CheckSyntax);
    ASSERT_NE(compile, nullptr);
    compile->validate();
    EXPECT_EQ(compile->label(), QStringLiteral("Compile"));
    EXPECT_FALSE(compile->isEnabled());

    // The key goes to the editor, which has the focus.
    QWidget* editor = document->sourceView();
    ASSERT_NE(editor, nullptr);
    QTest::keyPress(editor, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(compile->label(), QStringLiteral("Recompile"));
    EXPECT_TRUE(compile->isEnabled());
    EXPECT_TRUE(compile->view()->isEnabled());
    QTest::keyRelease(editor, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(compile->label(), QStringLiteral("Compile"));
    EXPECT_FALSE(compile->isEnabled());

    // A key change of the window also brings "Compile" back.
    QTest::keyPress(editor, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(compile->label(), QStringLiteral("Recompile"));
    document->_windowDidBecomeKey();
    EXPECT_EQ(compile->label(), QStringLiteral("Compile"));
}

TEST_F(ScriptWindowTest, ARunItemPutBackGetsAFreshEventMenu)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("on idle\n\treturn 1\nend idle\nreturn 2\n"));
    AppKit::Toolbar* toolbar = document->windowToolbarPart().toolbar();
    const int index = int(toolbar->itemIdentifiers().indexOf(ID::Run));
    ASSERT_GE(index, 0);
    QPointer<QMenu> oldMenu = document->windowToolbarPart().executeToolbarMenu();
    QPointer<AppKit::MenuItem> oldForm = document->windowToolbarPart().executeMenuItem();
    ASSERT_NE(oldMenu, nullptr);
    ASSERT_NE(oldForm, nullptr);

    ASSERT_TRUE(toolbar->userRemoveItem(index));
    EXPECT_EQ(document->windowToolbarPart().executeToolbarMenu(), nullptr);
    EXPECT_EQ(document->windowToolbarPart().executeMenuItem(), nullptr);
    // The item, its button with the menu, and its text-only form go at the next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!oldMenu && !oldForm);

    ASSERT_TRUE(toolbar->userInsertItem(ID::Run, index));
    QMenu* menu = document->windowToolbarPart().executeToolbarMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(document->windowToolbarPart().executeMenuItem(), nullptr);
    EXPECT_EQ(document->windowToolbarPart().executeMenuItem()->menu(), menu);
    EXPECT_EQ(menu->actions().size(), 8);
    auto* button = qobject_cast<QToolButton*>(Item(document, ID::Run)->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), menu);

    // The new menu's items follow the compiled script's handlers.
    ASSERT_TRUE(document->ensureCompiled(true, false));
    AppKit::MainMenu::validateMenu(menu);
    for (QAction* action : menu->actions()) {
        auto* item = qobject_cast<AppKit::MenuItem*>(action);
        if (!item)
            continue;
        if (item->tag() == kRunHandlerEventTag || item->tag() == kIdleHandlerEventTag) {
            EXPECT_TRUE(item->isEnabled()) << item->tag();
        } else if (item->tag() == kQuitHandlerEventTag) {
            EXPECT_FALSE(item->isEnabled());
        }
    }
}

TEST_F(ScriptWindowTest, TheResultDrawerNamesTheResultsTypeAsTheLanguageDoes)
{
    // The type names come from the scripting component the program sets up as it starts.
    ScriptDocument* document = OpenWindow(QStringLiteral("return 2.5\n"));
    Item(document, ID::Run)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ASSERT_EQ(document->scriptModel()->errorNumber(), 0);
    ASSERT_TRUE(document->resultDrawerVisible());
    EXPECT_EQ(document->resultPanes().resultView()->displayedText(), QStringLiteral("2.5"));
    EXPECT_EQ(document->resultPanes().resultView()->typeLineText().toStdString(), "real ('doub')");
}

TEST_F(ScriptWindowTest, AnOutlineFontTypedInPreferencesWhileTheDrawerIsClosedShowsWhenItOpens)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    ASSERT_FALSE(document->resultDrawerVisible());

    // The size typed in the editor settings, as the user does in the preferences window.
    const QString identifier = QStringLiteral("com.qvx.traceleaf.prefpane.EditorSettingsPane");
    MVPreferencesController preferences(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    preferences.showPreferences(nullptr);
    preferences.selectPreferencePaneByIdentifier(identifier);
    AppKit::PreferencePane* pane = preferences.loadedPane(identifier);
    ASSERT_TRUE(pane && pane->mainView());
    auto* size = pane->mainView()->findChild<QLineEdit*>(QStringLiteral("mBrowserFontSize"));
    ASSERT_NE(size, nullptr);
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("17"));
    QTest::keyClick(size, Qt::Key_Return);

    document->doToggleResult(nullptr);
    ASSERT_TRUE(document->resultDrawerVisible());
    QCoreApplication::processEvents();
    QStringList shown;
    for (BrowserView* outline : window->findChildren<BrowserView*>()) {
        if (!outline->isVisible())
            continue;
        shown << outline->objectName();
        EXPECT_EQ(outline->font().pointSizeF(), 17.0) << outline->objectName().toStdString();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("variables"))) << shown.join(u',').toStdString();
    EXPECT_GE(shown.size(), 2) << "the variables and the watch expressions";
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefBrowserFont"));
}

TEST_F(ScriptWindowTest, AQuietErrorLeavesShowLastErrorDisabled)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("error number -30003\n"));
    AppKit::Toolbar* toolbar = document->windowToolbarPart().toolbar();
    toolbar->insertItemWithItemIdentifier(ID::ShowLastError, 0);
    AppKit::ToolbarItem* lastError = Item(document, ID::ShowLastError);
    ASSERT_NE(lastError, nullptr);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ASSERT_EQ(document->scriptModel()->errorNumber(), -30003);
    lastError->validate();
    EXPECT_FALSE(lastError->isEnabled());
    EXPECT_FALSE(MenuEnabled(document, "doShowScriptError:"));

    // Another error number makes both work.
    document->setSourceString(QStringLiteral("error number -2700\n"));
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ASSERT_EQ(document->scriptModel()->errorNumber(), -2700);
    // Its error sheet is up, and nothing else can start under it; once it is dismissed, the
    // command shows the error again.
    QPointer<ScriptErrorSheetController> sheet = ScriptErrorSheetController::attachedTo(document->windowForSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(MenuEnabled(document, "doShowScriptError:"));
    sheet->doOK();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !AppKit::AttachedSheet(document->windowForSheet()); }));
    lastError->validate();
    EXPECT_TRUE(lastError->isEnabled());
    EXPECT_TRUE(MenuEnabled(document, "doShowScriptError:"));
}

TEST_F(ScriptWindowTest, APausedScriptOffersResumeStepOutAndTheCurrentLine)
{
    ScriptDocument* document = OpenWindow(QStringLiteral(
        "on twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\non idle\n\treturn 1\nend idle\n"
        "set b to twice(4)\nreturn b\n"));
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    ASSERT_TRUE(document->ensureCompiled(true, false));
    const qsizetype at = document->sourceString().indexOf(QStringLiteral("set doubled"));
    document->editorModel()->setParagraphBP(document->editorModel()->offsetToParagraph(SInt32(at)), kParagraphBP);

    Item(document, ID::Run)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); }));
    ASSERT_EQ(document->state(), kStatePaused) << document->scriptModel()->errorNumber();
    QCoreApplication::processEvents();

    // The toolbar: Resume, step out, no pause, no compile.
    document->windowToolbarPart().toolbar()->validateVisibleItems();
    EXPECT_EQ(Item(document, ID::Run)->label(), QStringLiteral("Resume"));
    EXPECT_TRUE(Item(document, ID::Run)->isEnabled());
    EXPECT_TRUE(Item(document, ID::StepOut)->isEnabled());
    EXPECT_FALSE(Item(document, ID::Pause)->isEnabled());
    EXPECT_TRUE(Item(document, ID::Stop)->isEnabled());
    EXPECT_FALSE(Item(document, ID::CheckSyntax)->isEnabled());

    // The menus: Resume, Step Out and Go to Current Line; Pause titled and disabled.
    QString title;
    bool checked = false;
    EXPECT_TRUE(MenuEnabled(document, "doExecute:", &title));
    EXPECT_EQ(title, QStringLiteral("Resume"));
    EXPECT_TRUE(MenuEnabled(document, "doStepOut:"));
    EXPECT_TRUE(MenuEnabled(document, "doGotoCurrentLine:"));
    AppKit::MenuItem pause(QStringLiteral("Pause"), QStringLiteral("doPause:"));
    EXPECT_FALSE(document->validateMenuItem(pause));
    EXPECT_EQ(pause.title(), QStringLiteral("Paused"));
    EXPECT_TRUE(pause.isChecked()) << "Pause shows its check mark while the script is paused";

    // The handler events of the run button's menu wait for the run to end, even the idle
    // handler the script has.
    QMenu* events = document->windowToolbarPart().executeToolbarMenu();
    ASSERT_NE(events, nullptr);
    AppKit::MainMenu::validateMenu(events);
    int eventItems = 0;
    for (QAction* action : events->actions()) {
        if (auto* item = qobject_cast<AppKit::MenuItem*>(action)) {
            ++eventItems;
            EXPECT_FALSE(item->isEnabled()) << item->tag();
        }
    }
    EXPECT_GE(eventItems, 5);

    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    document->validateMenuItem(pause);
    EXPECT_FALSE(pause.isCheckable()) << "the check mark goes with the pause, and its box too";
    document->windowToolbarPart().toolbar()->validateVisibleItems();
    EXPECT_EQ(Item(document, ID::Run)->label(), QStringLiteral("Run"));
    EXPECT_FALSE(MenuEnabled(document, "doPause:", &title, &checked));
    EXPECT_EQ(title, QStringLiteral("Pause"));
    EXPECT_FALSE(checked);
}

TEST_F(ScriptWindowTest, ViewOptionSettersMarkTheDocumentEditedOnlyOnChange)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    const bool numbers = document->showLineNumbers();
    document->setShowLineNumbers(numbers);
    EXPECT_FALSE(document->isDocumentEdited());
    document->setShowLineNumbers(!numbers);
    EXPECT_EQ(document->showLineNumbers(), !numbers);
    EXPECT_TRUE(document->isDocumentEdited());

    // The menu's toggles change the view without counting an edit.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    const bool wrap = document->wrapLines();
    document->doToggleWrapLines(nullptr);
    EXPECT_EQ(document->wrapLines(), !wrap);
    EXPECT_FALSE(document->isDocumentEdited());
    // Their menu items show the setting.
    bool checked = wrap;
    EXPECT_TRUE(MenuEnabled(document, "doToggleWrapLines:", nullptr, &checked));
    EXPECT_EQ(checked, !wrap);
}

TEST_F(ScriptWindowTest, ZoomingLeavesRoomForInspectorPanels)
{
    OpenWindow(QStringLiteral("return 1\n"));
    auto* script = qobject_cast<AppKit::Window*>(window);
    ASSERT_NE(script, nullptr);
    const QRect screen = script->screen()->availableGeometry();
    script->setGeometry(screen.left() + 300, screen.top() + 40, 300, 200);
    const QRect userFrame = script->frameGeometry();

    // A panel along the screen's left edge takes its band out of the zoomed frame.
    AppKit::Panel panel;
    panel.setGeometry(screen.left(), screen.top(), 120, screen.height());
    panel.show();
    QCoreApplication::processEvents();
    script->performZoom(nullptr);
    const QRect zoomed = script->frameGeometry();
    EXPECT_GT(zoomed.left(), panel.frameGeometry().right());
    EXPECT_EQ(zoomed.right(), screen.right());
    EXPECT_GT(zoomed.width(), userFrame.width());
    // Zooming again gives the user's frame back.
    script->performZoom(nullptr);
    EXPECT_EQ(script->frameGeometry(), userFrame);

    // Without visible panels the whole screen area is the standard frame.
    panel.hide();
    auto* document = static_cast<ScriptDocumentBase*>(documents.first().data());
    EXPECT_EQ(document->windowWillUseStandardFrame(window, screen), screen);
}

TEST_F(ScriptWindowTest, NothingStartsUnderASheet)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    EXPECT_TRUE(MenuEnabled(document, "doExecute:"));
    auto* sheet = new QDialog;
    AppKit::BeginSheet(sheet, window, [](int) {});
    ASSERT_EQ(AppKit::AttachedSheet(window), sheet);
    EXPECT_FALSE(MenuEnabled(document, "doExecute:"));
    EXPECT_FALSE(MenuEnabled(document, "doCheckSyntax:"));
    AppKit::EndSheet(sheet, AppKit::SheetCancel);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MenuEnabled(document, "doExecute:"));
    delete sheet;
}

TEST_F(ScriptWindowTest, PrintingAsksOnTheWindowAndWritesTheScript)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("-- printed\nreturn \"page\"\n"));
    const AppKit::PrintInfo shared = AppKit::PrintInfo::sharedPrintInfo();

    // With the panels the print panel comes as a sheet of the script's window.
    document->printShowingPrintPanel(true);
    QDialog* panel = AppKit::AttachedSheet(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    AppKit::EndSheet(panel, AppKit::SheetCancel);
    QCoreApplication::processEvents();
    EXPECT_EQ(AppKit::AttachedSheet(window), nullptr);

    // Without them the job runs at once, here into a PDF file; the shared settings stay as
    // they were.
    const QString pdf = QString::fromStdString((testsupport::MakeScratchFolder("print") / "printed.pdf").string());
    AppKit::PrintInfo toFile = shared;
    toFile.setSavingToPDF(pdf);
    AppKit::PrintInfo::setSharedPrintInfo(toFile);
    document->printShowingPrintPanel(false);
    AppKit::PrintInfo::setSharedPrintInfo(shared);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_EQ(AppKit::PrintInfo::sharedPrintInfo().leftMargin(), shared.leftMargin());
}

TEST_F(ScriptWindowTest, TheDefaultTargetMenuStartsWithNoTargetAndTheUnavailableKit)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    document->windowToolbarPart().toolbar()->insertItemWithItemIdentifier(ID::DefaultTarget, 0);
    AppKit::ToolbarItem* item = Item(document, ID::DefaultTarget);
    ASSERT_NE(item, nullptr);
    auto* button = qobject_cast<QToolButton*>(item->view());
    ASSERT_NE(button, nullptr);
    // A click on the icon opens the menu.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item->menuFormRepresentation(), nullptr);
    EXPECT_EQ(item->menuFormRepresentation()->menu(), menu);

    FSRef application{};
    const fs::path folder = fs::path(Files::FolderPathForType(kLocalDomain, kApplicationsFolderType)) / "Targets.app";
    fs::create_directories(folder);
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &application, nullptr), noErr);
    CAEDesc target;
    target.SetCFURL(&application);
    document->setDefaultTarget(target);
    ASSERT_TRUE(document->hasDefaultTarget());

    emit menu->aboutToShow();
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 4);
    auto* none = qobject_cast<AppKit::MenuItem*>(actions[0]);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->tag(), 1);
    EXPECT_FALSE(none->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    auto* kit = qobject_cast<AppKit::MenuItem*>(actions[2]);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->tag(), 2);
    EXPECT_FALSE(kit->isEnabled());
    EXPECT_TRUE(actions[3]->isSeparator());

    // Choosing no target clears it; the menu then marks that item.
    ASSERT_TRUE(none->performAction());
    EXPECT_FALSE(document->hasDefaultTarget());
    emit menu->aboutToShow();
    EXPECT_TRUE(qobject_cast<AppKit::MenuItem*>(menu->actions()[0])->isChecked());
}

TEST_F(ScriptWindowTest, ExternalEditingHoldsTheTextUntilTheEditorClosesOrTheUserCancels)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("ODBEditorBundleID"), QStringLiteral("org.example.not-installed"));
    // The alert comes up for real, as a sheet of the window.
    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return std::nullopt; });
    document->updateChangeCount(AppKit::Document::ChangeCleared);

    document->doEditWithBBEdit(nullptr);
    auto* sheet = qobject_cast<QMessageBox*>(AppKit::AttachedSheet(window));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->text().startsWith(QStringLiteral("Edit With ")));
    ASSERT_TRUE(RunMainLoopUntil([&] { return !document->editorModel()->isEditable(); }));
    EXPECT_FALSE(MenuEnabled(document, "doExecute:"));
    // Each save in the editor replaces the script.
    document->editorEditorDidModifyString(QStringLiteral("return 42\n"), QVariant());
    EXPECT_EQ(document->sourceString(), QStringLiteral("return 42\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->editorModel()->isEditable());
    // The editor's window closes: the sheet goes, the script is editable again.
    document->externalEditorDidClose(QVariant());
    ASSERT_TRUE(RunMainLoopUntil([&] { return AppKit::AttachedSheet(window) == nullptr; }));
    EXPECT_TRUE(document->editorModel()->isEditable());
    EXPECT_FALSE(document->externalEditing().isEditingExternally());
    ExternalEditor::abortExternalEditorForDelegate(document);

    // Cancel abandons the edit: the editor's later saves no longer reach the script.
    document->doEditWithBBEdit(nullptr);
    sheet = qobject_cast<QMessageBox*>(AppKit::AttachedSheet(window));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return ExternalEditor::editCount() == 1; }));
    QPushButton* cancel = nullptr;
    for (QAbstractButton* button : sheet->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = qobject_cast<QPushButton*>(button);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(RunMainLoopUntil([&] { return AppKit::AttachedSheet(window) == nullptr; }));
    EXPECT_EQ(ExternalEditor::editCount(), 0);
    EXPECT_TRUE(document->editorModel()->isEditable());
    document->editorEditorDidModifyString(QStringLiteral("return 7\n"), QVariant());
    EXPECT_EQ(document->sourceString(), QStringLiteral("return 42\n"));
    defaults.removeObjectForKey(QStringLiteral("ODBEditorBundleID"));
}

// --- The user's road through one window ----------------------------------------------------------------

namespace {

// The titles of the variables outline's top rows.
QStringList VariableRows(ScriptDocumentBase* document)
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

// The watch expressions as "text => value" (or "=> error: ...").
QStringList WatchRows(ScriptDocumentBase* document)
{
    QStringList shown;
    ExpressionsView* view = document->resultPanes().expressionsView();
    if (!view || !view->rootItem())
        return shown;
    SOSAThreadLocker scripting;
    for (CBrowserAbstractItem* row : view->rootItem()->GetSubItems()) {
        auto* expression = dynamic_cast<ExpressionItem*>(row);
        if (!expression)
            continue;
        TCLString text;
        bool isError = false;
        expression->GetDescription(text, isError);
        shown << QString::fromStdU16String(expression->GetExpression())
                     + (isError ? QStringLiteral(" => error: ") : QStringLiteral(" => ")) + QString::fromStdU16String(text);
    }
    return shown;
}

// Clicks the breakpoint column of the gutter beside `paragraph`.
void ClickBreakpointColumn(TLOSAScriptTextView* view, SInt32 paragraph)
{
    auto* gutter = qobject_cast<TLOSAScriptGutterView*>(view->gutterView());
    ASSERT_NE(gutter, nullptr);
    QCoreApplication::processEvents();
    for (const auto& line : gutter->visibleLines()) {
        if (line.paragraph != paragraph)
            continue;
        const QPointF at(gutter->barRect().left() + gutter->barWidth() - 15, line.markTop + 4);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, at, gutter->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(gutter, &event);
        }
        return;
    }
    ADD_FAILURE() << "paragraph " << paragraph << " is not shown";
}

}  // namespace

TEST_F(ScriptWindowTest, TheUsersRoadOpenEditCompileRunAndDebugInOneWindow)
{
    // A script file as the user keeps it, opened into the program's own window.
    const fs::path file = testsupport::MakeScratchFolder("road") / "greet.applescript";
    testsupport::WriteFileBytes(file, "property greeting : \"Hello\"\n\non greet(who)\n\tset phrase to greeting & \", \" & who\n"
                                      "\treturn phrase\nend greet\n\nset answer to greet(\"Ann\")\n");
    auto* document = new ScriptDocument;
    documents.append(document);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    QString error;
    ASSERT_TRUE(document->readFromURL(url, QStringLiteral("AppleScript text"), &error)) << error.toStdString();
    document->setFileURL(url);
    document->makeWindowControllers();
    document->showWindows();
    window = document->windowControllers().value(0)->window();
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    view->setFocus(Qt::OtherFocusReason);

    // Typing at the end leaves the script uncompiled.
    view->setSelectedRange({view->length(), 0});
    QTest::keyClicks(view, QStringLiteral("return answer"));
    EXPECT_FALSE(document->isCompiled());

    // Compile from the toolbar; Option over the compiled script offers Recompile.
    AppKit::ToolbarItem* compile = Item(document, ID::CheckSyntax);
    ASSERT_NE(compile, nullptr);
    compile->validate();
    ASSERT_TRUE(compile->isEnabled());
    compile->performAction();
    ASSERT_TRUE(document->isCompiled()) << document->scriptModel()->errorNumber();
    QTest::keyPress(view, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(compile->label(), QStringLiteral("Recompile"));
    EXPECT_TRUE(compile->isEnabled());
    QTest::keyRelease(view, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(compile->label(), QStringLiteral("Compile"));

    // Run; the drawer opens on its own as the run ends and shows the result.
    ASSERT_FALSE(document->resultDrawerVisible());
    Item(document, ID::Run)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ASSERT_EQ(document->scriptModel()->errorNumber(), 0);
    EXPECT_TRUE(document->resultDrawerVisible());
    // The best form shows text as a person reads it, without the quotes of its source form.
    EXPECT_EQ(document->resultPanes().resultView()->displayedText(), QStringLiteral("Hello, Ann"));
    // The toolbar's toggle says what it will do as soon as the drawer opens or closes.
    AppKit::ToolbarItem* toggle = Item(document, ID::ToggleResult);
    ASSERT_NE(toggle, nullptr);
    for (const QString& label : {QStringLiteral("Show Result"), QStringLiteral("Hide Result")}) {
        document->doToggleResult(nullptr);
        EXPECT_EQ(toggle->label(), label);
    }

    // Debugging on; a click in the gutter sets a breakpoint inside the handler; a watch
    // expression on the handler's local.
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    ASSERT_TRUE(document->ensureCompiled(true, false));
    view = document->sourceView();
    const SInt32 breakLine = document->editorModel()->offsetToParagraph(
        SInt32(document->sourceString().indexOf(QStringLiteral("return phrase"))));
    ClickBreakpointColumn(view, breakLine);
    EXPECT_NE(document->editorModel()->paragraphBP(breakLine), 0);
    document->setExpressions({QStringLiteral("who & \"!\"")});

    // Run to the breakpoint: paused, with the commands a pause offers.
    Item(document, ID::Run)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); }));
    ASSERT_EQ(document->state(), kStatePaused) << document->scriptModel()->errorNumber();
    QCoreApplication::processEvents();
    document->windowToolbarPart().toolbar()->validateVisibleItems();
    EXPECT_EQ(Item(document, ID::Run)->label(), QStringLiteral("Resume"));
    QString title;
    EXPECT_TRUE(MenuEnabled(document, "doStepOut:"));
    EXPECT_TRUE(MenuEnabled(document, "doGotoCurrentLine:"));
    AppKit::MenuItem pause(QStringLiteral("Pause"), QStringLiteral("doPause:"));
    EXPECT_FALSE(document->validateMenuItem(pause));
    EXPECT_EQ(pause.title(), QStringLiteral("Paused"));
    EXPECT_TRUE(pause.isChecked()) << "Pause shows its check mark while the script is paused";
    AppKit::MenuItem runHandler(QStringLiteral("Run"), QStringLiteral("doExecuteWithEvent:"));
    runHandler.setTag(kRunHandlerEventTag);
    EXPECT_FALSE(document->validateMenuItem(runHandler)) << "no handler event starts while paused";

    // Both frames, the handler's locals and `me`, the watch expression on the local.
    QListView* stack = document->resultDrawerPart().stackView();
    ASSERT_EQ(stack->model()->rowCount(), 2);
    EXPECT_EQ(stack->currentIndex().row(), 1);
    const QStringList variables = VariableRows(document);
    EXPECT_TRUE(variables.contains(QStringLiteral("who"))) << variables.join(',').toStdString();
    EXPECT_TRUE(variables.contains(QStringLiteral("phrase"))) << variables.join(',').toStdString();
    auto* root = CBrowserValueItem::ValueRowOf(document->variablesOutline().view()->rootItem(), BrowserValueSource::Script);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindProperty(FOUR_CHAR_CODE("me  ")), nullptr);
    EXPECT_EQ(WatchRows(document), QStringList{QStringLiteral("who & \"!\" => \"Ann!\"")});

    if (const char* folder = std::getenv("TRACELEAF_SCREENSHOTS")) {
        // What the user sees now: the mark, the current line, both frames and the locals.
        window->resize(1100, 700);
        QTest::qWait(300);
        QDir().mkpath(QString::fromUtf8(folder));
        window->grab().save(QString::fromUtf8(folder) + QStringLiteral("/paused-script-window.png"));
    }

    // A click on the outer frame: the handler's local is gone from the expression's context.
    stack->setCurrentIndex(stack->model()->index(0, 0));
    ASSERT_EQ(WatchRows(document).size(), 1);
    EXPECT_TRUE(WatchRows(document)[0].startsWith(QStringLiteral("who & \"!\" => error: ")))
        << WatchRows(document)[0].toStdString();
    stack->setCurrentIndex(stack->model()->index(1, 0));

    // Step Over, then Stop.
    Item(document, ID::StepOver)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); }));
    Item(document, ID::Stop)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));

    // A run-time error opens the error sheet on the window, with its tabs.
    document->setSourceString(QStringLiteral("error \"boom\" number 42 from {1, 2}\n"));
    Item(document, ID::Run)->performAction();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ScriptErrorSheetController* sheet = ScriptErrorSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->numberField()->text(), QStringLiteral("42"));
    EXPECT_GE(sheet->valueTabs()->count(), 1);
    QPointer<ScriptErrorSheetController> guarded = sheet;
    sheet->doOK();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !guarded; }));
}

namespace {

// Every item of a menu and its submenus, each validated as the menu opens.
void CollectItems(QMenu* menu, QList<QAction*>& items)
{
    AppKit::MainMenu::validateMenu(menu);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        items.append(action);
        if (action->menu())
            CollectItems(action->menu(), items);
    }
}

// The program's own menu bar, built from its bundle for one test and taken down after it.
class ProgramMenus {
public:
    ProgramMenus() : m_savedBundle(Foundation::Bundle::MainBundle())
    {
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
        AppKit::MainMenu::shared().clear();
        gMainController->buildMainMenu();
    }
    ~ProgramMenus()
    {
        AppKit::MainMenu::shared().clear();
        Foundation::Bundle::SetMainBundle(m_savedBundle);
    }

private:
    decltype(Foundation::Bundle::MainBundle()) m_savedBundle;
};

}  // namespace

// The menus over a script window as the user opens them: a check only on settings the user
// turns on and off, never on commands such as Run, Stop and Pause; every title reads as words,
// in the menu bar and in the script editor's contextual menu; Go to Line in the Edit menu and
// its key open the line sheet.
TEST_F(ScriptWindowTest, MenusCheckOnlySettingsTheirTitlesReadAsWordsAndGoToLineIsThere)
{
    const ProgramMenus menus;
    ScriptDocument* document = OpenWindow(QStringLiteral("set a to 1\nset b to 2\nset c to 3\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);

    QList<QAction*> items;
    for (QMenu* menu : AppKit::MainMenu::shared().menus())
        CollectItems(menu, items);
    std::unique_ptr<QMenu> contextual(view->menuForEvent(QPointF(10, 5)));
    ASSERT_NE(contextual, nullptr);
    CollectItems(contextual.get(), items);
    for (QAction* item : items) {
        auto* menuItem = qobject_cast<AppKit::MenuItem*>(item);
        EXPECT_FALSE(testsupport::LooksLikeAKey(item->text()))
            << item->text().toStdString() << " " << (menuItem ? menuItem->action().toStdString() : std::string());
    }

    auto item = [](const char* action) { return AppKit::MainMenu::shared().itemWithAction(QString::fromLatin1(action)); };
    for (const char* command : {"doExecute:", "doStop:", "doPause:", "doCheckSyntax:"}) {
        ASSERT_NE(item(command), nullptr) << command;
        EXPECT_FALSE(item(command)->isCheckable()) << command;
    }
    for (const char* setting : {"doToggleWrapLines:", "doToggleShowInvisibles:", "doToggleDebugging:"}) {
        ASSERT_NE(item(setting), nullptr) << setting;
        EXPECT_TRUE(item(setting)->isCheckable()) << setting;
    }

    // Go to Line: in the Edit menu, with Command-L, enabled for a script of several lines.
    AppKit::MenuItem* gotoLine = item("doGotoLine:");
    ASSERT_NE(gotoLine, nullptr);
    EXPECT_EQ(gotoLine->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_TRUE(gotoLine->isEnabled());
    const QString text = view->string();
    QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    QDialog* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<QDialog*>()) && sheet->isVisible(); }));
    auto* field = sheet->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(view->string(), text) << "the key cuts no line";
    EXPECT_EQ(view->selectedRange(), (AppKit::TextRange{22, 0}));

}

// File ▸ Revert to Saved is off for a script never saved, for a saved one without changes and
// for one whose file is gone; typing turns it on, and choosing it brings back the text the file
// holds.
TEST_F(ScriptWindowTest, RevertToSavedIsOnOnlyForChangesToASavedScript)
{
    const ProgramMenus menus;
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    AppKit::MenuItem* revert = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("revertDocumentToSaved:"));
    ASSERT_NE(revert, nullptr);
    auto revertOffered = [&] { return MenuOffers(QStringLiteral("File"), revert); };

    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(revertOffered()) << "a script never saved has nothing to go back to";

    const QString path = QString::fromStdString((testsupport::MakeScratchFolder("revert") / "Saved.scpt").string());
    QString error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error))
        << error.toStdString();
    EXPECT_FALSE(revertOffered()) << "the file holds the script as it is";

    view->setSelectedRange({0, 0});
    QTest::keyClicks(view, QStringLiteral("-- draft"));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(revertOffered());
    revert->trigger();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_FALSE(document->sourceString().contains(QStringLiteral("draft")));
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 1")));
    EXPECT_FALSE(revertOffered());

    // Its file deleted while the window is open, the changes have nothing to go back to until a
    // save makes the file again.
    ASSERT_TRUE(QFile::remove(path));
    QTest::keyClicks(view, QStringLiteral("-- draft"));
    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(revertOffered()) << "the file to go back to is gone";
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("draft")));
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::Save, &error))
        << error.toStdString();
    QTest::keyClicks(view, QStringLiteral(" again"));
    EXPECT_TRUE(revertOffered()) << "the save made the file again";
}

// Edit ▸ Undo and Redo are on only when the editor holds a step to take back or to do again,
// and each chosen does its step.
TEST_F(ScriptWindowTest, UndoAndRedoAreOnOnlyWithAStepToTake)
{
    const ProgramMenus menus;
    ScriptDocument* document = OpenWindow(QStringLiteral("return 1\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    AppKit::MenuItem* undo = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("undo:"));
    AppKit::MenuItem* redo = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("redo:"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    auto offered = [](AppKit::MenuItem* item) { return MenuOffers(QStringLiteral("Edit"), item); };
    EXPECT_FALSE(offered(redo)) << "nothing was undone";

    view->setSelectedRange({0, 0});
    QTest::keyClicks(view, QStringLiteral("-- draft"));
    const QString typed = view->string();
    ASSERT_TRUE(typed.startsWith(QStringLiteral("-- draft")));
    ASSERT_TRUE(offered(undo));
    EXPECT_FALSE(offered(redo)) << "a fresh edit leaves nothing to redo";

    undo->trigger();
    EXPECT_FALSE(view->string().contains(QStringLiteral("draft")));
    ASSERT_TRUE(offered(redo));
    redo->trigger();
    EXPECT_EQ(view->string(), typed);
    EXPECT_FALSE(offered(redo));

}

// Script ▸ Clear All Breakpoints is on only while the script has a breakpoint: off in a script
// being debugged without one, on once the gutter sets one, and choosing it clears them all.
TEST_F(ScriptWindowTest, ClearAllBreakpointsIsOnOnlyWithABreakpointToClear)
{
    const ProgramMenus menus;
    ScriptDocument* document = OpenWindow(QStringLiteral("set a to 1\nset b to 2\nset c to 3\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    AppKit::MenuItem* debugging = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doToggleDebugging:"));
    AppKit::MenuItem* clearAll = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doClearAllBreakpoints:"));
    ASSERT_NE(debugging, nullptr);
    ASSERT_NE(clearAll, nullptr);
    auto offered = [](AppKit::MenuItem* item) { return MenuOffers(QStringLiteral("Script"), item); };

    EXPECT_FALSE(offered(clearAll)) << "a script without debugging has no breakpoints";
    ASSERT_TRUE(offered(debugging));
    debugging->trigger();
    ASSERT_TRUE(document->isDebuggable());
    EXPECT_FALSE(offered(clearAll)) << "debugging on, but no breakpoint set yet";

    view = document->sourceView();
    ClickBreakpointColumn(view, 1);
    ASSERT_NE(document->editorModel()->paragraphBP(1), 0);
    ASSERT_TRUE(offered(clearAll));
    clearAll->trigger();
    EXPECT_EQ(document->editorModel()->paragraphBP(1), 0);
    EXPECT_FALSE(offered(clearAll));
}

// Window ▸ Apple Event Log, over a script window, brings up the shared log window on that
// script's log.
TEST_F(ScriptWindowTest, WindowMenuShowsTheAppleEventLogOfTheFrontScript)
{
    const ProgramMenus menus;
    ScriptDocument* document = OpenWindow(QStringLiteral("log \"hello\"\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    QMenu* windows = AppKit::MainMenu::shared().menuNamed(QStringLiteral("Window"));
    AppKit::MenuItem* log = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doToggleAppleEventLog:"));
    ASSERT_NE(windows, nullptr);
    ASSERT_NE(log, nullptr) << "no menu item shows the Apple event log";
    EXPECT_TRUE(windows->actions().contains(log));
    ASSERT_TRUE(MenuOffers(QStringLiteral("Window"), log));

    log->trigger();
    ASSERT_TRUE(EventLogViewer::hasInstance());
    EventLogViewer* viewer = EventLogViewer::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->window() && viewer->window()->isVisible(); }));
    EXPECT_EQ(viewer->eventLogDocument(), static_cast<EventLogScriptDocument*>(document));
    viewer->window()->close();
}

// The navigation bar's language pop-up is wide enough for the language's whole name, the
// debugging language's long one too.
TEST_F(ScriptWindowTest, LanguagePopUpShowsTheWholeLanguageName)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("set a to 1\n"));
    auto* popUp = window->findChild<QComboBox*>(QStringLiteral("languagePopUp"));
    ASSERT_NE(popUp, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popUp->isVisible(); }));
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return popUp->currentText() == QString::fromStdU16String(document->language()->GetName());
    }));
    QCoreApplication::processEvents();
    const int needed = popUp->fontMetrics().horizontalAdvance(popUp->currentText());
    EXPECT_GE(popUp->width(), popUp->sizeHint().width()) << popUp->currentText().toStdString() << " needs "
                                                         << needed << " points of text, the pop-up is "
                                                         << popUp->width() << " wide";
}

namespace {

// Chooses `text` in a pop-up as the user does: opens its list and clicks the row.
void ChooseInPopUp(QComboBox* popUp, const QString& text)
{
    const int row = popUp->findText(text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not offered";
    popUp->showPopup();
    QAbstractItemView* list = popUp->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    const QRect area = list->visualRect(popUp->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, area.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
}

}  // namespace

// Balance (Edit > Text > Balance, Ctrl+B) with the caret inside nested tell blocks selects the
// smallest block around it; chosen again, the next block out.
TEST_F(ScriptWindowTest, BalanceSelectsTheSmallestEnclosingBlockThenTheNextOut)
{
    const ProgramMenus menus;
    const QString source = QStringLiteral("set x to 1\n"
                                          "tell application \"TextPad\"\n"
                                          "\ttell document 1\n"
                                          "\t\tget name\n"
                                          "\tend tell\n"
                                          "end tell\n"
                                          "beep\n");
    ScriptDocument* document = OpenWindow(source);
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    AppKit::MenuItem* balance = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doBalance:"));
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    // The lines the selection covers, counted from 1.
    const auto lines = [&] {
        const AppKit::TextRange selection = view->selectedRange();
        const QString text = view->string();
        const auto lineAt = [&](qsizetype offset) { return int(text.left(offset).count(QLatin1Char('\n'))) + 1; };
        return std::make_pair(lineAt(selection.location), lineAt(std::max<qsizetype>(selection.end() - 1, selection.location)));
    };

    view->setSelectedRange({source.indexOf(QStringLiteral("name")) + 2, 0});
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(lines(), std::make_pair(3, 5)) << view->selectedString().toStdString();
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(lines(), std::make_pair(2, 6)) << view->selectedString().toStdString();

    // The menu item does as the key does.
    view->setSelectedRange({source.indexOf(QStringLiteral("get")) + 1, 0});
    QMenu* edit = AppKit::MainMenu::shared().menuNamed(QStringLiteral("Edit"));
    ASSERT_NE(edit, nullptr);
    emit edit->aboutToShow();
    for (QAction* entry : edit->actions())
        if (entry->menu())
            emit entry->menu()->aboutToShow();
    ASSERT_TRUE(balance->isEnabled());
    balance->trigger();
    EXPECT_EQ(lines(), std::make_pair(3, 5)) << view->selectedString().toStdString();

    // The same in a compiled script (one whose blocks need no application), from the caret
    // anywhere on the line.
    document->setSourceString(QString(source).replace(QStringLiteral("application \"TextPad\""),
                                                      QStringLiteral("current application"))
                                  .replace(QStringLiteral("document 1"), QStringLiteral("me")));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    const QString compiled = view->string();
    const qsizetype line4 = compiled.indexOf(QStringLiteral("get name"));
    ASSERT_GE(line4, 0) << compiled.toStdString();
    for (const qsizetype caret : {line4 - 1, line4, line4 + 5, line4 + 8}) {
        view->setSelectedRange({caret, 0});
        QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(lines(), std::make_pair(3, 5)) << caret - line4 << ": " << view->selectedString().toStdString();
        QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(lines(), std::make_pair(2, 6)) << caret - line4 << ": " << view->selectedString().toStdString();
    }
}

// After a split, the navigation bar shows where the caret is in the pane the user types in:
// the pane with the keyboard focus, reached with the keys, without a click in it.
TEST_F(ScriptWindowTest, TheNavigationBarFollowsThePaneTheUserTypesInAfterASplit)
{
    QString source;
    for (int i = 1; i <= 40; ++i)
        source += QStringLiteral("set v%1 to %1\n").arg(i);
    ScriptDocument* document = OpenWindow(source);
    TLOSAScriptTextView* first = FocusEditor(document);
    ASSERT_NE(first, nullptr);
    auto* bar = window->findChild<TLOSAScriptNavBarView*>();
    ASSERT_NE(bar, nullptr);
    first->setSelectedRange({first->string().indexOf(QStringLiteral("set v30")), 0});

    QVXSplitEditorScrollView* pane = nullptr;
    for (QWidget* widget = first; widget && !pane; widget = widget->parentWidget())
        pane = qobject_cast<QVXSplitEditorScrollView*>(widget);
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->verticalSplitter(), Qt::LeftButton);
    ASSERT_EQ(window->findChildren<TLOSAScriptTextView*>().size(), 2);

    // The keys the user types go to the focused pane; the bar shows that pane's caret.
    const auto caretText = [](TLOSAScriptTextView* view) {
        const AppKit::TextRange selection = view->selectedRange();
        const QString before = view->string().left(selection.location);
        const int line = int(before.count(QLatin1Char('\n'))) + 1;
        const int column = int(selection.location - (before.lastIndexOf(QLatin1Char('\n')) + 1)) + 1;
        return QStringLiteral("%1:%2").arg(line).arg(column);
    };
    for (const auto key : {Qt::Key_Down, Qt::Key_Up}) {
        for (int i = 0; i < 25; ++i) {
            auto* typed = qobject_cast<TLOSAScriptTextView*>(QApplication::focusWidget());
            ASSERT_NE(typed, nullptr) << "no pane has the keyboard";
            QTest::keyClick(typed, key);
        }
        auto* typed = qobject_cast<TLOSAScriptTextView*>(QApplication::focusWidget());
        ASSERT_NE(typed, nullptr);
        const QString expected = caretText(typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->locationText().startsWith(expected + QLatin1Char(' ')); }))
            << "the bar shows " << bar->locationText().toStdString() << ", the focused pane's caret is at "
            << expected.toStdString();
    }
    // The other pane, focused with the keys of the window (not a click), takes the bar along.
    auto* typed = qobject_cast<TLOSAScriptTextView*>(QApplication::focusWidget());
    ASSERT_NE(typed, nullptr);
    TLOSAScriptTextView* other = nullptr;
    for (TLOSAScriptTextView* view : window->findChildren<TLOSAScriptTextView*>())
        if (view != typed)
            other = view;
    ASSERT_NE(other, nullptr);
    other->setSelectedRange({other->string().indexOf(QStringLiteral("set v7")), 0});
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    QTest::keyClick(other, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->locationText().startsWith(caretText(other) + QLatin1Char(' ')); }))
        << bar->locationText().toStdString();
}

// The debugging language chosen in the navigation bar's pop-up turns debugging on as the
// Debugging item does: the item is checked, scripting's "debugging enabled" is on and the
// gutter sets breakpoints; plain AppleScript chosen turns it all off again.
TEST_F(ScriptWindowTest, TheLanguagePopUpTheDebuggingItemAndTheGutterTellOneState)
{
    ScriptDocument* document = OpenWindow(QStringLiteral("set a to 1\nset b to 2\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    auto* popUp = window->findChild<QComboBox*>(QStringLiteral("languagePopUp"));
    ASSERT_NE(popUp, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popUp->isVisible(); }));
    COSALanguage* plain = document->language();
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(document->isDebuggable());
    ASSERT_TRUE(plain->SupportsToggleDebugging());
    // The debugging language is the one the Debugging item switches to.
    document->doToggleDebugging(nullptr);
    const QString debuggingName = QString::fromStdU16String(document->language()->GetName());
    document->doToggleDebugging(nullptr);
    ASSERT_EQ(document->language(), plain);
    ASSERT_EQ(popUp->currentText(), QString::fromStdU16String(plain->GetName()));

    ASSERT_NO_FATAL_FAILURE(ChooseInPopUp(popUp, debuggingName));
    bool checked = false;
    EXPECT_TRUE(document->isDebuggable());
    EXPECT_TRUE(MenuEnabled(document, "doToggleDebugging:", nullptr, &checked));
    EXPECT_TRUE(checked) << "Script > Debugging is not checked";
    EXPECT_EQ(popUp->currentText(), debuggingName);
    ASSERT_TRUE(view->showBreakpoints());
    ClickBreakpointColumn(view, 1);
    EXPECT_NE(document->editorModel()->paragraphBP(1), 0);

    ASSERT_NO_FATAL_FAILURE(ChooseInPopUp(popUp, QString::fromStdU16String(plain->GetName())));
    EXPECT_FALSE(document->isDebuggable());
    MenuEnabled(document, "doToggleDebugging:", nullptr, &checked);
    EXPECT_FALSE(checked);
    EXPECT_FALSE(view->showBreakpoints());
    EXPECT_EQ(popUp->currentText(), QString::fromStdU16String(plain->GetName()));
}

namespace {

// The script editor's contextual menu as a right click on its text opens it.
QMenu* OpenContextualMenu(TLOSAScriptTextView* view)
{
    const QPoint point(40, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->viewport(), &click);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

AppKit::MenuItem* ItemOf(QMenu* menu, const QString& action)
{
    for (QAction* entry : menu->actions()) {
        if (auto* item = qobject_cast<AppKit::MenuItem*>(entry); item && item->action() == action)
            return item;
        if (entry->menu())
            if (AppKit::MenuItem* inner = ItemOf(entry->menu(), action))
                return inner;
    }
    return nullptr;
}

// Counts the actions the application sends while it lives, by action.
class SentActions {
public:
    SentActions()
    {
        AppKit::SetActionObserver([this](const QString& action, QObject*, QObject*) { ++m_counts[action]; });
    }
    ~SentActions() { AppKit::SetActionObserver({}); }
    int count(const QString& action) const { return m_counts.value(action); }
    void reset() { m_counts.clear(); }

private:
    QHash<QString, int> m_counts;
};

}  // namespace

// Each command of the script editor's contextual menu, chosen there, acts once: Paste and Paste
// As String Literal insert the clipboard once, Shift Right is one step that one Undo takes
// back, Show Invisibles turns on and Wrap Lines off, and a handler chosen under Go To is
// gone to once.
TEST_F(ScriptWindowTest, TheEditorsContextualMenuRunsEachCommandOnce)
{
    const ProgramMenus menus;
    ScriptDocument* document = OpenWindow(QStringLiteral("set a to 1\non greet()\n\treturn 2\nend greet\n"));
    TLOSAScriptTextView* view = FocusEditor(document);
    ASSERT_NE(view, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("hi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::Pasteboard::clipboardHoldsText(); }));
    SentActions sent;

    auto choose = [&](const char* action) {
        sent.reset();
        QMenu* menu = OpenContextualMenu(view);
        if (!menu)
            return false;
        AppKit::MenuItem* item = ItemOf(menu, QString::fromLatin1(action));
        const bool offered = item && item->isEnabled();
        if (offered)
            item->trigger();
        menu->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(sent.count(QString::fromLatin1(action)), offered ? 1 : 0) << action;
        return offered;
    };

    const QString original = view->string();
    ASSERT_TRUE(choose("paste:"));
    EXPECT_EQ(view->string().size(), original.size() + 2) << view->string().toStdString();
    ASSERT_TRUE(choose("doPasteAsStringLiteral:"));
    EXPECT_EQ(view->string().size(), original.size() + 2 + 4) << view->string().toStdString();
    EXPECT_EQ(view->string().count(QStringLiteral("\"hi\"")), 1);

    const QString beforeShift = view->string();
    ASSERT_TRUE(choose("doShiftRight:"));
    EXPECT_NE(view->string(), beforeShift);
    AppKit::MenuItem* undo = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("undo:"));
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    EXPECT_EQ(view->string().toStdString(), beforeShift.toStdString()) << "one Undo takes back the whole shift";

    const bool invisibles = view->showInvisibles();
    ASSERT_TRUE(choose("doToggleShowInvisibles:"));
    EXPECT_NE(view->showInvisibles(), invisibles);
    const bool wrapped = view->wrapLines();
    ASSERT_TRUE(choose("doToggleWrapLines:"));
    EXPECT_NE(view->wrapLines(), wrapped);

    ASSERT_TRUE(choose("_doTOCSelection:"));
    EXPECT_EQ(view->selectedText().contains(QStringLiteral("greet")), true) << view->selectedText().toStdString();
}

// A split chosen in the editor's contextual menu, across and then along: the keys go on to a
// pane, and the navigation bar shows that pane's caret.
TEST_F(ScriptWindowTest, TheNavigationBarFollowsTheTypedPaneAfterASplitFromTheContextualMenu)
{
    QString source;
    for (int i = 1; i <= 40; ++i)
        source += QStringLiteral("set v%1 to %1\n").arg(i);
    ScriptDocument* document = OpenWindow(source);
    ASSERT_NE(FocusEditor(document), nullptr);
    auto* bar = window->findChild<TLOSAScriptNavBarView*>();
    ASSERT_NE(bar, nullptr);
    const auto caretText = [](TLOSAScriptTextView* view) {
        const AppKit::TextRange selection = view->selectedRange();
        const QString before = view->string().left(selection.location);
        const int line = int(before.count(QLatin1Char('\n'))) + 1;
        const int column = int(selection.location - (before.lastIndexOf(QLatin1Char('\n')) + 1)) + 1;
        return QStringLiteral("%1:%2").arg(line).arg(column);
    };
    int panes = 1;
    for (const char* action : {"splitVertically:", "splitHorizontally:"}) {
        auto* typed = qobject_cast<TLOSAScriptTextView*>(QApplication::focusWidget());
        ASSERT_NE(typed, nullptr) << action;
        QMenu* menu = OpenContextualMenu(typed);
        ASSERT_NE(menu, nullptr) << action;
        AppKit::MenuItem* item = ItemOf(menu, QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        ASSERT_TRUE(item->isEnabled()) << action;
        item->trigger();
        menu->close();
        QCoreApplication::processEvents();
        ASSERT_EQ(window->findChildren<TLOSAScriptTextView*>().size(), ++panes) << action;
        // The window is active again once the menu has gone (offscreen, it is told so).
        if (!QApplication::activeWindow())
            window->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<TLOSAScriptTextView*>(QApplication::focusWidget()) != nullptr; }))
            << action << ": the keyboard is with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
            << ", the active window is "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        for (int i = 0; i < 7 * panes; ++i) {
            typed = qobject_cast<TLOSAScriptTextView*>(QApplication::focusWidget());
            ASSERT_NE(typed, nullptr) << action << ": no pane has the keyboard";
            QTest::keyClick(typed, Qt::Key_Down);
        }
        const QString expected = caretText(typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->locationText().startsWith(expected + QLatin1Char(' ')); }))
            << action << ": the bar shows " << bar->locationText().toStdString() << ", the focused pane's caret is at "
            << expected.toStdString();
        EXPECT_EQ(bar->currentTextView(), typed) << action;
    }
}
