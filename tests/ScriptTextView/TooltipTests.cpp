// The expression tooltip's window and its states on a fake clock: the delay, following the
// mouse while visible, fading out and coming back, placement on the screen.
#include "ScriptEditor/TLOSATooltip.h"

#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <map>

namespace {

using State = TLOSATooltip::State;

// Timers that fire only when the test moves the clock on; the mouse where the test puts it.
class FakeEnvironment : public TLOSATooltip::Environment {
public:
    struct Timer {
        double due;
        double interval;
        bool repeating;
        std::function<void()> fire;
    };
    int schedule(double seconds, bool repeating, std::function<void()> fire) override
    {
        timers[++lastID] = {now + seconds, seconds, repeating, std::move(fire)};
        return lastID;
    }
    void cancel(int timer) override { timers.erase(timer); }
    QPoint mouseLocation() const override { return *mouse; }
    bool applicationIsActive() const override { return *active; }

    // Moves the clock on, firing what falls due in order.
    void advance(double seconds)
    {
        const double end = now + seconds;
        for (;;) {
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.due <= end + 1e-9 && (next == timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == timers.end())
                break;
            now = next->second.due;
            auto fire = next->second.fire;
            if (next->second.repeating)
                next->second.due += next->second.interval;
            else
                timers.erase(next);
            fire();
        }
        now = end;
    }

    double now = 0;
    std::map<int, Timer> timers;
    int lastID = 0;
    QPoint* mouse = nullptr;
    bool* active = nullptr;
};

// A view whose text for a point is the name of the word there: left half "x", right half
// "y"; nothing when `silent`.
class WordView : public QWidget, public TLOSATooltipOwner {
public:
    QString stringForToolTip(QPointF point) override
    {
        ++asked;
        if (silent)
            return {};
        return point.x() < width() / 2 ? QStringLiteral("x = 42") : QStringLiteral("y = 7");
    }
    bool silent = false;
    int asked = 0;
};

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::UserDefaults::standardUserDefaults().setDouble(QStringLiteral("PrefEditorExpressionToolTipDelay"), 2.0);
        auto environment = std::make_unique<FakeEnvironment>();
        clock = environment.get();
        clock->mouse = &mouse;
        clock->active = &active;
        tooltip = TLOSATooltip::instance();
        tooltip->setEnvironment(std::move(environment));
        view.setGeometry(100, 100, 200, 40);
        view.show();
        left = QRectF(10, 10, 20, 15);
        right = QRectF(150, 10, 20, 15);
        restOn(left);
    }
    void TearDown() override { tooltip->setEnvironment(nullptr); }

    void restOn(const QRectF& area) { mouse = view.mapToGlobal(area.center().toPoint()); }

    TLOSATooltip* tooltip = nullptr;
    FakeEnvironment* clock = nullptr;
    QPoint mouse;
    bool active = true;
    WordView view;
    QRectF left, right;
};

TEST_F(TooltipTest, ShowsAfterTheDelayAndFollowsTheMouseAtOnce)
{
    tooltip->showTooltipFor(&view, left);
    EXPECT_EQ(tooltip->state(), State::Pending);
    clock->advance(1.99);
    EXPECT_EQ(tooltip->state(), State::Pending);
    EXPECT_EQ(view.asked, 0);
    clock->advance(0.01);
    ASSERT_EQ(tooltip->state(), State::Shown);
    EXPECT_EQ(tooltip->tooltipText(), QStringLiteral("x = 42"));
    EXPECT_DOUBLE_EQ(tooltip->alphaValue(), 0.9);
    EXPECT_FALSE(tooltip->tooltipWindow()->windowFlags() & Qt::WindowTitleHint);

    // Visible: the next place shows at once, no new delay.
    restOn(right);
    tooltip->showTooltipFor(&view, right);
    EXPECT_EQ(tooltip->state(), State::Shown);
    EXPECT_EQ(tooltip->tooltipText(), QStringLiteral("y = 7"));
    EXPECT_EQ(tooltip->tooltipArea(), right);
}

TEST_F(TooltipTest, MouseLeavingBeforeTheDelayShowsNothing)
{
    tooltip->showTooltipFor(&view, left);
    restOn(right);
    clock->advance(2.0);
    EXPECT_EQ(tooltip->state(), State::Idle);
    EXPECT_EQ(tooltip->tooltipWindow(), nullptr);
    EXPECT_EQ(view.asked, 0);
}

TEST_F(TooltipTest, FadesOverFifteenTicksAndComesBackAtFullAlpha)
{
    tooltip->showTooltipFor(&view, left);
    clock->advance(2.0);
    ASSERT_EQ(tooltip->state(), State::Shown);

    tooltip->clearTooltip(true);
    EXPECT_EQ(tooltip->state(), State::Fading);
    clock->advance(0.05);
    EXPECT_NEAR(tooltip->alphaValue(), 0.9 / 1.18, 1e-9);

    // A request while fading shows the new text at once, at 0.9.
    tooltip->showTooltipFor(&view, left);
    EXPECT_EQ(tooltip->state(), State::Shown);
    EXPECT_DOUBLE_EQ(tooltip->alphaValue(), 0.9);

    tooltip->clearTooltip(true);
    clock->advance(0.70);  // 14 ticks: still there, below 0.1
    ASSERT_EQ(tooltip->state(), State::Fading);
    EXPECT_LE(tooltip->alphaValue(), 0.1);
    EXPECT_GT(tooltip->alphaValue(), 0.08);
    clock->advance(0.05);  // the 15th closes it, 0.75 s after the fade began
    EXPECT_EQ(tooltip->state(), State::Idle);
    EXPECT_EQ(tooltip->tooltipWindow(), nullptr);
}

TEST_F(TooltipTest, NothingToSayFadesAndTheApplicationLeavingFades)
{
    // Pending, then the view has no text: idle.
    view.silent = true;
    tooltip->showTooltipFor(&view, left);
    clock->advance(2.0);
    EXPECT_EQ(tooltip->state(), State::Idle);

    // Shown, then a request or refresh without a text: fading.
    view.silent = false;
    tooltip->showTooltipFor(&view, left);
    clock->advance(2.0);
    ASSERT_EQ(tooltip->state(), State::Shown);
    view.silent = true;
    tooltip->refreshTooltip();
    EXPECT_EQ(tooltip->state(), State::Fading);

    // A refresh that finds a text again stops the fade.
    view.silent = false;
    tooltip->showTooltipFor(&view, left);
    EXPECT_EQ(tooltip->state(), State::Shown);

    // Inactive application: the show step fades.
    active = false;
    tooltip->refreshTooltip();
    EXPECT_EQ(tooltip->state(), State::Fading);

    // Clearing without a fade ends everything at once; clearing a pending request too.
    tooltip->clearTooltip(false);
    EXPECT_EQ(tooltip->state(), State::Idle);
    active = true;
    tooltip->showTooltipFor(&view, left);
    tooltip->clearTooltip(true);
    EXPECT_EQ(tooltip->state(), State::Idle);
    clock->advance(5);
    EXPECT_EQ(view.asked, 4);
}

TEST_F(TooltipTest, WindowIsPlacedUnderTheAreaAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize text(100, 14);
    struct Case {
        const char* name;
        QRectF area;
        QRect expected;
    };
    const Case cases[] = {
        // Centred, 6 points below; 12 wider and 2 higher than the text.
        {"middle", QRectF(400, 300, 20, 15), QRect(354, 321, 112, 16)},
        // Near the bottom: above the area, 8 points clear of its top.
        {"bottom", QRectF(400, 790, 20, 10), QRect(354, 766, 112, 16)},
        // Near the edges: 5 points inside.
        {"left", QRectF(0, 300, 20, 15), QRect(5, 321, 112, 16)},
        {"right", QRectF(990, 300, 10, 15), QRect(883, 321, 112, 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLOSATooltip::placeWindow(text, c.area, screen), c.expected) << c.name;
}

TEST_F(TooltipTest, LongTextsWrapAtTheLayoutWidth)
{
    tooltip->showTooltipFor(&view, left);
    clock->advance(2.0);
    ASSERT_TRUE(tooltip->tooltipWindow());
    const QSize small = tooltip->tooltipWindow()->size();
    EXPECT_LT(small.width(), TLOSATooltip::kTextWidth);

    view.silent = false;
    struct LongView : WordView {
        QString stringForToolTip(QPointF) override { return QString(600, QLatin1Char('w')).replace(50, 1, QLatin1Char(' ')); }
    };
    LongView longView;
    longView.setGeometry(view.geometry());
    longView.show();
    tooltip->showTooltipFor(&longView, left);
    ASSERT_EQ(tooltip->state(), State::Shown);
    EXPECT_LE(tooltip->tooltipWindow()->width(), TLOSATooltip::kTextWidth + 12);
    EXPECT_GT(tooltip->tooltipWindow()->height(), small.height());
    tooltip->clearTooltip(false);
}

}  // namespace
