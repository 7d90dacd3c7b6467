// Menus show an ampersand in a title as the character it is: an item titled "Size & State"
// looks exactly as the plain style draws a title whose ampersand is written out for it. A menu
// the bar shows by its icon shows the icon, open or closed. The button a menu bar or a toolbar
// too narrow for its items shows carries the plain style's arrow.

#include "AppKit/MenuTextStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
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

TEST(MenuTextStyle, TheOverflowButtonOfANarrowBarShowsThePlainStylesArrow)
{
    auto* style = qobject_cast<AppKit::MenuTextStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style->baseStyle()->name()));
    ASSERT_NE(plain, nullptr);
    // A bar with more items than its width holds shows the button that lists the rest, and the
    // button shows its arrow: drawn without its icon, it looks otherwise.
    auto drawsItsArrow = [](QWidget& bar, const char* name) {
        bar.resize(60, bar.sizeHint().height());
        bar.show();
        if (!QTest::qWaitForWindowExposed(&bar))
            return false;
        auto* button = bar.findChild<QToolButton*>(QString::fromLatin1(name));
        if (button == nullptr || !QTest::qWaitFor([&] { return button->isVisible(); }))
            return false;
        const QImage shown = button->grab().toImage();
        button->setIcon(QIcon());
        return shown != button->grab().toImage();
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QApplication::setLayoutDirection(direction);
        for (const QStyle::StandardPixmap which :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon ours = style->standardIcon(which), expected = plain->standardIcon(which);
            EXPECT_EQ(ours.availableSizes(), expected.availableSizes());
            for (const int extent : {8, 16, 32})
                EXPECT_EQ(ours.pixmap(extent).toImage(), expected.pixmap(extent).toImage()) << extent;
        }
        QMenuBar bar;
        QToolBar toolbar;
        for (const char* title : {"File", "Edit", "Script", "Window", "Help"}) {
            bar.addMenu(QString::fromLatin1(title));
            toolbar.addAction(QString::fromLatin1(title));
        }
        EXPECT_TRUE(drawsItsArrow(bar, "qt_menubar_ext_button"));
        EXPECT_TRUE(drawsItsArrow(toolbar, "qt_toolbar_ext_button"));
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
