// The overview's icon grids: layout, hit-testing, clicks and keys, grouped layout, and the
// search's darkening, drawn offscreen.
#include "PreferencesTestSupport.h"

#include "AppKit/Window.h"
#include "Preferences/MVPreferencesController.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace prefs_test;
using namespace MVPreferencesLayout;

namespace {

QString Identifier(int i)
{
    return QStringLiteral("org.example.pane%1").arg(i);
}

// An application with `count` panes (modules included) and, optionally, groups of the given
// sizes over them in order.
std::unique_ptr<MVPreferencesController> MakeController(int count, const QList<int>& groupSizes = {})
{
    AppSpec spec;
    for (int i = 0; i < count; ++i)
        spec.panes << PaneSpec{QStringLiteral("Pane%1").arg(i), PaneInfo(Identifier(i), QStringLiteral("Pane %1").arg(i))};
    if (!groupSizes.isEmpty()) {
        QVariantList groups;
        int next = 0;
        for (int size : groupSizes) {
            QStringList panes;
            for (int i = 0; i < size; ++i)
                panes << Identifier(next++);
            groups << QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Group %1").arg(groups.size())},
                                  {QStringLiteral("panes"), panes}};
        }
        spec.groups = groups;
    }
    return std::make_unique<MVPreferencesController>(MakeApplication("icons", spec));
}

MVPreferencePaneBundles Bundles(MVPreferencesController& controller, int count)
{
    MVPreferencePaneBundles bundles;
    for (int i = 0; i < count; ++i)
        bundles << controller.bundleForIdentifier(Identifier(i));
    return bundles;
}

TEST(MultipleIconView, LaysOutRowsCentredAndSizesToFit)
{
    auto controller = MakeController(8);
    struct Row {
        int width, count, iconsWide, rows, height;
        int probe;
        QRect frame;
    } rows[] = {
        {400, 5, 4, 1, 69 + 75 + 15, 4, QRect(16, 69, 92, 75)},
        {400, 4, 4, 0, 75 + 15, 3, QRect(16 + 3 * 92, 0, 92, 75)},
        {300, 8, 3, 2, 2 * 69 + 75 + 15, 7, QRect(12 + 92, 138, 92, 75)},
        {60, 3, 1, 2, 2 * 69 + 75 + 15, 2, QRect(0, 138, 92, 75)},  // narrower than a cell: one a row
        {400, 0, 4, 0, 15, 0, QRect()},
        {400, 2, 4, 0, 90, 2, QRect()},  // past the last icon
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " wide, " << row.count << " icons");
        MVPreferencesMultipleIconView view(QRect(0, 0, row.width, 10));
        view.setPreferencesController(controller.get());
        view.setPreferencePanes(Bundles(*controller, row.count));
        EXPECT_EQ(view.iconsWide(), row.iconsWide);
        EXPECT_EQ(view.numberOfRows(), row.rows);
        EXPECT_EQ(view.height(), row.height);
        EXPECT_EQ(view.width(), row.width);
        EXPECT_EQ(view.frameForIndex(row.probe), row.frame);
    }
}

TEST(MultipleIconView, HitTestsTheCellsItDraws)
{
    auto controller = MakeController(5);
    MVPreferencesMultipleIconView view(QRect(0, 0, 400, 10));
    view.setPreferencePanes(Bundles(*controller, 5));
    const struct {
        QPoint point;
        int index;
    } rows[] = {
        {{21, 5}, 0},
        {{10, 5}, notFound},              // the left margin
        {{16 + 3 * 92 + 5, 5}, 3},
        {{395, 5}, notFound},             // the right margin
        {{21, 72}, 4},                    // where rows overlap the lower row's label wins
        {{16 + 92 + 5, 72}, 1},           // no lower icon there
        {{16 + 92 + 5, 100}, notFound},   // past the last icon
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.point.x() << "," << row.point.y());
        EXPECT_EQ(view.indexAtPoint(row.point), row.index);
    }
    EXPECT_EQ(view.indexOfIdentifier(Identifier(3)), 3);
    EXPECT_EQ(view.indexOfIdentifier(QStringLiteral("org.example.none")), notFound);
}

class OverviewFixture : public ::testing::Test {
protected:
    void open(int count, const QList<int>& groups)
    {
        controller = MakeController(count, groups);
        controller->showPreferences(nullptr);
        controller->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    }
    void mouse(QWidget* widget, QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, widget->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    std::unique_ptr<MVPreferencesController> controller;
};

TEST_F(OverviewFixture, AClickSelectsThePaneWhenReleasedOverItsIcon)
{
    open(3, {3});
    MVPreferencesMultipleIconView* grid = controller->groupView()->groupView(0);
    ASSERT_NE(grid, nullptr);
    const QPoint inside = grid->frameForIndex(1).center();
    const QPoint outside = grid->frameForIndex(2).center();

    mouse(grid, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_EQ(grid->pressedIconIndex(), 1);
    mouse(grid, QEvent::MouseMove, inside + QPoint(4, 0), Qt::LeftButton);
    EXPECT_EQ(grid->pressedIconIndex(), 1) << "four points is not yet a drag";
    mouse(grid, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_TRUE(controller->currentPaneIdentifier().isEmpty()) << "released elsewhere: nothing is chosen";
    EXPECT_EQ(grid->pressedIconIndex(), notFound);

    mouse(grid, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(grid, QEvent::MouseButtonRelease, inside + QPoint(3, 3), Qt::NoButton);
    EXPECT_EQ(controller->currentPaneIdentifier(), Identifier(1));
}

TEST_F(OverviewFixture, TabAndSpaceRunThroughTheGroupsInALoop)
{
    open(5, {2, 3});
    MVPreferencesMultipleIconView* first = controller->groupView()->groupView(0);
    MVPreferencesMultipleIconView* second = controller->groupView()->groupView(1);
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(first->focusedIndex(), notFound) << "the focus shows after the first Tab";

    QTest::keyClick(first, Qt::Key_A);
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(first->focusedIndex(), notFound);
    EXPECT_TRUE(controller->currentPaneIdentifier().isEmpty()) << "Space without a focused icon does nothing";

    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(first->focusedIndex(), 0);
    QTest::keyClick(first, Qt::Key_Tab);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(first->focusedIndex(), notFound);
    EXPECT_EQ(second->focusedIndex(), 0);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Tab);
    QTest::keyClick(second, Qt::Key_Tab);
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(first->focusedIndex(), 0) << "Tab from the last icon of the last group wraps to the first";
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(second->focusedIndex(), 2) << "and Shift-Tab back";

    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(controller->currentPaneIdentifier(), Identifier(4));
}

TEST(GroupedIconView, StacksGroupsWithRoomForEveryRow)
{
    struct Row {
        QList<int> groups;
        QList<int> gridTops, separatorTops;
        int height;
    } rows[] = {
        {{2}, {18}, {-1}, 18 + 95},
        {{3, 9, 8}, {18, 96 + 18, 192 + 18 + 69}, {-1, 96, 192 + 69}, 192 + 18 + 69 + 95 + 69},
        {{8, 1}, {18, 96 + 18 + 69}, {-1, 96 + 69}, 96 + 18 + 69 + 95},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.groups.size() << " groups");
        int count = 0;
        for (int size : row.groups)
            count += size;
        auto controller = MakeController(count, row.groups);
        MVPreferencesGroupedIconView* view = controller->groupView();
        ASSERT_EQ(view->numberOfGroups(), row.groups.size());
        EXPECT_EQ(view->height(), row.height);
        for (int i = 0; i < row.groups.size(); ++i) {
            EXPECT_EQ(view->rectForGroupAtIndex(i).top(), row.gridTops[i]);
            EXPECT_EQ(view->groupView(i)->geometry().top(), row.gridTops[i]);
            EXPECT_EQ(view->rectForGroupSeparatorAtIndex(i).isNull() ? -1 : view->rectForGroupSeparatorAtIndex(i).top(),
                      row.separatorTops[i]);
            EXPECT_EQ(view->groupView(i)->numberOfIcons(), row.groups[i]);
            // The last row of every grid lies inside the view.
            EXPECT_LE(view->groupView(i)->geometry().bottom(), view->height());
        }
    }
}

TEST_F(OverviewFixture, SearchResultsDarkenTheOverviewAroundTheFoundPanes)
{
    open(3, {3});
    MVPreferencesGroupedIconView* view = controller->groupView();
    MVPreferencesMultipleIconView* grid = view->groupView(0);
    const QPoint bright = grid->frameForIndex(0).center() + grid->pos();
    const QPoint dim = grid->frameForIndex(2).center() + grid->pos();
    const QPoint corner(3, view->height() - 3);
    auto lightness = [view](const QPoint& point) { return view->grab().toImage().pixelColor(point).lightness(); };

    const int plainBright = lightness(bright), plainDim = lightness(dim), plainCorner = lightness(corner);
    view->setSearchedPanes(MVSearchedPanes{{Identifier(0), 0.95f}, {Identifier(2), 0.9f}});
    ASSERT_TRUE(view->showsSearchedPanes());
    EXPECT_EQ(lightness(bright), plainBright) << "a close match is fully lit";
    EXPECT_LT(lightness(dim), plainDim) << "a score of exactly 0.9 gets the dim spotlight";
    EXPECT_GT(lightness(dim), lightness(corner));
    EXPECT_LT(lightness(corner), plainCorner);

    view->setSearchedPanes(std::nullopt);
    EXPECT_EQ(lightness(corner), plainCorner);
}

}  // namespace
