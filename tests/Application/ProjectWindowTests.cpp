// The program's project windows, inspector panels and preferences window, as the user reaches
// them from the main menu: the inspectors in place at start-up with their show/hide command, a
// new project and a folder opened as a project, group edits undone from the window, a script
// opened from the tree as a document; the tree drawn as a source list; the inspector and the
// project window kept on the screen; the preferences window's Find key and its place in the
// Window menu.
#include "ShellFixture.h"

#include "Application/ProjectWindow.h"

#include "Preferences/MVPreferencesController.h"
#include "QVXInspectors/QVXInspector.h"
#include "QVXProjectEditor/QVXProjectTreeController.h"
#include "QVXProjectEditor/QVXProjectView.h"
#include "QVXTextEditor/QVXFindEngine.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "support/ScratchFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using shelltest::Shell;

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

// Run under a real display with TRACELEAF_SCREENSHOTS set, the screen is saved there.
void SaveScreen(const char* name)
{
    const QString dir = qEnvironmentVariable("TRACELEAF_SCREENSHOTS");
    if (dir.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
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
// Find panel, and the Window menu lists it while it is shown.
TEST(ProgramWindows, ThePreferencesWindowTakesTheFindKeyAndIsListedInTheWindowMenu)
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
    EXPECT_TRUE(listed.contains(window->windowTitle())) << listed.join(QStringLiteral(", ")).toStdString();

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
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Work"));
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
