// Progress scopes: nesting and the texts each restores, the procedures a component scope
// installs and puts back, scopes made off the main thread, the time limit and the scope's own
// sends.

#include "ScriptingTestSupport.h"

#include "services/OSALock.h"
#include "services/ProgressController.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/MainThread.h"

#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

#include <thread>

using namespace scriptingtests;

namespace {

class ProgressScope : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThread();
        panel->hideProgress();
        panel->clearInterrupted();
        // Scopes put back the texts they found, so the tests need a known, empty starting point to
        // compare with.
        panel->setTitle("");
        panel->setMessage1("");
        panel->setMessage2("");
    }
    void TearDown() override
    {
        // The scopes of a test must be gone by now. A count left over would make the next test's
        // outermost scope pass for a nested one.
        EXPECT_EQ(SProgressDialog::sInstanceCount, 0);
        panel->hideProgress();
    }

    ManualClock clock;
    ProgressController* panel = ProgressController::sharedProgress();
};

// These procedures and gSomeRefCon serve as recognisable addresses: the tests compare them to see
// whether a scope put back what it found.
OSErr SomeActiveProc(SRefCon) { return noErr; }
OSErr SomeSendProc(const AppleEvent*, AppleEvent*, AESendMode, AESendPriority, SInt32, AEIdleUPP,
                   AEFilterUPP, SRefCon)
{
    return noErr;
}
int gSomeRefCon = 0;

// Gives a component known procedures before a scope replaces them. The instance is declared ahead
// of state because state is looked up from it. An object of this type has to outlive the scopes on
// its instance, since its destructor closes the component they restore.
struct RecordingInstance {
    ComponentInstance instance = OpenRecordingComponent();
    RecordingState* state = RecordingStateOf(instance);
    RecordingInstance()
    {
        state->activeProc = SomeActiveProc;
        state->activeRefCon = &gSomeRefCon;
        state->sendProc = SomeSendProc;
        state->sendRefCon = &gSomeRefCon;
    }
    ~RecordingInstance() { CloseComponent(instance); }
    // Compares the reference constants too: a restored procedure with a constant that still
    // pointed at a finished scope would be no restoration.
    bool HasOriginalProcedures() const
    {
        return state->activeProc == SomeActiveProc && state->activeRefCon == &gSomeRefCon &&
               state->sendProc == SomeSendProc && state->sendRefCon == &gSomeRefCon;
    }
};

}  // namespace

TEST_F(ProgressScope, NestedScopesRestoreTheTextsTheyFound)
{
    {
        SProgressDialog outer(u"Outer");
        EXPECT_TRUE(SProgressDialog::IsActive());
        EXPECT_EQ(panel->title(), "Outer");
        outer.SetMessage1(u"Compiling");
        outer.SetMessage2(u"Part 1");
        {
            SProgressDialog inner(u"Inner");  // a nested title is ignored; titled scopes clear both lines
            EXPECT_EQ(panel->title(), "Outer");
            EXPECT_EQ(panel->message1(), "");
            EXPECT_EQ(panel->message2(), "");
            inner.SetMessage1(u"Loading");
            inner.SetMessage2(u"Library");
        }
        EXPECT_EQ(panel->message1(), "Compiling");
        EXPECT_EQ(panel->message2(), "Part 1");
        {
            SProgressDialog plain;  // keeps line 1, clears line 2
            EXPECT_EQ(panel->message1(), "Compiling");
            EXPECT_EQ(panel->message2(), "");
            // Declared before the component scope and so destroyed after it, which leaves the
            // instance open while the scope puts its procedures back.
            RecordingInstance recording;
            SProgressDialog component(recording.instance, 0);  // leaves both lines
            EXPECT_EQ(panel->message1(), "Compiling");
            // Counts outer, plain and component; inner has already ended.
            EXPECT_EQ(SProgressDialog::sInstanceCount, 3);
        }
        EXPECT_EQ(panel->message2(), "Part 1");
        EXPECT_EQ(panel->title(), "Outer");
    }
    EXPECT_FALSE(SProgressDialog::IsActive());
    // The outermost scope gives back the title as well, here the empty one from SetUp.
    EXPECT_EQ(panel->title(), "");
}

TEST_F(ProgressScope, OnlyTheOutermostScopeHidesThePanel)
{
    SProgressDialog outer(u"Working");
    // The wait began when outer was constructed, so this uses up the whole delay before the inner
    // scope is made.
    clock.Advance(1.3);
    {
        SProgressDialog inner;  // its showProgress finds the outer wait over
        EXPECT_TRUE(inner.IsVisible());
    }
    EXPECT_TRUE(outer.IsVisible());
    outer.Hide();
    EXPECT_FALSE(outer.IsVisible());
    {
        SProgressDialog again;  // shown and hidden again while the outer scope lives
        // Hide ended the earlier wait, so the new scope starts one of its own. Only after another
        // 1.3 seconds does SetValue bring the panel up.
        clock.Advance(1.3);
        again.SetValue(1);
        EXPECT_TRUE(again.IsVisible());
    }
    EXPECT_TRUE(outer.IsVisible());
}

TEST_F(ProgressScope, ComponentScopesInstallTheirProceduresAndPutBackWhatTheyFound)
{
    RecordingInstance recording;
    {
        SProgressDialog outer(u"Outer", recording.instance, 0);
        EXPECT_EQ(recording.state->activeProc, &SProgressDialog::OSAActiveCallback);
        // The reference constant is the scope's address, which is how the static callbacks know
        // the scope they work for.
        EXPECT_EQ(recording.state->activeRefCon, &outer);
        EXPECT_EQ(recording.state->sendProc, &OSASendCallback);
        EXPECT_EQ(recording.state->sendRefCon, &outer);
        {
            SProgressDialog inner(recording.instance, kProgressLimitQuiet);
            EXPECT_EQ(recording.state->activeRefCon, &inner);
            EXPECT_EQ(inner.GetLimits(), kProgressLimitQuiet);
        }
        // The inner scope puts back what it found, which is the outer scope's pair and not the
        // original one. Scopes on one instance therefore have to end in the reverse order of their
        // making.
        EXPECT_EQ(recording.state->activeRefCon, &outer);
        EXPECT_EQ(recording.state->sendRefCon, &outer);
    }
    EXPECT_TRUE(recording.HasOriginalProcedures());
}

TEST_F(ProgressScope, AFailedConstructionLeavesNoProcedureAndNoCountBehind)
{
    // One pass fails while the old send procedure is read, the other while the new one is set. In
    // both, the active procedure must also be as it was afterwards.
    for (bool failGet : {true, false}) {
        RecordingInstance recording;
        (failGet ? recording.state->failGetSendProc : recording.state->failSetSendProc) = errOSASystemError;
        SProgressDialog outer;
        // Set after outer is made, because an untitled scope clears the second line as it starts.
        panel->setMessage2("kept");
        try {
            // C++ runs no destructor for an object whose constructor throws, so the constructor
            // itself has to undo the procedures, the count and the texts.
            SProgressDialog failing(u"Failing", recording.instance, 0);
            ADD_FAILURE() << "the construction should fail";
        } catch (long status) {
            EXPECT_EQ(status, errOSASystemError);
        }
        EXPECT_TRUE(recording.HasOriginalProcedures()) << "failGet " << failGet;
        // The one that remains is outer.
        EXPECT_EQ(SProgressDialog::sInstanceCount, 1);
        EXPECT_EQ(panel->message2(), "kept");
    }
}

TEST_F(ProgressScope, AScopeOffTheMainThreadLeavesThePanelAndTheCountAlone)
{
    RecordingInstance recording;
    panel->setMessage1("main");
    // Each flag starts as the opposite of what is expected, so one that was never assigned fails
    // its check.
    bool installed = false, active = true, visible = true, interrupted = true;
    std::thread([&] {
        SProgressDialog scope(u"Background", recording.instance, 0);
        // Compared inside the thread, while the scope is alive; once it ends, the original
        // procedures are back.
        installed = recording.state->activeRefCon == &scope && recording.state->sendRefCon == &scope;
        scope.SetMessage1(u"background");
        scope.SetValue(3);
        // False although a scope is alive on this thread, because only scopes of the main thread
        // are counted.
        active = SProgressDialog::IsActive();
        visible = scope.IsVisible();
        interrupted = scope.IsInterrupted();
    }).join();
    EXPECT_TRUE(installed);
    EXPECT_FALSE(active);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(interrupted);
    EXPECT_TRUE(recording.HasOriginalProcedures());
    EXPECT_EQ(SProgressDialog::sInstanceCount, 0);
    EXPECT_EQ(panel->message1(), "main");
}

TEST_F(ProgressScope, TheTimeLimitCutsTimeOutsDownWithoutEverWaitingLonger)
{
    struct Case {
        double secondsLeft;  // 0: no limit
        long timeout;
        bool sends;
        long sentWith;
    };
    const Case cases[] = {
        {0, 3600, true, 3600},    // no limit: as given
        {2, 3600, true, 120},     // cut to the ticks left
        {2, 60, true, 60},        // shorter already
        {2, kAEDefaultTimeout, true, kAEDefaultTimeout},  // special values are never replaced
        {2, kNoTimeOut, true, kNoTimeOut},
        {0.01, 3600, false, 0},   // less than a tick left
        {-0.5, 3600, false, 0},   // passed: never 0, -1 or -2
        {-0.5, kNoTimeOut, false, 0},
        {-0.5, kAEDefaultTimeout, false, 0},
    };
    for (const Case& c : cases) {
        SProgressDialog scope;
        // A value of 0 leaves the scope without a limit; it does not stand for a limit that ends
        // at once.
        if (c.secondsLeft != 0)
            scope.SetTimeLimit(c.secondsLeft);
        long timeout = c.timeout;
        // LimitTimeout shortens its argument in place and returns whether there is still time to
        // send. With 2 seconds left, 3600 ticks become 2 * 60 = 120, while 60 stays as it is.
        EXPECT_EQ(scope.LimitTimeout(timeout), c.sends) << c.secondsLeft << " " << c.timeout;
        if (c.sends) {
            EXPECT_EQ(timeout, c.sentWith) << c.secondsLeft << " " << c.timeout;
        }
        // The two answers can differ: 0.01 seconds are 0.6 of a tick, too little for a send, yet
        // the deadline is still ahead.
        EXPECT_EQ(scope.DeadlinePassed(), c.secondsLeft < 0);
    }
    SProgressDialog scope;
    scope.SetTimeLimit(1.0);
    // A null QDateTime takes the limit away again, so even an endless time-out is accepted
    // afterwards.
    scope.SetTimeLimit(QDateTime());
    long timeout = kNoTimeOut;
    EXPECT_TRUE(scope.LimitTimeout(timeout));
    EXPECT_FALSE(scope.DeadlinePassed());
}

namespace {

// What a handler of this process saw of the sending scope.
SProgressDialog* gSeenScope = nullptr;
ScriptDocumentBase* gSeenDocument = nullptr;
// Runs inside the send, in this same process, and notes the globals at that moment; the test reads
// them when the send is over.
OSErr SeeingHandler(const AppleEvent*, AppleEvent*, SRefCon)
{
    gSeenScope = SProgressDialog::sCurrent;
    gSeenDocument = gCurrentScriptDocument;
    return noErr;
}

}  // namespace

TEST_F(ProgressScope, SendsToThisProcessAreHandledInProcess)
{
    SelfHandlers handlers;
    SProgressDialog scope(u"Sending");

    // With a result: the reply's direct parameter.
    const SInt32 value = 42;
    CAEDesc number;
    number.Set(typeSInt32, &value, sizeof value);
    const QVX::CAEParameter direct(keyDirectObject, &number);
    CAEDesc result;
    scope.SendEventToSelf(result, kTestEventClass, FOUR_CHAR_CODE("echo"), &direct);
    EXPECT_EQ(result.GetLong(), 42);

    // Waiting for a reply that is dropped.
    scope.SendEventToSelf(long(kAEWaitReply), kTestEventClass, FOUR_CHAR_CODE("drop"));
    // Both events reached a handler, the second too, although its reply was not kept.
    EXPECT_EQ(handlers.Count(), 2);

    // The program's own signature is this process; an error number in the reply is the status.
    const OSType self = FOUR_CHAR_CODE("daDU");
    CAEDesc signature;
    signature.Set(typeApplSignature, &self, sizeof self);
    const SInt32 notFound = errAENoSuchObject;
    CAEDesc error;
    error.Set(typeSInt32, &notFound, sizeof notFound);
    const QVX::CAEParameter errorNumber(keyErrorNumber, &error);
    try {
        // The handler's reply carries the error number it was sent. This call throws it as a long,
        // while SendEvent further down returns the same number as its result.
        scope.SendEventToAnother(result, signature, kTestEventClass, FOUR_CHAR_CODE("fail"), &errorNumber);
        ADD_FAILURE() << "the error number should be thrown";
    } catch (long status) {
        EXPECT_EQ(status, errAENoSuchObject);
    }
    // The failing event was still delivered and handled; the error comes from its reply and not
    // from a refused send.
    EXPECT_EQ(handlers.Count(), 3);
    CAEDesc event, reply;
    MakeEvent(kTestEventClass, FOUR_CHAR_CODE("fail"), nullptr, &event);
    AEPutParamDesc(&event, keyErrorNumber, &error);
    EXPECT_EQ(scope.SendEvent(event, reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout),
              errAENoSuchObject);
}

TEST_F(ProgressScope, ASendMarksTheScopeAndItsDocumentForTheLengthOfTheSend)
{
    AEInstallEventHandler(kTestEventClass, FOUR_CHAR_CODE("seen"), SeeingHandler, nullptr, false);
    // Only the address matters here, to be recognised in the handler, so any object's address will
    // do.
    auto* document = reinterpret_cast<ScriptDocumentBase*>(&gSomeRefCon);
    SProgressDialog scope;
    scope.SetCurrentDocument(document);
    scope.SendEventToSelf(long(kAEWaitReply), kTestEventClass, FOUR_CHAR_CODE("seen"));
    EXPECT_EQ(gSeenScope, &scope);
    EXPECT_EQ(gSeenDocument, document);
    // Both globals are null again once the send returns, so they hold good only while it lasts.
    EXPECT_EQ(SProgressDialog::sCurrent, nullptr);
    EXPECT_EQ(gCurrentScriptDocument, nullptr);
    AERemoveEventHandler(kTestEventClass, FOUR_CHAR_CODE("seen"), SeeingHandler, false);
}

TEST_F(ProgressScope, ASendAfterTheDeadlineFailsWithoutSending)
{
    SelfHandlers handlers;
    SProgressDialog scope;
    scope.SetTimeLimit(1.0);
    clock.Advance(1.0);
    CAEDesc event, reply;
    MakeEvent(kTestEventClass, FOUR_CHAR_CODE("late"), nullptr, &event);
    // Tries an ordinary time-out, both special values and 0, since none of them may get past a
    // deadline that has been reached.
    for (long timeout : {3600L, long(kAEDefaultTimeout), long(kNoTimeOut), 0L})
        EXPECT_EQ(scope.SendEvent(event, reply, kAEWaitReply, kAENormalPriority, timeout), errAETimeout);
    // A time-out alone could also come from an event that was sent and not answered; the count of
    // 0 shows that no handler ran.
    EXPECT_EQ(handlers.Count(), 0);
}
