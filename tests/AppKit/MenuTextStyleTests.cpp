// Menus show an ampersand in a title as the character it is: an item titled "Size & State"
// looks exactly as the plain style draws a title whose ampersand is written out for it.

#include "AppKit/MenuTextStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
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

}  // namespace
