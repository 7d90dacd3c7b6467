// The menu keys pane over a main menu built here: the outline's rows (window entries hidden,
// Services closed, separators thin and unselectable), the expansion memory, the Set and Clear
// buttons, the keystroke sheet and the factory keys.
#include "PaneTestSupport.h"

#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QTreeView>

using namespace panes_test;
using AppKit::KeyEquivalent;

namespace {

// The stored value maps a row's display path to a flag, such as {"Edit > Find": true}. The tests
// both seed it before a pane opens and read it back afterwards.
const QString kExpandPrefs = QStringLiteral("QVXMenuKeysExpandPrefs");

// Every test starts from a newly built main menu with no stored keys or expansion records, then
// opens the pane and addresses its rows by title path. The helpers read the outline's model, so a
// row can be reached while its parent is still collapsed.
class MenuKeysPaneTest : public PaneTest {
protected:
    void SetUp() override
    {
        // User defaults outlast a single test, so both records are dropped before anything else.
        // Otherwise a key or an expanded row left by one test would show up in the next.
        ForgetKeys({kExpandPrefs, QVX::QVXUserDefaultsKeyEquivs});
        buildMenu();
        // The factory keys are those of this menu.
        QVXMenuKeysController::instance().applyFactoryDefaults();
        // The controller is one shared instance that outlives each test's menu, so both calls are
        // made again once buildMenu has put new items in place.
        QVXMenuKeysController::instance().sampleKeys();
        Defaults().setBool("MWPreferencesCenterWindow", true);
    }
    void TearDown() override
    {
        // The base class destroys the preferences window first, while the menu its outline shows
        // still has its items. Clearing the menu first would change it under a live pane.
        PaneTest::TearDown();
        AppKit::MainMenu::shared().clear();
    }

    // Sets out the cases the outline has to tell apart: a filled Services menu, separators, nested
    // submenus, commands with and without a key, and window entries mixed with ordinary commands
    // in the Window menu.
    void buildMenu()
    {
        AppKit::MainMenu& main = AppKit::MainMenu::shared();
        // The main menu is shared by the whole process, and one test runs SetUp twice, so building
        // has to start from an empty menu.
        main.clear();
        QMenu* app = main.menu("Testapp");
        main.addItem(app, "About", "orderFrontStandardAboutPanel:");
        main.setServicesMenu(main.addSubmenu(app, "Services"));
        // Services needs an item of its own. Only then does a Services row without children show
        // that the pane closes it, and not merely that the menu was empty.
        main.addItem(main.servicesMenu(), "Make Sticky", "makeSticky:");
        QMenu* file = main.menu("File");
        main.addItem(file, "New", "newDocument:", KeyEquivalent{"n", AppKit::CommandKeyMask});
        // Close has no key on purpose: it gives a blank key column, and a command for which Set is
        // enabled and Clear is not.
        main.addItem(file, "Close", "performClose:");
        file->addSeparator();
        main.addItem(main.addSubmenu(file, "Open Recent"), "Clear Menu", "clearRecentDocuments:");
        QMenu* edit = main.menu("Edit");
        main.addItem(edit, "Copy", "copy:", KeyEquivalent{"c", AppKit::CommandKeyMask});
        QMenu* find = main.addSubmenu(edit, "Find");
        main.addItem(find, "Find…", "performFindPanelAction:", KeyEquivalent{"f", AppKit::CommandKeyMask});
        QMenu* window = main.menu("Window");
        main.setWindowsMenu(window);
        main.addItem(window, "Minimize", "performMiniaturize:", KeyEquivalent{"m", AppKit::CommandKeyMask});
        window->addSeparator();
        main.addItem(window, "Bring All to Front", "arrangeInFront:");
        // This separator and the one after "untitled" lead only to window entries, so they are
        // expected to vanish with them. The separator after Minimize stands between two commands
        // and stays.
        window->addSeparator();
        main.addItem(window, "untitled", "makeKeyAndOrderFront:");
        window->addSeparator();
        main.addItem(window, "untitled 2", "makeKeyAndOrderFront:");
    }

    QTreeView* outline() { return control<QTreeView>("mMenuOutline"); }
    QAbstractItemModel* model() { return outline()->model(); }

    // The row of the item at `path` ("Edit", "Edit > Find", "Edit > Find > Find…").
    QModelIndex rowAt(const QString& path)
    {
        QModelIndex parent;
        QModelIndex found;
        // Each title is looked up among the children of the row found before it, starting from an
        // invalid index, which stands for the top level. The first row with a matching title wins.
        // A title that itself contains " > " is split here and cannot be reached this way.
        for (const QString& title : path.split(" > ")) {
            found = QModelIndex();
            for (int row = 0; row < model()->rowCount(parent); ++row) {
                const QModelIndex index = model()->index(row, 0, parent);
                if (index.data().toString() == title) {
                    found = index;
                    break;
                }
            }
            if (!found.isValid()) {
                // This failure doesn't stop the test, so the caller goes on with an invalid index.
                // titlesUnder would then list the top-level menus.
                ADD_FAILURE() << "no row " << path.toStdString();
                return {};
            }
            parent = found;
        }
        return found;
    }

    QStringList titlesUnder(const QString& path)
    {
        QStringList titles;
        const QModelIndex parent = rowAt(path);
        for (int row = 0; row < model()->rowCount(parent); ++row)
            titles << model()->index(row, 0, parent).data().toString();
        return titles;
    }

    void select(const QString& path)
    {
        // Clearing first means that choosing the row already selected still changes the selection
        // twice. ClearAndSelect alone would send no change signal in that case.
        outline()->selectionModel()->clearSelection();
        outline()->selectionModel()->select(rowAt(path), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The key is in the second column of the same row. An empty string means the command has no
    // key.
    QString keyShown(const QString& path) { return rowAt(path).siblingAtColumn(1).data().toString(); }
};

}  // namespace

TEST_F(MenuKeysPaneTest, RowsFollowTheMainMenuWithoutWindowEntriesOrAnOpenServicesMenu)
{
    openPane("MenuKeysPane");
    // The Window menu holds seven items: three come through, while the two "untitled" entries and
    // the separator before each are dropped.
    EXPECT_EQ(titlesUnder("Window"), (QStringList{"Minimize", "-", "Bring All to Front"}));
    EXPECT_EQ(titlesUnder("File"), (QStringList{"New", "Close", "-", "Open Recent"}));
    EXPECT_FALSE(model()->hasChildren(rowAt("Testapp > Services")));
    EXPECT_TRUE(model()->hasChildren(rowAt("Edit > Find")));
    // The expected text comes from the display function itself, so the test checks that the right
    // key is shown without fixing how its symbols look.
    EXPECT_EQ(keyShown("Edit > Copy"), QVX::DisplayKeyEquivalent(KeyEquivalent{"c", AppKit::CommandKeyMask}, false));
    EXPECT_EQ(keyShown("File > Close"), "");
    EXPECT_EQ(model()->headerData(0, Qt::Horizontal).toString(), "Command");
}

TEST_F(MenuKeysPaneTest, AWindowsMenuOfWindowEntriesOnlyShowsItsFirstItem)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    QMenu* windows = main.menu("Windows Only");
    // This takes the place of the fixture's Window menu, so the filtering now applies to a menu
    // that has nothing but window entries.
    main.setWindowsMenu(windows);
    main.addItem(windows, "first", "makeKeyAndOrderFront:");
    main.addItem(windows, "second", "makeKeyAndOrderFront:");
    openPane("MenuKeysPane");
    // Dropping both entries would leave a submenu with no rows, so the first item is kept although
    // it is a window entry too.
    EXPECT_EQ(titlesUnder("Windows Only"), QStringList{"first"});
}

// The application lists its open windows with items that select the window their entry names.
TEST_F(MenuKeysPaneTest, TheApplicationsOwnWindowEntriesAndTheirSeparatorAreLeftOut)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    QMenu* window = main.windowsMenu();
    // The menu grows from seven items to eleven: this separator and three entries with another
    // action than the "untitled" ones. The expected rows remain the same three.
    window->addSeparator();
    main.addItem(window, "Script 1", "doSelectWindow:");
    main.addItem(window, "   Result of Script 1", "doSelectWindow:");
    main.addItem(window, "Script 2", "doSelectWindow:");
    openPane("MenuKeysPane");
    EXPECT_EQ(titlesUnder("Window"), (QStringList{"Minimize", "-", "Bring All to Front"}));
}

TEST_F(MenuKeysPaneTest, ExpandingAndCollapsingRowsIsRememberedByDisplayPath)
{
    openPane("MenuKeysPane");
    outline()->expand(rowAt("Edit"));
    EXPECT_EQ(Defaults().dictionaryForKey(kExpandPrefs), (QVariantMap{{"Edit", true}}));
    outline()->expand(rowAt("Edit > Find"));
    EXPECT_EQ(Defaults().dictionaryForKey(kExpandPrefs), (QVariantMap{{"Edit", true}, {"Edit > Find", true}}));
    // Collapsing removes the row's entry instead of storing false. The entry for "Edit > Find"
    // stays, so the submenu's state survives the closing of its parent.
    outline()->collapse(rowAt("Edit"));
    EXPECT_EQ(Defaults().dictionaryForKey(kExpandPrefs), (QVariantMap{{"Edit > Find", true}}));
}

TEST_F(MenuKeysPaneTest, ReopeningExpandsExactlyTheRecordedRowsWithoutRewritingThem)
{
    // Covers four cases: a top-level row, a nested row, a row recorded as closed, and a path that
    // matches no row. The last must stay in the record even though nothing can be expanded for it.
    const QVariantMap recorded{{"Edit", true}, {"Edit > Find", true}, {"File", false}, {"Gone > Menu", true}};
    Defaults().setDictionary(kExpandPrefs, recorded);
    int writes = 0;
    // The observer is added after the record is stored, so that write isn't counted. Expanding
    // rows while the pane loads must not be saved as if the user had done it.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, Foundation::UserDefaultsDidChangeNotification, nullptr, [&writes](const Foundation::Notification&) { ++writes; });
    openPane("MenuKeysPane");
    // The callback holds a reference to the local counter, so it has to be removed before the test
    // returns.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit")));
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit > Find")));
    EXPECT_FALSE(outline()->isExpanded(rowAt("File")));
    EXPECT_FALSE(outline()->isExpanded(rowAt("Window")));
    EXPECT_EQ(Defaults().dictionaryForKey(kExpandPrefs), recorded);
}

TEST_F(MenuKeysPaneTest, DamagedOrAmbiguousExpansionRecordsNeitherCrashNorGetLost)
{
    // Not a dictionary: nothing expands, and the first expansion makes a fresh record.
    Defaults().setObject(kExpandPrefs, QStringLiteral("Edit"));
    openPane("MenuKeysPane");
    EXPECT_FALSE(outline()->isExpanded(rowAt("Edit")));
    outline()->expand(rowAt("Edit"));
    EXPECT_EQ(Defaults().dictionaryForKey(kExpandPrefs), (QVariantMap{{"Edit", true}}));
    // Running the fixture's own steps by hand gives the second half a fresh menu, no stored
    // records and no open pane. The framework still calls TearDown at the end, so it must bear
    // being run more than once.
    TearDown();
    SetUp();

    // A top-level menu whose title holds " > " shares its path with a submenu; both open.
    QMenu* odd = AppKit::MainMenu::shared().menu("Edit > Find");
    AppKit::MainMenu::shared().addItem(odd, "Odd", "odd:");
    // The string "yes" is not taken for true, so Edit stays closed. Its submenu still counts as
    // expanded, because the view keeps that state for a row even under a closed parent.
    Defaults().setDictionary(kExpandPrefs, {{"Edit > Find", true}, {"Edit", QStringLiteral("yes")}});
    openPane("MenuKeysPane");
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit > Find")));
    EXPECT_FALSE(outline()->isExpanded(rowAt("Edit")));
    // The odd menu was added last, so it is the last top-level row. rowAt would split its title
    // and find the Find submenu under Edit instead.
    const QModelIndex top = model()->index(model()->rowCount() - 1, 0);
    ASSERT_EQ(top.data().toString(), "Edit > Find");
    EXPECT_TRUE(outline()->isExpanded(top));
}

TEST_F(MenuKeysPaneTest, SeparatorRowsAreThreePointsHighGrayAndCannotBeSelected)
{
    openPane("MenuKeysPane");
    controller()->window()->resize(600, 500);
    outline()->expand(rowAt("File"));
    // Row 2 follows New at 0 and Close at 1.
    const QModelIndex separator = model()->index(2, 0, rowAt("File"));
    ASSERT_EQ(separator.data().toString(), "-");
    // Lets the resize and the expansion take effect before the row's rectangle is read.
    QCoreApplication::processEvents();
    const QRect rect = outline()->visualRect(separator);
    EXPECT_EQ(rect.height(), 3);
    EXPECT_GT(outline()->visualRect(rowAt("File > New")).height(), 3);

    const QImage picture = outline()->viewport()->grab().toImage();
    // With a height of 3, top + 1 is the middle line of the row.
    EXPECT_EQ(picture.pixelColor(rect.center().x(), rect.top() + 1), QColor(Qt::gray));

    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(outline()->selectionModel()->selectedRows().isEmpty());
}

// The recent documents' menu is made again while the pane is shown, as opening a document makes
// it: its rows follow, each document's row at a full row's height and the separator thin.
TEST_F(MenuKeysPaneTest, RowsFollowASubmenuMadeAgainWhileThePaneIsShown)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    QMenu* recent = main.menuNamed("File")->actions().last()->menu();
    ASSERT_NE(recent, nullptr);
    // The submenu starts as separator, Clear Menu and later becomes document, separator, Clear
    // Menu. Rows 0 and 1 thus swap between thin and full height, which would expose a height
    // remembered by position.
    recent->clear();
    recent->addSeparator();
    main.addItem(recent, "Clear Menu", "clearRecentDocuments:");
    Defaults().setDictionary(kExpandPrefs, {{"File", true}, {"File > Open Recent", true}});
    openPane("MenuKeysPane");
    controller()->window()->resize(600, 500);
    ASSERT_TRUE(outline()->isExpanded(rowAt("File > Open Recent")));

    recent->clear();
    recent->addAction("Middle.applescript");
    recent->addSeparator();
    main.addItem(recent, "Clear Menu", "clearRecentDocuments:");
    // The rows may follow the menu only after events have run. Until a third row exists its index
    // is invalid and its rectangle has height 0, so the wait goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex clear = model()->index(2, 0, rowAt("File > Open Recent"));
        return outline()->visualRect(clear).height() > 3;
    })) << "the outline does not show the menu's third row";
    EXPECT_EQ(titlesUnder("File > Open Recent"), (QStringList{"Middle.applescript", "-", "Clear Menu"}));
    EXPECT_GT(outline()->visualRect(rowAt("File > Open Recent > Middle.applescript")).height(), 3);
    EXPECT_EQ(outline()->visualRect(model()->index(1, 0, rowAt("File > Open Recent"))).height(), 3);
    EXPECT_TRUE(outline()->isExpanded(rowAt("File > Open Recent")));
}

TEST_F(MenuKeysPaneTest, SetAndClearFollowTheSelection)
{
    openPane("MenuKeysPane");
    auto* set = control<QPushButton>("mSetButton");
    auto* clear = control<QPushButton>("mClearButton");
    EXPECT_FALSE(set->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    struct Case {
        const char* path;
        bool set;
        bool clear;
    };
    // A submenu allows neither button, a command without a key only Set, and a command with a key
    // both. Ending on "Edit" checks that the buttons are switched off again after Copy had enabled
    // both.
    for (const Case& c : {Case{"Edit > Find", false, false}, Case{"File > Close", true, false}, Case{"Edit > Copy", true, true},
                          Case{"Edit", false, false}}) {
        select(c.path);
        EXPECT_EQ(set->isEnabled(), c.set) << c.path;
        EXPECT_EQ(clear->isEnabled(), c.clear) << c.path;
    }
}

TEST_F(MenuKeysPaneTest, ClearRemovesTheKeyAndFactorySettingsBringItBack)
{
    openPane("MenuKeysPane");
    // The beep count runs on across tests, so only the difference from here means anything.
    const int beeps = Beeps();
    control<QPushButton>("mClearButton")->setEnabled(true);  // as if it had been left on
    control<QPushButton>("mClearButton")->click();
    EXPECT_EQ(Beeps(), beeps + 1) << "Clear with no command selected beeps";
    EXPECT_FALSE(Defaults().objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());

    const QString copyKey = keyShown("Edit > Copy");
    select("Edit > Copy");
    control<QPushButton>("mClearButton")->click();
    EXPECT_EQ(keyShown("Edit > Copy"), "");
    EXPECT_FALSE(control<QPushButton>("mClearButton")->isEnabled());
    const QVariantMap stored = Defaults().dictionaryForKey(QVX::QVXUserDefaultsKeyEquivs);
    // The cleared command is stored under its action name with an empty key. Factory settings
    // later remove the whole record, which is why the last check expects no object at all.
    EXPECT_EQ(stored.value("copy:").toMap().value("key"), QVariant(QString()));

    control<QPushButton>("factoryButton")->click();
    EXPECT_EQ(keyShown("Edit > Copy"), copyKey);
    EXPECT_FALSE(Defaults().objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());
}

TEST_F(MenuKeysPaneTest, SetRunsTheKeystrokeSheetAndTheRowShowsTheNewKey)
{
    openPane("MenuKeysPane");
    select("File > Close");
    control<QPushButton>("mSetButton")->click();
    QDialog* sheet = nullptr;
    // The click returns with the sheet still open, so the sheet is looked up among the visible
    // top-level windows by its object name.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "QVXSetKeystroke" && widget->isVisible())
            sheet = qobject_cast<QDialog*>(widget);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_K, Qt::ControlModifier);
    QPushButton* ok = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == "OK")
            ok = button;
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_NE(keyShown("File > Close"), "");
    EXPECT_TRUE(control<QPushButton>("mClearButton")->isEnabled());
}

TEST_F(MenuKeysPaneTest, SetOnASubmenuRowTogglesIt)
{
    openPane("MenuKeysPane");
    select("Edit");
    // Selecting a submenu row disables Set, and a disabled button ignores click(), so it is
    // enabled by hand to reach its handler.
    control<QPushButton>("mSetButton")->setEnabled(true);
    control<QPushButton>("mSetButton")->click();
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit")));
    emit outline()->doubleClicked(rowAt("Edit"));
    EXPECT_FALSE(outline()->isExpanded(rowAt("Edit")));
}

// With Option held, a double-click opens or closes the rows below the submenu as well.
TEST_F(MenuKeysPaneTest, OptionDoubleClickTogglesTheSubmenuWithEveryRowBelowIt)
{
    openPane("MenuKeysPane");
    QWindow* window = outline()->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    select("Edit");
    // doubleClicked carries only an index, so Option has to come from Qt's keyboard state. A key
    // sent to the native window, not to a widget, passes through the path that updates that state.
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);   // hold Option
    emit outline()->doubleClicked(rowAt("Edit"));
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit")));
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit > Find")));
    emit outline()->doubleClicked(rowAt("Edit"));
    EXPECT_FALSE(outline()->isExpanded(rowAt("Edit")));
    EXPECT_FALSE(outline()->isExpanded(rowAt("Edit > Find")));
    // Without the release Option would still count as held for the double-click below and for
    // later tests.
    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);

    // Without Option only the submenu's own row changes.
    emit outline()->doubleClicked(rowAt("Edit"));
    EXPECT_TRUE(outline()->isExpanded(rowAt("Edit")));
    // Find would show as expanded here if the Option double-click had closed only Edit.
    EXPECT_FALSE(outline()->isExpanded(rowAt("Edit > Find")));
}
