// Window additions: placement of new windows (first window, cascade, starting over, palettes
// at the screen's edges, extra left space, frames off every screen), toolbar height and the
// accessories at the right end of the toolbar row. Screens are the offscreen platform's.

#include "CocoaAdditions/QVXViewAdditions.h"
#include "CocoaAdditions/QVXWindowAdditions.h"

#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AppKit::DocumentController::sharedIfMade(), &controller);
        area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_GT(area.width(), 600);
        ASSERT_GT(area.height(), 400);
    }

    // Opens or closes documents until `count` are open.
    void openDocuments(int count)
    {
        while (int(documents.size()) < count) {
            documents.push_back(std::make_unique<AppKit::Document>());
            controller.addDocument(documents.back().get());
        }
        while (int(documents.size()) > count)
            documents.pop_back();
    }

    QWidget* window(const QRect& geometry = QRect(200, 150, 300, 200))
    {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->setGeometry(geometry);
        return windows.back().get();
    }
    // A tool window whose frame (decorations included) is `frame`.
    QWidget* palette(const QRect& frame, bool shown = true)
    {
        QWidget* w = window(frame);
        w->setWindowFlag(Qt::Tool);
        w->show();
        const QSize decorations = w->frameGeometry().size() - w->geometry().size();
        w->resize(frame.size() - decorations);
        w->move(frame.topLeft());
        EXPECT_EQ(w->frameGeometry(), frame);
        if (!shown)
            w->hide();
        return w;
    }
    // The first window goes 10 right of and 5 below the usable area's top-left corner.
    QPoint start(const QRect& usable) const { return usable.topLeft() + QPoint(10, 5); }
    int step(const QWidget* placed) const { return int(QVX::TitleBarHeight(placed)) + 2; }

    AppKit::DocumentController controller;
    std::vector<std::unique_ptr<AppKit::Document>> documents;
    QRect area;
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(Placement, NewWindowsCascadeAndStartOverWhileAtMostOneDocumentIsOpen)
{
    QWidget* first = window();
    QVX::PlaceNewWindow(first, QSize(320, 240), 0, {});
    EXPECT_EQ(first->frameGeometry(), QRect(start(area), QSize(320, 240)));

    openDocuments(2);
    QWidget* second = window();
    QVX::PlaceNewWindow(second, QSize(320, 240), 0, {});
    EXPECT_EQ(second->frameGeometry().topLeft(), start(area) + QPoint(15, step(first)));
    QWidget* third = window();
    QVX::PlaceNewWindow(third, QSize(320, 240), 0, {});
    EXPECT_EQ(third->frameGeometry().topLeft(), start(area) + QPoint(30, step(first) + step(second)));

    openDocuments(1);
    QWidget* alone = window();
    QVX::PlaceNewWindow(alone, QSize(320, 240), 0, {});
    EXPECT_EQ(alone->frameGeometry().topLeft(), start(area));
}

TEST_F(Placement, CascadeStartsOverAtTheEdgesAndTrimsToTheArea)
{
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    struct Case {
        const char* name;
        QSize size;
        QPoint from;
        QRect frame;
    };
    const Case cases[] = {
        {"inside", {300, 200}, area.topLeft() + QPoint(100, 100), {area.topLeft() + QPoint(100, 100), QSize(300, 200)}},
        {"left of the area", {300, 200}, area.topLeft() + QPoint(-50, 100), {start(area), QSize(300, 200)}},
        {"off every screen", {300, 200}, QPoint(-9000, 9000), {start(area), QSize(300, 200)}},
        {"past the right edge", {300, 200}, QPoint(right - 250, area.y() + 100), {start(area), QSize(300, 200)}},
        {"just fits", {300, 200}, QPoint(right - 300, area.y() + 100), {QPoint(right - 300, area.y() + 100), QSize(300, 200)}},
        {"past the bottom", {300, 200}, QPoint(area.x() + 100, bottom - 150),
         {QPoint(area.x() + 100, area.y() + 5), QSize(300, 200)}},
        {"taller than the area", {300, area.height() + 100}, area.topLeft() + QPoint(100, 100),
         {QPoint(area.x() + 100, area.y() + 5), QSize(300, area.height() - 5)}},
        {"wider than the area", {area.width() + 100, 200}, area.topLeft() + QPoint(100, 100),
         {start(area), QSize(area.width() - 10, 200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = window(QRect(QPoint(40, 40), c.size));
        const QPoint next = QVX::CascadeTopLeftFromPoint(w, c.from, area);
        EXPECT_EQ(w->frameGeometry(), c.frame);
        EXPECT_EQ(next, c.frame.topLeft() + QPoint(15, step(w)));
    }
}

TEST_F(Placement, PalettesHuggingAScreenEdgeAreAvoided)
{
    const int right = area.x() + area.width();
    const int third = area.width() / 3;
    struct Palette {
        QRect frame;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<Palette> palettes;
        QRect usable;
    };
    const auto leftTo = [&](int x) { return QRect(QPoint(x, area.y()), QPoint(right - 1, area.bottom())); };
    const auto rightTo = [&](int x) { return QRect(area.topLeft(), QPoint(x - 1, area.bottom())); };
    const Case cases[] = {
        {"at the left edge", {{{area.x(), area.y() + 300, 200, 100}, true}}, leftTo(area.x() + 200)},
        {"40 in from the left", {{{area.x() + 40, area.y() + 50, 200, 300}, true}}, leftTo(area.x() + 240)},
        {"41 in from the left", {{{area.x() + 41, area.y() + 50, 200, 300}, true}}, area},
        {"partly off the left", {{{area.x() - 50, area.y() + 50, 200, 300}, true}}, leftTo(area.x() + 150)},
        {"at the right edge", {{{right - 200, area.y() + 50, 200, 300}, true}}, rightTo(right - 200)},
        {"40 in from the right", {{{right - 240, area.y() + 50, 200, 300}, true}}, rightTo(right - 240)},
        {"wider than a third", {{{area.x(), area.y() + 50, third + 10, 300}, true}}, area},
        {"hidden", {{{area.x(), area.y() + 50, 200, 300}, false}}, area},
        {"one at each edge",
         {{{area.x(), area.y(), 120, 80}, true}, {{right - 150, area.bottom() - 80, 150, 80}, true}},
         QRect(QPoint(area.x() + 120, area.y()), QPoint(right - 151, area.bottom()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QWidget*> avoid;
        for (const Palette& p : c.palettes)
            avoid.append(palette(p.frame, p.shown));
        QWidget* w = window();
        EXPECT_EQ(QVX::UsableAreaAvoidingWindows(w, avoid), c.usable);
        for (QWidget* p : avoid)
            p->hide();
    }

    // A new window opens beside the palette.
    QWidget* tools = palette({area.x(), area.y(), 200, 300});
    QWidget* w = window();
    QVX::PlaceNewWindow(w, QSize(300, 200), 0, {tools});
    EXPECT_EQ(w->frameGeometry().topLeft(), area.topLeft() + QPoint(210, 5));
}

TEST_F(Placement, ExtraLeftSpaceIsKeptAlsoWhenTheCascadeStartsOver)
{
    QWidget* first = window();
    QVX::PlaceNewWindow(first, QSize(300, 200), 50, {});
    EXPECT_EQ(first->frameGeometry().topLeft(), start(area) + QPoint(50, 0));

    openDocuments(2);
    QWidget* second = window();
    QVX::PlaceNewWindow(second, QSize(300, 200), 0, {});
    EXPECT_EQ(second->frameGeometry().topLeft(), start(area) + QPoint(15, step(first)));

    // Too wide to go further right: it starts over at the left edge and then makes the room.
    QWidget* wide = window();
    QVX::PlaceNewWindow(wide, QSize(area.width() - 30, 200), 20, {});
    EXPECT_EQ(wide->frameGeometry(), QRect(start(area) + QPoint(20, 0), QSize(area.width() - 30, 200)));

    QWidget* after = window();
    QVX::PlaceNewWindow(after, QSize(300, 200), 0, {});
    EXPECT_EQ(after->frameGeometry().topLeft(), start(area) + QPoint(15, step(wide)));
}

TEST_F(Placement, FramesOffEveryScreenLandInTheUsableArea)
{
    QWidget* lost = window(QRect(-6000, -6000, 400, 300));
    EXPECT_EQ(QVX::UsableAreaAvoidingWindows(lost, {}), area);

    openDocuments(2);
    QVX::PlaceNewWindow(lost, QSize(area.width() + 500, area.height() + 500), 0, {});
    EXPECT_TRUE(area.contains(lost->frameGeometry())) << lost->frameGeometry().x() << "," << lost->frameGeometry().y();

    QWidget* stray = window(QRect(9000, 9000, 300, 200));
    QVX::CascadeTopLeftFromPoint(stray, QPoint(9000, 9000), area);
    EXPECT_EQ(stray->frameGeometry(), QRect(start(area), QSize(300, 200)));
}

QImage Swatch(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(TitleBarAccessories, SitAtTheRightEndOfTheToolbarRow)
{
    QMainWindow main;
    QToolBar* toolbar = main.addToolBar(QStringLiteral("Main"));
    QAction* run = toolbar->addAction(QStringLiteral("Run"));
    main.setCentralWidget(new QWidget);
    main.resize(500, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(QVX::ToolbarHeight(&main), toolbar->height());
    EXPECT_GT(QVX::ToolbarHeight(&main), 0);

    QToolButton* button = QVX::AddButtonToTitleBar(&main, Swatch(16, 16, Qt::red));
    QLabel* icon = QVX::AddIconToTitleBar(&main, Swatch(12, 12, Qt::blue));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(QVX::IsEnclosedByView(button, toolbar));
    ASSERT_TRUE(QVX::IsEnclosedByView(icon, toolbar));
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->size(), QSize(16, 16));
    EXPECT_EQ(icon->size(), QSize(12, 12));

    const auto inToolbar = [&](QWidget* w) { return QRect(w->mapTo(toolbar, QPoint(0, 0)), w->size()); };
    const QRect runRect = inToolbar(toolbar->widgetForAction(run));
    EXPECT_GT(inToolbar(icon).x(), runRect.right());
    EXPECT_LT(inToolbar(icon).right(), inToolbar(button).x());  // each new one left of the others
    EXPECT_GT(inToolbar(button).right(), toolbar->width() - 40);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isChecked());

    toolbar->hide();
    EXPECT_EQ(QVX::ToolbarHeight(&main), 0);
}

TEST(TitleBarAccessories, PlainWindowsKeepThemAtTheTopRightCorner)
{
    QWidget plain;
    plain.resize(400, 200);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(QVX::ToolbarHeight(&plain), 0);

    QToolButton* button = QVX::AddButtonToTitleBar(&plain, Swatch(16, 16, Qt::red));
    const auto rightEnd = [&] { return button->mapTo(&plain, QPoint(button->width(), 0)).x(); };
    EXPECT_EQ(rightEnd(), 400 - 8);
    plain.resize(520, 200);
    EXPECT_EQ(rightEnd(), 520 - 8);
}

}  // namespace
