// The event bar above a script's editor: hidden without an event, an 18-point bar with the
// event in small gray type otherwise, and the focus handed on to the editor.
#include "Application/CurrentEventView.h"

#include "AppKit/Window.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(EventBarTest, ShowsTheEventOnlyWhileThereIsOne)
{
    AppKit::Window window;
    auto* bar = new CurrentEventView;
    auto* editor = new QPlainTextEdit;
    bar->setContentView(editor);
    window.setCentralWidget(bar);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int fullHeight = editor->height();

    // Nothing to show before the first event: no field, no bar.
    for (const QString& text : {QString(), QString(QLatin1String(""))}) {
        bar->setCurrentEvent(text);
        EXPECT_EQ(bar->eventField(), nullptr);
        EXPECT_FALSE(bar->isBarVisible());
        EXPECT_EQ(bar->currentEvent(), QString());
    }

    const QString event = QStringLiteral("open {alias \"Macintosh HD:Users:me:a very long name of a file.txt\"} ") +
                          QString(200, QLatin1Char('x'));
    bar->setCurrentEvent(event);
    QLabel* field = bar->eventField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(bar->isBarVisible());
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(bar->currentEvent(), event);
    // The bar takes 18 points at the top; the field sits in it, 14 high, inset 4 at the left.
    EXPECT_EQ(editor->height(), fullHeight - 18);
    EXPECT_EQ(editor->y(), 18);
    EXPECT_EQ(field->geometry(), QRect(4, 2, bar->width() - 5, 14));
    EXPECT_DOUBLE_EQ(field->font().pointSizeF(), 10.0);
    EXPECT_EQ(field->palette().color(QPalette::WindowText), QColor(Qt::gray));
    // Too long for the bar: cut at the end.
    EXPECT_TRUE(field->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(event.startsWith(field->text().chopped(1)));

    // Showing it again lays nothing out anew.
    field->setGeometry(10, 3, 50, 14);
    bar->setBarVisible(true);
    EXPECT_EQ(field->geometry(), QRect(10, 3, 50, 14));

    // The field follows the bar's width.
    window.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(field->width(), bar->width() - 5);

    bar->setCurrentEvent(QString());
    EXPECT_FALSE(bar->isBarVisible());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(editor->height(), bar->height());
    EXPECT_EQ(bar->eventField(), field);
}

TEST(EventBarTest, HandsTheFocusOnToTheEditor)
{
    AppKit::Window window;
    auto* bar = new CurrentEventView;
    auto* editor = new QPlainTextEdit;
    bar->setContentView(editor);
    window.setCentralWidget(bar);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bar->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

}  // namespace
