// The procedures a component scope installs: the time limit, the quiet limit, interruption
// and the hand-over of the scripting lock, the safe-events and live-target limits, the
// dictionary fetch, and what they do on threads other than the main thread.

#include "ScriptingTestSupport.h"

#include "services/OSALock.h"
#include "services/ProgressController.h"
#include "services/SProgressDialog.h"
#include "services/ScriptThreadModel.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/MainThread.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace scriptingtests;

namespace {

class ProgressProcedures : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThread();
        // The panel is one object shared by the tests, so a pending wait or an interruption left
        // by an earlier one would change what this one sees.
        panel->hideProgress();
        panel->clearInterrupted();
    }
    void TearDown() override
    {
        panel->hideProgress();
        CloseComponent(instance);
    }

    // Calls the send procedure directly with the scope as its reference constant, the same pair
    // that a component scope installs, so no script has to run.
    OSErr Send(SProgressDialog& scope, const AppleEvent& event, AppleEvent* reply, SInt32 timeout = kAEDefaultTimeout)
    {
        return OSASendCallback(&event, reply, kAEWaitReply, kAENormalPriority, timeout, nullptr, nullptr, &scope);
    }
    // With no address given, the event goes to this process. The reply is dropped and only the
    // status is handed back.
    OSErr SendToSelf(SProgressDialog& scope, AEEventClass eventClass, AEEventID eventID)
    {
        CAEDesc event, reply;
        MakeEvent(eventClass, eventID, nullptr, &event);
        return Send(scope, event, &reply);
    }

    ManualClock clock;
    ProgressController* panel = ProgressController::sharedProgress();
    // gtest builds a new fixture for each test, so each gets its own instance. The scopes are
    // locals of the test bodies and are therefore gone before TearDown closes it.
    ComponentInstance instance = OpenRecordingComponent();
};

// A script engine that only counts what reaches it.
class CountingModel final : public ScriptThreadModel {
public:
    OSErr ActiveProc() override
    {
        ++active;
        // Differs from the noErr that a thread without a script gets, so a test can tell that this
        // answer came from the engine.
        return userCanceledErr;
    }
    OSErr SendProc(const AppleEvent*, AppleEvent*, AESendMode, AESendPriority, SInt32, AEIdleUPP,
                   AEFilterUPP) override
    {
        ++sent;
        return errAEEventFailed;
    }
    int active = 0;
    int sent = 0;
};
// One pointer for each thread: the lookup answers for the thread that calls it, so a thread that
// sets nothing gets null and counts as having no script.
thread_local CountingModel* tModel = nullptr;
ScriptThreadModel* ModelOfThisThread() { return tModel; }

}  // namespace

TEST_F(ProgressProcedures, APassedDeadlineEndsTheWorkOnAnyThread)
{
    SProgressDialog scope(instance, 0);
    scope.SetTimeLimit(0.5);
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&scope), noErr);
    // Moves the clock by exactly the limit: a deadline counts as passed once it is reached, not
    // only when it is exceeded.
    clock.Advance(0.5);
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&scope), errAETimeout);
    OSErr offMain = noErr;
    // The join completes the write to offMain before the test reads it, and keeps scope alive for
    // as long as the thread uses it.
    std::thread([&] { offMain = SProgressDialog::OSAActiveCallback(&scope); }).join();
    EXPECT_EQ(offMain, errAETimeout);
}

TEST_F(ProgressProcedures, AQuietScopeLeavesThePanelAlone)
{
    {
        SProgressDialog quiet(instance, kProgressLimitQuiet);
        // Two seconds are more than the 1.3 the panel waits before it shows, so only the quiet
        // limit can be what keeps it hidden. The ordinary scope below gets the same two seconds
        // and does show it.
        clock.Advance(2);
        EXPECT_EQ(SProgressDialog::OSAActiveCallback(&quiet), noErr);
        EXPECT_FALSE(panel->isVisible());
    }
    SProgressDialog ordinary(instance, 0);
    clock.Advance(2);
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&ordinary), noErr);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(ProgressProcedures, TheActiveProcedureHandsTheLockOverWhileItPumpsThePanel)
{
    SProgressDialog scope(instance, 0);
    clock.Advance(2);
    scope.SetValue(0);  // shows the panel
    ASSERT_TRUE(scope.IsVisible());
    SOSAThreadLocker locker;
    ASSERT_EQ(GetOSALock()->condition(), 1);
    // The lock's condition reads 1 while it is held here and 0 while it is handed over. -1 is
    // neither, so it would reveal that the queued call never ran.
    int conditionWhilePumping = -1;
    // A queued call runs only when the event loop turns, which here happens inside the active
    // procedure, so it sees the lock as it stands in the middle of the pump.
    QMetaObject::invokeMethod(qApp, [&] { conditionWhilePumping = GetOSALock()->condition(); },
                              Qt::QueuedConnection);
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&scope), noErr);
    EXPECT_EQ(conditionWhilePumping, 0);
    EXPECT_EQ(GetOSALock()->condition(), 1);

    // A press of the button during the pump stops the work, and every later call too.
    clock.Advance(0.1);
    // The press is queued so that it lands in the next pump. The 0.1 seconds just added are more
    // than the 0.02 that must lie between two pumps; without them the click would still be waiting
    // when the callback returns.
    QMetaObject::invokeMethod(panel->interruptButton(), [this] { panel->interruptButton()->click(); },
                              Qt::QueuedConnection);
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&scope), userCanceledErr);
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&scope), userCanceledErr);
    EXPECT_EQ(SendToSelf(scope, kTestEventClass, FOUR_CHAR_CODE("none")), userCanceledErr);
    EXPECT_THROW(scope.FailIfInterrupted(), long);
    // The hand-over is undone on the interrupted path as well, since locker is still alive and
    // counts on holding the lock.
    EXPECT_EQ(GetOSALock()->condition(), 1);
}

TEST_F(ProgressProcedures, SafeEventsLimitRefusesEventsWithSideEffects)
{
    SelfHandlers handlers;
    SProgressDialog scope(instance, kProgressLimitSafeEvents);
    struct Case {
        AEEventClass eventClass;
        AEEventID eventID;
        OSErr result;
    };
    // Class and ID decide together: 'getd' passes under 'core' but is refused under the test's own
    // class.
    const Case cases[] = {
        {FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), noErr},
        {FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("cnte"), noErr},
        {FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("setd"), errAEEventFailed},
        {FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("delo"), errAEEventFailed},
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"), errAEEventFailed},
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("tell"), noErr},
        {kTestEventClass, FOUR_CHAR_CODE("getd"), errAEEventFailed},
    };
    int expectedCount = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(SendToSelf(scope, c.eventClass, c.eventID), c.result) << "case " << i;
        // A refused event must not reach a handler, so only the cases that expect noErr add to the
        // count: 'getd', 'cnte' and 'tell', three of the seven.
        expectedCount += c.result == noErr;
    }
    EXPECT_EQ(handlers.Count(), expectedCount);

    EXPECT_TRUE(IsSafeEvent(FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("offs")));
    EXPECT_TRUE(IsSafeEvent(FOUR_CHAR_CODE("Jons"), FOUR_CHAR_CODE("gClp")));
    EXPECT_TRUE(IsSafeEvent(FOUR_CHAR_CODE("ScTl"), FOUR_CHAR_CODE("ToAE")));
    EXPECT_FALSE(IsSafeEvent(FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("exec")));
    EXPECT_FALSE(IsSafeEvent(FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("quit")));

    // Without the limit the same event goes through.
    SProgressDialog ordinary(instance, 0);
    // The limits are those of the scope handed to the callback. The limited scope is still alive
    // around this one, yet 'setd' passes.
    EXPECT_EQ(SendToSelf(ordinary, FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("setd")), noErr);
}

TEST_F(ProgressProcedures, LiveTargetsLimitRefusesProcessesThatDoNotRun)
{
    SelfHandlers handlers;
    SProgressDialog scope(instance, kProgressLimitLiveTargets);
    // This process is running, so an event addressed to it satisfies the limit.
    EXPECT_EQ(SendToSelf(scope, kTestEventClass, FOUR_CHAR_CODE("live")), noErr);

    const OSType nobody = FOUR_CHAR_CODE("zZz?");
    CAEDesc address, event, reply;
    address.Set(typeApplSignature, &nobody, sizeof nobody);
    MakeEvent(kTestEventClass, FOUR_CHAR_CODE("dead"), &address, &event);
    EXPECT_EQ(Send(scope, event, &reply), errAEEventFailed);
    EXPECT_EQ(handlers.Count(), 1);
}

TEST_F(ProgressProcedures, OffTheMainThreadTheProceduresGoToTheScriptOfThatThread)
{
    SelfHandlers handlers;
    SProgressDialog scope(instance, 0);
    // The lookup is shared by the threads, though its answer differs from one to the next. The
    // test takes it out again at its end so that later tests do not meet it.
    SetScriptThreadModelLookup(ModelOfThisThread);

    // A thread without a script: the work goes on and events are sent plainly.
    OSErr active = -1, sent = -1;
    SInt32 echoed = 0;
    // An event for this process is handled on the main thread, which keeps its loop turning.
    std::atomic<bool> done{false};
    std::thread plain([&] {
        active = SProgressDialog::OSAActiveCallback(&scope);
        const SInt32 value = 7;
        CAEDesc event, reply;
        MakeEvent(kTestEventClass, FOUR_CHAR_CODE("echo"), nullptr, &event);
        AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
        sent = OSASendCallback(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                               nullptr, &scope);
        AEGetParamPtr(&reply, keyDirectObject, typeSInt32, nullptr, &echoed, sizeof echoed, nullptr);
        // Set last, because the main loop turns only until it sees this flag, and the send above
        // needs that loop to get its reply.
        done = true;
    });
    // Must come before the join: joining first would block the very thread that has to handle the
    // event while the other one waits for the reply.
    EXPECT_TRUE(RunMainLoopUntil([&] { return done.load(); }));
    plain.join();
    EXPECT_EQ(active, noErr);
    EXPECT_EQ(sent, noErr);
    EXPECT_EQ(echoed, 7);
    EXPECT_EQ(handlers.Count(), 1);

    // A script thread: both go to its engine.
    CountingModel model;
    // Can be joined at once, without turning the main loop, because the engine answers the send
    // itself and no event comes to this process.
    std::thread([&] {
        tModel = &model;
        active = SProgressDialog::OSAActiveCallback(&scope);
        CAEDesc event, reply;
        MakeEvent(kTestEventClass, FOUR_CHAR_CODE("echo"), nullptr, &event);
        sent = OSASendCallback(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                               nullptr, &scope);
    }).join();
    // Both results are the ones CountingModel returns, so they were passed back unchanged. The
    // handler count stays at 1, from the plain thread's event.
    EXPECT_EQ(active, userCanceledErr);
    EXPECT_EQ(sent, errAEEventFailed);
    EXPECT_EQ(model.active, 1);
    EXPECT_EQ(model.sent, 1);
    EXPECT_EQ(handlers.Count(), 1);
    SetScriptThreadModelLookup(nullptr);
}

TEST_F(ProgressProcedures, AnApplicationsErrorIsTheSendsResult)
{
    TextPadProcess textPad;
    SProgressDialog scope(instance, 0);
    CAEDesc address, event, reply, noContainer, name, specifier;
    textPad.MakeAddress(&address);
    const std::u16string missing = u"No such document";
    // The size is in bytes, two for each UTF-16 unit: 16 characters make 32.
    name.Set(typeUnicodeText, missing.data(), Size(missing.size() * 2));
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &noContainer, formName, &name, false, &specifier), noErr);
    MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &address, &event);
    AEPutParamDesc(&event, keyDirectObject, &specifier);
    // The time-out is in ticks, 60 to the second, so this allows ten seconds. The event does get
    // its reply, and the status is the error number found in it.
    EXPECT_EQ(Send(scope, event, &reply, 10 * 60), errAENoSuchObject);

    // A get that succeeds answers 0.
    CAEDesc applicationName, nameProperty;
    const DescType pName = FOUR_CHAR_CODE("pnam");
    nameProperty.Set(typeType, &pName, sizeof pName);
    ASSERT_EQ(CreateObjSpecifier(cProperty, &noContainer, formPropertyID, &nameProperty, false, &applicationName), noErr);
    CAEDesc get;
    MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &address, &get);
    AEPutParamDesc(&get, keyDirectObject, &applicationName);
    // Releases the answer to the failed get before the same descriptor receives the next one.
    reply.Free();
    EXPECT_EQ(Send(scope, get, &reply, 10 * 60), noErr);
}

TEST_F(ProgressProcedures, ADictionaryFetchSaysWhoseDictionaryItIsWhileItWaits)
{
    TextPadProcess textPad;
    SProgressDialog outer(u"Compiling", instance, 0);
    // The fetch replaces this line with its own message and has to put it back when it ends, even
    // when it ends by an interruption.
    outer.SetMessage2(u"Line 3");
    textPad.Pause();

    CAEDesc address, event, reply;
    textPad.MakeApplicationURL(&address);
    MakeEvent(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("gdte"), &address, &event);
    QString messageWhileWaiting;
    clock.onRead = [&] {
        // The wait keeps asking the clock; the first time the dictionary message shows, note it
        // and give up the wait.
        if (messageWhileWaiting.isEmpty() && panel->message2().startsWith("Getting")) {
            messageWhileWaiting = panel->message2();
            panel->doInterrupt();
        }
    };
    // The interrupted wait itself ends with errAEWaitCanceled, while the active procedure reports
    // the same interruption below as userCanceledErr.
    EXPECT_EQ(Send(outer, event, &reply), errAEWaitCanceled);
    // The hook refers to locals of this test, and the clock outlives them, so it is taken off
    // before they go.
    clock.onRead = nullptr;
    EXPECT_EQ(messageWhileWaiting, "Getting dictionary for TextPad...");
    EXPECT_EQ(panel->message2(), "Line 3");
    // The interruption stops whatever the component does next.
    EXPECT_EQ(SProgressDialog::OSAActiveCallback(&outer), userCanceledErr);
    textPad.Resume();
}
