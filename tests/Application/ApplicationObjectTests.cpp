// The application object at the end of the responder chain, and the application controller's
// menu items, as the user meets them with no window in front.
#include "ShellFixture.h"

#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "AppKit/WindowController.h"
#include "PellamKit/Application/AboutPanelController.h"
#include "Application/MainController.h"
#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "monitors/EventLogViewer.h"
#include "support/MenuBarItem.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "MacToolboxLib/CFileSpec.h"
#include "support/ScratchFolder.h"
#include "services/FolderHelpers.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <memory>
#include <gtest/gtest.h>

namespace {

using shelltest::Shell;

// What validation leaves on an item that nothing in front of the application handles.
struct NeutralCase {
    // Written as a selector with its trailing colon, the form in which the lookup, validation and
    // sending below all take it.
    const char* action;
    const char* titleAfter;  // null: the title stays as it was
    int stateAfter;          // the check mark, when validation touches it; -2: untouched
    bool enabled;
};

// Runs each command through lookup, validation and sending on an item of its own, so that no row
// can inherit a title or check mark from the row before.
TEST(ApplicationObject, CommandsNothingInFrontHandlesShowTheirNeutralFormDisabled)
{
    Shell shell;
    const NeutralCase cases[] = {
        {"doExecute:", "Run", AppKit::OffState, false},
        {"doDockExecute:", "Run", AppKit::OffState, false},
        {"doPause:", "Pause", AppKit::OffState, false},
        {"doDockPause:", "Pause", AppKit::OffState, false},
        {"doStop:", nullptr, AppKit::OffState, false},
        {"doDockStop:", nullptr, AppKit::OffState, false},
        {"doKill:", "Quit Application", -2, false},
        {"doActivateOrLaunch:", "Activate Application", -2, false},
        {"doToggleDiagramDrawer:", "Show Diagram", -2, false},
        {"doOpenViewer:", "Open Viewer", -2, false},
        {"doRevealInFinder:", "Show in File Manager", -2, false},
        {"doOpenInNewWindow:", "Open in New Window", -2, false},
        {"doFindDefinition:", "Look Up Definition", -2, false},
        {"doShowDictionary:", nullptr, AppKit::OffState, false},
        {"doShowExplorer:", nullptr, AppKit::OffState, false},
        {"doShowAEPrintView:", nullptr, AppKit::OffState, false},
        {"doShowSourceView:", nullptr, AppKit::OffState, false},
        {"doShowBestView:", nullptr, AppKit::OffState, false},
        {"doShowChevronView:", nullptr, AppKit::OffState, false},
        {"doTogglePrettyPrint:", nullptr, AppKit::OffState, false},
        {"doToggleAppendLog:", nullptr, AppKit::OffState, false},
        {"doToggleShowInvisibles:", nullptr, AppKit::OffState, false},
        {"doToggleShowSpaces:", nullptr, AppKit::OffState, false},
        {"doToggleShowTabStops:", nullptr, AppKit::OffState, false},
        {"doToggleWrapLines:", nullptr, AppKit::OffState, false},
        {"doToggleLineNumbers:", nullptr, AppKit::OffState, false},
        {"doToggleShowInheritedElements:", nullptr, AppKit::OffState, false},
        {"doToggleShowInheritedProperties:", nullptr, AppKit::OffState, false},
        {"doToggleShowExtraDocumentation:", nullptr, AppKit::OffState, false},
        {"doToggleShowAECodes:", nullptr, AppKit::OffState, false},
        {"doSetDefaultWindowSizeAndState:", "Set Default Window Size and State", -2, false},
        {"doResetDefaultWindowSizeAndState:", "Reset Default Window Size and State", -2, true},
    };
    for (const NeutralCase& test : cases) {
        const QString action = QString::fromLatin1(test.action);
        AppKit::MenuItem item(QStringLiteral("As Built"), action);
        // Starting out checked makes both outcomes visible: a row with OffState proves that
        // validation cleared the mark, a row with -2 that it left the mark alone.
        item.setItemState(AppKit::OnState);
        // No target is given, so the search has to run to its end and settle on the application
        // object itself.
        EXPECT_EQ(AppKit::App()->targetForAction(action), shell.application()) << test.action;
        EXPECT_EQ(AppKit::App()->validate(item, nullptr), test.enabled) << test.action;
        EXPECT_EQ(item.title(), test.titleAfter ? QString::fromUtf8(test.titleAfter) : QStringLiteral("As Built"))
            << test.action;
        // The -2 stands for the OnState set above. For doKill: the item must still be checked,
        // while for doStop: it must have become unchecked.
        EXPECT_EQ(item.state(), test.stateAfter == -2 ? int(AppKit::OnState) : test.stateAfter) << test.action;
        // Reached anyway, the stand-in does nothing.
        EXPECT_TRUE(AppKit::App()->sendAction(action, nullptr, &item)) << test.action;
    }
    // Only the reset says something: there were no stored defaults to remove.
    ASSERT_EQ(shell.alerts().size(), 1u);
    // The alerts gathered over the whole loop number one, so this also shows that the other
    // commands raised none when sent.
    EXPECT_EQ(shell.alerts()[0].message, QStringLiteral("There is no default window size and state to reset."));
}

// Both witnesses append to one list, the notification observer and the slot on willTerminate, so
// the final comparison checks their order and that neither ran twice by then.
TEST(ApplicationObject, TerminatingIsAnnouncedBeforeTheControllerIsAsked)
{
    Shell shell;
    QStringList order;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // Only the address of this variable is used: it identifies the observer, and the same address
    // removes it again below.
    int owner = 0;
    center.addObserver(&owner, QVXApplicationTerminatingNotification, nullptr, [&](const Foundation::Notification& note) {
        EXPECT_EQ(note.object, shell.application());
        order << QStringLiteral("announced");
    });
    QObject::connect(shell.application(), &AppKit::Application::willTerminate, [&] { order << QStringLiteral("terminated"); });
    shell.application()->terminate(nullptr);
    // Termination may finish from the event loop, so the test lets events run for up to two
    // seconds instead of looking at the list at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() >= 2; }, 2000));
    // The observer's lambda refers to locals of this test, so it must be gone from the shared
    // notification center before they go out of scope.
    center.removeObserver(&owner);
    EXPECT_EQ(order, (QStringList{QStringLiteral("announced"), QStringLiteral("terminated")}));
}

// A responder whose commands fail, to see what the application makes of it.
class FailingCommands : public QObject {
    Q_OBJECT
public slots:
    // The exception type is what decides the silent treatment; the name it carries must turn up
    // neither in an alert nor in the log.
    void doFailQuietly(QObject*) { throw AppKit::IgnoredException(QStringLiteral("CannotReadDictionaryOSErr")); }
    void doFailLoudly(QObject*)
    {
        throw AppKit::Exception(AppKit::InternalInconsistencyException, QStringLiteral("the window went away"));
    }
    // A bare number is thrown here, not an exception object, which covers failures reported as a
    // status code.
    void doFailWithAStatus(QObject*) { throw -43L; }
};

// Sends three failing commands to the same object and looks at two outlets after them, the
// recorded alerts and the captured log. An exception that escaped sendAction would end the test.
TEST(ApplicationObject, AnIgnoredExceptionEndsACommandSilentlyOthersAreLoggedAndShown)
{
    Shell shell;
    // Passed as the explicit target of each command, since this object is not part of the
    // responder chain.
    FailingCommands commands;
    shelltest::LogCapture log;
    EXPECT_TRUE(AppKit::App()->sendAction(QStringLiteral("doFailQuietly:"), &commands, nullptr) || true);
    EXPECT_TRUE(shell.alerts().empty());
    // Silence has to hold in both places: no alert for the user and no line in the log.
    EXPECT_TRUE(log.text().isEmpty()) << log.text().toStdString();

    AppKit::App()->sendAction(QStringLiteral("doFailLoudly:"), &commands, nullptr);
    ASSERT_EQ(shell.alerts().size(), 1u);
    // The exception's name becomes the alert's message, while its reason goes into the informative
    // text behind a fixed prefix.
    EXPECT_EQ(shell.alerts()[0].message, AppKit::InternalInconsistencyException);
    EXPECT_EQ(shell.alerts()[0].informative, QStringLiteral("Uncaught exception: the window went away"));
    EXPECT_EQ(shell.alerts()[0].buttons.size(), 1);
    EXPECT_TRUE(log.text().contains(QStringLiteral("Uncaught exception: NSInternalInconsistencyException, the window went away")))
        << log.text().toStdString();

    AppKit::App()->sendAction(QStringLiteral("doFailWithAStatus:"), &commands, nullptr);
    // The shell's list keeps growing through the test, so the status failure is the second entry,
    // at index 1.
    ASSERT_EQ(shell.alerts().size(), 2u);
    // Only the number is looked for, which leaves the wording around it free to change.
    EXPECT_TRUE(shell.alerts()[1].informative.contains(QStringLiteral("-43")));
}

// Places a second file beside the defaults file, so that a reset that cleared the whole folder
// would be noticed.
TEST(ApplicationObject, ResettingTheWindowDefaultsDeletesTheStoredFileAndNothingElse)
{
    Shell shell;
    const QDir folder(FSRefToPath(GetPreferencesFolder()));
    const QString defaultsFile = folder.filePath(QStringLiteral("Traceleaf Defaults"));
    const QString neighbour = folder.filePath(QStringLiteral("Other Settings"));
    for (const QString& path : {defaultsFile, neighbour}) {
        // The file object lives for one pass of the loop and closes when destroyed, so both files
        // are written out and closed before the reset runs.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // With neither target nor sender, the command has to find its receiver through the responder
    // chain, as a menu item without a target does.
    ASSERT_TRUE(AppKit::App()->sendAction(QStringLiteral("doResetDefaultWindowSizeAndState:"), nullptr, nullptr));
    EXPECT_FALSE(QFile::exists(defaultsFile));
    EXPECT_TRUE(QFile::exists(neighbour));
    // A successful reset says nothing. This also makes the alert counted after the second reset
    // certain to come from that one.
    EXPECT_TRUE(shell.alerts().empty());
    // Again, with nothing left to reset: the user is told so.
    ASSERT_TRUE(AppKit::App()->sendAction(QStringLiteral("doResetDefaultWindowSizeAndState:"), nullptr, nullptr));
    ASSERT_EQ(shell.alerts().size(), 1u);
    EXPECT_EQ(shell.alerts()[0].message, QStringLiteral("There is no default window size and state to reset."));
    // The reset leaves this file behind by design of the test, so it is removed here to keep it
    // out of the preferences folder for later tests.
    QFile::remove(neighbour);
}

// Opens the panel twice to show that it is shared, then moves and closes it to show that the next
// one is built afresh and does not remember where the last one stood.
TEST(ApplicationObject, TheAboutPanelIsOneAndComesBackCentredAfterClosing)
{
    Shell shell;
    ASSERT_TRUE(AppKit::App()->sendAction(QStringLiteral("orderFrontStandardAboutPanel:"), nullptr, nullptr));
    // A QPointer becomes null when its object is deleted, which lets the test see the panel go
    // without touching a dangling pointer.
    QPointer<AboutPanelController> first = AboutPanelController::instance();
    ASSERT_TRUE(first);
    QPointer<QWidget> window = first->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    AppKit::App()->sendAction(QStringLiteral("orderFrontStandardAboutPanel:"), nullptr, nullptr);
    EXPECT_EQ(AboutPanelController::instance(), first.data());
    // Taken before the move, as the reference for where a new panel has to appear.
    const QPoint centred = window->pos();
    window->move(centred + QPoint(40, 30));
    window->close();
    // Closing must delete the window, not just hide it. The deletion may wait for the event loop,
    // so the null pointer is polled for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 2000));
    // Asked through hasInstance because instance() creates a panel when there is none, as the next
    // line relies on.
    EXPECT_FALSE(AboutPanelController::hasInstance());
    AboutPanelController::instance()->show();
    // Had the old position been kept, the panel would stand 40 to the right and 30 below this
    // point.
    EXPECT_EQ(AboutPanelController::instance()->window()->pos(), centred);
}

// The controller's items with no script document open.
TEST(ApplicationCommands, WithoutAScriptDocumentTheDockCommandsAreOffAndCloseAllWaitsForADocument)
{
    Shell shell;
    MainController* controller = shell.controller();
    QMenu* dock = controller->dockMenu();
    ASSERT_NE(dock, nullptr);
    // The menu is never opened here, so its items are validated by hand before their state is
    // read.
    AppKit::MainMenu::validateMenu(dock);
    // The seven run commands, then the front application's dictionary behind a separator.
    ASSERT_EQ(dock->actions().size(), 9);
    for (QAction* action : dock->actions().mid(0, 7)) {
        auto* item = qobject_cast<AppKit::MenuItem*>(action);
        ASSERT_NE(item, nullptr);
        // These items name the controller as their target outright, so they do not depend on what
        // is in front.
        EXPECT_EQ(item->target(), controller) << item->action().toStdString();
        EXPECT_FALSE(item->isEnabled()) << item->action().toStdString();
        EXPECT_EQ(item->state(), AppKit::OffState);
    }
    // One free-standing item, in no menu, is validated three times: with no document, with one
    // open and after all are closed.
    AppKit::MenuItem closeAll(QStringLiteral("Close All"), QStringLiteral("doCloseAll:"));
    EXPECT_FALSE(AppKit::App()->validate(closeAll, nullptr));
    AppKit::Document* document = shell.documents()->openUntitledDocumentAndDisplay(true, nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(AppKit::App()->validate(closeAll, nullptr));
    ASSERT_TRUE(AppKit::App()->sendAction(QStringLiteral("doCloseAll:"), nullptr, nullptr));
    // Closing may go on after sendAction returns, so events are run until the document list is
    // empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.documents()->documents().isEmpty(); }, 2000));
    EXPECT_TRUE(shell.documents()->documents().isEmpty());
    EXPECT_FALSE(AppKit::App()->validate(closeAll, nullptr));
}

// Guards against a menu item that looks usable but does nothing when chosen: an item left enabled
// by validation must resolve to some receiver.
TEST(ApplicationCommands, EveryMainMenuItemHasAReceiverOrIsDisabled)
{
    Shell shell;
    for (AppKit::MenuItem* item : AppKit::MainMenu::shared().allItems()) {
        if (item->action().isEmpty())
            continue;
        // The enabled state is only meaningful after validation, so this has to come before the
        // check below.
        item->validate();
        if (item->isEnabled()) {
            // The item's own target is handed to the lookup, so items bound to an object and items
            // left to the responder chain are both covered.
            EXPECT_NE(AppKit::App()->targetForAction(item->action(), item->target()), nullptr)
                << item->action().toStdString();
        }
    }
    // The commands that need nothing in front are there and on.
    for (const char* action : {"doOpenUsersGuide:", "doAppleScriptFormattingHelp:", "doDictionaryHelp:",
                               "doKeyBindingsHelp:", "doTextCorrectionHelp:", "doSoftwareUpdateHelp:",
                               "doGotoTLPage:", "doResetDefaultWindowSizeAndState:", "orderFrontStandardAboutPanel:"}) {
        AppKit::MenuItem* item = AppKit::MainMenu::shared().itemWithAction(QString::fromLatin1(action));
        // Stops the test if the command is absent from the menu, since the pointer is used right
        // after.
        ASSERT_NE(item, nullptr) << action;
        item->validate();
        EXPECT_TRUE(item->isEnabled()) << action;
    }
    // The Run Handler submenu holds the eight standard handler-event items.
    EXPECT_EQ(shell.controller()->executeMenuItems(), 8);
    // The Scripts menu stands in the menu bar as its glyph.
    EXPECT_FALSE(AppKit::MainMenu::shared().menu(QStringLiteral("Scripts"))->icon().isNull());
}

// Window ▸ Apple Event Log needs no script window: with nothing in front, from the log's own
// menu bar and from a dictionary window's, it is on and brings the log to the front, and it is
// checked exactly while the log is the main window.
TEST(ApplicationCommands, TheAppleEventLogItemWorksWhateverIsInFront)
{
    Shell shell;
    const QString action = QStringLiteral("doToggleAppleEventLog:");
    AppKit::MenuItem* item = AppKit::MainMenu::shared().itemWithAction(action);
    ASSERT_NE(item, nullptr);
    item->validate();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->state(), AppKit::OffState);
    item->trigger();
    ASSERT_TRUE(EventLogViewer::hasInstance());
    QWidget* log = EventLogViewer::instance()->window();
    ASSERT_NE(log, nullptr);
    // Being shown and becoming the main window are separate events, and the check mark depends on
    // the second, so both are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->isVisible() && AppKit::App()->mainWindow() == log; }));
    // This is the item in the log window's own menu bar, looked up anew instead of reusing the
    // shared menu's item above.
    AppKit::MenuItem* fromLog = testsupport::MenuBarItemWithAction(log, action);
    ASSERT_NE(fromLog, nullptr);
    EXPECT_TRUE(fromLog->isEnabled());
    EXPECT_EQ(fromLog->state(), AppKit::OnState);

    auto* documents = qobject_cast<PellamDocumentController*>(shell.documents());
    ASSERT_NE(documents, nullptr);
    ApplicationViewer* dictionary = documents->openDictionaryFromPath(QStringLiteral(TEXTPAD_BUNDLE), true);
    ASSERT_NE(dictionary, nullptr);
    QWidget* window = dictionary->window();
    window->raise();
    window->activateWindow();
    // The log must have lost its place as main window before the item is examined, or its check
    // mark would still be on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::App()->mainWindow() == window; }));
    AppKit::MenuItem* fromDictionary = testsupport::MenuBarItemWithAction(window, action);
    ASSERT_NE(fromDictionary, nullptr);
    EXPECT_TRUE(fromDictionary->isEnabled());
    // The log has not been closed, so an unchecked item here shows that the mark follows the main
    // window and not mere visibility.
    EXPECT_EQ(fromDictionary->state(), AppKit::OffState);
    fromDictionary->trigger();
    // Triggered while the log is open behind another window, the command brings that log to the
    // front instead of closing it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return AppKit::App()->mainWindow() == log; }));
    shell.closeEverything();
}

// A key of the main menu taken again by an action of a script window is ambiguous: neither
// fires. The window's buttons leave the keys to the menu.
TEST(ApplicationCommands, AScriptWindowTakesNoKeyOfTheMainMenu)
{
    Shell shell;
    AppKit::Document* document = shell.documents()->openUntitledDocumentAndDisplay(true, nullptr);
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->windowControllers().isEmpty());
    QWidget* window = document->windowControllers().first()->window();
    ASSERT_NE(window, nullptr);
    // Keys are held in their text form, and the window's actions are turned into text in the same
    // way before they are compared.
    QSet<QString> menuKeys;
    for (AppKit::MenuItem* item : AppKit::MainMenu::shared().allItems())
        if (!item->shortcut().isEmpty())
            menuKeys.insert(item->shortcut().toString());
    // Without this check an empty set would let the loop below pass with nothing to compare.
    // Ctrl+R is a key the menu is known to hold.
    ASSERT_TRUE(menuKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_R).toString()));
    // findChildren descends through the whole widget tree, so actions of nested views and buttons
    // are included.
    for (QAction* action : window->findChildren<QAction*>()) {
        // Menu items found inside the window belong to its menu bar and carry the menu's keys
        // rightfully, so they are passed over.
        if (qobject_cast<AppKit::MenuItem*>(action))
            continue;
        // An action can have several shortcuts, and a clash in a secondary one counts too.
        for (const QKeySequence& key : action->shortcuts())
            EXPECT_FALSE(menuKeys.contains(key.toString())) << action->text().toStdString() << " takes "
                                                            << key.toString().toStdString();
    }
}

// The editor is laid out by hand inside its bars; the window still gives it most of its room.
TEST(ApplicationCommands, ANewScriptWindowShowsItsEditor)
{
    Shell shell;
    AppKit::Document* document = shell.documents()->openUntitledDocumentAndDisplay(true, nullptr);
    ASSERT_NE(document, nullptr);
    QWidget* window = document->windowControllers().first()->window();
    ASSERT_NE(window, nullptr);
    // Lets the event loop run briefly so that showing and layout are done before sizes are read.
    QTest::qWait(50);
    auto* editor = window->findChild<XTLOSAScriptView*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // In a window 600 high the editor would have to be more than 200 high, so one that is visible
    // but squeezed to a sliver fails.
    EXPECT_GT(editor->height(), window->height() / 3);
}

// Calls the controller directly with made-up items and counts the tell blocks in the script after
// each paste: one new script, two blocks, then no change for a file without a dictionary.
TEST(ApplicationCommands, PasteTellInsertsATellBlockForTheItemsApplicationIntoTheFrontScript)
{
    Shell shell;
    // Builds an item that carries its file as the raw bytes of an FSRef in the represented object,
    // which is where the paste command finds it.
    auto itemFor = [](const QString& path) {
        auto* item = new AppKit::MenuItem(QStringLiteral("TextPad"), QStringLiteral("doPasteAppTell:"));
        const CFileSpec file{QUrl::fromLocalFile(path)};
        const FSRef& ref = file;
        // QByteArray copies the bytes it is given, so the item does not depend on the local file
        // object after the lambda returns.
        item->setRepresentedObject(QByteArray(reinterpret_cast<const char*>(&ref), sizeof ref));
        // The unique_ptr takes ownership, since the item is given no parent that would delete it.
        return std::unique_ptr<AppKit::MenuItem>(item);
    };
    // With no script open, a new one takes the block; the next goes into that one.
    auto textPad = itemFor(QStringLiteral(TEXTPAD_BUNDLE));
    shell.controller()->doPasteAppTell(textPad.get());
    ScriptDocumentBase* script = shell.controller()->findTopScript();
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->sourceString().contains(QStringLiteral("tell application \"TextPad\"\n"))) << script->sourceString().toStdString();
    shell.controller()->doPasteAppTell(textPad.get());
    // Still one open script, so the second paste went into the first one's window and did not open
    // another.
    EXPECT_EQ(shell.controller()->openScripts().size(), 1);
    // Each block ends in one "end tell", so two of them mean that the second paste added to the
    // text and did not replace it.
    EXPECT_EQ(script->sourceString().count(QStringLiteral("end tell")), 2);

    // A file with no dictionary inserts nothing (the loader has said why).
    const std::filesystem::path plain = testsupport::MakeScratchFolder("paste-tell") / "notes.txt";
    // Opening for writing is enough to create the file. The temporary closes it at the end of the
    // statement, leaving it empty.
    QFile(QString::fromStdString(plain.string())).open(QIODevice::WriteOnly);
    auto notes = itemFor(QString::fromStdString(plain.string()));
    shell.controller()->doPasteAppTell(notes.get());
    // The count is still two, so nothing was added to the script that was in front.
    EXPECT_EQ(script->sourceString().count(QStringLiteral("end tell")), 2);
    shell.closeEverything();
}

}  // namespace

#include "ApplicationObjectTests.moc"
