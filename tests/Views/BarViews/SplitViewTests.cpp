// Split views: the settable divider thickness, the one-point divider with its wider grab area
// and its drag, and moving dividers by code.

#include "Views/BarViews/QVXSmallSplitView.h"
#include "Views/BarViews/QVXSplitView.h"

#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXSplitViewAdditions.h"

#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A pane that notes the mouse presses and double clicks that reach it.
class RecordingPane : public QWidget {
public:
    QList<QEvent::Type> events;

protected:
    void mousePressEvent(QMouseEvent* event) override { events.append(event->type()); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { events.append(event->type()); }
};

TEST(SplitView, DividerThicknessFallsBackToTheStyleForZeroOrLess)
{
    QVXSplitView split(Qt::Horizontal);
    const int styleThickness = split.style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, &split);
    EXPECT_EQ(split.dividerThickness(), styleThickness);

    struct Case {
        double set;
        double thickness;
        int handleWidth;
    };
    const Case cases[] = {
        {5, 5, 5}, {0, double(styleThickness), styleThickness}, {9, 9, 9},
        {-3, double(styleThickness), styleThickness}, {2.5, 2.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        split.setDividerThickness(c.set);
        EXPECT_EQ(split.dividerThickness(), c.thickness);
        EXPECT_EQ(split.handleWidth(), c.handleWidth);
    }
}

class ThreePanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        split.setDividerThickness(1);
        for (int i = 0; i < 3; ++i)
            split.addWidget(new QWidget);
        split.resize(302, 50);
        split.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
        reset();
    }
    void reset()
    {
        split.setSizes({100, 100, 100});
        ASSERT_EQ(split.sizes(), QList<int>({100, 100, 100}));
    }
    QVXSplitView split{Qt::Horizontal};
};

TEST_F(ThreePanes, MoveDivisionTradesSizeWithTheNextPaneOnly)
{
    struct Case {
        int division;
        double delta;
        QList<int> sizes;
    };
    const Case cases[] = {
        {0, 30, {130, 70, 100}},
        {0, -30, {70, 130, 100}},
        {1, 500, {100, 200, 0}},   // the next pane ends at nothing, never below
        {0, -500, {0, 200, 100}},
        {2, 20, {100, 80, 120}},   // the last pane grows at its predecessor's expense
        {2, -500, {100, 200, 0}},
        {1, 0, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.division << " by " << c.delta);
        reset();
        QVX::MoveDivision(&split, c.division, c.delta);
        EXPECT_EQ(split.sizes(), c.sizes);
    }

    reset();
    QVX::SetDivisionHeight(&split, 1, 150);
    EXPECT_EQ(split.sizes(), QList<int>({100, 150, 50}));
    EXPECT_EQ(QVX::DivisionHeight(&split, 1), 150);
}

TEST_F(ThreePanes, DivisionIndexesOutsideThePanesRaise)
{
    EXPECT_EQ(QVX::Divisions(&split), 2);
    for (int bad : {-1, 3}) {
        try {
            QVX::MoveDivision(&split, bad, 10);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const AppKit::Exception& error) {
            EXPECT_EQ(error.reason(), QStringLiteral("Invalid parameter not satisfying: division >= 0 && division < splitter->count()"));
        }
        EXPECT_THROW(QVX::DivisionHeight(&split, bad), AppKit::Exception);
    }

    QVXSplitView single;
    EXPECT_EQ(QVX::Divisions(&single), 0);
    single.addWidget(new QWidget);
    EXPECT_EQ(QVX::Divisions(&single), 0);
    QVX::MoveDivision(&single, 0, 40);  // nothing to trade with
    EXPECT_EQ(single.count(), 1);
}

class SmallSplit : public ::testing::Test {
protected:
    void SetUp() override
    {
        split.addWidget(left);
        split.addWidget(right);
        split.resize(301, 100);
        split.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
        split.setSizes({150, 150});
        ASSERT_EQ(left->geometry(), QRect(0, 0, 150, 100));
        ASSERT_EQ(right->geometry().x(), 151);  // a one-point divider at x = 150
    }
    QVXSmallSplitView split{Qt::Horizontal};
    RecordingPane* left = new RecordingPane;
    RecordingPane* right = new RecordingPane;
};

TEST_F(SmallSplit, PressWithinThreePointsOfTheDividerDragsIt)
{
    EXPECT_EQ(split.dividerThickness(), 1);
    EXPECT_EQ(split.handleWidth(), 1);
    struct Case {
        const char* name;
        bool onLeft;
        int x;  // in the pane's coordinates
        bool drags;
    };
    const Case cases[] = {
        {"3 left", true, 147, true},
        {"4 left", true, 146, false},
        {"3 right", false, 2, true},
        {"4 right", false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split.setSizes({150, 150});
        RecordingPane* pane = c.onLeft ? left : right;
        pane->events.clear();
        const QPoint press(c.x, 50);
        const QPoint target = pane->mapToGlobal(press) + QPoint(40, 0);  // where the mouse goes
        QTest::mousePress(pane, Qt::LeftButton, {}, press);
        EXPECT_EQ(split.isDragging(), c.drags);
        EXPECT_EQ(pane->events.isEmpty(), c.drags);
        if (!c.drags) {
            QTest::mouseRelease(pane, Qt::LeftButton, {}, press);
            EXPECT_EQ(split.sizes(), QList<int>({150, 150}));
            continue;
        }
        EXPECT_EQ(split.dividerThickness(), 7);
        EXPECT_EQ(split.handleWidth(), 7);
        // The wide bar is centred on the line; it follows the mouse 40 points right.
        EXPECT_EQ(split.handle(1)->geometry(), QRect(147, 0, 7, 100));
        const QImage wide = split.handle(1)->grab().toImage();
        EXPECT_EQ(wide.pixelColor(0, 50), QColor(Qt::gray));       // outline
        EXPECT_EQ(wide.pixelColor(3, 50), QColor(Qt::lightGray));  // inside
        QTest::mouseMove(pane, pane->mapFromGlobal(target));
        EXPECT_EQ(split.handle(1)->geometry().x(), 187);
        QTest::mouseRelease(pane, Qt::LeftButton, {}, pane->mapFromGlobal(target));
        EXPECT_FALSE(split.isDragging());
        EXPECT_EQ(split.handleWidth(), 1);
        EXPECT_EQ(split.sizes(), QList<int>({190, 110}));
        EXPECT_EQ(split.handle(1)->grab().toImage().pixelColor(0, 50), QColor(Qt::gray));
    }
}

TEST_F(SmallSplit, DoubleClickBesideTheDividerReachesThePane)
{
    QTest::mouseDClick(left, Qt::LeftButton, {}, QPoint(148, 50));
    EXPECT_FALSE(split.isDragging());
    EXPECT_EQ(left->events, QList<QEvent::Type>({QEvent::MouseButtonDblClick}));
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(148, 50));
    EXPECT_EQ(split.sizes(), QList<int>({150, 150}));
}

TEST_F(SmallSplit, DividerGrabAreaSpansTheGapBetweenVisiblePanes)
{
    auto* third = new QWidget;
    split.addWidget(third);
    split.setSizes({100, 100, 99});
    const int firstGap = left->geometry().right() + 1;
    const int secondGap = right->geometry().right() + 1;
    EXPECT_EQ(split.dividerAt(QPoint(firstGap, 0)), 0);
    EXPECT_EQ(split.dividerAt(QPoint(secondGap + 3, 99)), 1);
    EXPECT_EQ(split.dividerAt(QPoint(firstGap + 10, 50)), -1);

    // A hidden pane has no divider of its own: the one after it belongs to the pane before.
    right->hide();
    QCoreApplication::processEvents();
    const int gap = left->geometry().right() + 1;
    ASSERT_EQ(third->geometry().x(), gap + 1);
    EXPECT_EQ(split.dividerAt(QPoint(gap, 50)), 0);
    EXPECT_EQ(split.dividerAt(QPoint(third->geometry().x() + 10, 50)), -1);
}

}  // namespace
