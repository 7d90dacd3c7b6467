// Menus show an ampersand in a title as the character it is: an item titled "Size & State"
// looks exactly as the plain style draws a title whose ampersand is written out for it. A menu
// the bar shows by its icon shows the icon, open or closed.

#include "AppKit/MenuTextStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {

QImage Rendered(QMenu& menu)
{
    menu.adjustSize();
    return menu.grab().toImage();
}

TEST(MenuTextStyle, AMenuShowsTheAmpersandsOfItsTitles)
{
    auto* style = qobject_cast<AppKit::MenuTextStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style->baseStyle()->name()));
    ASSERT_NE(plain, nullptr);
    for (const QString& title : {QStringLiteral("Set Default Script Size & State..."), QStringLiteral("Copy & Paste & Go"),
                                QStringLiteral("Plain")}) {
        SCOPED_TRACE(title.toStdString());
        QMenu ours;
        ours.addAction(title);
        QMenu expected;
        expected.setStyle(plain.get());
        expected.addAction(AppKit::MenuTextStyle::menuText(title));
        EXPECT_EQ(ours.sizeHint(), expected.sizeHint());
        EXPECT_EQ(Rendered(ours), Rendered(expected));
        // The item keeps its title as set: the doubling is only the drawing's.
        EXPECT_EQ(ours.actions().value(0)->text(), title);
    }
}

TEST(MenuTextStyle, AMenuShownByItsIconKeepsItWhileOpen)
{
    QMenuBar bar;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QMenu* scripts = bar.addMenu(QIcon(red), QStringLiteral("Scripts"));
    scripts->addAction(QStringLiteral("Tidy"));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The red of the icon in the item's place on the bar.
    auto iconPixels = [&] {
        const QImage image = bar.grab(bar.actionGeometry(scripts->menuAction())).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return count;
    };
    EXPECT_GT(iconPixels(), 100) << "closed";
    bar.setActiveAction(scripts->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts->isVisible(); }));
    EXPECT_GT(iconPixels(), 100) << "open: the icon is gone";
    scripts->close();
}

}  // namespace
