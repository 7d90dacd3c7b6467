// The controls around a source list: the split view and its divider, the image buttons and the
// resize handle. Real widgets, drawn offscreen, driven by mouse events.
#include "SourceListTestSupport.h"

#include "AppKit/Application.h"
#include "Foundation/Bundle.h"
#include "Views/QVXSourceList/QVXSourceListButton.h"
#include "Views/QVXSourceList/QVXSourceListResizeView.h"
#include "Views/QVXSourceList/QVXSourceListSplitView.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

using namespace sourcelisttest;

namespace {

bool IsLightGray(const QColor& c)
{
    return Near(c, QColor(170, 170, 170), 1);
}

// Drags divider 1 of `split` from its middle to `target` along the split (split coordinates).
void DragDivider(QSplitter& split, int target)
{
    QSplitterHandle* handle = split.handle(1);
    const bool sideBySide = split.orientation() == Qt::Horizontal;
    const QPoint grab = handle->rect().center();
    const QPoint to = handle->mapFrom(&split, sideBySide ? QPoint(target, split.height() / 2)
                                                         : QPoint(split.width() / 2, target));
    SendMouse(handle, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Counts the mouse presses that reach a widget.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

}  // namespace

TEST(SourceListSplitView, DividerDragKeepsRoomOnBothSides)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(orientation == Qt::Horizontal ? "side by side" : "stacked");
        QVXSourceListSplitView split(orientation);
        split.resize(400, 400);
        split.addWidget(new QWidget);
        split.addWidget(new QWidget);
        split.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
        EXPECT_EQ(split.handleWidth(), 8);
        EXPECT_EQ(split.dividerThickness(), 8.0);

        DragDivider(split, 10);
        EXPECT_EQ(split.sizes().value(0), 90);
        DragDivider(split, 390);
        EXPECT_EQ(split.sizes().value(0), 400 - 8 - 60);

        // Without the split view as its delegate the limits are gone.
        split.setSplitViewDelegate(nullptr);
        DragDivider(split, 10);
        EXPECT_LT(split.sizes().value(0), 90);
    }
}

TEST(SourceListSplitView, DividerIsDrawnFromImagesWithEdgeLines)
{
    struct Case {
        Qt::Orientation orientation;
        bool top, bottom;
    };
    for (const Case c : {Case{Qt::Horizontal, false, true}, Case{Qt::Horizontal, true, false},
                         Case{Qt::Vertical, false, true}, Case{Qt::Vertical, true, true}}) {
        SCOPED_TRACE(testing::Message() << (c.orientation == Qt::Horizontal ? "side by side" : "stacked")
                                        << " top " << c.top << " bottom " << c.bottom);
        QVXSourceListSplitView split(c.orientation);
        split.resize(200, 200);
        split.addWidget(new QWidget);
        split.addWidget(new QWidget);
        split.setShowTopLine(c.top);
        split.setShowBottomLine(c.bottom);
        split.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
        const QImage divider = split.handle(1)->grab().toImage();
        const bool upright = c.orientation == Qt::Horizontal;
        ASSERT_EQ(upright ? divider.width() : divider.height(), 8);

        // The first and last lines of pixels across the divider.
        const QRect first = upright ? QRect(0, 0, 1, divider.height()) : QRect(0, 0, divider.width(), 1);
        const QRect last = upright ? QRect(divider.width() - 1, 0, 1, divider.height())
                                   : QRect(0, divider.height() - 1, divider.width(), 1);
        const auto notGray = [](const QColor& color) { return !IsLightGray(color); };
        EXPECT_EQ(BoundsOf(divider, notGray, first).isEmpty(), c.top);
        EXPECT_EQ(BoundsOf(divider, notGray, last).isEmpty(), c.bottom);

        // The bar fills the divider; the grip darkens its middle.
        const QPoint middle = divider.rect().center();
        const QPoint away = upright ? QPoint(middle.x(), 10) : QPoint(10, middle.y());
        EXPECT_GT(divider.pixelColor(away).red(), 200);
        EXPECT_LT(divider.pixelColor(middle).red(), 180);
    }
}

TEST(SourceListButton, DisabledButtonDrawsTheDisabledImage)
{
    const QString folder = QString::fromStdString(testsupport::MakeScratchFolder("buttons").string());
    const QString resources = folder + "/Buttons.app/Contents/Resources";
    ASSERT_TRUE(QDir().mkpath(resources));
    ASSERT_TRUE(SolidImage(16, 16, Qt::green).save(resources + "/Add.png"));
    ASSERT_TRUE(SolidImage(16, 16, Qt::red).save(resources + "/Add_Disabled.png"));
    ASSERT_TRUE(SolidImage(16, 16, Qt::green).save(resources + "/Remove.png"));
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(folder + "/Buttons.app"));
    struct ResetMainBundle {
        ~ResetMainBundle() { Foundation::Bundle::SetMainBundle(nullptr); }
    } reset;

    QWidget pane;
    pane.setAutoFillBackground(true);
    QPalette palette = pane.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    pane.setPalette(palette);
    pane.resize(100, 40);
    auto* add = new QVXSourceListButton(&pane);
    add->setImageName(QStringLiteral("Add"));
    add->setGeometry(0, 0, 30, 24);
    auto* remove = new QVXSourceListButton(&pane);
    remove->setImageName(QStringLiteral("Remove"));
    remove->setGeometry(40, 0, 30, 24);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    const auto notRed = [](const QColor& c) { return !Near(c, Qt::red); };
    EXPECT_FALSE(BoundsOf(add->grab().toImage(), notRed).isEmpty());
    add->setEnabled(false);
    EXPECT_TRUE(BoundsOf(add->grab().toImage(), notRed).isEmpty());

    // Without a disabled image nothing is drawn: the pane shows through.
    remove->setEnabled(false);
    const auto notBlue = [](const QColor& c) { return !Near(c, Qt::blue); };
    EXPECT_TRUE(BoundsOf(pane.grab().toImage(), notBlue, remove->geometry()).isEmpty());
}

// A window that answers the pop-up button's action, as the responder chain finds it.
class ActionReceiver : public QWidget {
    Q_OBJECT
public:
    QList<QObject*> senders;
public slots:
    void showActionMenu(QObject* sender) { senders << sender; }
};

TEST(SourceListButton, PopUpButtonActsOnThePress)
{
    AppKit::Application application;
    ActionReceiver window;
    window.resize(100, 60);
    auto* button = new QVXSourceListPopUpButton(&window);
    button->setGeometry(0, 0, 30, 24);
    button->setAction(QStringLiteral("showActionMenu:"));
    ActionReceiver target;
    button->setTarget(&target);
    ASSERT_TRUE(ShowActive(&window));

    int clicks = 0;
    bool downWhileActing = false;
    QObject::connect(button, &QAbstractButton::clicked, [&] {
        ++clicks;
        downWhileActing = button->isDown();
    });
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(target.senders, QList<QObject*>{button});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(downWhileActing);
    EXPECT_FALSE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(target.senders.size(), 1);

    // Without a target the action travels the responder chain up to the window.
    button->setTarget(nullptr);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(window.senders, QList<QObject*>{button});
    EXPECT_EQ(target.senders.size(), 1);
}

TEST(SourceListButton, PopUpButtonWithoutActionOnlyClicks)
{
    QVXSourceListPopUpButton button;
    button.resize(30, 24);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    int clicks = 0;
    bool downWhileActing = false;
    QObject::connect(&button, &QAbstractButton::clicked, [&] {
        ++clicks;
        downWhileActing = button.isDown();
    });
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(downWhileActing);
    EXPECT_FALSE(button.isDown());
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

class ResizeViewTest : public ::testing::Test {
protected:
    ResizeViewTest()
        : split(Qt::Horizontal)
    {
        split.resize(400, 200);
        split.setChildrenCollapsible(false);
        pane = new QWidget;
        split.addWidget(pane);
        split.addWidget(new QWidget);
        resizeView = new QVXSourceListResizeView(pane);
        resizeView->setGeometry(0, 170, 200, 30);
        split.setSizes({200, 400 - 200 - split.handleWidth()});
        split.show();
        pane->installEventFilter(&paneClicks);
    }

    int PaneWidth() const { return split.sizes().value(0); }
    QPoint InHandle() const { return resizeView->handleRect().center(); }

    QSplitter split;
    QWidget* pane = nullptr;
    QVXSourceListResizeView* resizeView = nullptr;
    PressCounter paneClicks;
};

TEST_F(ResizeViewTest, DraggingTheHandleResizesThePaneDownToEighty)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    ASSERT_EQ(resizeView->paneToResize(), pane);
    ASSERT_EQ(PaneWidth(), 200);
    const QPoint start = InHandle();
    SendMouse(resizeView, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    SendMouse(resizeView, QEvent::MouseMove, start + QPoint(50, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(PaneWidth(), 250);
    SendMouse(resizeView, QEvent::MouseMove, start + QPoint(-300, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(PaneWidth(), 80);
    SendMouse(resizeView, QEvent::MouseButtonRelease, start + QPoint(-300, 0), Qt::LeftButton, Qt::NoButton);
    // After the release the mouse moves freely.
    SendMouse(resizeView, QEvent::MouseMove, start + QPoint(20, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(PaneWidth(), 80);
    EXPECT_EQ(paneClicks.presses, 0);
}

TEST_F(ResizeViewTest, PressesOutsideTheHandleGoToThePane)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    SendMouse(resizeView, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    SendMouse(resizeView, QEvent::MouseMove, QPoint(100, 5), Qt::NoButton, Qt::LeftButton);
    SendMouse(resizeView, QEvent::MouseButtonRelease, QPoint(100, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(PaneWidth(), 200);
    EXPECT_EQ(paneClicks.presses, 1);

    // A split view with stacked panes has no width to drag.
    split.setOrientation(Qt::Vertical);
    EXPECT_EQ(resizeView->paneToResize(), nullptr);
    SendMouse(resizeView, QEvent::MouseButtonPress, InHandle(), Qt::LeftButton, Qt::LeftButton);
    SendMouse(resizeView, QEvent::MouseButtonRelease, InHandle(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(paneClicks.presses, 2);
}

TEST_F(ResizeViewTest, CursorShowsLeftRightResizeOverTheHandle)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    SendMouse(resizeView, QEvent::MouseMove, InHandle(), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(resizeView->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(resizeView->cursor().shape(), Qt::SizeHorCursor);
    SendMouse(resizeView, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(resizeView->testAttribute(Qt::WA_SetCursor));
}

#include "SourceListControlsTests.moc"
