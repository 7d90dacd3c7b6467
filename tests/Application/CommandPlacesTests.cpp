// Every command a user can reach, and each acts once: the program made as it starts (its
// application object, controllers and menu bar) with a script window in front and the real
// AppleScript and debugging components. Every enabled item of the menu bar, the tray icon's
// menu, the script editor's contextual menu and the script window's default toolbar is chosen
// once (over a stopped script, a paused one and a dictionary window), the questions and panels
// it brings up answered as a user would (Cancel), and must reach exactly one action, once,
// counted where the application sends it; every title reads as words and no two items share a
// key. The table of command places (CommandPlaces.cpp) is checked against the same running
// program. A few commands that got their place with this table are tried here by their keys
// and buttons.
#include "CommandPlaces.h"
#include "ShellFixture.h"

#include "AppKit/ActionObserver.h"
#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Sheets.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Application/MainController.h"
#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "QVXTextEditor/QVXFindEngine.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "monitors/EventLogView.h"
#include "monitors/EventLogViewer.h"
#include "Application/ProjectWindow.h"
#include "Palettes/ApplicationsPaletteController.h"
#include "Palettes/Palettes.h"
#include "Palettes/WindowsPaletteController.h"
#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "QVXInspectors/QVXInspector.h"
#include "QVXProjectEditor/QVXProjectView.h"
#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "PellamKit/Utilities/BrowserClasses/CBrowserAbstractItem.h"
#include "PellamKit/Utilities/BrowserClasses/ValueViewer.h"
#include "PellamKit/Utilities/ValueClasses/ExpressionsView.h"
#include "PellamKit/Utilities/ValueClasses/ResultView.h"
#include "support/ScratchFolder.h"
#include "services/OSALock.h"
#include "Foundation/MainThread.h"
#include "Processes/LaunchServices.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "support/ComponentBundles.h"
#include "support/MainLoop.h"
#include "support/MenuTitles.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QAbstractButton>
#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QHash>
#include <QKeySequence>
#include <QTest>
#include <QMetaMethod>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kScript = QStringLiteral("set a to 1\non greet()\n\treturn 2\nend greet\ngreet()\n");

// One action the application sent: what, to whom, from which item.
struct Sent {
    QString action;
    QPointer<QObject> receiver;
    QObject* sender = nullptr;
};

// A menu item and the path the user follows to it ("Script ▸ Run").
struct Entry {
    QString path;
    QPointer<QAction> item;
};

void Collect(QMenu* menu, const QString& path, QList<Entry>& entries)
{
    // Menus fill and validate as they open.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString here = path.isEmpty() ? action->text() : path + QStringLiteral(" ▸ ") + action->text();
        entries.append({here, action});
        if (action->menu())
            Collect(action->menu(), here, entries);
    }
}

class CommandPlaces : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        testsupport::InstallComponentBundles();
        // The update check meets a server that is not there, at once.
        qputenv("TRACELEAF_UPDATE_SERVER", "http://127.0.0.1:9");
    }

    void SetUp() override
    {
        shell = std::make_unique<shelltest::Shell>();
        // Every question is answered as a user who changes their mind: Cancel where offered.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText();
            const QStringList titles = alert.buttonTitles();
            const qsizetype cancel = titles.indexOf(QStringLiteral("Cancel"));
            return alert.buttonReturnCodes().value(cancel < 0 ? 0 : int(cancel), AppKit::AlertFirstButtonReturn);
        });
        Processes::SetSystemOpener([this](const QUrl& url) {
            opened << url;
            return OSStatus(noErr);
        });
        AppKit::SetActionObserver([this](const QString& action, QObject* receiver, QObject* sender) {
            sent.push_back({action, receiver, sender});
        });
        // Panels that run their own loop are cancelled as they come up.
        QObject::connect(&canceller, &QTimer::timeout, &canceller, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        canceller.start(20);
        QGuiApplication::clipboard()->setText(QStringLiteral("hi"));
        ASSERT_TRUE(testsupport::RunMainLoopUntil([] { return AppKit::Pasteboard::clipboardHoldsText(); }));
        OpenScript();
        ASSERT_NE(script, nullptr);
    }

    void TearDown() override
    {
        canceller.stop();
        AppKit::SetActionObserver({});
        Processes::SetSystemOpener({});
        StopScripts();
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The script window in front, its editor holding the keys.
    void OpenScript()
    {
        AppKit::Document* document = shell->documents()->openUntitledDocumentAndDisplay(true, nullptr);
        script = qobject_cast<ScriptDocument*>(document);
        if (!script)
            return;
        script->setSourceString(kScript);
        window = script->documentWindow();
        FocusScript();
    }

    void FocusScript()
    {
        if (!script || !window)
            return;
        window->showNormal();
        if (auto* kitWindow = qobject_cast<AppKit::Window*>(window.data()))
            kitWindow->makeKeyAndOrderFront(nullptr);
        AppKit::App()->noteWindowActivated(window);
        if (TLOSAScriptTextView* view = script->sourceView()) {
            view->setFocus();
            testsupport::RunMainLoopUntil([view] { return view->hasFocus(); });
        }
    }

    void StopScripts()
    {
        for (AppKit::Document* document : shell->documents()->documents())
            if (auto* each = qobject_cast<ScriptDocumentBase*>(document); each && !each->isStopped()) {
                QPointer<ScriptDocumentBase> running(each);
                each->doStop(nullptr);
                testsupport::RunMainLoopUntil([running] { return !running || running->isStopped(); });
            }
    }

    // After a command: its run over, what it brought up put away as the user would, and the
    // script window in front again (a new one if the command closed it).
    void PutAway(const QSet<QWidget*>& shownBefore)
    {
        QCoreApplication::processEvents();
        StopScripts();
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            if (!shown->isVisible() || shownBefore.contains(shown) || shown == window)
                continue;
            if (auto* dialog = qobject_cast<QDialog*>(shown))
                dialog->reject();
            else
                shown->close();
        }
        if (window)
            while (QDialog* sheet = AppKit::AttachedSheet(window)) {
                sheet->reject();
                QCoreApplication::processEvents();
                if (AppKit::AttachedSheet(window) == sheet)
                    break;
            }
        for (AppKit::Document* document : QList<AppKit::Document*>(shell->documents()->documents()))
            if (document != script) {
                document->updateChangeCount(AppKit::Document::ChangeCleared);
                document->close();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!script || !window || !window->isVisible()) {
            if (script) {
                script->updateChangeCount(AppKit::Document::ChangeCleared);
                script->close();
            }
            OpenScript();
        }
        FocusScript();
    }

    static QSet<QWidget*> ShownWindows()
    {
        QSet<QWidget*> shown;
        for (QWidget* each : QApplication::topLevelWidgets())
            if (each->isVisible())
                shown << each;
        return shown;
    }

    // Chooses the item as a click does and answers how many actions it sent, and which.
    int Choose(QAction* item, QStringList* actions)
    {
        sent.clear();
        const QSet<QWidget*> before = ShownWindows();
        item->trigger();
        QCoreApplication::processEvents();
        int count = 0;
        for (const Sent& each : sent)
            if (each.sender == item) {
                ++count;
                *actions << each.action;
            }
        PutAway(before);
        return count;
    }

    // The AppleScript dictionary's window, opened from File ▸ Open Dictionary.
    DictionaryViewer* OpenDictionaryWindow()
    {
        AppKit::MenuItem* open = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doOpenAppleScriptDict:"));
        if (!open)
            return nullptr;
        open->trigger();
        DictionaryViewer* viewer = nullptr;
        testsupport::RunMainLoopUntil([&] {
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (auto* each = qobject_cast<DictionaryViewer*>(AppKit::WindowController::forWindow(shown));
                    each && shown->isVisible())
                    viewer = each;
            return viewer != nullptr;
        });
        return viewer;
    }

    // The script editor's contextual menu as a right click on its text opens it.
    QMenu* OpenContextualMenu()
    {
        TLOSAScriptTextView* view = script ? script->sourceView() : nullptr;
        if (!view)
            return nullptr;
        const QPoint point(40, 5);
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view->viewport(), &click);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Checks one item as chosen: a title of words, and one action sent once.
    void CheckChosen(const QString& path, QAction* item)
    {
        EXPECT_FALSE(item->text().trimmed().isEmpty()) << path.toStdString() << ": an item without a title";
        EXPECT_FALSE(testsupport::LooksLikeAKey(item->text())) << path.toStdString();
        auto* menuItem = qobject_cast<AppKit::MenuItem*>(item);
        if (!item->isEnabled() || !menuItem || menuItem->action().isEmpty())
            return;
        const QString action = menuItem->action();
        QStringList actions;
        const int count = Choose(item, &actions);
        everChosen << action;
        EXPECT_EQ(count, 1) << path.toStdString() << " (" << action.toStdString() << ") sent "
                            << actions.join(QStringLiteral(", ")).toStdString();
        ++chosen;
    }

    // Walks every item of the menu bar and of the tray menu, `prepare` run before each.
    void WalkMenuBar(const std::function<void()>& prepare)
    {
        QList<Entry> entries;
        for (QMenu* menu : AppKit::MainMenu::shared().menus())
            Collect(menu, menu->title(), entries);
        ASSERT_GT(entries.size(), 100);
        // The tray icon's menu, the desktop's stand-in for the dock menu, as the menu bar.
        ASSERT_NE(shell->controller()->dockMenu(), nullptr);
        Collect(shell->controller()->dockMenu(), QStringLiteral("Tray menu"), entries);
        for (const Entry& entry : entries) {
            if (!entry.item || entry.item->menu())
                continue;
            prepare();
            // Validated as its menu opens.
            for (QObject* holder : entry.item->associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(holder))
                    AppKit::MainMenu::validateMenu(menu);
            SCOPED_TRACE(entry.path.toStdString());
            CheckChosen(entry.path, entry.item);
        }
    }

    void SelectWord()
    {
        if (TLOSAScriptTextView* view = script ? script->sourceView() : nullptr)
            view->setSelectedRange({4, 1});
    }

    // The script paused at the breakpoint in its handler, debugging on.
    bool Pause()
    {
        if (!script)
            return false;
        if (script->state() == kStatePaused)
            return true;
        StopScripts();
        if (script->sourceString() != kScript)
            script->setSourceString(kScript);
        if (!script->isDebuggable())
            script->doToggleDebugging(nullptr);
        if (!script->isDebuggable() || !script->ensureCompiled(true, false))
            return false;
        // An earlier command may have turned them off.
        script->runControl().setBreakpointsEnabled(true);
        XTLOSAScriptModel* model = script->editorModel();
        const SInt32 paragraph = model->offsetToParagraph(SInt32(kScript.indexOf(QStringLiteral("return 2"))));
        if (model->paragraphBP(paragraph) == 0)
            model->setParagraphBP(paragraph, kParagraphBP);
        script->doExecute(nullptr);
        QPointer<ScriptDocument> running(script);
        testsupport::RunMainLoopUntil([running] { return !running || running->state() == kStatePaused || running->isStopped(); });
        return running && running->state() == kStatePaused;
    }

    // The AppleScript dictionary's window in front, opened again if a command closed it.
    void FrontDictionary()
    {
        if (!dictionary || !dictionary->window() || !dictionary->window()->isVisible())
            dictionary = OpenDictionaryWindow();
        if (!dictionary)
            return;
        QWidget* front = dictionary->window();
        if (auto* kitWindow = qobject_cast<AppKit::Window*>(front))
            kitWindow->makeKeyAndOrderFront(nullptr);
        AppKit::App()->noteWindowActivated(front);
    }

    void OpenEventLog()
    {
        if (!EventLogViewer::hasInstance() || !EventLogViewer::instance()->window()
            || !EventLogViewer::instance()->window()->isVisible())
            script->doToggleAppleEventLog(nullptr);
        FocusScript();
    }

    // Runs `act` on the contextual menu that `open` brings up, while it is up (a menu run in a
    // loop of its own too); answers whether a menu came up. The menu is closed after.
    static bool WithContextualMenu(const std::function<void()>& open, const std::function<void(QMenu*)>& act)
    {
        bool acted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (acted || !menu)
                return;
            acted = true;
            poll.stop();
            QPointer<QMenu> shown(menu);
            act(menu);
            if (shown && shown->isVisible())
                shown->close();
        });
        poll.start(5);
        open();
        poll.stop();
        // A menu shown without a loop of its own is up once `open` returns.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !acted) {
            acted = true;
            QPointer<QMenu> shown(menu);
            act(menu);
            if (shown && shown->isVisible())
                shown->close();
        }
        if (auto* left = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            left->close();
        return acted;
    }

    // A right click at `point` of `widget`, as the window system delivers it.
    static void RightClick(QWidget* widget, QPoint point)
    {
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
        QCoreApplication::sendEvent(widget, &click);
    }

    // The middle of the first row of an outline or table, on its viewport.
    static QPoint FirstRow(QAbstractItemView* view)
    {
        const QModelIndex first = view->model() ? view->model()->index(0, 0) : QModelIndex();
        return first.isValid() ? view->visualRect(first).center() : QPoint(5, 5);
    }

    // Every enabled item of the contextual menu that `open` brings up, chosen from a menu
    // opened afresh, reaches one action once; every title reads as words. Answers how many
    // items were chosen.
    int WalkContextualMenu(const QString& where, const std::function<void()>& open)
    {
        QStringList paths;
        const bool shown = WithContextualMenu(open, [&](QMenu* menu) {
            QList<Entry> entries;
            Collect(menu, QString(), entries);
            for (const Entry& entry : entries)
                if (entry.item && !entry.item->menu())
                    paths << entry.path;
        });
        EXPECT_TRUE(shown) << where.toStdString() << ": no contextual menu came up";
        EXPECT_FALSE(paths.isEmpty()) << where.toStdString();
        int walked = 0;
        for (const QString& path : paths) {
            const QString place = where + QStringLiteral(" ▸ ") + path;
            SCOPED_TRACE(place.toStdString());
            WithContextualMenu(open, [&](QMenu* menu) {
                QList<Entry> entries;
                Collect(menu, QString(), entries);
                QAction* item = nullptr;
                for (const Entry& entry : entries)
                    if (entry.path == path)
                        item = entry.item;
                if (!item)
                    return;
                EXPECT_FALSE(item->text().trimmed().isEmpty()) << "an item without a title";
                EXPECT_FALSE(testsupport::LooksLikeAKey(item->text())) << item->text().toStdString();
                // Enabled as the user sees it, before the menu closes (closed menus leave their
                // items on for their keys).
                const bool enabled = item->isEnabled();
                menu->close();
                if (!enabled)
                    return;
                auto* menuItem = qobject_cast<AppKit::MenuItem*>(item);
                EXPECT_TRUE(menuItem && !menuItem->action().isEmpty()) << "an item that reaches no action";
                if (!menuItem || menuItem->action().isEmpty())
                    return;
                // The command may take the menu and its items away with it.
                const QString action = menuItem->action();
                QStringList actions;
                const int count = Choose(item, &actions);
                EXPECT_EQ(count, 1) << action.toStdString() << " sent " << actions.join(QStringLiteral(", ")).toStdString();
                everChosen << action;
                ++walked;
            });
        }
        return walked;
    }

    // A script that ends with a list in its result pane: the pane shows it as an outline.
    bool ShowListResult()
    {
        StopScripts();
        // Run straight through: no breakpoint of an earlier pause stops it.
        if (script->isDebuggable())
            script->doToggleDebugging(nullptr);
        script->setSourceString(QStringLiteral("set a to 1\nreturn {1, {2, true}}\n"));
        script->doExecute(nullptr);
        QPointer<ScriptDocument> running(script);
        testsupport::RunMainLoopUntil([running] { return !running || running->isStopped(); });
        ResultView* result = script ? script->resultPanes().resultView() : nullptr;
        // A list shows as an outline in the pane's best view.
        if (result && result->currentPage() != QLatin1String("browser"))
            result->doShowBestView(nullptr);
        BrowserView* outline = result ? result->browserView() : nullptr;
        return outline && outline->model() && outline->model()->rowCount() > 0;
    }

    std::unique_ptr<shelltest::Shell> shell;
    QPointer<ScriptDocument> script;
    QPointer<QWidget> window;
    QPointer<DictionaryViewer> dictionary;
    std::vector<Sent> sent;
    QStringList alerts;
    QList<QUrl> opened;
    QTimer canceller;
    int chosen = 0;
    QSet<QString> everChosen;
};

// Every enabled item of the menu bar and of the tray icon's menu, chosen once over the script
// window, reaches one action once; every title reads as words. The walk is made over a stopped
// script with a selection, again over a script paused at a breakpoint with the Apple event log
// window open, where the commands of a run are on, and over a dictionary window.
TEST_F(CommandPlaces, EachItemOfTheMenuBarAndTheTrayMenuReachesOneActionOnce)
{
    WalkMenuBar([this] { SelectWord(); });
    EXPECT_GT(chosen, 90);
    const int stoppedChoices = chosen;
    QStringList notPaused;
    WalkMenuBar([&] {
        if (!Pause())
            notPaused << QStringLiteral("?");
        OpenEventLog();
    });
    EXPECT_TRUE(notPaused.isEmpty()) << "the script did not pause " << notPaused.size() << " times";
    EXPECT_GT(chosen - stoppedChoices, 90);
    // Over a dictionary window, where the Dictionary menu's commands are on.
    const int scriptChoices = chosen;
    WalkMenuBar([this] { FrontDictionary(); });
    EXPECT_GT(chosen - scriptChoices, 40);
    for (const char* action : {"doStop:", "doStepOut:", "doGotoCurrentLine:", "doLogFormatChange:", "doToggleAppendLog:",
                               "doDockStop:", "doDockStepOut:", "doShowScriptError:", "doToggleShowAECodes:",
                               "doSmallerText:", "doFindOSAXConflicts:"})
        EXPECT_TRUE(everChosen.contains(QString::fromLatin1(action))) << action << " was never on to choose";
}

// No two items of the menu bar share a keystroke: Qt gives an ambiguous one to neither.
TEST_F(CommandPlaces, NoTwoItemsOfTheMenuBarShareAKey)
{
    QList<Entry> entries;
    for (QMenu* menu : AppKit::MainMenu::shared().menus())
        Collect(menu, menu->title(), entries);
    QHash<QKeySequence, QString> owners;
    for (const Entry& entry : entries) {
        if (!entry.item || entry.item->shortcut().isEmpty())
            continue;
        const QKeySequence key = entry.item->shortcut();
        EXPECT_FALSE(owners.contains(key)) << key.toString().toStdString() << ": " << owners.value(key).toStdString()
                                           << " and " << entry.path.toStdString();
        owners.insert(key, entry.path);
    }
}

// The script window's default toolbar: each enabled item, clicked once, reaches one action once.
TEST_F(CommandPlaces, EachItemOfTheScriptWindowsDefaultToolbarReachesOneActionOnce)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "stopped");
        QStringList identifiers = script->windowToolbarPart().toolbar()->defaultItemIdentifiers();
        int clicked = 0;
        for (const QString& identifier : identifiers) {
            if (paused)
                ASSERT_TRUE(Pause());
            AppKit::ToolbarItem* item = nullptr;
            for (AppKit::ToolbarItem* each : script->windowToolbarPart().toolbar()->items())
                if (each->identifier() == identifier)
                    item = each;
            if (!item || item->action().isEmpty())
                continue;
            script->windowToolbarPart().toolbar()->validateVisibleItems();
            if (!item->isEnabled())
                continue;
            sent.clear();
            const QSet<QWidget*> before = ShownWindows();
            if (auto* button = qobject_cast<QAbstractButton*>(item->view()))
                button->click();
            else if (!item->view())
                item->barAction()->trigger();
            else
                continue;
            QCoreApplication::processEvents();
            QStringList actions;
            for (const Sent& each : sent)
                if (each.sender == item)
                    actions << each.action;
            EXPECT_EQ(actions.size(), 1) << identifier.toStdString() << " sent " << actions.join(QStringLiteral(", ")).toStdString();
            ++clicked;
            PutAway(before);
        }
        EXPECT_GT(clicked, 3);
    }
}

// Every item the script toolbar offers in its customisation palette sends a command that
// something in the script window answers.
TEST_F(CommandPlaces, EveryItemTheScriptToolbarOffersHasACommandThatAnswers)
{
    AppKit::Toolbar* toolbar = script->windowToolbarPart().toolbar();
    ASSERT_NE(toolbar->delegate(), nullptr);
    int checked = 0;
    for (const QString& identifier : toolbar->allowedItemIdentifiers()) {
        std::unique_ptr<AppKit::ToolbarItem> item(toolbar->delegate()->toolbarItemForItemIdentifier(toolbar, identifier, false));
        if (!item || item->action().isEmpty())
            continue;
        ++checked;
        EXPECT_NE(AppKit::App()->targetForAction(item->action(), item->target()), nullptr)
            << identifier.toStdString() << " sends " << item->action().toStdString() << ", which nothing answers";
        if (item->parent())
            item.release();
    }
    EXPECT_GT(checked, 15);
}

// A dictionary window's text: Dictionary ▸ Smaller Text and its key make it smaller, Bigger
// Text, its key (Ctrl++) and the window's Command-= make it bigger again, each once.
TEST_F(CommandPlaces, ADictionaryWindowsTextGrowsAndShrinksFromTheMenuAndTheKeys)
{
    DictionaryViewer* viewer = OpenDictionaryWindow();
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    qobject_cast<AppKit::Window*>(window)->makeKeyAndOrderFront(nullptr);
    AppKit::App()->noteWindowActivated(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    DictionaryPageView* page = viewer->webView();
    ASSERT_NE(page, nullptr);

    AppKit::MenuItem* smaller = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doSmallerText:"));
    AppKit::MenuItem* bigger = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doLargerText:"));
    ASSERT_NE(smaller, nullptr);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(smaller->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    EXPECT_EQ(bigger->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    auto sends = [&](const char* action) {
        int count = 0;
        for (const Sent& each : sent)
            count += each.action == QLatin1String(action) ? 1 : 0;
        return count;
    };
    const double start = page->textSizeMultiplier();
    sent.clear();
    AppKit::MainMenu::validateMenu(AppKit::MainMenu::shared().menuNamed(QStringLiteral("Dictionary")));
    ASSERT_TRUE(smaller->isEnabled());
    smaller->trigger();
    EXPECT_EQ(sends("doSmallerText:"), 1);
    const double once = page->textSizeMultiplier();
    EXPECT_LT(once, start);
    QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(sends("doSmallerText:"), 2);
    EXPECT_LT(page->textSizeMultiplier(), once);
    QTest::keyClick(focus, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(sends("doLargerText:"), 1);
    EXPECT_DOUBLE_EQ(page->textSizeMultiplier(), once);
    AppKit::MainMenu::validateMenu(AppKit::MainMenu::shared().menuNamed(QStringLiteral("Dictionary")));
    ASSERT_TRUE(bigger->isEnabled());
    bigger->trigger();
    EXPECT_EQ(sends("doLargerText:"), 2);
    EXPECT_DOUBLE_EQ(page->textSizeMultiplier(), start);
    QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(sends("doLargerText:"), 3);
    EXPECT_GT(page->textSizeMultiplier(), start);
}

// The Find panel's Help button opens the help book's page about finding and replacing.
TEST_F(CommandPlaces, TheFindPanelsHelpButtonOpensItsPage)
{
    AppKit::MenuItem* find = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doFind:"));
    ASSERT_NE(find, nullptr);
    find->trigger();
    QPushButton* help = nullptr;
    ASSERT_TRUE(testsupport::RunMainLoopUntil([&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->isVisible() && shown->objectName() == QLatin1String("QVXFind"))
                help = shown->findChild<QPushButton*>(QStringLiteral("doHelp:"));
        return help != nullptr;
    }));
    EXPECT_EQ(help->text(), QStringLiteral("Help"));
    opened.clear();
    help->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QLatin1String("/find.html"))) << opened[0].toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile())) << opened[0].toString().toStdString();
}

// The text commands' keys, typed in the script editor, each run their command once.
TEST_F(CommandPlaces, TheTextCommandsKeysRunThemOnce)
{
    TLOSAScriptTextView* view = script->sourceView();
    ASSERT_NE(view, nullptr);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* action;
    };
    const Key keys[] = {
        {Qt::Key_BracketRight, Qt::ControlModifier, "doShiftRight:"},
        {Qt::Key_BracketLeft, Qt::ControlModifier, "doShiftLeft:"},
        {Qt::Key_B, Qt::ControlModifier, "doBalance:"},
        {Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, "doPasteAsStringLiteral:"},
    };
    for (const Key& key : keys) {
        view->setSelectedRange({1, 0});
        const QString before = view->string();
        sent.clear();
        QTest::keyClick(view, key.key, key.modifiers);
        QStringList actions;
        for (const Sent& each : sent)
            actions << each.action;
        EXPECT_EQ(actions, QStringList{QString::fromLatin1(key.action)}) << key.action;
    }
    EXPECT_EQ(script->sourceView()->string().count(QStringLiteral("\"hi\"")), 1);
}

// Every enabled item of the script editor's contextual menu, chosen there once, reaches one
// action once; every title reads as words.
TEST_F(CommandPlaces, EachItemOfTheScriptEditorsContextualMenuReachesOneActionOnce)
{
    QStringList paths;
    {
        QMenu* menu = OpenContextualMenu();
        ASSERT_NE(menu, nullptr);
        QList<Entry> entries;
        Collect(menu, QString(), entries);
        for (const Entry& entry : entries)
            if (entry.item && !entry.item->menu())
                paths << entry.path;
        menu->close();
    }
    ASSERT_GT(paths.size(), 20);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QMenu* menu = OpenContextualMenu();
        ASSERT_NE(menu, nullptr);
        QList<Entry> entries;
        Collect(menu, QString(), entries);
        QAction* item = nullptr;
        for (const Entry& entry : entries)
            if (entry.path == path)
                item = entry.item;
        if (!item) {
            menu->close();
            continue;
        }
        for (QObject* holder : item->associatedObjects())
            if (auto* holderMenu = qobject_cast<QMenu*>(holder))
                AppKit::MainMenu::validateMenu(holderMenu);
        CheckChosen(path, item);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    EXPECT_GT(chosen, 15);
}


// Every contextual menu of the script window besides its text: the gutter's, the variables of
// a paused script, the result pane, the watch expressions and a value's own window. Each
// enabled item, chosen once, reaches one action once; every title reads as words.
TEST_F(CommandPlaces, EachItemOfTheScriptWindowsOtherContextualMenusReachesOneActionOnce)
{
    // The gutter: a right click beside the text.
    TLOSAScriptGutterView* gutter = window->findChild<TLOSAScriptGutterView*>();
    ASSERT_NE(gutter, nullptr);
    const bool gutterMenu = WithContextualMenu([&] { RightClick(gutter, QPoint(4, 4)); }, [](QMenu*) {});
    if (gutterMenu)
        WalkContextualMenu(QStringLiteral("Gutter"), [&] { RightClick(window->findChild<TLOSAScriptGutterView*>(), QPoint(4, 4)); });

    // The variables of a paused script.
    int walked = WalkContextualMenu(QStringLiteral("Variables"), [&] {
        if (!Pause())
            return;
        BrowserView* variables = script->variablesOutline().view();
        RightClick(variables->viewport(), FirstRow(variables));
    });
    EXPECT_GT(walked, 2);
    StopScripts();

    // A watch expression.
    walked = WalkContextualMenu(QStringLiteral("Watch expressions"), [&] {
        ExpressionsView* expressions = script->resultPanes().expressionsView();
        if (!expressions)
            return;
        if (expressions->model()->rowCount() == 0)
            expressions->addExpression(QStringLiteral("{1, 2}"));
        RightClick(expressions->viewport(), FirstRow(expressions));
    });
    EXPECT_GT(walked, 2);
    EXPECT_TRUE(everChosen.contains(QStringLiteral("doDeleteItem:")));

    // The result pane, a list in its outline.
    walked = WalkContextualMenu(QStringLiteral("Result"), [&] {
        if (!ShowListResult())
            return;
        BrowserView* outline = script->resultPanes().resultView()->browserView();
        RightClick(outline->viewport(), FirstRow(outline));
    });
    EXPECT_GT(walked, 2);

    // A value's own window: the result's viewer.
    walked = WalkContextualMenu(QStringLiteral("Value window"), [&] {
        if (!ShowListResult())
            return;
        BrowserView* outline = script->resultPanes().resultView()->browserView();
        // The second row, a list of its own: its window shows it as an outline.
        CBrowserAbstractItem* row = outline->itemForIndex(outline->model()->index(1, 0));
        if (!row)
            return;
        row->OpenViewer(true, nullptr);
        ValueViewer* viewer = row->GetViewer();
        BrowserView* shown = viewer && viewer->valueView() ? viewer->valueView()->browserView() : nullptr;
        if (shown && shown->isVisible())
            RightClick(shown->viewport(), FirstRow(shown));
    });
    EXPECT_GT(walked, 2);
}

// The contextual menus of a dictionary window: its page and its browser of suites, classes and
// commands. What they offer reaches one action once.
TEST_F(CommandPlaces, EachItemOfADictionaryWindowsContextualMenusReachesOneActionOnce)
{
    FrontDictionary();
    ASSERT_NE(dictionary, nullptr);
    for (const bool page : {true, false}) {
        SCOPED_TRACE(page ? "page" : "browser");
        auto open = [&, page] {
            FrontDictionary();
            QWidget* target = page ? static_cast<QWidget*>(dictionary->webView()) : dictionary->browserView();
            if (auto* scrolled = qobject_cast<QAbstractScrollArea*>(target))
                target = scrolled->viewport();
            if (target)
                RightClick(target, QPoint(8, 8));
        };
        if (WithContextualMenu(open, [](QMenu*) {}))
            WalkContextualMenu(page ? QStringLiteral("Dictionary page") : QStringLiteral("Dictionary browser"), open);
    }
}

// The palettes' rows, a project's tree and the Apple event log: each contextual menu's enabled
// items reach one action once.
TEST_F(CommandPlaces, EachItemOfThePalettesProjectAndEventLogMenusReachesOneActionOnce)
{
    QVXInspectorWindow* inspector = ProgramInspector();
    inspector->orderFront(nullptr);
    auto rowOf = [&](auto* view) {
        return [this, view] {
            FocusScript();
            ProgramInspector()->orderFront(nullptr);
            if (view)
                RightClick(view->viewport(), FirstRow(view));
        };
    };
    auto* windows = inspector->findChild<WindowsTableView*>();
    ASSERT_NE(windows, nullptr);
    EXPECT_GT(WalkContextualMenu(QStringLiteral("Windows palette"), rowOf(windows)), 0);
    inspector->controllerForIdentifier(QString::fromLatin1(ApplicationsPaletteController::kIdentifier))->setExpanded(true);
    auto* applications = inspector->findChild<ApplicationsView*>();
    ASSERT_NE(applications, nullptr);
    EXPECT_GT(WalkContextualMenu(QStringLiteral("Applications palette"), rowOf(applications)), 0);

    // A project made from a folder that holds a script.
    const std::filesystem::path folder = testsupport::MakeScratchFolder("project");
    testsupport::WriteFileBytes(folder / "Tidy.applescript", "return 1\n");
    QPointer<ProjectWindow> project = ProjectWindow::openFolder(QString::fromStdString(folder.string()));
    ASSERT_NE(project, nullptr);
    EXPECT_GT(WalkContextualMenu(QStringLiteral("Project"), [&] {
                  if (!project)
                      project = ProjectWindow::openFolder(QString::fromStdString(folder.string()));
                  QVXProjectView* tree = project->projectView();
                  RightClick(tree->viewport(), FirstRow(tree));
              }),
              0);
    if (project)
        project->close();

    // The Apple event log, after a run has written into it (Script ▸ Event Log ▸ Log Events).
    OpenEventLog();
    ASSERT_TRUE(EventLogViewer::hasInstance());
    QMenu* scriptMenu = AppKit::MainMenu::shared().menuNamed(QStringLiteral("Script"));
    ASSERT_NE(scriptMenu, nullptr);
    QList<Entry> scriptItems;
    Collect(scriptMenu, QStringLiteral("Script"), scriptItems);
    for (const Entry& entry : scriptItems)
        if (entry.path == QStringLiteral("Script ▸ Event Log ▸ Log Events") && entry.item)
            entry.item->trigger();
    script->doExecute(nullptr);
    QPointer<ScriptDocument> running(script);
    testsupport::RunMainLoopUntil([running] { return !running || running->isStopped(); });
    EXPECT_GT(WalkContextualMenu(QStringLiteral("Event log"), [&] {
                  OpenEventLog();
                  EventLogView* log = EventLogViewer::instance()->eventLogView();
                  if (log)
                      RightClick(log->viewport(), QPoint(8, 8));
              }),
              0);
}

// A value's rows, changed as a user changes them in the outline: a boolean variable of a
// paused script set with its true/false pop-up, the result's row shown as another type from
// its contextual menu's Show As, and a watch expression deleted from its contextual menu.
TEST_F(CommandPlaces, AValueRowsPopUpShowAsAndDeleteWorkInTheOutline)
{
    // A script paused with a boolean variable.
    const QString source = QStringLiteral("property flag : true\nset x to 1\nreturn flag\n");
    script->setSourceString(source);
    if (!script->isDebuggable())
        script->doToggleDebugging(nullptr);
    ASSERT_TRUE(script->ensureCompiled(true, false));
    script->runControl().setBreakpointsEnabled(true);
    XTLOSAScriptModel* model = script->editorModel();
    model->setParagraphBP(2, kParagraphBP);
    script->doExecute(nullptr);
    ASSERT_TRUE(testsupport::RunMainLoopUntil([&] { return script->state() == kStatePaused; }));
    BrowserView* variables = script->variablesOutline().view();
    QModelIndex flagValue;
    // The script's properties are rows under its own row.
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        QAbstractItemModel* rows = variables->model();
        for (int row = 0; rows && row < rows->rowCount(parent); ++row) {
            const QModelIndex name = rows->index(row, BrowserView::kNameColumn, parent);
            if (name.data().toString() == QLatin1String("flag"))
                flagValue = rows->index(row, BrowserView::kValueColumn, parent);
            else if (!flagValue.isValid() && rows->hasChildren(name)) {
                variables->expand(name);
                find(name);
            }
        }
    };
    ASSERT_TRUE(testsupport::RunMainLoopUntil([&] {
        find(QModelIndex());
        return flagValue.isValid();
    }));
    EXPECT_EQ(flagValue.data().toString(), QStringLiteral("true"));
    variables->scrollTo(flagValue);
    const QRect cell = variables->visualRect(flagValue);
    // The pop-up opens on the arrow at the start of the value cell; "false" is chosen in it.
    QStringList titles;
    const bool popped = WithContextualMenu([&] { QTest::mouseClick(variables->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y())); },
                                           [&](QMenu* menu) {
                                               for (QAction* item : menu->actions()) {
                                                   titles << item->text() + (item->isChecked() ? QStringLiteral(" ✓") : QString());
                                                   if (item->text() == QLatin1String("false")) {
                                                       menu->close();
                                                       item->trigger();
                                                       break;
                                                   }
                                               }
                                           });
    ASSERT_TRUE(popped) << "a click on a boolean's value opened no pop-up";
    EXPECT_EQ(titles, (QStringList{QStringLiteral("true ✓"), QStringLiteral("false")}));
    EXPECT_TRUE(testsupport::RunMainLoopUntil([&] { return flagValue.data().toString() == QLatin1String("false"); }))
        << flagValue.data().toString().toStdString();
    script->doExecute(nullptr);
    ASSERT_TRUE(testsupport::RunMainLoopUntil([&] { return script->isStopped(); }));
    model->setParagraphBP(2, 0);

    // Show As ▸ string on the result's first row.
    ASSERT_TRUE(ShowListResult());
    BrowserView* outline = script->resultPanes().resultView()->browserView();
    const QModelIndex first = outline->model()->index(0, BrowserView::kValueColumn);
    EXPECT_EQ(first.data().toString(), QStringLiteral("1"));
    bool chose = false;
    WithContextualMenu([&] { RightClick(outline->viewport(), outline->visualRect(first).center()); },
                       [&](QMenu* menu) {
                           QList<Entry> entries;
                           Collect(menu, QString(), entries);
                           for (const Entry& entry : entries)
                               if (entry.path == QStringLiteral("Show As ▸ string") && entry.item->isEnabled()) {
                                   menu->close();
                                   entry.item->trigger();
                                   chose = true;
                               }
                       });
    ASSERT_TRUE(chose) << "no Show As ▸ string in the row's menu";
    EXPECT_TRUE(testsupport::RunMainLoopUntil([&] {
        return outline->model()->index(0, BrowserView::kValueColumn).data().toString() == QLatin1String("\"1\"");
    })) << outline->model()->index(0, BrowserView::kValueColumn).data().toString().toStdString();

    // Delete on a watch expression's row.
    ExpressionsView* expressions = script->resultPanes().expressionsView();
    ASSERT_NE(expressions, nullptr);
    expressions->addExpression(QStringLiteral("1 + 1"));
    expressions->addExpression(QStringLiteral("2 + 2"));
    ASSERT_EQ(expressions->model()->rowCount(), 2);
    chose = false;
    WithContextualMenu([&] { RightClick(expressions->viewport(), FirstRow(expressions)); },
                       [&](QMenu* menu) {
                           for (QAction* item : menu->actions())
                               if (item->text() == QLatin1String("Delete") && item->isEnabled()) {
                                   menu->close();
                                   item->trigger();
                                   chose = true;
                                   break;
                               }
                       });
    ASSERT_TRUE(chose) << "no Delete in the expression's menu";
    QStringList left;
    expressions->getExpressions(left);
    EXPECT_EQ(left, QStringList{QStringLiteral("2 + 2")});
}

// File ▸ File Kind marks the kind the script saves as and changes it; File ▸ Open Selection is
// off, with its own title, where no tell block names an application.
TEST_F(CommandPlaces, FileKindAndOpenSelectionWorkFromTheFileMenu)
{
    QMenu* file = AppKit::MainMenu::shared().menuNamed(QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    AppKit::MenuItem* open = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doOpenSelection:"));
    ASSERT_NE(open, nullptr);
    AppKit::MainMenu::validateMenu(file);
    EXPECT_EQ(open->text(), QStringLiteral("Open Selection"));
    EXPECT_FALSE(open->isEnabled());

    // The kind the untitled script saves as, checked; Text chosen instead.
    FocusScript();
    QMenu* kinds = nullptr;
    for (QAction* item : file->actions())
        if (item->menu() && item->text() == QLatin1String("File Kind"))
            kinds = item->menu();
    ASSERT_NE(kinds, nullptr);
    auto checkedKinds = [&] {
        AppKit::MainMenu::validateMenu(kinds);
        QStringList checked;
        for (QAction* item : kinds->actions())
            if (item->isChecked())
                checked << item->text();
        return checked;
    };
    EXPECT_EQ(checkedKinds(), QStringList{QStringLiteral("Script")});
    AppKit::MenuItem* text = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doSetTextFile:"));
    ASSERT_TRUE(text->isEnabled());
    text->trigger();
    EXPECT_EQ(script->scriptType(), 1);
    EXPECT_EQ(checkedKinds(), QStringList{QStringLiteral("Text")});
}

// File ▸ File Kind's applet options can be chosen only where the kind chosen above them saves
// them: Stay Open and Show Startup Screen for both kinds of application, 32-Bit Only for an
// application bundle.
TEST_F(CommandPlaces, TheFileKindMenusAppletOptionsCanBeSetInEveryKind)
{
    QMenu* file = AppKit::MainMenu::shared().menuNamed(QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    QMenu* kinds = nullptr;
    for (QAction* item : file->actions())
        if (item->menu() && item->text() == QLatin1String("File Kind"))
            kinds = item->menu();
    ASSERT_NE(kinds, nullptr);
    const auto item = [&](const QString& title) -> QAction* {
        for (QAction* each : kinds->actions())
            if (each->text() == title)
                return each;
        return nullptr;
    };
    const QStringList options{QStringLiteral("Stay Open"), QStringLiteral("Show Startup Screen"),
                              QStringLiteral("32-Bit Only")};
    struct Case {
        const char* kind;
        QList<bool> enabled;
    };
    FocusScript();
    // They are kept with the document whatever its kind, and take effect once it is saved as an
    // application.
    for (const Case& c : {Case{"Text", {true, true, true}}, Case{"Script", {true, true, true}},
                          Case{"Script bundle", {true, true, true}}, Case{"Application", {true, true, true}},
                          Case{"Application bundle", {true, true, true}}}) {
        SCOPED_TRACE(c.kind);
        AppKit::MainMenu::validateMenu(kinds);
        QAction* kind = item(QString::fromLatin1(c.kind));
        ASSERT_NE(kind, nullptr);
        ASSERT_TRUE(kind->isEnabled());
        kind->trigger();
        AppKit::MainMenu::validateMenu(kinds);
        ASSERT_TRUE(kind->isChecked());
        QList<bool> enabled;
        for (const QString& option : options) {
            QAction* each = item(option);
            ASSERT_NE(each, nullptr) << option.toStdString();
            enabled << each->isEnabled();
        }
        EXPECT_EQ(enabled, c.enabled);
    }

    // An option chosen from the menu is set, and shows its check mark.
    item(QStringLiteral("Script"))->trigger();
    AppKit::MainMenu::validateMenu(kinds);
    QAction* stayOpen = item(QStringLiteral("Stay Open"));
    ASSERT_TRUE(stayOpen->isEnabled());
    stayOpen->trigger();
    EXPECT_TRUE(script->stayOpen());
    AppKit::MainMenu::validateMenu(kinds);
    EXPECT_TRUE(stayOpen->isChecked());
}
}  // namespace

namespace {

// The classes whose actions the table covers: the script window's responders (its document,
// its script text), the find engine, the application object, the application controller and
// an application's dictionary window.
std::vector<const QMetaObject*> ResponderClasses()
{
    return {&ScriptDocument::staticMetaObject,    &XTLOSAScriptTextView::staticMetaObject,
            &QVXFindEngine::staticMetaObject,     &PellamApplication::staticMetaObject,
            &MainController::staticMetaObject,    &ApplicationViewer::staticMetaObject};
}

// Every action those classes define: their commands, named do… (with the sender, or none).
QSet<QString> DefinedActions()
{
    QSet<QString> actions;
    for (const QMetaObject* meta : ResponderClasses())
        for (int index = 0; index < meta->methodCount(); ++index) {
            const QMetaMethod method = meta->method(index);
            const QString name = QString::fromLatin1(method.name());
            if (method.methodType() == QMetaMethod::Signal || method.parameterCount() > 1)
                continue;
            if (method.parameterCount() == 1 && method.parameterType(0) != QMetaType::QObjectStar)
                continue;
            if (name.startsWith(QLatin1String("do")) || name.startsWith(QLatin1String("_do")))
                actions << name + QLatin1Char(':');
        }
    return actions;
}

}  // namespace

// Every action the program's script windows and controllers define has its place in the table
// of command places, and the running program holds it there: the menu bar's item at that
// path, the script editor's contextual menu, the script window's default toolbar. An action
// with no place of its own says why.
TEST_F(CommandPlaces, EveryActionHasAPlaceThatHoldsIt)
{
    // Where the running program offers each action.
    QMultiHash<QString, QString> offered;
    QList<Entry> entries;
    for (QMenu* menu : AppKit::MainMenu::shared().menus())
        Collect(menu, menu->title(), entries);
    for (const Entry& entry : entries)
        if (auto* item = qobject_cast<AppKit::MenuItem*>(entry.item.data()); item && !item->action().isEmpty())
            offered.insert(item->action(), entry.path);
    if (QMenu* menu = OpenContextualMenu()) {
        QList<Entry> contextual;
        Collect(menu, QString(), contextual);
        for (const Entry& entry : contextual)
            if (auto* item = qobject_cast<AppKit::MenuItem*>(entry.item.data()); item && !item->action().isEmpty())
                offered.insert(item->action(), QStringLiteral("Script text ▸ ") + entry.path);
        menu->close();
    }
    if (QMenu* tray = shell->controller()->dockMenu()) {
        QList<Entry> trayEntries;
        Collect(tray, QStringLiteral("Tray menu"), trayEntries);
        for (const Entry& entry : trayEntries)
            if (auto* item = qobject_cast<AppKit::MenuItem*>(entry.item.data()); item && !item->action().isEmpty())
                offered.insert(item->action(), entry.path);
    }
    for (AppKit::ToolbarItem* item : script->windowToolbarPart().toolbar()->items())
        if (!item->action().isEmpty())
            offered.insert(item->action(), QStringLiteral("Script toolbar ▸ ") + item->label());
    auto paletteItems = [&](AppKit::Toolbar* toolbar, const QString& where) {
        for (const QString& identifier : toolbar->allowedItemIdentifiers()) {
            std::unique_ptr<AppKit::ToolbarItem> item(toolbar->delegate()->toolbarItemForItemIdentifier(toolbar, identifier, false));
            if (item && !item->action().isEmpty())
                offered.insert(item->action(), where + item->paletteLabel());
            if (item && item->parent())
                item.release();
        }
    };
    paletteItems(script->windowToolbarPart().toolbar(), QStringLiteral("Script toolbar palette ▸ "));
    DictionaryViewer* dictionary = OpenDictionaryWindow();
    ASSERT_NE(dictionary, nullptr);
    for (AppKit::ToolbarItem* item : dictionary->toolbar()->items())
        if (!item->action().isEmpty())
            offered.insert(item->action(), QStringLiteral("Dictionary toolbar ▸ ") + item->label());
    paletteItems(dictionary->toolbar(), QStringLiteral("Dictionary toolbar palette ▸ "));

    QMultiHash<QString, QString> table;
    for (int index = 0; index < commandplaces::kCommandPlaceCount; ++index) {
        const commandplaces::CommandPlace& row = commandplaces::kCommandPlaces[index];
        table.insert(QString::fromLatin1(row.action), QString::fromUtf8(row.place));
    }

    const QSet<QString> defined = DefinedActions();
    QStringList unplaced;
    for (const QString& action : defined) {
        if (!table.contains(action)) {
            QStringList places = offered.values(action);
            unplaced << QStringLiteral("    {\"%1\", \"%2\"},").arg(action, places.isEmpty() ? QStringLiteral("?") : places.join(QStringLiteral("\", \"")));
            continue;
        }
        for (const QString& place : table.values(action)) {
            if (place.startsWith(QLatin1String("none: ")) || place.startsWith(QLatin1String("elsewhere: ")))
                continue;
            if (place.startsWith(QLatin1String("unreachable: "))) {
                // Placed since: the table says where.
                EXPECT_FALSE(offered.contains(action))
                    << action.toStdString() << " is now at " << offered.values(action).join(QStringLiteral("; ")).toStdString();
                continue;
            }
            EXPECT_TRUE(offered.contains(action, place))
                << action.toStdString() << " is not at " << place.toStdString() << "; it is at: "
                << offered.values(action).join(QStringLiteral("; ")).toStdString();
        }
    }
    unplaced.sort();
    EXPECT_TRUE(unplaced.isEmpty()) << "actions with no place in the table:\n" << unplaced.join(QLatin1Char('\n')).toStdString();
    for (const QString& action : table.keys())
        EXPECT_TRUE(defined.contains(action)) << action.toStdString() << " is in the table but defined nowhere";
}
