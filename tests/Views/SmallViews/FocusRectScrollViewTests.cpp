// The focus-ring scroll view in real windows offscreen: the ring follows the keyboard focus,
// the window's activation and the responder-change notification.
#include "Views/SmallViews/QVXFocusRectScrollView.h"

#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts how often the view re-evaluates its ring.
class CountingScrollView : public QVXFocusRectScrollView {
public:
    using QVXFocusRectScrollView::QVXFocusRectScrollView;
    bool needsDisplay() override
    {
        ++evaluations;
        return QVXFocusRectScrollView::needsDisplay();
    }
    int evaluations = 0;
};

// A window holding a scroll view with a field inside, and two fields outside it; and a second
// window to take the activation away.
struct Windows {
    Windows()
    {
        auto* layout = new QVBoxLayout(&window);
        scrollView = new CountingScrollView;
        auto* content = new QWidget;
        inside = new QLineEdit(content);
        content->resize(300, 300);
        scrollView->setWidget(content);
        scrollView->setMinimumSize(160, 120);
        outside = new QLineEdit;
        otherOutside = new QLineEdit;
        layout->addWidget(scrollView);
        layout->addWidget(outside);
        layout->addWidget(otherOutside);
        new QLineEdit(&other);
        window.show();
        other.show();
    }

    static void activate(QWidget& window)
    {
        window.activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(window.isActiveWindow());
    }

    static void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    QImage grabScrollView() { return scrollView->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    QWidget other;
    CountingScrollView* scrollView;
    QLineEdit* inside;
    QLineEdit* outside;
    QLineEdit* otherOutside;
};

TEST(FocusRectScrollView, RingFollowsTheFocusAndTheWindowsActivation)
{
    Windows windows;
    ASSERT_NO_FATAL_FAILURE(Windows::activate(windows.window));
    Windows::focus(windows.outside);
    EXPECT_FALSE(windows.scrollView->shouldDrawFocusRing());
    const QImage withoutRing = windows.grabScrollView();

    Windows::focus(windows.inside);
    EXPECT_TRUE(windows.scrollView->shouldDrawFocusRing());
    const QImage withRing = windows.grabScrollView();
    const QPoint edge(1, withRing.height() / 2);
    const QPoint middle(withRing.width() / 2, withRing.height() / 2);
    EXPECT_NE(withRing.pixel(edge), withoutRing.pixel(edge)) << "the ring shows along the edge";
    EXPECT_EQ(withRing.pixel(middle), withoutRing.pixel(middle)) << "and nowhere inside";

    ASSERT_NO_FATAL_FAILURE(Windows::activate(windows.other));
    EXPECT_FALSE(windows.scrollView->shouldDrawFocusRing());
    EXPECT_EQ(windows.grabScrollView().pixel(edge), withoutRing.pixel(edge));

    ASSERT_NO_FATAL_FAILURE(Windows::activate(windows.window));
    EXPECT_TRUE(windows.scrollView->shouldDrawFocusRing()) << "focus is still inside";
    EXPECT_EQ(windows.grabScrollView().pixel(edge), withRing.pixel(edge));

    // The scroll view itself taking the focus counts as inside.
    windows.scrollView->setFocusPolicy(Qt::StrongFocus);
    Windows::focus(windows.scrollView);
    EXPECT_TRUE(windows.scrollView->shouldDrawFocusRing());

    Windows::focus(windows.outside);
    EXPECT_FALSE(windows.scrollView->shouldDrawFocusRing());
}

TEST(FocusRectScrollView, NotificationReEvaluatesOnlyWhenItConcernsTheView)
{
    Windows windows;
    ASSERT_NO_FATAL_FAILURE(Windows::activate(windows.window));
    Windows::focus(windows.outside);
    auto& center = Foundation::NotificationCenter::defaultCenter();
    const auto post = [&](const void* responder, const QVariant& oldResponder) {
        QVariantMap info;
        if (oldResponder.isValid())
            info.insert(QStringLiteral("oldResponder"), oldResponder);
        const int before = windows.scrollView->evaluations;
        center.postNotificationName(QVXFocusRectScrollViewResponderChanged, responder, info);
        return windows.scrollView->evaluations - before;
    };

    const auto object = [](QObject* responder) { return QVariant::fromValue(responder); };
    const int unrelated = 0;
    EXPECT_EQ(post(windows.outside, object(windows.otherOutside)), 0) << "a change between views outside";
    EXPECT_EQ(post(&unrelated, QVariant()), 0) << "an object that is no view of ours is only compared";
    EXPECT_EQ(post(nullptr, QVariant()), 0);
    EXPECT_EQ(post(windows.outside, QVariant(42)), 0) << "an old responder that is no object";

    EXPECT_EQ(post(windows.inside, object(windows.outside)), 1);
    EXPECT_EQ(post(windows.outside, object(windows.inside)), 1);
    EXPECT_EQ(post(windows.outside, QVariant::fromValue(static_cast<QWidget*>(windows.inside))), 1);
    EXPECT_EQ(post(windows.scrollView, QVariant()), 1);
    EXPECT_EQ(post(windows.scrollView->widget(), QVariant()), 1);
}

TEST(FocusRectScrollView, GoesAwayCleanlyWhileItHoldsTheFocus)
{
    Windows windows;
    ASSERT_NO_FATAL_FAILURE(Windows::activate(windows.window));
    Windows::focus(windows.inside);
    ASSERT_TRUE(windows.scrollView->shouldDrawFocusRing());

    QLineEdit* inside = windows.inside;
    delete windows.scrollView;
    QApplication::processEvents();
    // Later notices naming its old widgets reach nobody, and the view never follows them.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QVXFocusRectScrollViewResponderChanged, inside,
        {{QStringLiteral("oldResponder"), QVariant::fromValue(static_cast<QWidget*>(inside))}});
    Windows::focus(windows.outside);
    EXPECT_EQ(QApplication::focusWidget(), windows.outside);
}

}  // namespace
