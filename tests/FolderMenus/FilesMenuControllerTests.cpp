// Menus that mirror folders: names and order, hidden entries, aliases and links, the three
// root folders, rebuilds that keep unchanged items, and the item action's modifier keys.
#include "FolderMenus/QVXFilesMenuController.h"

#include "FolderMenusTestSupport.h"

#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "CarbonCore/KeyModifiers.h"
#include "Foundation/NotificationCenter.h"
#include "PathText.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace FolderMenuTests;

namespace {

// A files menu of "Scripts" folders that leaves out names ending in ".rejected" and notes
// what it is asked to invoke.
class TestMenuController : public QVXFilesMenuController {
public:
    // A controller without this name cannot be bound: initWithMenu throws for the base class, as
    // the last test of these menus checks.
    QString rootFolderName() const override { return QStringLiteral("Scripts"); }
    bool isFileAcceptable(const QString& path) const override { return !path.endsWith(".rejected"); }
    // The base call comes first because it throws for a null sender or one that is no menu item,
    // so nothing is noted for a refused call.
    void doInvoke(QObject* sender) override
    {
        QVXFilesMenuController::doInvoke(sender);
        invoked << pathOfItem(qobject_cast<QAction*>(sender));
    }
    QStringList invoked;
};

// Binding is kept out of SetUp so that each test can lay out its folders first and then see what
// the first build of the menu makes of them.
class FilesMenuTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // Replaces the menu before the controller, so a test that binds twice must reset the
    // controller first; otherwise the old menu would be destroyed while the old controller is
    // still bound to it.
    void bind()
    {
        menu = std::make_unique<QMenu>();
        controller = std::make_unique<TestMenuController>();
        controller->initWithMenu(menu.get());
    }
    // The controller goes first, while the menu it was bound to still exists.
    void TearDown() override
    {
        controller.reset();
        menu.reset();
    }
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<TestMenuController> controller;
};

// Every item and menu object in the tree.
QSet<QObject*> ObjectsOf(QMenu* menu)
{
    QSet<QObject*> objects{menu};
    for (QAction* item : menu->actions()) {
        objects.insert(item);
        // A folder adds its item, its submenu and all that is inside: one with two scripts adds 4
        // objects.
        if (item->menu())
            objects.unite(ObjectsOf(item->menu()));
    }
    return objects;
}

TEST_F(FilesMenuTest, NamesPositionsSeparatorsAndHiddenEntries)
{
    const Roots roots = MakeRoots("names");
    // Write makes the folders on the way, so "CVS/Entries" also makes the folder "CVS". The last
    // name holds a byte that is not valid UTF-8, and "x.rejected" is turned down by the test
    // controller's own filter.
    for (const char* name : {"2)Beta.scpt", "1)Alpha.scpt", "zeta.scpt", "Gamma.scpt", "10)-.txt", ".DS_Store",
                             "Icon\r", "CVS/Entries", ".svn/entries", "CVS.old/inside.scpt", "Tools.old/t.sh",
                             "-***/hidden inside.scpt", "odd\nname.scpt", "x.rejected", "not utf-8 \xff.scpt"})
        Write(roots.user / name);
    bind();
    // Numbered names come first, by value and not by character: 1, 2, 10 gives Alpha, Beta and a
    // separator, where comparing text would put "10)" before "2)". The rest follow by title
    // without regard to case. Prefix and extension are dropped and a slash marks a submenu, so
    // "CVS/" stands for "CVS.old", while "CVS" itself stays hidden.
    EXPECT_EQ(Titles(menu.get()),
              (QStringList{"Alpha", "Beta", "-", "-", "CVS/", "Gamma", "odd\nname", "Tools/", "zeta"}));
    // The folder named as a separator shows nothing of its contents.
    for (QAction* item : menu->actions())
        EXPECT_FALSE(item->isSeparator() && item->menu());

    QAction* beta = ItemTitled(menu.get(), "Beta");
    const QVariantMap object = QVXFilesMenuController::representedObject(beta);
    EXPECT_EQ(object.value("path").toString(), Q(roots.user / "2)Beta.scpt"));
    // The 2 comes from the "2)" in front of the name. An item without such a prefix has no
    // position entry at all, rather than a zero, as the check of "zeta" below shows.
    EXPECT_EQ(object.value("position"), QVariant(2));
    // A file's item carries no monitor; a folder's item does, as "Tools" shows below.
    EXPECT_FALSE(object.contains("monitor"));
    EXPECT_EQ(qobject_cast<AppKit::MenuItem*>(beta)->representedObject().toMap().value("path"), object.value("path"));
    EXPECT_EQ(qobject_cast<AppKit::MenuItem*>(beta)->action(), QStringLiteral("doQVXMenuItem:"));
    EXPECT_FALSE(QVXFilesMenuController::representedObject(ItemTitled(menu.get(), "zeta")).contains("position"));

    QAction* tools = ItemTitled(menu.get(), "Tools");
    ASSERT_TRUE(tools && tools->menu());
    EXPECT_EQ(Titles(tools->menu()), QStringList{"t"});
    EXPECT_NE(QVXFilesMenuController::representedObject(tools).value("monitor").value<QObject*>(), nullptr);
}

TEST_F(FilesMenuTest, TheToolTipAbbreviatesTheHomeFolder)
{
    const Roots roots = MakeRoots("tips");
    Write(roots.user / "Tip.scpt");
    bind();
    const QString tip = ItemTitled(menu.get(), "Tip")->toolTip();
    EXPECT_EQ(tip, controller->toolTipForPath(Q(roots.user / "Tip.scpt")));
    const QString home = QDir::homePath();
    EXPECT_EQ(controller->toolTipForPath(home + "/Scripts/x.scpt"), QStringLiteral("~/Scripts/x.scpt"));
    // The home path must end at a folder boundary to be shortened. For a home of "/home/me" this
    // path is "/home/meward/x.scpt", which starts with the same characters but lies elsewhere, so
    // it comes back unchanged.
    EXPECT_EQ(controller->toolTipForPath(home + "ward/x.scpt"), home + "ward/x.scpt");
    EXPECT_EQ(controller->toolTipForPath("/elsewhere/x"), QStringLiteral("/elsewhere/x"));
}

TEST_F(FilesMenuTest, LinksShowTheirOwnNameAndCarryTheTarget)
{
    const Roots roots = MakeRoots("links");
    Write(roots.base / "targets" / "Real Script.scpt");
    Write(roots.base / "targets" / "Shared" / "inner.scpt");
    fs::create_directories(roots.user);
    fs::create_symlink(roots.base / "targets" / "Real Script.scpt", roots.user / "Shortcut.scpt");
    // Its target does not exist, so the link must be left out of the menu.
    fs::create_symlink(roots.base / "nowhere.scpt", roots.user / "Broken.scpt");
    fs::create_symlink(roots.base / "targets" / "Shared", roots.user / "Shared Link");
    // Links that lead back up: to the folder itself, and from a subfolder to the root.
    fs::create_symlink(roots.user, roots.user / "Loop");
    fs::create_directories(roots.user / "Sub");
    // Following this link would show the root again inside "Sub", and "Sub" again inside that,
    // without end. It must be left out, which is why "Sub" is expected to hold "leaf" alone.
    fs::create_symlink(roots.user, roots.user / "Sub" / "Up");
    Write(roots.user / "Sub" / "leaf.scpt");
    bind();

    EXPECT_EQ(Titles(menu.get()), (QStringList{"Shared Link/", "Shortcut", "Sub/"}));
    // The title comes from the link and the path from its target, so acting on the item reaches
    // the real script.
    EXPECT_EQ(QVXFilesMenuController::pathOfItem(ItemTitled(menu.get(), "Shortcut")),
              Q(roots.base / "targets" / "Real Script.scpt"));
    EXPECT_EQ(Titles(ItemTitled(menu.get(), "Shared Link")->menu()), QStringList{"inner"});
    EXPECT_EQ(Titles(ItemTitled(menu.get(), "Sub")->menu()), QStringList{"leaf"});
}

TEST_F(FilesMenuTest, TheRootFoldersMakeOneSortedMenuAndOnlyTheUserOneIsMade)
{
    const Roots roots = MakeRoots("roots");
    bind();
    EXPECT_TRUE(fs::is_directory(roots.user));
    // Binding makes the user's folder when it is missing, but must leave no empty folders at the
    // other two places.
    EXPECT_FALSE(fs::exists(roots.beside));
    EXPECT_FALSE(fs::exists(roots.local));
    EXPECT_EQ(controller->rootFolders(), QStringList{Q(roots.user)});
    // Has to come before the second bind, which destroys the old menu first.
    controller.reset();

    Write(roots.beside / "b-app.scpt");
    Write(roots.beside / "5)-.txt");
    Write(roots.user / "a-user.scpt");
    Write(roots.local / "c-local.scpt");
    bind();
    // The folders are listed in a fixed order, but their items are sorted together: "a-user" comes
    // before "b-app" although its folder is second. The separator "5)-.txt" leads because its
    // number counts across all three folders.
    EXPECT_EQ(controller->rootFolders(), (QStringList{Q(roots.beside), Q(roots.user), Q(roots.local)}));
    EXPECT_EQ(Titles(menu.get()), (QStringList{"-", "a-user", "b-app", "c-local"}));

    // A change in the user folder keeps the other folders' items, separators included.
    Write(roots.user / "d-user.scpt");
    ASSERT_TRUE(WaitFor([&] { return menu->actions().size() == 5; }));
    EXPECT_EQ(Titles(menu.get()), (QStringList{"-", "a-user", "b-app", "c-local", "d-user"}));
}

TEST_F(FilesMenuTest, ARebuildKeepsItemsOfFoldersThatOnlyShareTheNameStart)
{
    // The user folder's path begins with the same characters as the folder beside the
    // application ("…/p/Scripts" and "…/p/Scripts-more/…"), but lies outside it.
    const Roots roots = MakeRoots("prefix");
    const fs::path beside = roots.base / "p";
    // The far script lies under the second place, then the fourth text, then "Scripts"; the near
    // one lies under the first place, then "Scripts".
    QVXFilesMenuController::setRootPlaces({Q(beside), Q(beside / "Scripts-more"), Q(roots.base / "none"), "Traceleaf"});
    Write(beside / "Scripts" / "near.scpt");
    Write(beside / "Scripts-more" / "Traceleaf" / "Scripts" / "far.scpt");
    bind();
    ASSERT_EQ(Titles(menu.get()), (QStringList{"far", "near"}));
    // Rebuilds the first folder alone. If items were matched by the bare start of their path,
    // "…/p/Scripts-more/…/far.scpt" would count as part of "…/p/Scripts" and be dropped as no
    // longer there.
    controller->updateMenu(menu.get(), Q(beside / "Scripts"));
    EXPECT_EQ(Titles(menu.get()), (QStringList{"far", "near"}));
}

// Links carry their target's path, which lies outside the folder and which several links may
// share: a rebuild still shows each link that is there, under its own name, and no other.
TEST_F(FilesMenuTest, ARenamedOrAddedLinkShowsItsOwnNameAfterARebuild)
{
    const Roots roots = MakeRoots("relinks");
    Write(roots.base / "targets" / "Tool.scpt");
    Write(roots.base / "targets" / "Kit" / "inner.scpt");
    fs::create_directories(roots.user);
    fs::create_symlink(roots.base / "targets" / "Tool.scpt", roots.user / "Tool Link.scpt");
    fs::create_symlink(roots.base / "targets" / "Kit", roots.user / "Kit Link");
    bind();
    ASSERT_EQ(Titles(menu.get()), (QStringList{"Kit Link/", "Tool Link"}));

    // Only the links' names change. Their targets, and so the paths their items carry, stay as
    // they were, so a rebuild that compared paths alone would keep the old titles.
    fs::rename(roots.user / "Tool Link.scpt", roots.user / "Renamed Tool.scpt");
    fs::rename(roots.user / "Kit Link", roots.user / "Renamed Kit");
    ASSERT_TRUE(WaitFor([&] { return Titles(menu.get()) == QStringList({"Renamed Kit/", "Renamed Tool"}); }))
        << Titles(menu.get()).join(" | ").toStdString();
    EXPECT_EQ(Titles(ItemTitled(menu.get(), "Renamed Kit")->menu()), QStringList{"inner"});

    // A second link to the same script, while the first one stays.
    fs::create_symlink(roots.base / "targets" / "Tool.scpt", roots.user / "Another Tool.scpt");
    // Two items now carry the same path, so a path does not identify one item in the menu.
    ASSERT_TRUE(WaitFor([&] { return Titles(menu.get()).size() == 3; }));
    EXPECT_EQ(Titles(menu.get()), (QStringList{"Another Tool", "Renamed Kit/", "Renamed Tool"}));
    for (const char* title : {"Another Tool", "Renamed Tool"})
        EXPECT_EQ(QVXFilesMenuController::pathOfItem(ItemTitled(menu.get(), title)), Q(roots.base / "targets" / "Tool.scpt"));

    // A link taken out of the folder leaves the menu, though its target is still there.
    fs::remove(roots.user / "Renamed Tool.scpt");
    // Both targets are still there, and "Another Tool" points to the same script as the removed
    // link. Items therefore have to go by which links are in the folder, not by whether their
    // target exists.
    fs::remove(roots.user / "Renamed Kit");
    EXPECT_TRUE(WaitFor([&] { return Titles(menu.get()) == QStringList{"Another Tool"}; }))
        << Titles(menu.get()).join(" | ").toStdString();
}

// The user's Scripts folder moved away, or deleted, and another put in its place: the menu
// follows the folder at that place, not the one that left.
TEST_F(FilesMenuTest, ARootFolderThatIsMovedAwayOrDeletedIsFollowedWhenOneComesBack)
{
    const Roots roots = MakeRoots("rootback");
    Write(roots.user / "Old.scpt");
    Write(roots.user / "Inner" / "deep.scpt");
    Write(roots.local / "Local.scpt");
    bind();
    ASSERT_EQ(Titles(menu.get()), (QStringList{"Inner/", "Local", "Old"}));

    // Takes away the items of one root folder only. "Local" comes from another root and must stay
    // through each of the steps below.
    fs::rename(roots.user, roots.base / "Scripts moved");
    ASSERT_TRUE(WaitFor([&] { return Titles(menu.get()) == QStringList{"Local"}; }))
        << Titles(menu.get()).join(" | ").toStdString();
    // A change in the folder that left must not reach the menu, so "Elsewhere" appears in none of
    // the lists expected below.
    Write(roots.base / "Scripts moved" / "Elsewhere.scpt");
    Write(roots.user / "New.scpt");
    ASSERT_TRUE(WaitFor([&] { return Titles(menu.get()) == QStringList({"Local", "New"}); }))
        << Titles(menu.get()).join(" | ").toStdString();
    // A second write after the folder came back shows that the new folder is being watched. "New"
    // alone could have been found by a single reading of it.
    Write(roots.user / "Newer.scpt");
    ASSERT_TRUE(WaitFor([&] { return Titles(menu.get()).size() == 3; }));

    // The same again with a deletion, which the menu has to survive just as it does a move.
    fs::remove_all(roots.user);
    ASSERT_TRUE(WaitFor([&] { return Titles(menu.get()) == QStringList{"Local"}; }))
        << Titles(menu.get()).join(" | ").toStdString();
    Write(roots.user / "Again.scpt");
    EXPECT_TRUE(WaitFor([&] { return Titles(menu.get()) == QStringList({"Again", "Local"}); }))
        << Titles(menu.get()).join(" | ").toStdString();
}

TEST_F(FilesMenuTest, AddingAFileRebuildsOnlyItsFolderAndKeepsEveryOtherObject)
{
    const Roots roots = MakeRoots("rebuild");
    for (const char* folder : {"One", "Two"})
        for (const char* name : {"a.scpt", "b.scpt"})
            Write(roots.user / folder / name);
    Write(roots.user / "Two" / "Deeper" / "c.scpt");
    Write(roots.user / "top.scpt");
    bind();
    QMenu* two = ItemTitled(menu.get(), "Two")->menu();
    const QSet<QObject*> before = ObjectsOf(menu.get());
    // These guarded pointers turn null when their object is deleted. Comparing addresses alone
    // could miss an item that was deleted and replaced by a new one at the same address.
    std::vector<QPointer<QObject>> watched(before.begin(), before.end());

    std::vector<std::pair<QObject*, QString>> updates;
    // Listens to this controller's notices alone. The block refers to the local list of updates,
    // so the observer has to be removed before the test ends.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXFilesMenuUpdated, controller.get(), [&](const Foundation::Notification& n) {
            updates.emplace_back(n.userInfo.value("menu").value<QObject*>(), n.userInfo.value("path").toString());
        });
    Write(roots.user / "Two" / "new.scpt");
    ASSERT_TRUE(WaitFor([&] { return !updates.empty(); }));
    QTest::qWait(50);  // any further notices of the same change
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);

    // One update, for "Two" itself: neither the root menu above it nor "Deeper" below it was
    // rebuilt.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.front().first, two);
    EXPECT_EQ(updates.front().second, Q(roots.user / "Two"));
    EXPECT_EQ(Titles(two), (QStringList{"a", "b", "Deeper/", "new"}));
    for (const QPointer<QObject>& object : watched)
        EXPECT_TRUE(object) << "an unchanged item or menu was made anew";
    const QSet<QObject*> after = ObjectsOf(menu.get());
    // Together with the next check this leaves room for exactly one new object, the item for
    // "new.scpt".
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(after.contains(before));
}

TEST_F(FilesMenuTest, UnchangedItemsKeepTheirKeysAndTipsAndRemovedFoldersEndTheirWatch)
{
    const Roots roots = MakeRoots("keep");
    Write(roots.user / "Keep.scpt");
    Write(roots.user / "Gone" / "x.scpt");
    bind();
    auto* keep = qobject_cast<AppKit::MenuItem*>(ItemTitled(menu.get(), "Keep"));
    // Neither the key nor the tip comes from the file, so both would be lost if the rebuild
    // replaced the item or filled it in again.
    keep->setKeyEquivalent({"k", AppKit::CommandKeyMask});
    keep->setToolTip("my tip");
    const QString gone = Q(roots.user / "Gone");
    EXPECT_TRUE(QVXFileSubscription::isWatching(gone));

    fs::remove_all(roots.user / "Gone");
    ASSERT_TRUE(WaitFor([&] { return !ItemTitled(menu.get(), "Gone"); }));
    EXPECT_EQ(ItemTitled(menu.get(), "Keep"), keep);
    EXPECT_EQ(keep->keyEquivalent(), (AppKit::KeyEquivalent{"k", AppKit::CommandKeyMask}));
    EXPECT_EQ(keep->toolTip(), QStringLiteral("my tip"));
    // The removed folder's subscription must go along with its item and submenu; otherwise it
    // would still be counted here.
    EXPECT_EQ(QVXFileSubscription::subscriptionCount(gone), 0);
}

TEST_F(FilesMenuTest, AFolderThatComesBackUnderItsNameIsWatchedAgain)
{
    const Roots roots = MakeRoots("again");
    Write(roots.user / "Box" / "old.scpt");
    bind();
    fs::remove_all(roots.user / "Box");
    // Follows the deletion without a wait, so reports about the old folder may arrive when a new
    // one is already at the path. The menu has to end up with the new contents either way.
    Write(roots.user / "Box" / "new.scpt");
    ASSERT_TRUE(WaitFor([&] {
        // The item may be missing for a moment between rebuilds, so it is looked up again on each
        // try and checked before use.
        QAction* box = ItemTitled(menu.get(), "Box");
        return box && box->menu() && Titles(box->menu()) == QStringList{"new"};
    }));
    // Shows that the new folder is watched too: its first contents could have come from a rebuild
    // of the folder above it.
    Write(roots.user / "Box" / "newer.scpt");
    EXPECT_TRUE(WaitFor([&] { return Titles(ItemTitled(menu.get(), "Box")->menu()).size() == 2; }));
}

TEST_F(FilesMenuTest, ShiftRevealsOptionEditsAndKeysAlwaysInvoke)
{
    const Roots roots = MakeRoots("keys");
    Write(roots.user / "Note.txt");
    bind();
    QAction* item = ItemTitled(menu.get(), "Note");
    OpenerLog opener;
    QWidget window;
    window.show();

    // doQVXMenuItem goes by the kind of the last event: after a click the held modifier keys
    // choose what happens, after a key press they are ignored. Real events are sent to a window to
    // set that up.
    QTest::mouseClick(&window, Qt::LeftButton);  // the last event is a click
    {
        HeldKeys keys(shiftKey | optionKey);  // Shift wins
        controller->doQVXMenuItem(item);
    }
    {
        HeldKeys keys(optionKey);
        controller->doQVXMenuItem(item);
    }
    ASSERT_EQ(opener.urls.size(), 2u);
    // Shift with Option opens the folder that holds the file, and Option alone opens the file
    // itself, so the order of the two addresses tells which action ran.
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(Q(roots.user)));  // the folder holding it
    EXPECT_EQ(opener.urls[1], QUrl::fromLocalFile(Q(roots.user / "Note.txt")));
    EXPECT_TRUE(controller->invoked.isEmpty());

    QTest::keyClick(&window, Qt::Key_N);  // the last event is a key press
    {
        HeldKeys keys(shiftKey | optionKey);
        controller->doQVXMenuItem(item);
    }
    // With the same two keys held as in the first case, the item is now invoked and nothing more
    // is opened, so a key equivalent that includes Shift or Option still runs its item.
    EXPECT_EQ(controller->invoked, QStringList{Q(roots.user / "Note.txt")});
    EXPECT_EQ(opener.urls.size(), 2u);
}

TEST_F(FilesMenuTest, ActionsNeedAMenuItemAndTheBaseNeedsItsNames)
{
    const Roots roots = MakeRoots("asserts");
    bind();
    QObject notAnItem;
    // The methods are named through the base class but called on the test controller, so its own
    // doInvoke runs for the first of them.
    for (auto call : {&QVXFilesMenuController::doInvoke, &QVXFilesMenuController::doEdit,
                      &QVXFilesMenuController::doRevealInFinder}) {
        EXPECT_THROW((controller.get()->*call)(nullptr), AppKit::Exception);
        EXPECT_THROW((controller.get()->*call)(&notAnItem), AppKit::Exception);
    }
    QVXFilesMenuController base;
    QMenu other;
    try {
        base.initWithMenu(&other);
        // FAIL records a failure and leaves the test, so a call that does not throw cannot pass
        // unnoticed.
        FAIL() << "the base class has no folder name";
    } catch (const AppKit::Exception& e) {
        EXPECT_TRUE(e.reason().contains("subclass responsibility")) << e.reason().toStdString();
    }
}

}  // namespace
