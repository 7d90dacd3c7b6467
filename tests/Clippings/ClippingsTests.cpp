// The Clippings menu: what each kind of clipping file gives, the tool tips, the items'
// enabling as code text views take and give up the focus, and insertion into the focused
// view (placeholders expanded), with the alert for a file without text.

#include "QVXTextEditor/QVXClippingsInspectorController.h"
#include "QVXTextEditor/QVXClippingsMenuController.h"
#include "QVXTextEditor/QVXInspectorApplication.h"

#include "QVXInspector.h"
#include "QVXTextEditor/QVXTextView.h"

#include "support/ScratchFolder.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "CarbonCore/FourCharCode.h"
#include "FolderMenus/QVXFilesOutlineView.h"
#include "Foundation/UserDefaults.h"
#include "MenuKeys/QVXMenuItemAdditions.h"
#include "Files/Files.h"
#include "MacToolboxLib/CFileSpec.h"
#include "TCLClasses/CDataFile.h"
#include "TCLClasses/CResFile.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A Finder clipping as the Finder writes it: type and creator, and its text as resource
// 'TEXT' 256 (none when `text` is empty: a 'TEXT' 128 instead).
// The file `file` (not yet there) for a file object.
void SpecifyNew(CFile& object, const fs::path& file)
{
    fs::create_directories(file.parent_path());
    object.Specify(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()))),
                   QString::fromStdString(file.filename().string()), false);
}

void WriteFinderClipping(const fs::path& file, const char (&creator)[5], const std::string& text)
{
    CResFile clipping;
    SpecifyNew(clipping, file);
    clipping.CreateNew(FOUR_CHAR_CODE(creator), FOUR_CHAR_CODE("clpt"));
    clipping.Open(fsRdWrPerm);
    const short id = text.empty() ? 128 : 256;
    const std::string bytes = text.empty() ? std::string("other") : text;
    clipping.StoreData(FOUR_CHAR_CODE("TEXT"), id, bytes.data(), long(bytes.size()), nullptr, 0);
    clipping.Close();
}

// A data file of the given type.
void WriteTyped(const fs::path& file, const char (&type)[5], const std::string& bytes)
{
    CDataFile data;
    SpecifyNew(data, file);
    data.CreateNew(FOUR_CHAR_CODE("ttxt"), FOUR_CHAR_CODE(type));
    data.Open(fsRdWrPerm);
    data.WriteSome(bytes.data(), long(bytes.size()));
    data.Close();
}

QString Clipping(const fs::path& file)
{
    return QVXClippingsMenuController::clippingForFile(QString::fromStdString(file.string()));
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

void EnsureApplication()
{
    if (!AppKit::Application::shared())
        new AppKit::Application;
}

}  // namespace

TEST(ClippingFiles, TextOfEachKind)
{
    EnsureApplication();
    const fs::path folder = testsupport::MakeScratchFolder("clipping-files");
    const std::string utf16be("\xFE\xFF\x00h\x00i", 6);
    const std::string utf16le("\xFF\xFE" "h\0i\0 \0\xAC\x20", 10);  // "hi €"
    WriteFinderClipping(folder / "drag clipping", "drag", "tell <#x#>");
    WriteFinderClipping(folder / "system clipping", "MACS", utf16be);
    WriteFinderClipping(folder / "no text", "drag", "");
    WriteTyped(folder / "little endian", "TEXT", utf16le);
    WriteTyped(folder / "read only", "ttro", "fixed");
    WriteTyped(folder / "odd length", "TEXT", std::string("\xFF\xFE" "a\0b", 5));
    WriteBytes(folder / "untyped.txt", "plain \xC3\xA9");
    WriteBytes(folder / "invalid utf8", "bad \xC3\x28 bytes");
    WriteBytes(folder / "empty", "");

    const std::vector<std::pair<const char*, QString>> table{
        {"drag clipping", QStringLiteral("tell <#x#>")},
        {"system clipping", QStringLiteral("hi")},
        {"no text", QString()},
        {"little endian", QStringLiteral("hi €")},
        {"read only", QStringLiteral("fixed")},
        {"odd length", QString()},
        {"untyped.txt", QStringLiteral("plain é")},
        {"invalid utf8", QString()},
        {"empty", QStringLiteral("")},
        {"missing", QString()},
    };
    for (const auto& [name, text] : table) {
        SCOPED_TRACE(name);
        const QString got = Clipping(folder / name);
        EXPECT_EQ(got, text);
        EXPECT_EQ(got.isNull(), text.isNull());
    }
}

TEST(ClippingFiles, DamagedAndForeignSidecarsNeverBreakTheRead)
{
    EnsureApplication();
    const fs::path folder = testsupport::MakeScratchFolder("clipping-sidecars");
    std::vector<std::pair<std::string, std::string>> sidecars{{"garbage", "\x00\x05\x16\x07 not a sidecar"}};
    for (const auto& entry : fs::directory_iterator(APPLEDOUBLE_FIXTURES)) {
        if (entry.path().extension() != ".appledouble")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        sidecars.emplace_back(entry.path().stem().string(), bytes);
        sidecars.emplace_back(entry.path().stem().string() + "-cut", bytes.substr(0, bytes.size() / 2));
    }
    ASSERT_GT(sidecars.size(), 6u);
    for (const auto& [name, bytes] : sidecars) {
        SCOPED_TRACE(name);
        WriteBytes(folder / name, "hello");
        WriteBytes(folder / ("._" + name), bytes);
        const QString got = Clipping(folder / name);
        // The data fork, or no clipping when the sidecar cannot be made sense of.
        EXPECT_TRUE(got.isNull() || got == QLatin1String("hello")) << got.toStdString();
    }
}

TEST(ClippingFiles, ToolTips)
{
    const QString head(75, u'a'), middle(50, u'b'), tail(75, u'c');
    const QString whole150 = QString(150, u'x');
    EXPECT_EQ(QVXClippingsMenuController::toolTipForClipping(whole150 + "\r\n \t\u2029"), whole150);
    const QString cut = QVXClippingsMenuController::toolTipForClipping(head + middle + tail + "\n\n");
    EXPECT_TRUE(cut.startsWith(head + QString()) && !cut.contains(u'b') && cut.endsWith(tail)) << cut.toStdString();
    EXPECT_LT(cut.size(), 200);
    EXPECT_EQ(QVXClippingsMenuController::toolTipForClipping(QString()), QString());
}

class ClippingsMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        base = testsupport::MakeScratchFolder("clippings-menu");
        clippings = base / "user" / "Traceleaf" / "Clippings";
        QVXFilesMenuController::setRootPlaces({QString::fromStdString((base / "app").string()),
                                               QString::fromStdString((base / "user").string()),
                                               QString::fromStdString((base / "local").string()),
                                               QStringLiteral("Traceleaf")});
        fs::create_directories(clippings / "Loops");
        WriteTyped(clippings / "Wrap", "TEXT", "([[selection]])");
        WriteBytes(clippings / "Loops" / "Repeat.applescript", "repeat\nend repeat");
        WriteFinderClipping(clippings / "Broken", "drag", "");

        menu = std::make_unique<QMenu>(QStringLiteral("Clippings"));
        controller = std::make_unique<QVXClippingsMenuController>();
        controller->initWithMenu(menu.get());
        window = std::make_unique<AppKit::Window>();
        editor = new QVXTextView(window.get());
        window->setCentralWidget(editor);
        window->show();
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText() + " | " + alert.informativeText();
            return 1;
        });
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        controller.reset();
        window.reset();
    }

    QAction* Item(const QString& title, QMenu* in = nullptr)
    {
        for (QAction* item : (in ? in : menu.get())->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    bool Enabled(QAction* item)
    {
        auto* menuItem = qobject_cast<AppKit::MenuItem*>(item);
        return menuItem && controller->validateMenuItem(*menuItem);
    }

    void Focus(QWidget* widget)
    {
        window->activateWindow();
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }));
    }

    // The menu follows an editor that takes the focus once the change has settled, a moment
    // later: waits for it (however busy the machine) instead of for a fixed time.
    void FocusEditor()
    {
        Focus(editor);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return menu->menuAction()->isEnabled() && controller->editorIsKey() == !editor->isReadOnly();
        }));
    }

    fs::path base, clippings;
    std::unique_ptr<AppKit::Window> window;
    QVXTextView* editor = nullptr;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QVXClippingsMenuController> controller;
    QStringList alerts;
};

TEST_F(ClippingsMenu, ListsEveryFileAndFollowsTheEditorFocus)
{
    EXPECT_EQ(QVXClippingsMenuController::controller(), controller.get());
    QAction* wrap = Item(QStringLiteral("Wrap"));
    ASSERT_NE(wrap, nullptr);
    ASSERT_NE(Item(QStringLiteral("Broken")), nullptr);
    QAction* loops = Item(QStringLiteral("Loops"));
    ASSERT_TRUE(loops && loops->menu());
    EXPECT_NE(Item(QStringLiteral("Repeat"), loops->menu()), nullptr);
    EXPECT_EQ(wrap->toolTip(), QStringLiteral("([[selection]])"));

    FocusEditor();
    EXPECT_TRUE(controller->editorIsKey());
    EXPECT_TRUE(Enabled(wrap));

    // Another widget takes the focus: the menu and its clippings are off.
    auto* list = new QListWidget(window.get());
    list->show();
    Focus(list);
    EXPECT_FALSE(Enabled(wrap));
    EXPECT_FALSE(menu->menuAction()->isEnabled());

    // The editor gets the focus and loses it again at once: the menu stays off after the
    // moment it waits for the change to settle.
    editor->setFocus();
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    QTest::qWait(60);
    EXPECT_FALSE(controller->editorIsKey());
    EXPECT_FALSE(menu->menuAction()->isEnabled());

    // A read-only view enables the menu but not its clippings.
    editor->setReadOnly(true);
    FocusEditor();
    EXPECT_FALSE(Enabled(wrap));
}

// Only regular files hold clippings. A named pipe in the folder is listed but never waited
// on, at launch or when the menu is built again; a huge clipping's tool tip reads only its
// first bytes.
TEST_F(ClippingsMenu, PipesAreNeverWaitedOnAndHugeFilesAreReadInPart)
{
    controller.reset();
    menu = std::make_unique<QMenu>(QStringLiteral("Clippings"));
    ASSERT_EQ(::mkfifo((clippings / "Pipe").c_str(), 0600), 0);
    const fs::path huge = clippings / "Huge";
    // Text beyond the part a tool tip reads, then a sparse tail that takes no disk.
    WriteBytes(huge, "set greeting to \"hello\"\n" + std::string(100 * 1024, 'a'));
    fs::resize_file(huge, 300ull * 1024 * 1024);

    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    controller = std::make_unique<QVXClippingsMenuController>();
    controller->initWithMenu(menu.get());   // the menu as launch builds it, tool tips included
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";

    QAction* pipe = Item(QStringLiteral("Pipe"));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->toolTip(), pipe->text()) << "no text of its own";
    ASSERT_NE(Item(QStringLiteral("Huge")), nullptr);
    EXPECT_TRUE(Item(QStringLiteral("Huge"))->toolTip().startsWith(QStringLiteral("set greeting")));
    EXPECT_TRUE(Clipping(clippings / "Pipe").isNull());

    // Choosing the pipe inserts nothing and says why, without waiting on it.
    Focus(editor);
    editor->setText(QStringLiteral("x"));
    controller->doInvoke(pipe);
    EXPECT_EQ(editor->text(), QStringLiteral("x"));
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(ClippingsMenu, InsertsIntoTheFocusedEditorOrSaysWhyNot)
{
    editor->setText(QStringLiteral("x"));
    Focus(editor);
    ASSERT_EQ(AppKit::App()->mainWindow(), window.get());
    editor->selectAll();
    controller->doInvoke(Item(QStringLiteral("Wrap")));
    EXPECT_EQ(editor->text(), QStringLiteral("(x)"));
    EXPECT_TRUE(alerts.isEmpty());

    controller->doInvoke(Item(QStringLiteral("Broken")));
    EXPECT_EQ(editor->text(), QStringLiteral("(x)"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("Broken"))) << alerts[0].toStdString();

    // Anything but a code text view: a beep, nothing inserted.
    auto* list = new QListWidget(window.get());
    list->show();
    Focus(list);
    const int beeps = AppKit::App()->beepCount();
    controller->doInvoke(Item(QStringLiteral("Wrap")));
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    EXPECT_EQ(editor->text(), QStringLiteral("(x)"));
}

TEST_F(ClippingsMenu, OnlyOnePerProcess)
{
    try {
        QVXClippingsMenuController second;
        FAIL() << "a second controller was made";
    } catch (const AppKit::Exception& error) {
        EXPECT_EQ(error.reason(), QStringLiteral("Invalid parameter not satisfying: sInstance == nil"));
    }
    EXPECT_EQ(QVXClippingsMenuController::controller(), controller.get());
}

TEST_F(ClippingsMenu, InspectorKeepsExpansionAndFollowsTheEditor)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString expansionKey = QStringLiteral("QVXFilesInspector>QVXClippingsInspector");
    QAction* loops = Item(QStringLiteral("Loops"));
    QAction* wrap = Item(QStringLiteral("Wrap"));
    ASSERT_TRUE(loops && wrap);
    defaults.setObject(expansionKey, QVariantMap{{QVX::DisplayPath(loops), true}});
    defaults.setBool(QStringLiteral("QVXClippingsInspector_ShowIcons"), false);

    QVXClippingsInspectorController inspector;
    QWidget* view = inspector.view();
    EXPECT_EQ(inspector.view(), view);   // built once
    EXPECT_GE(view->minimumHeight(), 200);
    QVXFilesOutlineView* outline = inspector.menuView();
    QVXFilesMenuModel* model = outline->menuModel();
    EXPECT_TRUE(outline->isExpanded(model->indexOf(loops)));
    EXPECT_FALSE(outline->showIcons());

    // Collapsing and expanding rewrite the defaults at once.
    outline->collapse(model->indexOf(loops));
    EXPECT_FALSE(defaults.dictionaryForKey(expansionKey).contains(QVX::DisplayPath(loops)));
    outline->expand(model->indexOf(loops));
    EXPECT_EQ(defaults.dictionaryForKey(expansionKey).value(QVX::DisplayPath(loops)), QVariant(true));

    // A file enables Edit, and Invoke only while an editable editor has the focus; a folder
    // disables both.
    auto* list = new QListWidget(window.get());
    list->show();
    Focus(list);
    outline->setCurrentIndex(model->indexOf(wrap));
    EXPECT_TRUE(inspector.editButton()->isEnabled());
    EXPECT_FALSE(inspector.invokeButton()->isEnabled());
    const int beeps = AppKit::App()->beepCount();
    inspector.doInvoke();
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    editor->setText(QStringLiteral("x"));
    Focus(editor);
    EXPECT_TRUE(inspector.invokeButton()->isEnabled());
    editor->selectAll();
    inspector.doInvoke();
    EXPECT_EQ(editor->text(), QStringLiteral("(x)"));
    if (!qEnvironmentVariable("TRACELEAF_SCREENSHOTS").isEmpty()) {
        window->move(20, 20);
        window->resize(500, 300);
        QVXInspectorController* panel = QVXInspectorApplication::addInspector(&inspector);
        panel->setExpanded(true);
        QVXInspectorWindow::shared()->move(560, 20);
        QVXInspectorApplication::setInspectorsVisible(true);
        outline->setCurrentIndex(model->indexOf(wrap));
        SaveScreen("clippings-inspector");
        QVXInspectorApplication::setInspectorsVisible(false);
    }
    outline->setCurrentIndex(model->indexOf(loops));
    EXPECT_FALSE(inspector.invokeButton()->isEnabled());
    EXPECT_FALSE(inspector.editButton()->isEnabled());

    // The action menu: icons toggle under the inspector's own key, file commands need a file.
    AppKit::MenuItem icons(QStringLiteral("x"), QStringLiteral("doToggleIcons:"));
    EXPECT_TRUE(inspector.validateMenuItem(icons));
    EXPECT_EQ(icons.text(), QStringLiteral("Show Icons"));
    inspector.doToggleIcons();
    EXPECT_TRUE(outline->showIcons());
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("QVXClippingsInspector_ShowIcons")), QVariant(true));
    inspector.validateMenuItem(icons);
    EXPECT_EQ(icons.text(), QStringLiteral("Hide Icons"));
    AppKit::MenuItem edit(QStringLiteral("x"), QStringLiteral("doEdit:"));
    AppKit::MenuItem reveal(QStringLiteral("x"), QStringLiteral("doRevealInFinder:"));
    EXPECT_FALSE(inspector.validateMenuItem(edit));    // a folder is selected
    EXPECT_TRUE(inspector.validateMenuItem(reveal));
    outline->clearSelection();
    outline->setCurrentIndex({});
    EXPECT_FALSE(inspector.validateMenuItem(reveal));

    // A second inspector over the same defaults opens as the first was left.
    QVXClippingsInspectorController again;
    again.view();
    EXPECT_TRUE(again.menuView()->isExpanded(again.menuView()->menuModel()->indexOf(loops)));
    EXPECT_TRUE(again.menuView()->showIcons());
    defaults.removeObjectForKey(expansionKey);
    defaults.removeObjectForKey(QStringLiteral("QVXClippingsInspector_ShowIcons"));
}

TEST_F(ClippingsMenu, NewClippingSavesTheSelectionInTheUsersFolder)
{
    QVXClippingsInspectorController inspector;
    inspector.view();
    editor->setText(QStringLiteral("tell application \"TextPad\" to beep"));
    Focus(editor);

    // Nothing selected: a beep, no file.
    const int beeps = AppKit::App()->beepCount();
    inspector.doNewClipping();
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);

    editor->selectAll();
    inspector.doNewClipping();
    inspector.doNewClipping();
    const fs::path first = clippings / "tell application \"TextPad\" to.txt";
    const fs::path second = clippings / "tell application \"TextPad\" to 2.txt";
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    EXPECT_EQ(Clipping(first), editor->text());
    // The menu shows it once the folder's change is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Item(QStringLiteral("tell application \"TextPad\" to")) != nullptr; }));

    // Names never leave the folder nor hide the file.
    const fs::path folder = testsupport::MakeScratchFolder("new-clippings");
    const QString odd = QVXClippingsInspectorController::writeClipping(QString::fromStdString(folder.string()),
                                                                         QStringLiteral("../..\n/etc/passwd"));
    ASSERT_FALSE(odd.isEmpty());
    EXPECT_EQ(fs::path(odd.toStdString()).parent_path(), folder);
    EXPECT_FALSE(fs::path(odd.toStdString()).filename().string().starts_with("."));
    EXPECT_TRUE(QVXClippingsInspectorController::writeClipping(QString::fromStdString(folder.string()), QString()).isEmpty());
}

TEST_F(ClippingsMenu, InspectorsAreCollapsedPanelsOfTheInspectorWindow)
{
    // The inspector window is the process's own: the inspectors live as long as it does.
    static QVXScriptsInspectorController scripts;
    static QVXClippingsInspectorController clippingsInspector;
    EXPECT_EQ(scripts.nibName(), QStringLiteral("QVXScriptsInspector"));
    EXPECT_EQ(clippingsInspector.nibName(), QStringLiteral("QVXClippingsInspector"));
    QVXInspectorController* one = QVXInspectorApplication::addInspector(&scripts);
    QVXInspectorController* two = QVXInspectorApplication::addInspector(&clippingsInspector);
    ASSERT_NE(one, two);
    EXPECT_EQ(one->panel()->title(), QStringLiteral("Scripts"));
    EXPECT_EQ(QVXInspectorWindow::shared()->controllerForIdentifier(clippingsInspector.identifier()), two);
    // A second registration answers the panel already there.
    EXPECT_EQ(QVXInspectorApplication::addInspector(&scripts), one);
    EXPECT_FALSE(one->isExpanded());

    // Expanding puts the inspector's own view and action menu in the panel.
    two->setExpanded(true);
    EXPECT_TRUE(QVXInspectorWindow::shared()->isAncestorOf(clippingsInspector.view()));
    EXPECT_EQ(two->panel()->actionMenu(), clippingsInspector.actionMenu());

    QVXInspectorApplication::setInspectorsVisible(false);
    EXPECT_FALSE(QVXInspectorApplication::inspectorsVisible());
    QVXInspectorApplication::setInspectorsVisible(true);
    EXPECT_TRUE(QVXInspectorApplication::inspectorsVisible());
    EXPECT_TRUE(two->isVisible());
    EXPECT_FALSE(one->isVisible());
    QVXInspectorApplication::setInspectorsVisible(false);
    EXPECT_FALSE(two->isVisible());
}
