// The scroll views around the kit's text views: the wrap button and the horizontal scroll bar
// follow the text view's wrapping, and the focus ring follows the keyboard focus.

#include "TextViewFixture.h"

#include "QVXTextEditor/QVXTextScrollView.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

class ScrollView : public texttest::TextViewTest {};

}  // namespace

TEST_F(ScrollView, WrapButtonFollowsTheTextView)
{
    std::unique_ptr<QVXTextScrollView> scrollView(QVXTextView::makeTextViewInFrame(QRect(0, 0, 300, 200)));
    QVXTextView* view = scrollView->textView();
    view->setString(QString("a long line of text ").repeated(40) + QString("\n").repeated(50));
    scrollView->show();
    QApplication::processEvents();
    EXPECT_FALSE(view->wrapLines());
    EXPECT_FALSE(scrollView->wrapLines());
    EXPECT_EQ(scrollView->wrapLinesButton()->imageName(), "LinesNotWraped");
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    // The button sits on top of the vertical scroll bar, as wide as it.
    ASSERT_TRUE(view->verticalScrollBar()->isVisible());
    const QRect button(scrollView->wrapLinesButton()->mapTo(scrollView.get(), QPoint()), scrollView->wrapLinesButton()->size());
    const QRect bar(view->verticalScrollBar()->mapTo(scrollView.get(), QPoint()), view->verticalScrollBar()->size());
    EXPECT_EQ(button.left(), bar.left());
    EXPECT_EQ(button.width(), bar.width());
    EXPECT_LE(button.bottom(), bar.top());

    QTest::mouseClick(scrollView->wrapLinesButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(view->wrapLines());
    EXPECT_EQ(scrollView->wrapLinesButton()->imageName(), "LinesWrapped");
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());

    view->setControlSize(QVXTextView::SmallControlSize);
    EXPECT_EQ(view->controlSize(), QVXTextView::SmallControlSize);
    view->setWrapLines(false);
    EXPECT_EQ(scrollView->wrapLinesButton()->imageName(), "LinesNotWrappedSmall");
    EXPECT_FALSE(scrollView->wrapLinesButton()->icon().isNull());
}

TEST_F(ScrollView, FocusRingFollowsTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* one = new QVXTextFocusRectScrollView(nullptr, new QVXTextView());
    auto* two = new QVXTextFocusRectScrollView(nullptr, new QVXTextView());
    layout->addWidget(one);
    layout->addWidget(two);
    window.show();
    window.activateWindow();
    one->textView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return one->shouldDrawFocusRing(); }));
    EXPECT_FALSE(two->shouldDrawFocusRing());
    two->textView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return two->shouldDrawFocusRing(); }));
    EXPECT_FALSE(one->shouldDrawFocusRing());
    // Another window becomes key: no ring.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !two->shouldDrawFocusRing(); }));
}
