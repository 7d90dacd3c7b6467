// The shared progress panel: when it appears, how often it is pumped, its button, its texts
// and its bar. The progress clock is moved by hand; nothing here waits for real time.

#include "ScriptingTestSupport.h"

#include "services/ProgressController.h"

#include <QCoreApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace scriptingtests;

namespace {

class ProgressPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hiding also drops a wait that has not yet shown the panel, so each test starts its delay
        // from zero.
        panel->hideProgress();
        panel->clearInterrupted();
    }
    void TearDown() override { panel->hideProgress(); }

    // The first call starts the wait and the second finds its 1.3 seconds over. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void ShowNow()
    {
        panel->showProgress();
        clock.Advance(1.3);
        panel->showProgress();
        ASSERT_TRUE(panel->isVisible());
    }

    // Whether work queued now has run by the time `step` returns.
    bool RunsQueuedWork(const std::function<void()>& step)
    {
        // Shared with the queued call, so the flag stays valid however late that call runs.
        auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(qApp, [ran] { *ran = true; }, Qt::QueuedConnection);
        step();
        const bool result = *ran;
        // Runs the call if step did not, after the result has been read, so that it cannot linger
        // into a later check.
        QCoreApplication::processEvents();
        return result;
    }

    ManualClock clock;
    ProgressController* panel = ProgressController::sharedProgress();
};

}  // namespace

TEST_F(ProgressPanel, AppearsOnlyOnceTheOperationHasLastedOnePointThreeSeconds)
{
    panel->showProgress();  // starts the wait
    EXPECT_FALSE(panel->isVisible());
    clock.Advance(1.29);
    panel->showProgress();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->panel()->isVisible());
    // 1.29 and 0.01 make exactly 1.3: reaching the delay is enough.
    clock.Advance(0.01);
    panel->showProgress();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->panel()->isVisible());
    EXPECT_EQ(panel->panel()->windowModality(), Qt::ApplicationModal);

    panel->hideProgress();
    EXPECT_FALSE(panel->panel()->isVisible());
    // The next operation waits afresh.
    panel->showProgress();
    // 2.3 seconds after the first wait began but only 1.0 into the new one, so a wait kept from
    // before would show the panel here.
    clock.Advance(1.0);
    panel->showProgress();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ProgressPanel, HidingAPanelThatNeverAppearedDropsItsPendingWait)
{
    panel->showProgress();
    // Long enough to satisfy the old wait: had hiding kept it, the next call would show the panel
    // at once.
    clock.Advance(5);
    panel->hideProgress();
    panel->showProgress();  // a new wait, not the old one
    EXPECT_FALSE(panel->isVisible());
    clock.Advance(1.3);
    panel->showProgress();
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(ProgressPanel, IsPumpedAtMostEveryTwoHundredthsOfASecond)
{
    EXPECT_FALSE(RunsQueuedWork([this] { panel->runProgress(); })) << "not shown: nothing runs";
    ShowNow();
    EXPECT_TRUE(RunsQueuedWork([this] { panel->runProgress(); }));
    // A gap of exactly 0.02 is still too short; the further 0.001 exceeds it and lets the pump
    // run.
    clock.Advance(0.02);
    EXPECT_FALSE(RunsQueuedWork([this] { panel->runProgress(); }));
    clock.Advance(0.001);
    EXPECT_TRUE(RunsQueuedWork([this] { panel->runProgress(); }));
    EXPECT_FALSE(RunsQueuedWork([this] { panel->runProgress(); }));
}

TEST_F(ProgressPanel, TheButtonInterruptsUntilTheNextOperation)
{
    ShowNow();
    EXPECT_FALSE(panel->isInterrupted());
    EXPECT_TRUE(panel->interruptButton()->isEnabled());
    // QTest delivers the click directly, so no pump is needed for it to take effect.
    QTest::mouseClick(panel->interruptButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isInterrupted());
    EXPECT_FALSE(panel->interruptButton()->isEnabled());
    EXPECT_TRUE(panel->isVisible());

    panel->hideProgress();
    panel->showProgress();
    EXPECT_FALSE(panel->isInterrupted());
}

TEST_F(ProgressPanel, ClosingThePanelInterruptsInsteadOfHidingIt)
{
    ShowNow();
    panel->panel()->close();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->panel()->isVisible());
    EXPECT_TRUE(panel->isInterrupted());
    panel->clearInterrupted();
    EXPECT_FALSE(panel->isInterrupted());
    // Clearing the interruption also gives the button back, which an interruption disables.
    EXPECT_TRUE(panel->interruptButton()->isEnabled());
}

TEST_F(ProgressPanel, KeepsTitleAndWholeMessagesAndMovesItsBar)
{
    panel->setTitle("Compiling");
    // 20 characters repeated 40 times make 800, and the getter must return them all, whatever the
    // panel has room to show.
    const QString longMessage = QString("a very long message ").repeated(40);
    panel->setMessage1(longMessage);
    panel->setMessage2("second");
    EXPECT_EQ(panel->title(), "Compiling");
    EXPECT_EQ(panel->panel()->windowTitle(), "Compiling");
    EXPECT_EQ(panel->message1(), longMessage);
    EXPECT_EQ(panel->message2(), "second");
    // A long message does not widen the panel.
    EXPECT_LT(panel->panel()->sizeHint().width(), 1000);

    panel->setProgressRange(0, 10);
    EXPECT_FALSE(panel->isIndeterminate());
    EXPECT_EQ(panel->progressValue(), 0);
    // The bar may use a scale of its own, so the test compares positions: 5 in a range of 0 to 10
    // has to stand at half the maximum.
    EXPECT_EQ(panel->progressBar()->value(), panel->progressBar()->minimum());
    EXPECT_GT(panel->progressBar()->maximum(), 0);
    panel->setProgressValue(5);
    EXPECT_EQ(panel->progressBar()->value(), panel->progressBar()->maximum() / 2);
    panel->setIndeterminate();
    EXPECT_TRUE(panel->isIndeterminate());
    // With minimum and maximum both 0, a QProgressBar shows a busy indicator in place of a share
    // done.
    EXPECT_EQ(panel->progressBar()->maximum(), 0);
}
