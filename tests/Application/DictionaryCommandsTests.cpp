// What a dictionary window does to scripts and to its application, through the program's own
// controller with real script windows and TextPad as a real process: tell blocks, command
// calls and event handlers written into the front script (or a new one while Option is held),
// launching, activating and quitting the application, and which items a file that is no
// application offers.
#include "PaletteFixture.h"

#include "Application/MainController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"
#include "PellamKit/DictionaryViewer/OSAXConflicts.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "QVXTextEditor/QVXClippingEngine.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "explorer/ExplorerView.h"
#include "languages/ApplicationModel.h"
#include "services/OSALock.h"

#include "../dictionary/TextPadProcess.h"
#include "support/MenuBarItem.h"
#include "support/ScratchFolder.h"

#include "AppKit/MainMenu.h"
#include "Files/Folders.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/KeyModifiers.h"
#include "MacToolboxLib/Applications.h"
#include "Processes/LaunchServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QMenuBar>
#include <QTest>

#include <csignal>
#include <memory>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;
using testsupport::MenuBarItem;
using dictionarytest::TextPadProcess;
using Look = ApplicationViewer::ItemLook;
using State = ApplicationViewer::CommandState;
using TellKind = DictionaryViewer::TellKind;

namespace {

// --- Pure tables ----------------------------------------------------------------------------

// The clipping's text as the editor would insert it with `selection` selected.
QString Expanded(const QVXClipping& clipping, const QString& selection = {})
{
    QVXClippingContext context;
    context.selection = selection;
    return QVXExpandClipping(clipping, context).text;
}

TEST(TellClippings, ShapesByKindAndTellNeeded)
{
    struct Case {
        TellKind kind;
        bool tell;
        QString selection;
        QString expected;
    };
    const QString code = QStringLiteral("count\n");
    const QString tabbed = QStringLiteral("\tcount\n");
    const Case cases[] = {
        {TellKind::TellBlock, true, {}, QStringLiteral("tell application \"TextPad\"\n\t-- your TextPad.app code goes here\nend tell\n")},
        {TellKind::TellBlock, true, QStringLiteral("beep\n"), QStringLiteral("tell application \"TextPad\"\n\tbeep\nend tell\n")},
        {TellKind::TellBlock, false, {}, QString()},
        // The selected line goes back with its line end.
        {TellKind::Command, true, QStringLiteral("beep\n"), QStringLiteral("tell application \"TextPad\"\n\tcount\nend tell\nbeep\n")},
        {TellKind::Command, false, QStringLiteral("beep\n"), QStringLiteral("count\nbeep\n")},
        {TellKind::Command, false, QStringLiteral("beep"), QStringLiteral("count\nbeep")},
        {TellKind::EventHandler, false, {}, QStringLiteral("count\n")},
        // A handler cannot sit in a tell block; it gets the application's terms instead.
        {TellKind::EventHandler, true, QStringLiteral("beep\n"),
         QStringLiteral("using terms from application \"TextPad\"\n\tcount\nend using terms from\nbeep\n")},
    };
    for (const Case& c : cases) {
        const QVXClipping clipping = DictionaryViewer::tellClipping(c.kind, c.tell, QStringLiteral("TextPad"),
                                                                    QStringLiteral("TextPad.app"), c.tell ? tabbed : code);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(clipping.text().isEmpty()) << int(c.kind);
            continue;
        }
        EXPECT_EQ(Expanded(clipping, c.selection).toStdString(), c.expected.toStdString()) << int(c.kind) << " tell " << c.tell;
    }
}

// Names of other applications and files are data: they can neither end the string literal
// nor the comment, nor be read as placeholders.
TEST(TellClippings, HostileNamesStayInsideTheirLiteralAndComment)
{
    const QVXClipping clipping = DictionaryViewer::tellClipping(
        TellKind::TellBlock, true, QStringLiteral("Evil\" to quit\\\nbeep"), QStringLiteral("x]] code\ndo shell script \"rm\"\r[[HOME]]"), {});
    EXPECT_EQ(Expanded(clipping).toStdString(),
              QStringLiteral("tell application \"Evil\\\" to quit\\\\\\nbeep\"\n"
                             "\t-- your x]] code do shell script \"rm\" [[HOME]] code goes here\nend tell\n").toStdString());
}

TEST(DictionaryWindowItems, ToolbarLooks)
{
    State notApp{.hasDictionary = true, .nameKnown = true};
    State stopped{.hasDictionary = true, .nameKnown = true, .launchable = true};
    State running = stopped;
    running.running = true;
    State background = running;
    background.fba = true;
    State explorer = running;
    explorer.explorer = true;
    explorer.drawerOpen = true;
    explorer.hasApplicationClass = true;
    struct Case {
        const char* identifier;
        State state;
        int enabled;
        const char* title;
    };
    const Case cases[] = {
        {"dictionaryToolbar.tell", notApp, 0, ""},
        {"dictionaryToolbar.activate", notApp, 0, "Launch"},
        {"dictionaryToolbar.kill", notApp, 0, ""},
        {"dictionaryToolbar.tell", stopped, 1, ""},
        {"dictionaryToolbar.activate", stopped, 1, "Launch"},
        {"dictionaryToolbar.kill", stopped, 0, ""},
        {"dictionaryToolbar.activate", running, 1, "Activate"},
        {"dictionaryToolbar.kill", running, 1, ""},
        {"dictionaryToolbar.activate", background, 0, "Activate"},
        {"dictionaryToolbar.reload", running, 0, ""},
        {"dictionaryToolbar.reload", explorer, 1, ""},
        {"dictionaryToolbar.textSize", explorer, 0, ""},
        {"dictionaryToolbar.textSize", running, -1, ""},
        {"dictionaryToolbar.toggleDiagram", running, 0, "ShowDiagram"},
        {"dictionaryToolbar.toggleDiagram", explorer, 1, "HideDiagram"},
    };
    for (const Case& c : cases) {
        const Look look = ApplicationViewer::toolbarItemLook(QString::fromLatin1(c.identifier), c.state);
        EXPECT_EQ(look.enabled, c.enabled) << c.identifier << " running " << c.state.running;
        EXPECT_EQ(look.title, QString::fromLatin1(c.title)) << c.identifier;
    }
    EXPECT_EQ(ApplicationViewer::toolbarItemLook(QStringLiteral("dictionaryToolbar.activate"), background).toolTip,
              QStringLiteral("CannotActivateFBAToolTip"));
    EXPECT_FALSE(ApplicationViewer::toolbarItemLook(QStringLiteral("dictionaryToolbar.activate"), background).toolTipFormatted);
    EXPECT_EQ(ApplicationViewer::toolbarItemLook(QStringLiteral("dictionaryToolbar.activate"), running).image,
              QStringLiteral("AppIcon"));
}

TEST(DictionaryWindowItems, MenuLooks)
{
    State notApp{.hasDictionary = true, .nameKnown = true};
    State stopped{.hasDictionary = true, .nameKnown = true, .launchable = true};
    State running = stopped;
    running.running = true;
    State nameless = running;
    nameless.nameKnown = false;
    State explorer = running;
    explorer.explorer = true;
    struct Case {
        const char* action;
        State state;
        int enabled;
        const char* title;
        bool formatted;
    };
    const Case cases[] = {
        {"doKill:", notApp, 0, "QuitApplication", false},
        {"doActivateOrLaunch:", notApp, 0, "LaunchApplication", false},
        {"doTell:", notApp, 0, "", false},
        {"doTellNewDocument:", notApp, 0, "", false},
        {"doKill:", stopped, 0, "QuitApplicationX", true},
        {"doActivateOrLaunch:", stopped, 1, "LaunchApplicationX", true},
        {"doActivateOrLaunch:", running, 1, "ActivateApplicationX", true},
        {"doActivateOrLaunch:", nameless, 1, "LaunchApplication", false},
        {"doKill:", running, 1, "QuitApplicationX", true},
        {"doOpenInNewWindow:", running, 1, "OpenXDictionaryInNewWindow", true},
        {"doOpenInNewWindow:", nameless, 0, "OpenInNewWindow", false},
        {"doRevealInFinder:", nameless, 0, "RevealInFinder", false},
        {"doGoBackward:", explorer, 0, "", false},
        {"doGoBackward:", running, -1, "", false},
        {"doUpdateExplorer:", explorer, 1, "", false},
    };
    for (const Case& c : cases) {
        const Look look = ApplicationViewer::menuItemLook(QString::fromLatin1(c.action), c.state);
        EXPECT_EQ(look.enabled, c.enabled) << c.action;
        EXPECT_EQ(look.title, QString::fromLatin1(c.title)) << c.action;
        EXPECT_EQ(look.titleFormatted, c.formatted) << c.action;
    }
}

// --- Through the program ----------------------------------------------------------------------

class DictionaryCommandsTest : public palettetest::PaletteTest {
protected:
    void TearDown() override
    {
        CarbonCore::SetKeyModifierSource({});
        for (QPointer<ApplicationViewer>& viewer : viewers)
            delete viewer.data();
        PaletteTest::TearDown();
    }
    ApplicationViewer* Viewer(const CFileSpec& file)
    {
        ApplicationViewer* viewer = ApplicationViewer::withContentsOfFileSpec(file);
        if (viewer) {
            viewer->showWindow(nullptr);
            viewers.append(viewer);
        }
        return viewer;
    }
    // The standard additions installed in the system's additions folder, as the program ships them.
    static void InstallStandardAdditions()
    {
        const fs::path folder = Files::FolderPathForType(kSystemDomain, kScriptingAdditionsFolderType);
        fs::create_directories(folder);
        if (!fs::exists(folder / "StandardAdditions.osax"))
            fs::copy(STANDARD_ADDITIONS_BUNDLE, folder / "StandardAdditions.osax", fs::copy_options::recursive);
    }
    // The scripting additions window over the standard additions, shown.
    static ScriptingAdditionsViewer* ShowAdditionsWindow()
    {
        InstallStandardAdditions();
        InstallScriptingAdditionsFactory();
        ScriptingAdditionsViewer* additions = ScriptingAdditionsViewer::scriptingAdditionsViewer();
        if (additions)
            additions->showWindow();
        return additions;
    }
    static TLOSAScriptTextView* ViewOf(ScriptDocumentBase* script) { return script->editorView()->currentTextView(); }
    // A script in the program's own script window, with its editor.
    ScriptDocumentBase* NewScript(const QString& source)
    {
        ScriptDocumentBase* script = shell->controller()->createNewScript();
        EXPECT_NE(script, nullptr);
        if (script) {
            script->setSourceString(source);
            script->updateChangeCount(AppKit::Document::ChangeCleared);
        }
        return script;
    }

    // Makes the viewer's window the one the menus act for.
    static void Activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    QList<QPointer<ApplicationViewer>> viewers;
};

TEST_F(DictionaryCommandsTest, PasteTellWrapsTheSelectedLinesAndOneUndoTakesItAway)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    const QString source = QStringLiteral("set x to 1\nset y to 2\n");
    ScriptDocumentBase* script = NewScript(source);
    script->makeKeyAndOrderFront();
    TLOSAScriptTextView* view = ViewOf(script);
    view->setSelectedRange({0, view->length()});

    ASSERT_TRUE(viewer->currentPage().mEntries.size() != 1);
    viewer->doTell();
    EXPECT_EQ(script->sourceString(), QStringLiteral("tell application \"TextPad\"\n\tset x to 1\n\tset y to 2\nend tell\n"));
    EXPECT_EQ(view->undoActionName(), QStringLiteral("Insert Tell Block"));
    view->undo();
    EXPECT_EQ(script->sourceString(), source);
}

// Paste Tell with a row of the explorer selected writes the row's object as it reads inside
// the tell block for its application: `front document`, never "of application" again.
TEST_F(DictionaryCommandsTest, PasteTellFromTheExplorerWritesTheObjectInsideItsApplicationsTell)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    viewer->modeControl()->button(1)->click();
    ASSERT_TRUE(viewer->showingExplorer());
    ExplorerView* explorer = viewer->explorerView();
    CBrowserAbstractItem* front = nullptr;
    ASSERT_TRUE(RunMainLoopUntil([&] {
        CBrowserAbstractItem* root = explorer->rootItem();
        if (!root)
            return false;
        SOSAThreadLocker scripting;
        ItemLock lock(root->GetMutex());
        for (CBrowserAbstractItem* child : root->CBrowserAbstractItem::GetSubItems())
            if (child->GetTitle() == u"front document")
                front = child;
        return front != nullptr;
    }));
    // Selected as a click selects it, once the outline shows the row.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        explorer->setCurrentIndex(explorer->indexForItem(front));
        return explorer->selectedBrowserItem() == front;
    }));

    const struct {
        const char* name;
        QString script;
        QString expected;
    } cases[] = {
        {"an empty script", QString(), QStringLiteral("tell application \"TextPad\"\n\tfront document\nend tell\n")},
        {"inside TextPad's tell block", QStringLiteral("tell application \"TextPad\"\n\t\nend tell\n"),
         QStringLiteral("tell application \"TextPad\"\n\tfront document\nend tell\n")},
    };
    for (const auto& c : cases) {
        ScriptDocumentBase* script = NewScript(c.script);
        script->makeKeyAndOrderFront();
        TLOSAScriptTextView* view = ViewOf(script);
        const qsizetype caret = c.script.indexOf(QLatin1Char('\t'));
        view->setSelectedRange({caret < 0 ? 0 : caret + 1, 0});
        ASSERT_NO_FATAL_FAILURE(Activate(viewer->window()));
        // The menu bar acts for the dictionary window once the program has it in front.
        AppKit::MenuItem* pasteTell = nullptr;
        ASSERT_TRUE(RunMainLoopUntil([&] {
            pasteTell = MenuBarItem(viewer->window(), QStringLiteral("Paste Tell"));
            return pasteTell && pasteTell->isEnabled();
        })) << c.name;
        pasteTell->trigger();
        EXPECT_EQ(script->sourceString().toStdString(), c.expected.toStdString()) << c.name;
    }
}

TEST_F(DictionaryCommandsTest, ACommandPageGivesACallWithATellOnlyWhereTheScriptIsNotAlreadyTalkingToTextPad)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    const SDEFDictionary::EntryBase* count = viewer->dictionary()->FindCommandByName(u"count");
    ASSERT_NE(count, nullptr);
    viewer->showDocumentationForEntry(count);
    ASSERT_EQ(viewer->currentPage().mEntries.size(), 1u);

    // No tell context: the call goes inside a new tell block.
    ScriptDocumentBase* plain = NewScript(QString());
    plain->makeKeyAndOrderFront();
    viewer->doTell();
    const QString wrapped = plain->sourceString();
    EXPECT_TRUE(wrapped.startsWith(QStringLiteral("tell application \"TextPad\"\n\t"))) << wrapped.toStdString();
    EXPECT_TRUE(wrapped.contains(QStringLiteral("count"))) << wrapped.toStdString();
    EXPECT_EQ(ViewOf(plain)->undoActionName(), QStringLiteral("Insert Command"));

    // Inside a tell block for TextPad: no tell inside the tell.
    ScriptDocumentBase* inside = NewScript(QStringLiteral("tell application \"TextPad\"\n\t\nend tell\n"));
    inside->makeKeyAndOrderFront();
    ViewOf(inside)->setSelectedRange({28, 0});
    viewer->doTell();
    const QString nested = inside->sourceString();
    EXPECT_EQ(nested.count(QStringLiteral("tell application")), 1) << nested.toStdString();
    EXPECT_TRUE(nested.contains(QStringLiteral("count"))) << nested.toStdString();

    // TextPad as the script's default target counts as a tell context.
    ScriptDocumentBase* targeted = NewScript(QString());
    const FSRef file = textPad.Application();
    AEDesc target{typeNull, nullptr};
    ASSERT_EQ(AECreateDesc(typeFSRef, &file, sizeof file, &target), noErr);
    targeted->setDefaultTarget(target);
    AEDisposeDesc(&target);
    targeted->makeKeyAndOrderFront();
    viewer->doTell();
    const QString bare = targeted->sourceString();
    EXPECT_FALSE(bare.contains(QStringLiteral("tell application"))) << bare.toStdString();
    EXPECT_TRUE(bare.contains(QStringLiteral("count"))) << bare.toStdString();

    // A plain tell block asked for inside TextPad's tell block has nothing to add.
    viewer->showDocumentation({});
    const QString before = inside->sourceString();
    inside->makeKeyAndOrderFront();
    ViewOf(inside)->setSelectedRange({28, 0});
    viewer->doTell();
    EXPECT_EQ(inside->sourceString(), before);
}

// The selected lines of a script go back below the call with their line end: the line after
// them stays a line of its own.
TEST_F(DictionaryCommandsTest, ACommandPastedIntoTheMiddleOfAScriptKeepsTheLinesBelowApart)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    const SDEFDictionary::EntryBase* count = viewer->dictionary()->FindCommandByName(u"count");
    ASSERT_NE(count, nullptr);
    viewer->showDocumentationForEntry(count);

    const QString source = QStringLiteral("set x to 1\nset y to 2\nset z to 3\n");
    const struct {
        AppKit::TextRange selection;  // in "set y to 2" or over it and the line below
        QString below;
    } cases[] = {
        {{15, 0}, QStringLiteral("end tell\nset y to 2\nset z to 3\n")},
        {{11, 13}, QStringLiteral("end tell\nset y to 2\nset z to 3\n")},
    };
    for (const auto& c : cases) {
        ScriptDocumentBase* script = NewScript(source);
        script->makeKeyAndOrderFront();
        ViewOf(script)->setSelectedRange(c.selection);
        viewer->doTell();
        const QString text = script->sourceString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("set x to 1\ntell application \"TextPad\"\n\t"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.below)) << text.toStdString();
    }
}

// The menus give Command-= to Replace and Command-F to the text Find panel; in a dictionary
// window the first makes the page's text larger and the second goes to its search field.
TEST_F(DictionaryCommandsTest, TheDictionaryWindowsOwnKeysReachIt)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    viewer->browserView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->browserView()->hasFocus(); }));

    // Command-= is answered as the menu's Command-+, Bigger Text.
    std::unique_ptr<QMenu> dictionaryMenu(AppKit::MainMenu::shared().menu(QStringLiteral("Dictionary")));
    AppKit::MainMenu::shared().addItem(dictionaryMenu.get(), QStringLiteral("Bigger Text"), QStringLiteral("doLargerText:"),
                                       {QStringLiteral("+"), AppKit::CommandKeyMask});
    const double before = viewer->webView()->textSizeMultiplier();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(viewer->webView()->textSizeMultiplier(), before);
    EXPECT_TRUE(viewer->browserView()->hasFocus());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->searchField()->hasFocus(); }));
    EXPECT_EQ(QApplication::activeWindow(), window) << "the text Find panel came up";
}

TEST_F(DictionaryCommandsTest, AnEventPageGivesAHandlerAndAnAdditionsCommandNoTell)
{
    const fs::path sdef = scratch / "Events.sdef";
    testsupport::WriteFileBytes(sdef, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<dictionary title=\"Events\"><suite name=\"Hooks\" code=\"Hook\">"
                                      "<event name=\"document opened\" code=\"Hookdopn\">"
                                      "<direct-parameter type=\"text\"/></event></suite></dictionary>\n");
    ApplicationViewer* events = ApplicationViewer::withContentsOfFile(QString::fromStdString(sdef.string()));
    ASSERT_NE(events, nullptr);
    viewers.append(events);
    const SDEFDictionary::EntryBase* opened = events->dictionary()->FindCommandByName(u"document opened");
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(DictionaryViewer::tellKindOf(opened), TellKind::EventHandler);

    ScriptDocumentBase* script = NewScript(QString());
    script->makeKeyAndOrderFront();
    ASSERT_TRUE(DictionaryViewer::insertTellBlockFor(opened, events->dictionary()));
    const QString handler = script->sourceString();
    EXPECT_TRUE(handler.contains(QStringLiteral("document opened"))) << handler.toStdString();
    EXPECT_TRUE(handler.contains(QStringLiteral("end "))) << handler.toStdString();
    EXPECT_EQ(ViewOf(script)->undoActionName(), QStringLiteral("Insert Event Handler"));

    InstallStandardAdditions();
    InstallScriptingAdditionsFactory();
    aux::smart_ptr<Dictionary> additions = gApplicationModel.GetScriptingAdditionsDictionary(false);
    ASSERT_TRUE(additions.get() != nullptr);
    ASSERT_TRUE(additions->IsScriptingAddition());
    const SDEFDictionary::EntryBase* dialog = additions.get()->FindCommandByName(u"display dialog");
    ASSERT_NE(dialog, nullptr);
    ScriptDocumentBase* other = NewScript(QString());
    other->makeKeyAndOrderFront();
    ASSERT_TRUE(DictionaryViewer::insertTellBlockFor(dialog, additions.get()));
    const QString call = other->sourceString();
    EXPECT_FALSE(call.contains(QStringLiteral("tell"))) << call.toStdString();
    EXPECT_TRUE(call.contains(QStringLiteral("display dialog"))) << call.toStdString();
    // A plain tell block for an addition has nothing to write.
    EXPECT_FALSE(DictionaryViewer::insertTellBlockFor(nullptr, additions.get()));
    EXPECT_FALSE(DictionaryViewer::insertTellBlockFor(dialog, nullptr));
}

TEST_F(DictionaryCommandsTest, OptionWritesIntoANewScript)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    ScriptDocumentBase* front = NewScript(QStringLiteral("beep\n"));
    front->makeKeyAndOrderFront();
    const QList<ScriptDocumentBase*> before = shell->controller()->openScripts();

    CarbonCore::SetKeyModifierSource([] { return UInt32(optionKey); });
    viewer->doTellNewDocument();
    CarbonCore::SetKeyModifierSource({});

    EXPECT_EQ(front->sourceString(), QStringLiteral("beep\n"));
    const QList<ScriptDocumentBase*> after = shell->controller()->openScripts();
    ASSERT_EQ(after.size(), before.size() + 1);
    ScriptDocumentBase* created = nullptr;
    for (ScriptDocumentBase* script : after)
        if (!before.contains(script))
            created = script;
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->sourceString().startsWith(QStringLiteral("tell application \"TextPad\"\n")))
        << created->sourceString().toStdString();
    created->close();
}

// The script the command made: the one open now that was not open before, or none.
ScriptDocumentBase* MadeScript(const QList<ScriptDocumentBase*>& before, const QList<ScriptDocumentBase*>& after)
{
    for (ScriptDocumentBase* script : after)
        if (!before.contains(script))
            return script;
    return nullptr;
}

TEST_F(DictionaryCommandsTest, PasteTellInNewScriptFromTheMenuWritesIntoANewScriptWithNoKeyHeld)
{
    // The command is an item of its own in the Dictionary menu, chosen without Option: the
    // front script stays as it is in both kinds of dictionary window.
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    const SDEFDictionary::EntryBase* count = viewer->dictionary()->FindCommandByName(u"count");
    ASSERT_NE(count, nullptr);
    viewer->showDocumentationForEntry(count);

    ScriptingAdditionsViewer* additions = ShowAdditionsWindow();
    ASSERT_NE(additions, nullptr);
    QPointer<ScriptingAdditionsViewer> guard = additions;
    const SDEFDictionary::EntryBase* dialog = additions->dictionary()->FindCommandByName(u"display dialog");
    ASSERT_NE(dialog, nullptr);
    additions->showDocumentationForEntry(dialog);

    struct Case {
        QWidget* window;
        const char* written;
    };
    for (const Case& one : {Case{viewer->window(), "count"}, Case{additions->window(), "display dialog"}}) {
        ScriptDocumentBase* front = NewScript(QStringLiteral("beep\n"));
        front->makeKeyAndOrderFront();
        const QList<ScriptDocumentBase*> before = shell->controller()->openScripts();
        ASSERT_NO_FATAL_FAILURE(Activate(one.window));
        AppKit::MenuItem* item = MenuBarItem(one.window, QStringLiteral("Paste Tell in New Script"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << one.written;
        item->trigger();

        EXPECT_EQ(front->sourceString(), QStringLiteral("beep\n")) << one.written;
        ScriptDocumentBase* created = MadeScript(before, shell->controller()->openScripts());
        ASSERT_NE(created, nullptr) << one.written << ": no new script";
        EXPECT_TRUE(created->sourceString().contains(QString::fromLatin1(one.written))) << created->sourceString().toStdString();
        created->close();
    }
    if (guard)
        guard->window()->close();
}

// The pid of the running process of the application, 0 when none runs.
pid_t RunningPid(const CFileSpec& application)
{
    ProcessSerialNumber psn{0, 0};
    pid_t pid = 0;
    if (!GetApplicationPSN(application, psn) || GetProcessPID(&psn, &pid) != noErr)
        return 0;
    return pid;
}

TEST_F(DictionaryCommandsTest, LaunchThenActivateThenQuitWithoutWaitingForAReply)
{
    TextPadProcess textPad;  // installed, not started
    const CFileSpec file = textPad.Application();
    ApplicationViewer* viewer = Viewer(file);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->isLaunchable());
    ASSERT_FALSE(viewer->isRunning());
    AppKit::ToolbarItem* activate = nullptr;
    for (AppKit::ToolbarItem* item : viewer->toolbar()->items())
        if (item->identifier() == QLatin1String("dictionaryToolbar.activate"))
            activate = item;
    ASSERT_NE(activate, nullptr);
    viewer->validateToolbarItem(*activate);
    EXPECT_EQ(activate->label(), QStringLiteral("Launch"));

    viewer->doActivateOrLaunch();
    ASSERT_TRUE(RunMainLoopUntil([&] { return IsApplicationRunning(file); }));
    const pid_t launched = RunningPid(file);
    viewer->periodic();
    EXPECT_TRUE(viewer->isRunning());
    viewer->validateToolbarItem(*activate);
    EXPECT_EQ(activate->label(), QStringLiteral("Activate"));
    AppKit::MenuItem quit(QString(), QStringLiteral("doKill:"));
    EXPECT_TRUE(viewer->validateMenuItem(quit));
    EXPECT_EQ(quit.title(), QStringLiteral("Quit TextPad"));

    ASSERT_GT(launched, 0);
    viewer->doKill();
    const bool ended = RunMainLoopUntil([&] { return !IsApplicationRunning(file); });
    if (!ended)
        ::kill(launched, SIGKILL);
    ASSERT_TRUE(ended);
    viewer->periodic();
    EXPECT_FALSE(viewer->isRunning());
    viewer->validateToolbarItem(*activate);
    EXPECT_EQ(activate->label(), QStringLiteral("Launch"));
}

TEST_F(DictionaryCommandsTest, TheDictionaryMenuLaunchesActivatesAndQuitsTheApplicationByItsName)
{
    // The commands of the toolbar's Launch/Activate and Quit are in the menu bar too, titled
    // with the application's name as it runs or not.
    TextPadProcess textPad;  // installed, not started
    const CFileSpec file = textPad.Application();
    ApplicationViewer* viewer = Viewer(file);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NO_FATAL_FAILURE(Activate(viewer->window()));
    AppKit::MenuItem* launch = MenuBarItem(viewer->window(), QStringLiteral("Launch TextPad"));
    ASSERT_NE(launch, nullptr);
    ASSERT_TRUE(launch->isEnabled());
    AppKit::MenuItem* quit = MenuBarItem(viewer->window(), QStringLiteral("Quit TextPad"));
    ASSERT_NE(quit, nullptr);
    EXPECT_FALSE(quit->isEnabled()) << "Quit is on while the application does not run";

    launch->trigger();
    ASSERT_TRUE(RunMainLoopUntil([&] { return IsApplicationRunning(file); }));
    const pid_t launched = RunningPid(file);
    viewer->periodic();
    EXPECT_NE(MenuBarItem(viewer->window(), QStringLiteral("Activate TextPad")), nullptr);
    quit = MenuBarItem(viewer->window(), QStringLiteral("Quit TextPad"));
    ASSERT_NE(quit, nullptr);
    ASSERT_TRUE(quit->isEnabled());

    quit->trigger();
    const bool ended = RunMainLoopUntil([&] { return !IsApplicationRunning(file); });
    if (!ended)
        ::kill(launched, SIGKILL);
    ASSERT_TRUE(ended);
    viewer->periodic();
    EXPECT_NE(MenuBarItem(viewer->window(), QStringLiteral("Launch TextPad")), nullptr);
}

TEST_F(DictionaryCommandsTest, AFileThatIsNoApplicationOffersNoTellActivateOrQuit)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    FSRef sdef;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(textPad.SdefPath().c_str()), &sdef, nullptr), noErr);
    ApplicationViewer* viewer = Viewer(CFileSpec(sdef));
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->isLaunchable());
    for (const char* action : {"doTell:", "doTellNewDocument:", "doActivateOrLaunch:", "doKill:"}) {
        AppKit::MenuItem item(QString(), QString::fromLatin1(action));
        EXPECT_FALSE(viewer->validateMenuItem(item)) << action;
    }
    for (AppKit::ToolbarItem* item : viewer->toolbar()->items()) {
        const QString identifier = item->identifier();
        if (identifier == QLatin1String("dictionaryToolbar.tell") || identifier == QLatin1String("dictionaryToolbar.activate") ||
            identifier == QLatin1String("dictionaryToolbar.kill")) {
            EXPECT_FALSE(viewer->validateToolbarItem(*item)) << identifier.toStdString();
        }
    }
}

// --- Through the menu bar of a dictionary window ---------------------------------------------------

TEST_F(DictionaryCommandsTest, TheDictionaryMenuWalksTheHistoryAndSwitchesThePageOptions)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    const SDEFDictionary::EntryBase* count = viewer->dictionary()->FindCommandByName(u"count");
    ASSERT_NE(count, nullptr);

    AppKit::MenuItem* back = MenuBarItem(window, QStringLiteral("Back"));
    AppKit::MenuItem* forward = MenuBarItem(window, QStringLiteral("Forward"));
    ASSERT_TRUE(back && forward);
    EXPECT_FALSE(back->isEnabled()) << "no page to go back to yet";
    const SDEFDictionary::EntryBase* close = viewer->dictionary()->FindCommandByName(u"close");
    ASSERT_NE(close, nullptr);
    viewer->showDocumentationForEntry(count);
    viewer->showDocumentationForEntry(close);
    MenuBarItem(window, QStringLiteral("Back"));
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    ASSERT_EQ(viewer->currentPage().mEntries.size(), 1u);
    EXPECT_EQ(viewer->currentPage().mEntries.front(), count);
    MenuBarItem(window, QStringLiteral("Forward"));
    ASSERT_TRUE(forward->isEnabled());
    forward->trigger();
    ASSERT_EQ(viewer->currentPage().mEntries.size(), 1u);
    EXPECT_EQ(viewer->currentPage().mEntries.front(), close);

    struct Option {
        const char* title;
        bool (DictionaryViewer::*shown)() const;
    };
    for (const Option& option : {Option{"Inherited Elements", &DictionaryViewer::showInheritedElements},
                                 Option{"Inherited Properties", &DictionaryViewer::showInheritedProperties},
                                 Option{"Four-Character Codes", &DictionaryViewer::showAECodes}}) {
        AppKit::MenuItem* item = MenuBarItem(window, QString::fromLatin1(option.title));
        ASSERT_NE(item, nullptr) << option.title;
        const bool before = (viewer->*option.shown)();
        EXPECT_EQ(item->state(), before ? AppKit::OnState : AppKit::OffState) << option.title;
        ASSERT_TRUE(item->isEnabled()) << option.title;
        item->trigger();
        EXPECT_NE((viewer->*option.shown)(), before) << option.title;
        MenuBarItem(window, QString::fromLatin1(option.title));
        EXPECT_EQ(item->state(), before ? AppKit::OffState : AppKit::OnState) << option.title;
        item->trigger();
    }

    // A script window in front has none of this.
    ScriptDocumentBase* script = NewScript(QString());
    script->makeKeyAndOrderFront();
    QWidget* scriptWindow = WindowOf(script);
    ASSERT_NE(scriptWindow, nullptr);
    ASSERT_NO_FATAL_FAILURE(Activate(scriptWindow));
    for (const char* title : {"Back", "Inherited Properties", "Export SDEF…", "Find Scripting Addition Conflicts"}) {
        AppKit::MenuItem* item = MenuBarItem(scriptWindow, QString::fromUtf8(title));
        ASSERT_NE(item, nullptr) << title;
        EXPECT_FALSE(item->isEnabled()) << title;
    }
}

TEST_F(DictionaryCommandsTest, TheFileMenuOpensASecondWindowShowsTheFileAndFindsConflicts)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    const QString name = window->windowTitle();
    ASSERT_FALSE(name.isEmpty());

    AppKit::MenuItem* reveal = MenuBarItem(window, QStringLiteral("Show “%1” in File Manager").arg(name));
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(reveal->isEnabled());
    // The file manager is asked for the folder the application's package lies in, not for
    // the package's insides.
    QList<QUrl> opened;
    Processes::SetSystemOpener([&opened](const QUrl& url) {
        opened.append(url);
        return OSStatus(noErr);
    });
    reveal->trigger();
    Processes::SetSystemOpener({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(
                          QString::fromStdString(std::filesystem::path(textPad.BundlePath()).parent_path().string()))});

    AppKit::MenuItem* again = MenuBarItem(window, QStringLiteral("Open %1 Dictionary in New Window").arg(name));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->isEnabled());
    const qsizetype open = PellamDocumentController::openDictionaries().size();
    again->trigger();
    const QList<ApplicationViewer*>& now = PellamDocumentController::openDictionaries();
    ASSERT_EQ(now.size(), open + 1);
    ApplicationViewer* second = now.back();
    viewers.append(second);
    EXPECT_NE(second, viewer);
    EXPECT_TRUE(second->window()->isVisible());
    EXPECT_EQ(second->window()->windowTitle(), name);

    // The conflict check writes its findings to the log, one line per clash after its start.
    InstallStandardAdditions();
    QStringList lines;
    SetConflictLogSink([&lines](const QString& line) { lines.append(line); });
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    AppKit::MenuItem* conflicts = MenuBarItem(window, QStringLiteral("Find Scripting Addition Conflicts"));
    ASSERT_NE(conflicts, nullptr);
    ASSERT_TRUE(conflicts->isEnabled());
    conflicts->trigger();
    SetConflictLogSink({});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("doFindOSAXConflicts: "))) << lines.front().toStdString();
}

// The page exported from the File menu, named in the save panel by keys, is a dictionary the
// program reads again with the same command in it.
TEST_F(DictionaryCommandsTest, ExportSDEFWritesAPageTheDictionaryLoaderReadsBack)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    AppKit::MenuItem* exportItem = MenuBarItem(window, QStringLiteral("Export SDEF…"));
    ASSERT_NE(exportItem, nullptr);
    EXPECT_FALSE(exportItem->isEnabled()) << "the start page has no entries to export";

    const SDEFDictionary::EntryBase* count = viewer->dictionary()->FindCommandByName(u"count");
    ASSERT_NE(count, nullptr);
    viewer->showDocumentationForEntry(count);
    MenuBarItem(window, QStringLiteral("Export SDEF…"));
    ASSERT_TRUE(exportItem->isEnabled());
    exportItem->trigger();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = window->findChild<QFileDialog*>();
        return panel && panel->isVisible();
    }));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("count.xml"));
    const fs::path target = scratch / "count.sdef";
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Keys go where a user's would: the name field, or the completion list over it.
    auto keyTarget = [&]() -> QWidget* { return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field; };
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QString::fromStdString(target.string()))
        QTest::keyClick(keyTarget(), c.toLatin1());
    ASSERT_EQ(field->text().toStdString(), target.string());
    QPointer<QFileDialog> panelAlive = panel;
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(target); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panelAlive; })) << "the panel outlives its answer";

    ApplicationViewer* reread = ApplicationViewer::withContentsOfFile(QString::fromStdString(target.string()));
    ASSERT_NE(reread, nullptr);
    viewers.append(reread);
    EXPECT_NE(reread->dictionary()->FindCommandByName(u"count"), nullptr);
}

// The magnifier at the start of the search field opens the options menu: its check marks
// show the options, a matching mode replaces the one in use and searches again.
TEST_F(DictionaryCommandsTest, TheSearchFieldsMenuSetsWhatTheSearchFinds)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = viewer->searchField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("ount"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(viewer->searchResultsVisible());
    const size_t containing = viewer->searchResultsView()->results().size();
    ASSERT_GT(containing, 0u) << "\"count\" contains \"ount\"";

    auto* opener = field->findChild<QAction*>(QStringLiteral("searchOptions"));
    ASSERT_NE(opener, nullptr);
    QWidget* magnifier = nullptr;
    for (QObject* shown : opener->associatedObjects())
        if (auto* button = qobject_cast<QWidget*>(shown); button && button != field)
            magnifier = button;
    ASSERT_NE(magnifier, nullptr);
    ASSERT_TRUE(magnifier->isVisible());
    EXPECT_LT(magnifier->geometry().center().x(), field->width() / 2) << "the magnifier starts the field";
    QTest::mouseClick(magnifier, Qt::LeftButton);
    QMenu* menu = viewer->searchOptionsMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    const auto item = [&](const QString& title) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    for (const char* title : {"Suites", "Commands", "Names", "Codes", "Contains"}) {
        ASSERT_NE(item(QString::fromLatin1(title)), nullptr) << title;
        EXPECT_TRUE(item(QString::fromLatin1(title))->isChecked()) << title;
    }
    for (const char* title : {"Exact Match", "Begins With", "Ends With"}) {
        ASSERT_NE(item(QString::fromLatin1(title)), nullptr) << title;
        EXPECT_FALSE(item(QString::fromLatin1(title))->isChecked()) << title;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item(QStringLiteral("Exact Match"))).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_EQ(viewer->searchOptions() & DictionaryViewer::kMatchModeMask, 0x1000u);
    EXPECT_EQ(viewer->searchOptions() & ~DictionaryViewer::kMatchModeMask, DictionaryViewer::kDefaultSearchFlags & ~DictionaryViewer::kMatchModeMask)
        << "the kinds and fields stay";
    EXPECT_TRUE(viewer->searchResultsView()->results().empty()) << "no entry is named \"ount\" exactly";

    // A kind switched off is left out of the next search, and its mark goes.
    QTest::mouseClick(magnifier, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(item(QStringLiteral("Exact Match"))->isChecked());
    EXPECT_FALSE(item(QStringLiteral("Contains"))->isChecked());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item(QStringLiteral("Commands"))).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_EQ(viewer->searchOptions() & 0x8, 0u);
}

// Closing a dictionary window at once after its export was confirmed, before the program has
// turned to anything else, leaves the written file and a program that goes on.
TEST_F(DictionaryCommandsTest, ClosingTheWindowRightAfterAnExportKeepsTheFile)
{
    TextPadProcess textPad;
    ApplicationViewer* viewer = Viewer(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    QPointer<QWidget> window = viewer->window();
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    viewer->showDocumentationForEntry(viewer->dictionary()->FindCommandByName(u"count"));
    AppKit::MenuItem* exportItem = MenuBarItem(window, QStringLiteral("Export SDEF…"));
    ASSERT_NE(exportItem, nullptr);
    ASSERT_TRUE(exportItem->isEnabled());
    exportItem->trigger();
    QPointer<QFileDialog> panel;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = window->findChild<QFileDialog*>();
        return panel && panel->isVisible();
    }));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    const fs::path target = scratch / "count-closed.sdef";
    field->setText(QString::fromStdString(target.string()));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(fs::exists(target)) << "the answer writes the file at once";
    // The panel waits for its deletion; the window goes first.
    ASSERT_FALSE(panel.isNull());
    AppKit::MenuItem* close = MenuBarItem(window, QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() && panel.isNull(); })) << "the window stays";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GT(fs::file_size(target), 0u);
    ApplicationViewer* reread = ApplicationViewer::withContentsOfFile(QString::fromStdString(target.string()));
    ASSERT_NE(reread, nullptr);
    viewers.append(reread);
    EXPECT_NE(reread->dictionary()->FindCommandByName(u"count"), nullptr);
}

// The scripting additions window pastes the call of the command its page shows.
TEST_F(DictionaryCommandsTest, TheAdditionsWindowPastesTheCallOfItsPagesCommand)
{
    ScriptingAdditionsViewer* additions = ShowAdditionsWindow();
    ASSERT_NE(additions, nullptr);
    QPointer<ScriptingAdditionsViewer> guard = additions;
    const SDEFDictionary::EntryBase* dialog = additions->dictionary()->FindCommandByName(u"display dialog");
    ASSERT_NE(dialog, nullptr);

    ScriptDocumentBase* script = NewScript(QString());
    script->makeKeyAndOrderFront();
    QWidget* window = additions->window();
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    AppKit::MenuItem* tell = MenuBarItem(window, QStringLiteral("Paste Tell"));
    ASSERT_NE(tell, nullptr);
    EXPECT_FALSE(tell->isEnabled()) << "the start page shows no command";
    additions->showDocumentationForEntry(dialog);
    MenuBarItem(window, QStringLiteral("Paste Tell"));
    ASSERT_TRUE(tell->isEnabled());
    tell->trigger();
    const QString call = script->sourceString();
    EXPECT_TRUE(call.contains(QStringLiteral("display dialog"))) << call.toStdString();
    EXPECT_FALSE(call.contains(QStringLiteral("tell"))) << call.toStdString();

    // The toolbar's Paste Tell button does the same.
    AppKit::Toolbar* toolbar = additions->toolbar();
    ASSERT_NE(toolbar, nullptr);
    AppKit::ToolbarItem* tellItem = nullptr;
    for (AppKit::ToolbarItem* item : toolbar->items())
        if (item->identifier() == QLatin1String("osaxDictionaryView.tell"))
            tellItem = item;
    ASSERT_NE(tellItem, nullptr) << "the additions window's toolbar has no Paste Tell";
    EXPECT_EQ(tellItem->label(), QStringLiteral("Paste Tell"));
    toolbar->validateVisibleItems();
    QWidget* button = toolbar->bar()->widgetForAction(tellItem->barAction());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << "the button hides behind the toolbar's overflow";
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(script->sourceString().count(QStringLiteral("display dialog")), 2) << script->sourceString().toStdString();
    // A page of no single command leaves it disabled.
    additions->showDocumentation({});
    toolbar->validateVisibleItems();
    EXPECT_FALSE(button->isEnabled());

    if (guard)
        guard->window()->close();
}

}  // namespace
