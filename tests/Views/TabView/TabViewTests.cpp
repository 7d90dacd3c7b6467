// The tab view: its pages and its strip always show the same item, and it announces when the
// strip comes and goes and when the user picks another tab.
#include "Views/QVXExcelTabView/QVXExcelTabView.h"

#include "AppKit/Exceptions.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

QVXExcelTabViewItem* makeItem(const QString& label)
{
    auto* item = new QVXExcelTabViewItem(label.toLower());
    item->setLabel(label);
    item->setView(new QLabel(label));
    return item;
}

QPoint centre(const QRectF& rect)
{
    return rect.center().toPoint();
}

class TabViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        Foundation::NotificationCenter::defaultCenter().addObserver(
            this, QString(), &view, [this](const Foundation::Notification& notice) {
                EXPECT_TRUE(notice.userInfo.isEmpty());
                notices.push_back(notice.name);
            });
    }

    void TearDown() override
    {
        Foundation::NotificationCenter::defaultCenter().removeObserver(this);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    void addItems(std::initializer_list<const char*> labels)
    {
        for (const char* label : labels)
            view.addTabViewItem(makeItem(QString::fromUtf8(label)));
    }

    // The strip, the pages and the item in front agree.
    void expectInStep(const QString& label)
    {
        QVXExcelTabViewItem* selected = view.selectedTabViewItem();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->label(), label);
        QVXExcelTabsView* strip = view.excelTabs();
        ASSERT_GE(strip->selectedSegment(), 0);
        EXPECT_EQ(strip->labelForSegment(strip->selectedSegment()), label);
        EXPECT_EQ(strip->objectForSegment(strip->selectedSegment()), selected);
        EXPECT_EQ(view.currentTabIndex(), view.indexOfTabViewItem(selected));
        EXPECT_EQ(pages()->currentWidget(), selected->view());
    }

    QStackedWidget* pages() { return view.findChild<QStackedWidget*>(); }
    QWidget* stripArea() { return view.excelTabsScroller(); }

    QVXExcelTabView view;
    std::vector<QString> notices;
};

TEST_F(TabViewTest, TheStripShowsOnlyWhileThereIsMoreThanOneItem)
{
    addItems({"Only"});
    EXPECT_FALSE(view.isShowingTabs());
    EXPECT_FALSE(stripArea()->isVisible());
    EXPECT_EQ(pages()->geometry(), view.rect());
    EXPECT_TRUE(notices.empty());

    QSignalSpy appeared(&view, &QVXExcelTabView::tabsAppeared);
    addItems({"Second"});
    EXPECT_TRUE(view.isShowingTabs());
    EXPECT_TRUE(stripArea()->isVisible());
    EXPECT_EQ(pages()->geometry(), QRect(0, 0, 400, 284));
    EXPECT_EQ(stripArea()->geometry(), QRect(0, 284, 400, 16));
    EXPECT_EQ(notices, std::vector<QString>{QVXExcelTabViewTabsAppeared});
    EXPECT_EQ(appeared.count(), 1);

    addItems({"Third"});  // already showing: no second notice
    EXPECT_EQ(notices.size(), 1u);

    // The strip keeps to the bottom edge when the view grows.
    view.resize(500, 400);
    EXPECT_EQ(stripArea()->geometry(), QRect(0, 384, 500, 16));
    EXPECT_EQ(pages()->geometry(), QRect(0, 0, 500, 384));

    std::unique_ptr<QVXExcelTabViewItem> third = view.removeTabViewItem(view.tabViewItemAtIndex(2));
    EXPECT_EQ(notices.size(), 1u);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->tabView(), nullptr);
    EXPECT_EQ(third->view()->parent(), nullptr);  // handed back with its view

    QSignalSpy disappeared(&view, &QVXExcelTabView::tabsDisappeared);
    auto second = view.removeTabViewItem(view.tabViewItemAtIndex(1));
    EXPECT_FALSE(stripArea()->isVisible());
    EXPECT_EQ(pages()->geometry(), view.rect());
    EXPECT_EQ(notices, (std::vector<QString>{QVXExcelTabViewTabsAppeared, QVXExcelTabViewTabsDisappeared}));
    EXPECT_EQ(disappeared.count(), 1);

    // An item the view does not hold: nothing to hand back, nothing changes.
    EXPECT_EQ(view.removeTabViewItem(second.get()), nullptr);
    EXPECT_EQ(view.numberOfTabViewItems(), 1);
}

TEST_F(TabViewTest, PickingATabOnTheStripOrItsMenuBringsThePagesToIt)
{
    addItems({"Alpha", "Beta", "Gamma"});
    expectInStep("Alpha");
    QSignalSpy changed(&view, &QVXExcelTabView::currentTabDidChange);

    QVXExcelTabsView* strip = view.excelTabs();
    QTest::mouseClick(strip, Qt::LeftButton, {}, centre(strip->segmentRect(2)));
    expectInStep("Gamma");
    EXPECT_EQ(notices, (std::vector<QString>{QVXExcelTabViewTabsAppeared, QVXExcelTabViewCurrentTabDidChange}));
    EXPECT_EQ(changed.count(), 1);

    QTest::mouseClick(strip, Qt::RightButton, {}, centre(strip->segmentRect(0)));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
    expectInStep("Beta");
    EXPECT_EQ(notices.back(), QVXExcelTabViewCurrentTabDidChange);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(TabViewTest, EverySelectionOperationMovesTheStripWithThePages)
{
    addItems({"A", "B", "C", "D"});
    struct Step {
        const char* what;
        std::function<void()> select;
        const char* expected;
    };
    const std::vector<Step> steps = {
        {"next", [&] { view.selectNextTabViewItem(); }, "B"},
        {"last", [&] { view.selectLastTabViewItem(); }, "D"},
        {"next at the end", [&] { view.selectNextTabViewItem(); }, "D"},
        {"previous", [&] { view.selectPreviousTabViewItem(); }, "C"},
        {"first", [&] { view.selectFirstTabViewItem(); }, "A"},
        {"previous at the start", [&] { view.selectPreviousTabViewItem(); }, "A"},
        {"index", [&] { view.selectTabViewItemAtIndex(2); }, "C"},
        {"identifier", [&] { view.selectTabViewItemWithIdentifier(QStringLiteral("b")); }, "B"},
        {"item", [&] { view.selectTabViewItem(view.tabViewItemAtIndex(3)); }, "D"},
        {"bound property", [&] { view.setProperty("currentTabIndex", 0); }, "A"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.select();
        expectInStep(step.expected);
    }
    // Selecting from code is not the user picking a tab.
    EXPECT_EQ(notices, std::vector<QString>{QVXExcelTabViewTabsAppeared});

    EXPECT_THROW(view.selectTabViewItemWithIdentifier(QStringLiteral("nobody")), AppKit::Exception);
    EXPECT_THROW(view.selectTabViewItemAtIndex(4), AppKit::Exception);
    expectInStep("A");
}

TEST_F(TabViewTest, AddingAndRemovingItemsKeepsTheStripOnTheSelectedItem)
{
    addItems({"A", "B", "C"});
    view.selectTabViewItemAtIndex(1);
    QSignalSpy indexChanged(&view, &QVXExcelTabView::currentTabIndexChanged);

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;
    };
    const std::vector<Step> steps = {
        {"insert before", [&] { view.insertTabViewItem(makeItem("X"), 0); }, "B"},           // X A B C
        {"append", [&] { view.addTabViewItem(makeItem("Y")); }, "B"},                         // X A B C Y
        {"remove before", [&] { (void)view.removeTabViewItem(view.tabViewItemAtIndex(0)); }, "B"},  // A B C Y
        {"remove after", [&] { (void)view.removeTabViewItem(view.tabViewItemAtIndex(3)); }, "B"},   // A B C
        {"remove selected", [&] { (void)view.removeTabViewItem(view.tabViewItemAtIndex(1)); }, "C"},  // A C
        {"remove selected last", [&] { (void)view.removeTabViewItem(view.tabViewItemAtIndex(1)); }, "A"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        expectInStep(step.expected);
    }
    EXPECT_GE(indexChanged.count(), 1);
    EXPECT_EQ(view.excelTabs()->segmentCount(), 1);

    auto last = view.removeTabViewItem(view.tabViewItemAtIndex(0));
    EXPECT_EQ(view.selectedTabViewItem(), nullptr);
    EXPECT_EQ(view.excelTabs()->selectedSegment(), -1);
}

TEST_F(TabViewTest, AnItemDeletedWhileHeldLeavesTheViewFirst)
{
    addItems({"A", "B", "C"});
    view.selectTabViewItemAtIndex(2);
    delete view.tabViewItemAtIndex(2);
    EXPECT_EQ(view.numberOfTabViewItems(), 2);
    expectInStep("B");

    delete view.tabViewItemAtIndex(0);
    EXPECT_FALSE(view.isShowingTabs());
    EXPECT_EQ(notices.back(), QVXExcelTabViewTabsDisappeared);
    expectInStep("B");
}

TEST_F(TabViewTest, FindsItemsAndRelabelsTheirTabs)
{
    addItems({"A", "B"});
    EXPECT_EQ(view.tabViewItemWithIdentifier(QStringLiteral("nobody")), nullptr);
    EXPECT_EQ(view.indexOfTabViewItemWithIdentifier(QStringLiteral("nobody")), QVXExcelTabView::NotFound);
    EXPECT_EQ(view.tabViewItemWithIdentifier(QStringLiteral("b")), view.tabViewItemAtIndex(1));

    QVXExcelTabViewItem* b = view.tabViewItemAtIndex(1);
    b->setLabel("Renamed");
    EXPECT_EQ(view.excelTabs()->labelForSegment(1), "B");  // until the tab view is told
    view.updateTabItem(b);
    EXPECT_EQ(view.excelTabs()->labelForSegment(1), "Renamed");

    QVXExcelTabViewItem stranger;
    try {
        view.updateTabItem(&stranger);
        ADD_FAILURE() << "no exception";
    } catch (const AppKit::Exception& error) {
        EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: index != NSNotFound");
    }
    EXPECT_EQ(view.excelTabs()->labelForSegment(1), "Renamed");
}

TEST_F(TabViewTest, FocusGoesToTheSelectedPage)
{
    addItems({"A", "B"});
    view.selectTabViewItemAtIndex(1);
    QWidget* page = view.selectedTabViewItem()->view();
    page->setFocusPolicy(Qt::StrongFocus);
    view.setFocus();
    EXPECT_EQ(view.window()->focusWidget(), page);
}

// A subclass supplies its own kind of strip.
class CustomStrip : public QVXExcelTabsView {};
class CustomTabView : public QVXExcelTabView {
protected:
    QVXExcelTabsView* makeExcelTabs() override { return new CustomStrip; }
};

TEST(TabViewSubclass, MakesItsStripWithTheSubclassHook)
{
    CustomTabView view;
    view.addTabViewItem(makeItem("A"));
    view.addTabViewItem(makeItem("B"));
    EXPECT_NE(dynamic_cast<CustomStrip*>(view.excelTabs()), nullptr);
    EXPECT_EQ(view.excelTabs()->segmentCount(), 2);
    EXPECT_EQ(view.excelTabs()->target(), &view);
}

}  // namespace
