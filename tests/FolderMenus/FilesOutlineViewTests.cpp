// The files outline over a files menu: rows mirror items and submenus, separators are thin
// and unselectable, icons are fetched once and kept, the outline follows rebuilds keeping
// open folders open and the selected item selected, and double-clicks invoke or reveal.
#include "FolderMenus/QVXFilesOutlineView.h"

#include "FolderMenus/QVXFilesMenuController.h"
#include "FolderMenusTestSupport.h"

#include "CarbonCore/KeyModifiers.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "PathText.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace FolderMenuTests;

namespace {

// Notes the path without calling the base class, so the list shows exactly what the view asked to
// have invoked.
class OutlineMenuController : public QVXFilesMenuController {
public:
    QString rootFolderName() const override { return QStringLiteral("Scripts"); }
    bool isFileAcceptable(const QString&) const override { return true; }
    void doInvoke(QObject* sender) override { invoked << pathOfItem(qobject_cast<QAction*>(sender)); }
    QStringList invoked;
};

// Members are destroyed in reverse order of declaration: the view first, then the controller it
// shows, then the menu the controller is bound to. Keep that order when adding members.
class OutlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        roots = MakeRoots("outline");
        // The four entries give rows 0 to 3: "First", the separator made by "2)-", "Folder" and
        // "Leaf". Later checks count on these places.
        Write(roots.user / "1)First.scpt");
        Write(roots.user / "2)-");
        Write(roots.user / "Folder" / "inner.scpt");
        Write(roots.user / "Leaf.scpt");
        controller.initWithMenu(&menu);
        view = std::make_unique<QVXFilesOutlineView>();
        view->setMenuController(&controller);
        view->resize(300, 300);
        view->show();
        model = view->menuModel();
    }
    // Finds a row by its title and gives an invalid index when there is none, which the waits use
    // to see rows come and go. Tests call it again after each rebuild, since an index taken
    // earlier may no longer fit.
    QModelIndex row(const QString& title, const QModelIndex& parent = {})
    {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            if (index.data().toString() == title)
                return index;
        }
        return {};
    }

    Roots roots;
    QMenu menu;
    OutlineMenuController controller;
    std::unique_ptr<QVXFilesOutlineView> view;
    QVXFilesMenuModel* model = nullptr;
};

TEST_F(OutlineTest, RowsMirrorTheMenuAndSeparatorsAreThinAndUnselectable)
{
    ASSERT_EQ(model->rowCount(), 4);
    const QModelIndex separator = model->index(1, 0);
    EXPECT_TRUE(separator.data(QVXFilesMenuModel::IsSeparatorRole).toBool());
    EXPECT_EQ(separator.data().toString(), QString());
    EXPECT_FALSE(model->flags(separator) & Qt::ItemIsSelectable);
    EXPECT_EQ(view->visualRect(separator).height(), 3);
    view->selectionModel()->select(separator, QItemSelectionModel::ClearAndSelect);
    // The row is tried both through the selection model and with a click, and neither may leave
    // the separator as the selected item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(separator).center());
    EXPECT_EQ(view->selectedMenuItem(), nullptr);

    const QModelIndex folder = row("Folder");
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(model->hasChildren(folder));
    EXPECT_FALSE(model->hasChildren(row("Leaf")));
    ASSERT_EQ(model->rowCount(folder), 1);
    const QModelIndex inner = model->index(0, 0, folder);
    EXPECT_EQ(inner.data().toString(), QStringLiteral("inner"));
    // Going down to a child and back up must give an index equal to the first one, a rule that
    // Qt's tree views depend on.
    EXPECT_EQ(model->parent(inner), folder);
    EXPECT_EQ(inner.data(Qt::ToolTipRole).toString(), model->itemAt(inner)->toolTip());
    EXPECT_GE(view->visualRect(row("Leaf")).height(), 16);
}

TEST_F(OutlineTest, IconsAreFetchedOnceAndKeptAndAMissingFileHasNone)
{
    const QModelIndex leaf = row("Leaf");
    QAction* item = model->itemAt(leaf);
    view->setShowIcons(false);
    EXPECT_FALSE(leaf.data(Qt::DecorationRole).isValid());

    view->setShowIcons(true);
    const QVariant icon = leaf.data(Qt::DecorationRole);
    ASSERT_TRUE(icon.canConvert<QImage>());
    EXPECT_EQ(icon.value<QImage>().width(), 16);
    // The fetched icon is stored in the item's represented object, so it lasts as long as that
    // object keeps the entry.
    const QVariant kept = QVXFilesMenuController::representedObject(item).value("image");
    ASSERT_TRUE(kept.isValid());
    // Kept: the next display does not fetch it again, even once the file is gone.
    fs::rename(roots.user / "Leaf.scpt", roots.base / "Leaf moved.scpt");
    EXPECT_EQ(leaf.data(Qt::DecorationRole).value<QImage>(), kept.value<QImage>());

    // A file that was never shown and is gone has no icon, and nothing is kept for it.
    QVariantMap object = QVXFilesMenuController::representedObject(item);
    // The map is a local copy, so it has to be set back on the item. Without its image the item is
    // as if never shown, while its path still names the place the file has left.
    object.remove("image");
    QVXFilesMenuController::setRepresentedObject(item, object);
    EXPECT_FALSE(leaf.data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(QVXFilesMenuController::representedObject(item).contains("image"));
}

TEST_F(OutlineTest, TheOutlineFollowsRebuildsAndKeepsOpenFoldersOpen)
{
    view->expand(row("Folder"));
    view->setCurrentIndex(row("Leaf"));
    Write(roots.user / "Folder" / "added.scpt");
    // The folder's row is looked up on each try, because the rebuild may have changed the model's
    // rows.
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(row("Folder")) == 2; }));
    EXPECT_TRUE(view->isExpanded(row("Folder")));
    EXPECT_EQ(model->index(0, 0, row("Folder")).data().toString(), QStringLiteral("added"));
    EXPECT_EQ(view->selectedMenuItem(), model->itemAt(row("Leaf")));

    Write(roots.user / "Zed.scpt");
    ASSERT_TRUE(WaitFor([&] { return row("Zed").isValid(); }));
    EXPECT_TRUE(view->isExpanded(row("Folder")));

    // Rows that come or go above the selected one leave it selected, and Invoke runs it, not
    // the file that has taken its place.
    for (const char* name : {"Aaa.scpt", "Abc.scpt"})
        Write(roots.user / name);
    ASSERT_TRUE(WaitFor([&] { return row("Aaa").isValid() && row("Abc").isValid(); }));
    // "Leaf" has moved from row 3 to row 5, behind "Aaa" and "Abc". A selection kept by row number
    // would now be on "Abc".
    EXPECT_EQ(view->selectedMenuItem(), model->itemAt(row("Leaf")));
    fs::remove(roots.user / "Aaa.scpt");
    ASSERT_TRUE(WaitFor([&] { return !row("Aaa").isValid(); }));
    // Without "Aaa" the selected item is at row 4, and its old row 5 now belongs to "Zed".
    EXPECT_EQ(view->selectedMenuItem(), model->itemAt(row("Leaf")));
    EXPECT_TRUE(view->isExpanded(row("Folder")));
    view->doInvoke();
    EXPECT_EQ(controller.invoked, QStringList{Q(roots.user / "Leaf.scpt")});
}

TEST_F(OutlineTest, DoubleClickInvokesAndWithOptionReveals)
{
    OpenerLog opener;
    const QModelIndex leaf = row("Leaf");
    const QPoint point = view->visualRect(leaf).center();
    // A plain click comes before the double-click, as it does with a real mouse. The single entry
    // expected below shows that the click by itself invokes nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(controller.invoked, QStringList{Q(roots.user / "Leaf.scpt")});
    {
        HeldKeys keys(optionKey);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    }
    EXPECT_EQ(controller.invoked.size(), 1);
    ASSERT_EQ(opener.urls.size(), 1u);
    // In the outline Option reveals the file by opening its folder, whereas choosing a menu item
    // with Option held opens the file for editing.
    EXPECT_EQ(opener.urls.front(), QUrl::fromLocalFile(Q(roots.user)));
}

TEST_F(OutlineTest, ARightClickSelectsTheRowFirst)
{
    QMenu contextual;
    contextual.addAction("Edit");
    view->setContextMenu(&contextual);
    const QPoint point = view->visualRect(row("Leaf")).center();
    // The event carries the same point twice, in the viewport's own coordinates to find the row
    // and in screen coordinates for placing a menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(view->selectedMenuItem(), model->itemAt(row("Leaf")));
    contextual.close();
}

TEST_F(OutlineTest, ALargerPreferenceFontMakesRowsTaller)
{
    const int before = view->visualRect(row("Leaf")).height();
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    QFont big = view->font();
    big.setPointSizeF(28);
    QVX::SetFont(defaults, big, "PrefInspectorFont");
    // Storing the font is not enough: this notification is what announces the change.
    Foundation::NotificationCenter::defaultCenter().postNotificationName("kPrefInspectorFontChanged", &defaults);
    QTest::qWait(0);
    // Lays the rows out again at once, so that the height read next is not the one from before the
    // change.
    view->doItemsLayout();
    EXPECT_GT(view->visualRect(row("Leaf")).height(), before);
    // The standard defaults are shared by the whole process, so the font is taken out and the
    // change announced again; otherwise later tests would run with 28-point rows.
    defaults.removeObjectForKey("PrefInspectorFont");
    Foundation::NotificationCenter::defaultCenter().postNotificationName("kPrefInspectorFontChanged", &defaults);
}

}  // namespace
