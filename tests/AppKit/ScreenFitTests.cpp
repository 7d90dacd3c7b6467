// Windows kept on the screen's available area: as they are shown, as their saved frame comes
// back, and frames worked out for them.
#include "AppKit/ScreenFit.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"
#include "KitFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

TEST(ScreenFit, AFrameComesOntoTheScreenItLiesMostOnShrunkWhenLarger)
{
    const QRect area = Area();
    const QSize size(200, 100);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"inside", QRect(area.topLeft() + QPoint(10, 10), size), QRect(area.topLeft() + QPoint(10, 10), size)},
        {"partly below", QRect(QPoint(area.x() + 10, area.bottom() - 50), size),
         QRect(QPoint(area.x() + 10, area.bottom() + 1 - size.height()), size)},
        {"partly right", QRect(QPoint(area.right() - 50, area.y() + 10), size),
         QRect(QPoint(area.right() + 1 - size.width(), area.y() + 10), size)},
        {"partly above and left", QRect(area.topLeft() - QPoint(30, 30), size), QRect(area.topLeft(), size)},
        {"taller than the screen", QRect(area.x() + 10, area.y() + 40, 200, area.height() + 300),
         QRect(area.x() + 10, area.y(), 200, area.height())},
        {"off every screen", QRect(area.bottomRight() + QPoint(500, 500), size),
         QRect(area.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height()), size)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AppKit::FrameOnScreen(c.frame), c.expected);
    }
}

TEST(ScreenFit, AWindowShownPartlyOffTheScreenComesUpOnItAndTheUserMayMoveItAway)
{
    const QRect area = Area();
    AppKit::Window window;
    window.resize(300, 200);
    window.move(area.x() + 40, area.bottom() - 60);
    window.show();
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "shown at " << window.frameGeometry().y();
    EXPECT_LE(std::abs(window.geometry().x() - (area.x() + 40)), 4) << "moved across as well: " << window.geometry().x();

    AppKit::Window tall;
    tall.resize(300, area.height() + 400);
    tall.show();
    EXPECT_TRUE(area.contains(tall.frameGeometry())) << "a window taller than the screen is shrunk to it";

    // Once shown, where the user puts a window is theirs.
    window.move(area.x() + 40, area.bottom() - 60);
    EXPECT_EQ(window.pos().y(), area.bottom() - 60);
}

TEST(ScreenFit, ARestoredFrameThatLeavesTheScreenComesBackOntoIt)
{
    const QRect area = Area();
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    struct Case {
        const char* what;
        QRect saved;
    };
    const Case cases[] = {
        {"partly below", QRect(area.x() + 20, area.bottom() - 40, 320, 240)},
        {"larger than the screen", QRect(area.x(), area.y(), area.width() + 200, area.height() + 200)},
        {"off every screen", QRect(area.right() + 900, area.bottom() + 900, 320, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults.setString(QStringLiteral("NSWindow Frame ScreenFitTest"), QStringLiteral("%1 %2 %3 %4")
                                                                             .arg(c.saved.x())
                                                                             .arg(c.saved.y())
                                                                             .arg(c.saved.width())
                                                                             .arg(c.saved.height()));
        AppKit::Window window;
        ASSERT_TRUE(window.setFrameUsingName(QStringLiteral("ScreenFitTest")));
        EXPECT_TRUE(area.contains(window.geometry())) << window.geometry().y() << " " << window.geometry().height();
        window.show();
        EXPECT_TRUE(area.contains(window.frameGeometry()));
    }
    defaults.removeObjectForKey(QStringLiteral("NSWindow Frame ScreenFitTest"));
}
