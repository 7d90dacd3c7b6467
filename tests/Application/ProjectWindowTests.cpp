// The program's project windows, inspector panels and preferences window, as the user reaches
// them from the main menu: the inspectors in place at start-up with their show/hide command, a
// new project and a folder opened as a project, group edits undone from the window, a script
// opened from the tree as a document; the tree drawn as a source list; a project saved through
// the save panel and opened again through File ▸ Open…; the inspector and the project window
// kept on the screen; the preferences window's Find key, and the Window menu leaving it out.
#include "ShellFixture.h"

#include "Application/ProjectWindow.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "Preferences/MVPreferencesController.h"
#include "QVXInspectors/QVXInspector.h"
#include "QVXProjectEditor/QVXProjectTreeController.h"
#include "QVXProjectEditor/QVXProjectView.h"
#include "QVXTextEditor/QVXFindEngine.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"
#include "support/MenuBarItem.h"
#include "support/ProgramObjects.h"
#include "support/ScratchFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

using shelltest::ChooseInPanel;
using shelltest::Shell;
using testsupport::MenuBarItem;

ProjectWindow* FrontProjectWindow()
{
    ProjectWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ProjectWindow*>(widget); window && window->isVisible())
            found = window;
    return found;
}

// Validates the item as the menu would and answers whether it is enabled.
bool Validate(AppKit::MenuItem& item, QObject* target)
{
    return AppKit::App()->validate(item, target);
}

QStringList Names(QVXProjectAbstractModel* model)
{
    QStringList names;
    for (const QVXProjectModelPtr& child : model->subItems())
        names << child->name();
    return names;
}

// Whether every file panel has gone (they are deleted once their answer is read).
bool NoFilePanelLeft()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(widget))
            return false;
    return true;
}

// Answers the next application-modal file panel (the Open panel) with `path`.
void AnswerNextModalPanel(const QString& path)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        ChooseInPanel(panel, path);
        // A panel the keys did not answer must not hold the test up.
        QTimer::singleShot(5000, panel, [panel] { panel->reject(); });
    });
    poll->start();
}

// Run under a real display with TRACELEAF_SCREENSHOTS set, the screen is saved there.
void SaveScreen(const char* name)
{
    const QString dir = qEnvironmentVariable("TRACELEAF_SCREENSHOTS");
    if (dir.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Traceleaf ▸ Preferences… on the Menu Keys pane: its outline of the menus, or none.
QTreeView* OpenMenuKeysOutline()
{
    AppKit::MenuItem* preferences = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doPreferences:"));
    EXPECT_NE(preferences, nullptr);
    if (!preferences)
        return nullptr;
    AppKit::App()->sendAction(preferences->action(), preferences->target(), preferences);
    MVPreferencesController* controller = MVPreferencesController::instance();
    EXPECT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    controller->selectPreferencePaneByIdentifier(QStringLiteral("com.qvx.traceleaf.prefpane.MenuKeysPane"));
    return controller->window()->findChild<QTreeView*>(QStringLiteral("mMenuOutline"));
}

}  // namespace

TEST(ProgramWindows, TheInspectorsAreInPlaceAtStartUpAndTheirCommandShowsAndHidesThem)
{
    Shell shell;
    QVXInspectorWindow* inspectors = QVXInspectorWindow::shared();
    for (const char* identifier : {"QVXScriptsInspector", "QVXClippingsInspector"})
        EXPECT_NE(inspectors->controllerForIdentifier(QString::fromLatin1(identifier)), nullptr) << identifier;

    AppKit::MenuItem* toggle = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("toggleInspectorPanel:"));
    ASSERT_NE(toggle, nullptr);
    inspectors->hide();
    EXPECT_TRUE(Validate(*toggle, toggle->target()));
    EXPECT_EQ(toggle->title(), QStringLiteral("Show Inspectors"));
    EXPECT_TRUE(AppKit::App()->sendAction(toggle->action(), toggle->target(), toggle));
    EXPECT_TRUE(inspectors->isVisible());
    Validate(*toggle, toggle->target());
    EXPECT_EQ(toggle->title(), QStringLiteral("Hide Inspectors"));
    AppKit::App()->sendAction(toggle->action(), toggle->target(), toggle);
    EXPECT_FALSE(inspectors->isVisible());

    // A panel's view is its inspector's, built when the panel first opens.
    QVXInspectorController* scripts = inspectors->controllerForIdentifier(QStringLiteral("QVXScriptsInspector"));
    scripts->setExpanded(true);
    ASSERT_NE(scripts->panel()->view(), nullptr);
    EXPECT_TRUE(inspectors->isAncestorOf(scripts->panel()->view()));
    scripts->setExpanded(false);
    shell.closeEverything();
}

// The inspector shown near the bottom of the screen grows up the screen as its panels open,
// never past the bottom edge; the project window comes up on the screen wherever its frame was
// saved.
TEST(ProgramWindows, TheInspectorAndTheProjectWindowStayOnTheScreen)
{
    Shell shell;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVXInspectorWindow* inspectors = QVXInspectorWindow::shared();
    inspectors->show();
    inspectors->move(area.x() + 20, area.bottom() - inspectors->frameGeometry().height() - 4);
    const QStringList panels{QStringLiteral("QVXScriptsInspector"), QStringLiteral("QVXClippingsInspector")};
    for (const QString& identifier : panels) {
        inspectors->controllerForIdentifier(identifier)->setExpanded(true);
        EXPECT_TRUE(area.contains(inspectors->frameGeometry()))
            << identifier.toStdString() << " open: bottom at " << inspectors->frameGeometry().bottom();
    }
    for (const QString& identifier : panels)
        inspectors->controllerForIdentifier(identifier)->setExpanded(false);
    inspectors->hide();

    AppKit::MenuItem* item = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doNewProject:"));
    ASSERT_NE(item, nullptr);
    AppKit::App()->sendAction(item->action(), item->target(), item);
    ProjectWindow* project = FrontProjectWindow();
    ASSERT_NE(project, nullptr);
    project->move(area.x() + 30, area.bottom() - 100);
    project->performClose(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return FrontProjectWindow() == nullptr; }));
    AppKit::App()->sendAction(item->action(), item->target(), item);
    project = FrontProjectWindow();
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(area.contains(project->frameGeometry())) << "top at " << project->frameGeometry().top();
    shell.closeEverything();
}

// The preferences window answers the menus' Find key with its search field, not the script
// Find panel, and the Window menu leaves it out of its list of windows.
TEST(ProgramWindows, ThePreferencesWindowTakesTheFindKeyAndIsLeftOutOfTheWindowMenu)
{
    Shell shell;
    AppKit::MenuItem* preferences = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doPreferences:"));
    ASSERT_NE(preferences, nullptr);
    AppKit::App()->sendAction(preferences->action(), preferences->target(), preferences);
    MVPreferencesController* controller = MVPreferencesController::instance();
    AppKit::Window* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QStringList listed;
    for (const QAction* entry : AppKit::MainMenu::shared().windowsMenu()->actions())
        listed << entry->text();
    EXPECT_FALSE(listed.contains(window->windowTitle())) << listed.join(QStringLiteral(", ")).toStdString();

    // The keys on a control of a pane.
    controller->selectPreferencePaneByIdentifier(QStringLiteral("com.qvx.traceleaf.prefpane.EditorSettingsPane"));
    auto* box = window->centralWidget()->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    box->setFocus();
    ASSERT_EQ(window->focusWidget(), box);
    QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(window->focusWidget(), controller->searchField());
    QVXFindEngine* finder = QVXFindEngine::sharedFindEngine();
    EXPECT_TRUE(!finder->panel() || !finder->panel()->isVisible()) << "the script Find panel came up";
    window->close();
    shell.closeEverything();
}

// The Menu Keys pane reopens the menus the user left open, recorded by their titles from the
// menu bar down: a menu of the menu bar by its own title, also while a narrow window's menu bar
// holds it in its overflow menu.
TEST(ProgramWindows, TheMenuKeysPaneReopensTheTopMenusTheUserLeftOpen)
{
    Shell shell;
    QPointer<AppKit::Window> narrow = new AppKit::Window;
    narrow->setShowsMainMenu(true);
    narrow->resize(160, 120);
    narrow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(narrow));
    Foundation::UserDefaults::standardUserDefaults().setDictionary(
        QStringLiteral("QVXMenuKeysExpandPrefs"), {{QStringLiteral("Window"), true}, {QStringLiteral("Scripts"), true}});
    QTreeView* outline = OpenMenuKeysOutline();
    ASSERT_NE(outline, nullptr);
    QStringList open;
    for (int row = 0; row < outline->model()->rowCount(); ++row) {
        const QModelIndex index = outline->model()->index(row, 0);
        if (outline->isExpanded(index))
            open << index.data().toString();
    }
    open.sort();
    EXPECT_EQ(open, (QStringList{QStringLiteral("Scripts"), QStringLiteral("Window")}));
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("QVXMenuKeysExpandPrefs"));
    MVPreferencesController::instance()->window()->close();
    delete narrow;
    shell.closeEverything();
}

// The Menu Keys pane lists the program's items with the keys they answer: Dictionary ▸ Bigger
// Text with Ctrl++, Edit's Replace with Ctrl+=.
TEST(ProgramWindows, TheMenuKeysPaneShowsBiggerTextWithThePlusKey)
{
    Shell shell;
    QTreeView* outline = OpenMenuKeysOutline();
    ASSERT_NE(outline, nullptr);
    // The key column of each row below the top menus, by title.
    QHash<QString, QString> keys;
    const QAbstractItemModel* model = outline->model();
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (parent.isValid())
                keys.insert(index.data().toString(), model->index(row, 1, parent).data().toString());
            collect(index);
        }
    };
    collect(QModelIndex());
    EXPECT_EQ(keys.value(QStringLiteral("Bigger Text")), QStringLiteral("Ctrl++"));
    EXPECT_EQ(keys.value(QStringLiteral("Replace")), QStringLiteral("Ctrl+="));
    MVPreferencesController::instance()->window()->close();
    shell.closeEverything();
}

// With the focus in a script's text, the commands the text view can carry out itself (compile,
// breakpoints, run to a line) are offered as the document's rules say: none while debugging is
// off, and no compile while a sheet is on the window.
TEST(ProgramWindows, TheScriptTextsRunCommandsFollowTheDocumentsRules)
{
    testsupport::InstallAndScanComponents();
    Shell shell;
    auto* document = qobject_cast<ScriptDocumentBase*>(shell.documents()->openUntitledDocumentAndDisplay(true, nullptr));
    ASSERT_NE(document, nullptr);
    document->setSourceString(QStringLiteral("set x to 1\nreturn x"));
    auto* window = qobject_cast<QMainWindow*>(document->windowControllers().value(0)->window());
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    TLOSAScriptTextView* text = document->editorView()->currentTextView();
    ASSERT_NE(text, nullptr);
    text->setFocus();
    auto menuBarItem = [&](const QString& action) {
        AppKit::MenuItem* item = testsupport::MenuBarItemWithAction(window, action);
        EXPECT_NE(item, nullptr) << "no item for " << action.toStdString();
        return item;
    };
    // The actions of the text's context menu that are enabled as it opens.
    auto contextMenuOffers = [&] {
        std::unique_ptr<QMenu> menu(text->menuForEvent(QPointF(5, 5)));
        AppKit::MainMenu::validateMenu(menu.get());
        QStringList enabled;
        for (QAction* entry : menu->actions())
            if (auto* item = qobject_cast<AppKit::MenuItem*>(entry); item && item->isEnabled())
                enabled << item->action();
        return enabled;
    };

    ASSERT_FALSE(document->isDebuggable());
    for (const char* action : {"doToggleBreakpoint:", "doToggleTempBreakpoint:"}) {
        AppKit::MenuItem* item = menuBarItem(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isEnabled()) << action << " with debugging off";
    }
    const QStringList offered = contextMenuOffers();
    for (const char* action : {"doToggleBreakpoint:", "doToggleTempBreakpoint:", "doExecuteToHere:"})
        EXPECT_FALSE(offered.contains(QString::fromLatin1(action))) << action << " in the text's menu with debugging off";
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    EXPECT_TRUE(menuBarItem(QStringLiteral("doToggleBreakpoint:"))->isEnabled());
    EXPECT_TRUE(contextMenuOffers().contains(QStringLiteral("doToggleBreakpoint:")));

    document->setSourceString(QStringLiteral("set x to 2\nreturn x"));
    ASSERT_FALSE(document->isCompiled());
    ASSERT_TRUE(menuBarItem(QStringLiteral("doCheckSyntax:"))->isEnabled());
    document->doShowLibraries(nullptr);
    QDialog* sheet = AppKit::AttachedSheet(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(menuBarItem(QStringLiteral("doCheckSyntax:"))->isEnabled());
    sheet->done(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shell.closeEverything();
}

TEST(ProgramWindows, NewProjectMakesAnEmptyTreeWhoseGroupEditsTheWindowUndoes)
{
    Shell shell;
    AppKit::MenuItem* item = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doNewProject:"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Validate(*item, item->target()));
    EXPECT_TRUE(AppKit::App()->sendAction(item->action(), item->target(), item));
    ProjectWindow* window = FrontProjectWindow();
    ASSERT_NE(window, nullptr);
    QVXProjectView* view = window->projectView();
    EXPECT_TRUE(Names(view->rootModel()).isEmpty());

    AppKit::MenuItem undo(QStringLiteral("Undo"), QStringLiteral("undo:"));
    AppKit::MenuItem redo(QStringLiteral("Redo"), QStringLiteral("redo:"));
    EXPECT_FALSE(window->validateMenuItem(undo));
    EXPECT_EQ(undo.title(), QStringLiteral("Undo"));

    view->doNewGroup();
    EXPECT_EQ(Names(view->rootModel()), QStringList{QStringLiteral("untitled group")});
    EXPECT_TRUE(window->validateMenuItem(undo));
    EXPECT_EQ(undo.title(), QStringLiteral("Undo New Group"));
    window->undo();
    EXPECT_TRUE(Names(view->rootModel()).isEmpty());
    EXPECT_TRUE(window->validateMenuItem(redo));
    EXPECT_EQ(redo.title(), QStringLiteral("Redo New Group"));
    window->redo();
    EXPECT_EQ(Names(view->rootModel()), QStringList{QStringLiteral("untitled group")});

    // Edit ▸ Delete is the view's delete: on only with something deletable selected.
    AppKit::MenuItem clear(QStringLiteral("Delete"), QStringLiteral("clear:"));
    view->selectModels({});
    EXPECT_FALSE(window->validateMenuItem(clear));
    view->selectModels({view->rootModel()->subItems().first().data()});
    EXPECT_TRUE(window->validateMenuItem(clear));
    shell.answerAlerts({1000});  // "Delete References"
    window->clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Names(view->rootModel()).isEmpty(); }, 2000));
    ASSERT_EQ(shell.alerts().size(), 1u);
    EXPECT_EQ(shell.alerts()[0].message, QStringLiteral("Delete References"));
    shell.closeEverything();
}

TEST(ProgramWindows, AFolderOpensAsAProjectAndItsScriptsOpenAsDocuments)
{
    Shell shell;
    const fs::path folder = testsupport::MakeScratchFolder("project-window") / "Work";
    fs::create_directories(folder / "Scripts");
    std::ofstream(folder / "Scripts" / "hello.applescript") << "beep\n";
    std::ofstream(folder / "notes.txt") << "notes\n";
    const QString path = QString::fromStdString(folder.string());

    EXPECT_EQ(ProjectWindow::openFolder(path + QStringLiteral("/notes.txt")), nullptr);
    EXPECT_EQ(ProjectWindow::openFolder(path + QStringLiteral("/missing")), nullptr);

    ProjectWindow* window = ProjectWindow::openFolder(path);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Work[*]"));
    EXPECT_EQ(window->windowFilePath(), path);
    QVXProjectView* view = window->projectView();
    ASSERT_EQ(Names(view->rootModel()), QStringList{QStringLiteral("Work")});
    QVXProjectAbstractModel* work = view->rootModel()->subItems().first().data();
    EXPECT_TRUE(view->isExpanded(view->controller()->indexForModel(work)));
    EXPECT_EQ(Names(work), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("Scripts")}));

    QVXProjectAbstractModel* scripts = work->subItems().last().data();
    QVXProjectAbstractModel* hello = scripts->subItems().first().data();
    view->selectModels({hello});
    window->move(40, 40);
    SaveScreen("project-window");
    view->doOpenSelection();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / "Scripts" / "hello.applescript").string()));
    bool opened = false;
    for (AppKit::Document* document : shell.documents()->documents())
        opened = opened || document->fileURL() == url;
    EXPECT_TRUE(opened);
    shell.closeEverything();
}

// A project made in its window is saved through the File menu's save panel, asks before a
// changed project closes, and comes back through File ▸ Open… with its group and the file
// in it; a file that is no project is refused with the reason.
TEST(ProgramWindows, AProjectIsSavedThroughThePanelAndOpensAgainThroughFileOpen)
{
    Shell shell;
    const fs::path folder = testsupport::MakeScratchFolder("project-file");
    std::ofstream(folder / "hello.applescript") << "beep\n";
    const QString script = QString::fromStdString((folder / "hello.applescript").string());
    const QString saved = QString::fromStdString((folder / "Work.tlproject").string());

    AppKit::MenuItem* newProject = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doNewProject:"));
    ASSERT_NE(newProject, nullptr);
    AppKit::App()->sendAction(newProject->action(), newProject->target(), newProject);
    ProjectWindow* window = FrontProjectWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QVXProjectView* view = window->projectView();
    EXPECT_FALSE(window->isWindowModified());
    AppKit::MenuItem* newGroup = MenuBarItem(window, QStringLiteral("New Group"));
    ASSERT_NE(newGroup, nullptr);
    ASSERT_TRUE(newGroup->isEnabled());
    newGroup->trigger();
    auto* group = qobject_cast<QVXProjectGroupModel*>(view->rootModel()->subItems().value(0).data());
    ASSERT_NE(group, nullptr);
    QString error;
    ASSERT_TRUE(group->setName(QStringLiteral("Scripts"), &error));
    ASSERT_TRUE(view->addFilesToProject({script}, false, group));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified(); })) << "the changed project shows no mark";

    // File ▸ Save of an untitled project asks for its file in the save panel.
    AppKit::MenuItem* save = MenuBarItem(window, QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = window->findChild<QFileDialog*>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("Untitled Project"));
    ASSERT_NO_FATAL_FAILURE(ChooseInPanel(panel, QString::fromStdString((folder / "Work").string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saved) && !window->isWindowModified() && NoFilePanelLeft(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Work.tlproject[*]"));
    const QByteArray firstSave = [&] {
        QFile file(saved);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(firstSave.contains("<string>Scripts</string>"));

    // Undone back to the saved tree it is unchanged again; a change that stays makes Close ask,
    // and Don't Save leaves the file as it was saved.
    view->doNewGroup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified(); }));
    window->undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isWindowModified(); }));
    view->doNewGroup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified(); }));
    shell.answerAlerts({1002});  // Don't Save
    QPointer<ProjectWindow> closing(window);
    AppKit::MenuItem* close = MenuBarItem(window, QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }));
    ASSERT_EQ(shell.alerts().size(), 1u);
    EXPECT_EQ(shell.alerts()[0].message, QStringLiteral("Do you want to save the changes you made in the document “Work.tlproject”?"));
    QFile again(saved);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), firstSave);

    // File ▸ Open… brings the project back in a project window, unchanged.
    AppKit::MenuItem* open = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("openDocument:"));
    ASSERT_NE(open, nullptr);
    AnswerNextModalPanel(saved);
    AppKit::App()->sendAction(open->action(), open->target(), open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrontProjectWindow() != nullptr && NoFilePanelLeft(); }));
    window = FrontProjectWindow();
    view = window->projectView();
    ASSERT_EQ(Names(view->rootModel()), QStringList{QStringLiteral("Scripts")});
    QVXProjectAbstractModel* reopened = view->rootModel()->subItems().first().data();
    ASSERT_EQ(reopened->subItems().size(), 1);
    EXPECT_EQ(reopened->subItems().first()->path(), script);
    EXPECT_TRUE(view->controller()->indexForModel(reopened).isValid()) << "the group is not in the window's tree";
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Work.tlproject[*]"));

    // Ctrl+S saves the next change over the file, without the panel.
    view->doNewGroup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isWindowModified(); }));
    EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr);
    QFile third(saved);
    ASSERT_TRUE(third.open(QIODevice::ReadOnly));
    EXPECT_TRUE(third.readAll().contains("<string>untitled group</string>"));

    // Shift+Ctrl+S saves it under another name, which the window takes.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = window->findChild<QFileDialog*>();
        return panel && panel->isVisible();
    }));
    ASSERT_NO_FATAL_FAILURE(ChooseInPanel(panel, QString::fromStdString((folder / "Copy").string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("Copy.tlproject[*]") && NoFilePanelLeft(); }));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString((folder / "Copy.tlproject").string())));

    // A file with the extension that holds no project is refused with the reason.
    const fs::path bad = folder / "Bad.tlproject";
    std::ofstream(bad) << "set x to 1\n";
    const size_t alertsBefore = shell.alerts().size();
    const qsizetype documentsBefore = shell.documents()->documents().size();
    AnswerNextModalPanel(QString::fromStdString(bad.string()));
    open = MenuBarItem(window, QStringLiteral("Open…"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.alerts().size() > alertsBefore; }));
    EXPECT_EQ(shell.alerts().back().message, QStringLiteral("The document “Bad.tlproject” could not be opened."));
    EXPECT_TRUE(shell.alerts().back().informative.startsWith(QStringLiteral("The file is not a project.")))
        << shell.alerts().back().informative.toStdString();
    EXPECT_EQ(shell.documents()->documents().size(), documentsBefore);
    ASSERT_TRUE(QTest::qWaitFor(NoFilePanelLeft));
    shell.closeEverything();
}

// The project window's tree is a source list: a selected row is filled across the list in the
// source list's flat look, and a file that is no longer on disk has its name drawn in red.
TEST(ProgramWindows, TheProjectTreeDrawsAsASourceList)
{
    Shell shell;
    const fs::path folder = testsupport::MakeScratchFolder("project-look") / "Look";
    fs::create_directories(folder);
    std::ofstream(folder / "kept.applescript") << "beep\n";
    std::ofstream(folder / "gone.applescript") << "beep\n";
    ProjectWindow* window = ProjectWindow::openFolder(QString::fromStdString(folder.string()));
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QVXProjectView* view = window->projectView();
    QVXProjectAbstractModel* look = view->rootModel()->subItems().first().data();
    ASSERT_EQ(Names(look), (QStringList{QStringLiteral("gone.applescript"), QStringLiteral("kept.applescript")}));
    QVXProjectAbstractModel* gone = look->subItems().first().data();
    QVXProjectAbstractModel* kept = look->subItems().last().data();

    // The file removed behind the program's back, and the other row selected.
    fs::remove(folder / "gone.applescript");
    view->selectModels({kept});
    const QImage picture = view->viewport()->grab().toImage();
    const QRect keptRow = view->visualRect(view->controller()->indexForModel(kept));
    const QRect goneRow = view->visualRect(view->controller()->indexForModel(gone));
    ASSERT_FALSE(keptRow.isEmpty());
    ASSERT_FALSE(goneRow.isEmpty());

    // The flat selection's fill, with or without the keys, at the row's right end where no
    // text is drawn.
    const QColor fill = picture.pixelColor(picture.width() - 3, keptRow.center().y());
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(fill, QColor(98, 120, 156)) || near(fill, QColor(160, 160, 160)) || near(fill, QColor(97, 119, 155))
                || near(fill, QColor(159, 159, 159)))
        << "the selected row is filled with " << fill.name().toStdString();

    bool red = false;
    for (int x = goneRow.left(); x < picture.width() && !red; ++x)
        for (int y = goneRow.top(); y <= goneRow.bottom() && !red; ++y) {
            const QColor pixel = picture.pixelColor(x, y);
            red = pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90;
        }
    EXPECT_TRUE(red) << "the missing file's name is not red";
    shell.closeEverything();
}
