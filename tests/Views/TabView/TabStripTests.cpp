// The tab strip, driven like a user drives it: clicks, drags and menus on a real strip inside
// a scroll area, drawn offscreen.
#include "Views/QVXExcelTabView/QVXExcelTabsView.h"
#include "Views/QVXFrameworkImages.h"

#include "AppKit/Exceptions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>


#include "AppKit/Application.h"

namespace {

// The strip sends its actions through the application object, as every control does.
class KitEnvironment : public testing::Environment {
public:
    void SetUp() override { m_application = new AppKit::Application; }
    void TearDown() override { delete m_application; }

private:
    AppKit::Application* m_application = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace

namespace {

// Receives the strip's action and double action.
class ActionRecorder : public QObject {
    Q_OBJECT
public:
    int clicks = 0;
    int doubleClicks = 0;
    QObject* lastSender = nullptr;

public slots:
    void tabClicked(QObject* sender)
    {
        ++clicks;
        lastSender = sender;
    }
    void tabDoubleClicked()
    {
        ++doubleClicks;
    }
};

// A strip that closes the tab whose close box was clicked, as applications do.
class ClosingStrip : public QVXExcelTabsView {
public:
    std::vector<int> closed;
    void closeSegment(int index) override
    {
        closed.push_back(index);
        deleteSegment(index);
    }
};

std::vector<QString> labels(QVXExcelTabsView& strip)
{
    std::vector<QString> result;
    for (int i = 0; i < strip.segmentCount(); ++i)
        result.push_back(strip.labelForSegment(i));
    return result;
}

QPoint flooredCentre(const QRectF& rect)
{
    return QPointF(std::floor(rect.center().x()), std::floor(rect.center().y())).toPoint();
}

void hover(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class TabStripTest : public testing::Test {
protected:
    void SetUp() override
    {
        strip = new ClosingStrip;
        strip->setGeometry(0, 0, 100000, 16);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setFrameShape(QFrame::NoFrame);
        area.setWidget(strip);
        area.resize(300, 16);
        area.show();
        strip->setTarget(&recorder);
        strip->setAction(QStringLiteral("tabClicked:"));
        strip->setDoubleAction(QStringLiteral("tabDoubleClicked:"));
    }

    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    void addTabs(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            strip->insertSegment(QString::fromUtf8(name), strip->segmentCount());
    }

    int scrollX() const { return area.horizontalScrollBar()->value(); }
    QRectF visible() const { return QRectF(scrollX(), 0, area.viewport()->width(), 16); }

    ActionRecorder recorder;
    QScrollArea area;
    ClosingStrip* strip = nullptr;
};

TEST(TabStripArtwork, EveryNamedImageLoads)
{
    for (const char* name :
         {"TabsBackground", "TabOpenLeft", "TabOpenRight", "TabLeftRight", "SelectedTabLeftOpen", "SelectedTabLeft",
          "SelectedTabRightOpen", "SelectedTabRight", "TabMiddle", "SelectedTabMiddle", "TabClose.tif",
          "TabClose_Rollover.tif", "TabClose_Pressed.tif", "TabCloseEdited.tif", "TabCloseEdited_Rollover.tif",
          "TabCloseEdited_Pressed.tif"}) {
        const QImage image = QVX::FrameworkImage(QString::fromUtf8(name));
        EXPECT_FALSE(image.isNull()) << name;
        // The close boxes sit inside the strip; everything else is as high as the strip.
        EXPECT_EQ(image.height(), QString::fromUtf8(name).startsWith("TabClose") ? 10 : 16) << name;
    }
}

// Widths follow from the artwork and the label: the caps' halves (whole caps at the ends),
// the label plus two points, a close box plus three; neighbours share one point.
TEST_F(TabStripTest, LaysOutTabsFromTheArtworkAndTheLabels)
{
    auto width = [](const char* name) { return double(QVX::FrameworkImage(name).width()); };
    auto half = [&](const char* name) { return std::floor(width(name) / 2.0); };
    const QImage close = QVX::FrameworkImage("TabClose.tif");

    for (int selected : {-1, 0, 1, 2}) {
        SCOPED_TRACE(selected);
        strip->deleteAllSegments();
        strip->insertSegment("Alpha", {}, QVXExcelTabsView::NotClosable, 0);
        strip->insertSegment("Beta", {}, QVXExcelTabsView::ClosablePlain, 1);
        strip->insertSegment("Gamma Delta", {}, QVXExcelTabsView::ClosableEdited, 2);
        strip->setSelectedSegment(selected);

        double x = 3.0;  // the margin
        for (int i = 0; i < 3; ++i) {
            const bool isSelected = i == selected;
            const double text = QFontMetricsF(QVXExcelTabsView::labelFont(isSelected))
                                    .horizontalAdvance(strip->labelForSegment(i));
            double left;
            double right;
            if (isSelected) {
                left = i == 0 ? width("SelectedTabLeftOpen") : half("SelectedTabLeft");
                right = i == 2 ? width("SelectedTabRightOpen") : half("SelectedTabRight");
            } else {
                left = selected >= 0 && i == selected + 1 ? half("SelectedTabRight")
                       : i == 0                           ? width("TabOpenLeft")
                                                          : half("TabLeftRight");
                right = i == 2 ? width("TabOpenRight") : half("TabLeftRight");
            }
            double tabWidth = left + right + std::trunc(text + 2);
            if (i > 0)
                tabWidth += std::trunc(close.width() + 3);

            const QRectF rect = strip->segmentRect(i);
            EXPECT_EQ(rect, QRectF(x, 0, tabWidth, 16)) << i;
            if (i == 0) {
                EXPECT_EQ(strip->segmentCloseRect(i), QRectF());
            } else {
                EXPECT_EQ(strip->segmentCloseRect(i),
                          QRectF(x + left, (16 - close.height()) / 2.0, close.width(), close.height()))
                    << i;
            }
            x += tabWidth - 1;
        }
    }

    // A wider margin moves every tab.
    const QRectF before = strip->segmentRect(2);
    strip->setMargin(20);
    EXPECT_EQ(strip->segmentRect(2), before.translated(17, 0));
}

TEST_F(TabStripTest, AnEmptyStripHasNoTabsToFindOrDelete)
{
    EXPECT_EQ(strip->selectedSegment(), -1);
    EXPECT_EQ(strip->segmentFromPoint(QPointF(10, 8)), QVXExcelTabsView::NotFound);
    strip->deleteAllSegments();
    EXPECT_EQ(strip->segmentCount(), 0);

    // A secondary click on an empty strip offers no menu.
    QTest::mouseClick(strip, Qt::RightButton, {}, QPoint(10, 8));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Indices out of range are refused with a clear error, not a crash.
    EXPECT_THROW(strip->labelForSegment(0), AppKit::Exception);
    EXPECT_THROW(strip->setSelectedSegment(0), AppKit::Exception);
    EXPECT_THROW(strip->insertSegment("x", 1), AppKit::Exception);
    EXPECT_EQ(strip->segmentCount(), 0);
}

TEST_F(TabStripTest, AClickSelectsTheTabAndSendsTheAction)
{
    addTabs({"One", "Two", "Three"});
    ASSERT_EQ(strip->selectedSegment(), 0);  // the first tab inserted is selected

    QTest::mouseClick(strip, Qt::LeftButton, {}, flooredCentre(strip->segmentRect(2)));
    EXPECT_EQ(strip->selectedSegment(), 2);
    EXPECT_EQ(recorder.clicks, 1);
    EXPECT_EQ(recorder.lastSender, strip);

    // The point two neighbours share belongs to the left one.
    const QRectF second = strip->segmentRect(1);
    ASSERT_EQ(strip->segmentRect(0).right() - 1, second.left());
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(int(second.left()), 8));
    EXPECT_EQ(strip->selectedSegment(), 0);

    // Past the last tab nothing happens.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(int(strip->segmentRect(2).right()) + 5, 8));
    EXPECT_EQ(strip->selectedSegment(), 0);
    EXPECT_EQ(recorder.clicks, 2);
}

TEST_F(TabStripTest, ADoubleClickSendsOnlyTheDoubleActionAndATripleClickIsASingleClick)
{
    addTabs({"One", "Two", "Three"});
    const QPoint third = flooredCentre(strip->segmentRect(2));

    QTest::mouseDClick(strip, Qt::LeftButton, {}, third);
    EXPECT_EQ(recorder.doubleClicks, 1);
    EXPECT_EQ(recorder.clicks, 0);
    EXPECT_EQ(strip->selectedSegment(), 0);

    // The click after a double click counts once more.
    QTest::mouseClick(strip, Qt::LeftButton, {}, third);
    EXPECT_EQ(strip->selectedSegment(), 2);
    EXPECT_EQ(recorder.clicks, 1);
    EXPECT_EQ(recorder.doubleClicks, 1);

    // Without a target nothing is sent.
    strip->setTarget(nullptr);
    QTest::mouseDClick(strip, Qt::LeftButton, {}, third);
    EXPECT_EQ(recorder.doubleClicks, 1);
}

TEST_F(TabStripTest, InsertingBeforeTheSelectedTabKeepsThatTabSelected)
{
    addTabs({"A", "B", "C"});
    strip->setSelectedSegment(1);

    strip->insertSegment("X", 0);
    EXPECT_EQ(strip->selectedSegment(), 2);
    EXPECT_EQ(strip->labelForSegment(strip->selectedSegment()), "B");

    strip->insertSegment("Y", 2);  // right before the selected tab
    EXPECT_EQ(strip->labelForSegment(strip->selectedSegment()), "B");

    strip->insertSegment("Z", strip->segmentCount());  // after it
    EXPECT_EQ(strip->labelForSegment(strip->selectedSegment()), "B");
    EXPECT_EQ(labels(*strip), (std::vector<QString>{"X", "A", "Y", "B", "C", "Z"}));
}

TEST_F(TabStripTest, DeletingATabMovesTheSelectionToWhereAUserExpectsIt)
{
    struct Case {
        int selected;
        int deleted;
        int expectedIndex;
        const char* expectedLabel;  // null: nothing selected
    };
    const Case cases[] = {
        {3, 3, 2, "C"},        // the selected last tab: the new last one
        {1, 1, 1, "C"},        // the selected tab elsewhere: the one moving into its place
        {2, 0, 1, "C"},        // a tab before the selection: the same tab
        {1, 3, 1, "B"},        // a tab after the selection: the same tab
        {-1, 2, -1, nullptr},  // no selection stays none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", deleted " << c.deleted);
        strip->deleteAllSegments();
        addTabs({"A", "B", "C", "D"});
        strip->setSelectedSegment(c.selected);
        strip->deleteSegment(c.deleted);
        EXPECT_EQ(strip->segmentCount(), 3);
        EXPECT_EQ(strip->selectedSegment(), c.expectedIndex);
        if (c.expectedLabel) {
            EXPECT_EQ(strip->labelForSegment(strip->selectedSegment()), c.expectedLabel);
        }
    }

    // The only tab.
    strip->deleteAllSegments();
    addTabs({"A"});
    strip->deleteSegment(0);
    EXPECT_EQ(strip->segmentCount(), 0);
    EXPECT_EQ(strip->selectedSegment(), -1);
}

TEST_F(TabStripTest, SettingTheCountAddsOrRemovesTabsAtTheEnd)
{
    addTabs({"A", "B", "C", "D"});
    strip->setSelectedSegment(3);

    strip->setSegmentCount(2);
    EXPECT_EQ(labels(*strip), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(strip->selectedSegment(), 1);  // never left beyond the last tab

    strip->setSegmentCount(-1);
    EXPECT_EQ(strip->segmentCount(), 2);

    strip->setSegmentCount(4);
    EXPECT_EQ(labels(*strip), (std::vector<QString>{"A", "B", "name", "name"}));
    EXPECT_GT(strip->segmentRect(3).left(), strip->segmentRect(2).left());

    strip->setSegmentCount(0);
    EXPECT_EQ(strip->segmentCount(), 0);
    EXPECT_EQ(strip->selectedSegment(), -1);

    strip->setSegmentCount(2);
    EXPECT_EQ(strip->selectedSegment(), 0);
}

TEST_F(TabStripTest, TabsKeepTheirAttachedObjectsByIdentity)
{
    addTabs({"A", "B", "C"});
    QObject first;
    QObject second;
    strip->setObject(&first, 0);
    strip->setObject(&second, 2);
    EXPECT_EQ(strip->segmentForObject(&second), 2);
    EXPECT_EQ(strip->objectForSegment(0), &first);
    EXPECT_EQ(strip->segmentForObject(nullptr), -1);

    // An object that goes away is no longer found and reads as null.
    {
        QObject passing;
        strip->setObject(&passing, 1);
        EXPECT_EQ(strip->segmentForObject(&passing), 1);
    }
    EXPECT_EQ(strip->objectForSegment(1), nullptr);
}

TEST_F(TabStripTest, AClickReleasedInACloseBoxClosesTheTab)
{
    strip->insertSegment("Plain", {}, QVXExcelTabsView::ClosablePlain, 0);
    strip->insertSegment("Edited", {}, QVXExcelTabsView::ClosableEdited, 1);
    strip->insertSegment("Fixed", {}, QVXExcelTabsView::NotClosable, 2);
    strip->insertSegment("Last", {}, QVXExcelTabsView::ClosablePlain, 3);
    strip->setSelectedSegment(2);

    // The two-point border around a close box counts as the close box.
    const QRectF edited = strip->segmentCloseRect(1);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(int(edited.left()) - 2, int(edited.top()) - 2));
    EXPECT_EQ(strip->closed, std::vector<int>{1});
    EXPECT_EQ(labels(*strip), (std::vector<QString>{"Plain", "Fixed", "Last"}));
    EXPECT_EQ(strip->labelForSegment(strip->selectedSegment()), "Fixed");
    EXPECT_EQ(recorder.clicks, 0);  // a close box is not a tab click

    // One more point out is the tab itself.
    const QRectF plain = strip->segmentCloseRect(0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(int(plain.left()) - 3, 8));
    EXPECT_EQ(strip->selectedSegment(), 0);
    EXPECT_EQ(strip->closed.size(), 1u);

    // Pressed, dragged out and released: nothing closes.
    const QPoint last = flooredCentre(strip->segmentCloseRect(2));
    QTest::mousePress(strip, Qt::LeftButton, {}, last);
    QTest::mouseMove(strip, last + QPoint(0, 20));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, last + QPoint(0, 20));
    EXPECT_EQ(strip->closed.size(), 1u);

    // Dragged out and back in: it closes.
    QTest::mousePress(strip, Qt::LeftButton, {}, last);
    QTest::mouseMove(strip, last + QPoint(30, 0));
    QTest::mouseMove(strip, last);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, last);
    EXPECT_EQ(strip->closed, (std::vector<int>{1, 2}));
    EXPECT_EQ(labels(*strip), (std::vector<QString>{"Plain", "Fixed"}));
}

// What the user sees: the selected tab stands out, and a close box lights up under the
// pointer and darkens while pressed.
TEST_F(TabStripTest, DrawsTheSelectedTabAndTheCloseBoxStatesDistinctly)
{
    strip->insertSegment("First", {}, QVXExcelTabsView::ClosablePlain, 0);
    strip->insertSegment("Second", {}, QVXExcelTabsView::ClosableEdited, 1);
    strip->insertSegment("Third", {}, QVXExcelTabsView::NotClosable, 2);

    auto bodyPixel = [&](int index) {
        const QImage image = strip->grab(QRect(0, 0, 400, 16)).toImage();
        return image.pixel(int(strip->segmentRect(index).right()) - 8, 1);
    };
    auto closeBox = [&](int index) {
        return strip->grab(strip->segmentCloseRect(index).toAlignedRect()).toImage();
    };

    // With no selection all tabs look alike.
    strip->setSelectedSegment(-1);
    EXPECT_EQ(bodyPixel(0), bodyPixel(1));
    EXPECT_EQ(bodyPixel(1), bodyPixel(2));
    strip->setSelectedSegment(1);
    EXPECT_NE(bodyPixel(1), bodyPixel(0));
    EXPECT_EQ(bodyPixel(0), bodyPixel(2));

    const QImage normal = closeBox(0);
    const QImage edited = closeBox(1);
    hover(strip, flooredCentre(strip->segmentCloseRect(0)));
    const QImage rollover = closeBox(0);
    EXPECT_EQ(closeBox(1), edited);  // only the one under the pointer
    QTest::mousePress(strip, Qt::LeftButton, {}, flooredCentre(strip->segmentCloseRect(0)));
    const QImage pressed = closeBox(0);
    QTest::mouseMove(strip, QPoint(int(strip->segmentRect(2).center().x()), 8));
    const QImage draggedOut = closeBox(0);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(int(strip->segmentRect(2).center().x()), 8));
    hover(strip, QPoint(int(strip->segmentRect(2).center().x()), 8));
    const QImage afterwards = closeBox(0);

    EXPECT_NE(normal, rollover);
    EXPECT_NE(rollover, pressed);
    EXPECT_NE(normal, pressed);
    EXPECT_NE(draggedOut, pressed);
    EXPECT_EQ(afterwards, normal);
    EXPECT_TRUE(strip->closed.empty());

    // The edited style changes under the pointer too.
    hover(strip, flooredCentre(strip->segmentCloseRect(1)));
    EXPECT_NE(closeBox(1), edited);
}

TEST_F(TabStripTest, TheTabMenuListsEveryTabAndSelectsThePickedOne)
{
    addTabs({"One", "Two", "Three"});
    strip->setSelectedSegment(1);

    QTest::mouseClick(strip, Qt::RightButton, {}, flooredCentre(strip->segmentRect(0)));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->text(), strip->labelForSegment(i));
        EXPECT_EQ(items[i]->isChecked(), i == 1);
    }
    EXPECT_EQ(strip->selectedSegment(), 1);  // the secondary click itself selects nothing

    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[2]).center());
    EXPECT_EQ(strip->selectedSegment(), 2);
    EXPECT_EQ(recorder.clicks, 1);

    // A click with the Control key held is a secondary click as well.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, flooredCentre(strip->segmentRect(0)));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();
    EXPECT_EQ(strip->selectedSegment(), 2);

    // Tabs added to a menu that already has items come after a separator.
    QMenu other;
    other.addAction("Close All");
    strip->populateMenuWithTabs(&other);
    ASSERT_EQ(other.actions().size(), 5);
    EXPECT_TRUE(other.actions()[1]->isSeparator());
    EXPECT_EQ(other.actions()[4]->text(), "Three");

    // An item naming a tab that has gone since selects nothing.
    strip->setSegmentCount(1);
    other.actions()[4]->trigger();
    EXPECT_EQ(strip->selectedSegment(), 0);
}

TEST_F(TabStripTest, ShowsATabsTooltipOnlyWhenItHasOne)
{
    strip->insertSegment("Empty", QString(""), QVXExcelTabsView::NotClosable, 0);
    strip->insertSegment("Tipped", QString("The second tab"), QVXExcelTabsView::NotClosable, 1);

    auto askForTip = [&](int index) {
        const QPoint at = flooredCentre(strip->segmentRect(index));
        QHelpEvent help(QEvent::ToolTip, at, strip->mapToGlobal(at));
        QApplication::sendEvent(strip, &help);
    };
    askForTip(0);
    EXPECT_FALSE(QToolTip::isVisible());
    askForTip(1);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "The second tab");
    EXPECT_EQ(strip->toolTipForSegment(0), "");
    QToolTip::hideText();
}

// The strip scrolls itself so the selected tab shows, with a little room beside it, and
// never leaves space after the last tab.
TEST_F(TabStripTest, ScrollsTheSelectedTabIntoViewAndPullsTheTabsBackWhenWidened)
{
    for (int i = 0; i < 30; ++i)
        strip->insertSegment(QStringLiteral("Sheet %1").arg(i + 1), i);
    ASSERT_GT(strip->segmentRect(29).right(), 3 * area.viewport()->width());
    EXPECT_EQ(scrollX(), 0);

    strip->setSelectedSegment(12);
    const QRectF twelfth = strip->segmentRect(12);
    EXPECT_TRUE(visible().contains(twelfth.adjusted(-10, 0, 10, 0)));

    strip->setSelectedSegment(29);
    EXPECT_EQ(visible().right(), strip->segmentRect(29).right());  // the last tab ends at the edge

    area.resize(500, 16);
    EXPECT_EQ(visible().width(), 500);
    EXPECT_EQ(visible().right(), strip->segmentRect(29).right());  // pulled back, no space after it

    // The bold label of the selected tab is wider: selecting another tab near the start leaves
    // a little space after the last one, and the selection must still come into view.
    strip->setSelectedSegment(1);
    EXPECT_TRUE(visible().contains(strip->segmentRect(1).adjusted(-10, 0, 10, 0)));
    strip->setSelectedSegment(26);
    EXPECT_TRUE(visible().contains(strip->segmentRect(26).adjusted(-10, 0, 10, 0)));
    strip->setSelectedSegment(0);
    EXPECT_EQ(scrollX(), strip->segmentRect(0).left());

    // Down to a few tabs while scrolled far right: back to the start, never before it.
    strip->setSelectedSegment(29);
    strip->setSegmentCount(3);
    strip->scrollToSelection();
    EXPECT_EQ(scrollX(), 0);

    strip->deleteAllSegments();
    EXPECT_EQ(scrollX(), 0);
}

}  // namespace

#include "TabStripTests.moc"
