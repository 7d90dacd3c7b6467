// Handler tables, the dispatch order, the current event, suspension and resumption, and
// events a process sends to itself.

#include "AEEventTestSupport.h"

#include "AppleEvents/AESend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace aetest;

namespace {

// Handlers that note their name in the trail (the refcon) and answer a fixed status.
std::vector<std::string>* Trail(SRefCon refcon)
{
    // The refcon must be the address of a live std::vector<std::string>; the cast cannot check it.
    return static_cast<std::vector<std::string>*>(refcon);
}

// The status is a template argument because a handler is a plain function pointer and cannot carry
// state of its own. Each status gives a separate function, so Exact<0> and Exact<kPass> can be
// installed as different handlers.
template <int kStatus>
OSErr Exact(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Trail(refcon)->push_back("exact");
    return kStatus;
}
// Same pattern as Exact, for a handler installed under the test class with a wildcard ID.
template <int kStatus>
OSErr AnyID(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Trail(refcon)->push_back("anyID");
    return kStatus;
}
// For a handler installed under wildcards for both the class and the ID.
template <int kStatus>
OSErr AnyEvent(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Trail(refcon)->push_back("any");
    return kStatus;
}
// For the system table, which is tried after the application's handlers have passed.
template <int kStatus>
OSErr SystemExact(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Trail(refcon)->push_back("systemExact");
    return kStatus;
}

// The status by which a handler declines an event, so that the dispatcher goes on to the next
// handler that fits.
constexpr int kPass = errAEEventNotHandled;
const AEEventID kEcho = FOUR_CHAR_CODE("echo");

// Copies the direct object, whatever its type, from the event to the reply. An event without one
// makes the handler return the lookup's error and leaves the reply as it was.
OSErr EchoHandler(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    Desc value;
    if (OSErr err = AEGetParamDesc(event, keyDirectObject, typeWildCard, &value); err != noErr)
        return err;
    return AEPutParamDesc(reply, keyDirectObject, &value);
}

// Writes an error text but no error number. The number is the returned status, and the tests check
// that the dispatcher adds it to the reply. The length 3 leaves out the terminating zero of "bad".
OSErr FailingHandler(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    AEPutParamPtr(reply, keyErrorString, typeUTF8Text, "bad", 3);
    return -1728;
}

// Suspends its event; the refcon receives the event and reply (views).
struct Suspended {
    // Holds a copy of the descriptor structure and not of its data, so the tests use it to name
    // the suspended event and do not dispose of it.
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    // Set after the other fields are filled and the event is suspended. Code that sees true may
    // therefore read them and resume the event.
    std::atomic<bool> arrived{false};
};

OSErr SuspendingHandler(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    auto* suspended = static_cast<Suspended*>(refcon);
    suspended->event = *event;
    suspended->reply = *reply;
    // Suspending must come before the flag is set: a test that sees the flag may resume at once,
    // and the event has to be suspended by then.
    OSErr err = AESuspendTheCurrentEvent(event);
    suspended->arrived = true;
    // Returning -1 after a successful suspension proves that the status is ignored. When
    // suspension fails, the error goes out as the handler's result, and the self-dispatched event
    // in SuspendedEventCanBeMadeCurrentAndResumedAsItStands is checked that way.
    return err == noErr ? OSErr(-1) : err;  // a suspended event's status is ignored
}

// Passed to AEResumeTheCurrentEvent as the handler to run on resumption. It fills the reply that
// the sender has been waiting for since the suspension.
OSErr AnswerFortyTwo(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    SInt32 value = 42;
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &value, sizeof value);
}

}  // namespace

TEST(EventHandlerTable, InstallGetAndRemove)
{
    std::vector<std::string> trail;
    const AEEventID id = FOUR_CHAR_CODE("tabl");
    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = nullptr;
    EXPECT_EQ(AEGetEventHandler(kTestClass, id, &handler, &refcon, false), errAEHandlerNotFound);
    // A null handler is refused at installation, so it cannot be found later as a valid entry.
    EXPECT_EQ(AEInstallEventHandler(kTestClass, id, nullptr, nullptr, false), paramErr);

    ASSERT_EQ(AEInstallEventHandler(kTestClass, id, Exact<0>, &trail, false), noErr);
    ASSERT_EQ(AEGetEventHandler(kTestClass, id, &handler, &refcon, false), noErr);
    EXPECT_EQ(handler, &Exact<0>);
    EXPECT_EQ(refcon, &trail);
    // The last argument selects the system table. The entry was put in the application's table, so
    // the system lookup must miss it.
    EXPECT_EQ(AEGetEventHandler(kTestClass, id, &handler, &refcon, true), errAEHandlerNotFound);

    // Removal has to name the function that is installed. A different one is refused and leaves
    // the entry in place, as the successful removal on the next line shows.
    EXPECT_EQ(AERemoveEventHandler(kTestClass, id, AnyID<0>, false), errAEHandlerNotFound);
    EXPECT_EQ(AERemoveEventHandler(kTestClass, id, Exact<0>, false), noErr);
    EXPECT_EQ(AEGetEventHandler(kTestClass, id, nullptr, nullptr, false), errAEHandlerNotFound);
}

TEST(EventHandlerTable, DispatchOrderAndFallThrough)
{
    const AEEventID id = FOUR_CHAR_CODE("ordr");
    struct Case {
        const char* name;
        // When true, the handler under the exact class and ID declines with kPass; when false, it
        // answers 0 and dispatch ends there.
        bool exactPasses;
        bool anyIDPasses;
        // The handlers expected to run, in order. A handler that ran after an answer would appear
        // as an extra entry.
        std::vector<std::string> expected;
        OSErr result;
    };
    // In the second case Exact declines and AnyID answers 0, so the trail is exact, anyID, and the
    // remaining two handlers do not run. In the third case all four decline and the sender gets
    // errAEEventNotHandled.
    const Case cases[] = {
        {"exact answers", false, false, {"exact"}, noErr},
        {"exact passes to (class, ****)", true, false, {"exact", "anyID"}, noErr},
        {"all application handlers pass, then the system table",
         true, true, {"exact", "anyID", "any", "systemExact"}, kPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the handlers whose refcon points to it, and so destroyed after them.
        std::vector<std::string> trail;
        ScopedHandler exact(kTestClass, id, c.exactPasses ? Exact<kPass> : Exact<0>, &trail);
        ScopedHandler anyID(kTestClass, typeWildCard, c.anyIDPasses ? AnyID<kPass> : AnyID<0>,
                            &trail);
        // Declines in every case, so that the third one can reach the system table.
        ScopedHandler any(typeWildCard, typeWildCard, AnyEvent<kPass>, &trail);
        // The final true puts this handler into the system table, under the same class and ID as
        // the exact application handler.
        ScopedHandler system(kTestClass, id, SystemExact<kPass>, &trail, true);
        Desc event = MakeEvent(kTestClass, id);
        Desc reply;
        EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), c.result);
        EXPECT_EQ(trail, c.expected);
    }
}

TEST(EventHandlerTable, UnhandledAndFailingEventsLeaveErrorNumbers)
{
    const AEEventID failID = FOUR_CHAR_CODE("fail");
    ScopedHandler failing(kTestClass, failID, FailingHandler);
    Desc event = MakeEvent(kTestClass, failID);
    // AEProcessAppleEvent does not make a reply, so the test supplies an event of the answer kind
    // for the error number to be written to.
    Desc reply = MakeEvent(kCoreEventClass, kAEAnswer);
    EXPECT_EQ(AEProcessAppleEvent(&event, &reply), -1728);
    // The handler returned the number without storing it, so finding it in the reply shows that
    // the dispatcher wrote it.
    EXPECT_EQ(LongParam(&reply, keyErrorNumber), -1728);
    Desc text;
    ASSERT_EQ(AEGetParamDesc(&reply, keyErrorString, typeUTF8Text, &text), noErr);
    // Adding the number must leave the text the handler wrote untouched.
    EXPECT_EQ(text.Bytes(), "bad");

    Desc unknown = MakeEvent(kTestClass, FOUR_CHAR_CODE("none"));
    Desc unknownReply = MakeEvent(kCoreEventClass, kAEAnswer);
    // With no handler installed the error number is written in the same way, from the dispatcher's
    // own status.
    EXPECT_EQ(AEProcessAppleEvent(&unknown, &unknownReply), errAEEventNotHandled);
    EXPECT_EQ(LongParam(&unknownReply, keyErrorNumber), errAEEventNotHandled);
}

TEST(EventHandlerTable, CurrentEventIsTheOneBeingHandled)
{
    // Static because the handler lambda has to convert to a plain function pointer and so cannot
    // capture local variables.
    static AppleEvent seenEvent;
    static AppleEvent seenReply;
    auto handler = [](const AppleEvent*, AppleEvent*, SRefCon) -> OSErr {
        AEGetTheCurrentEvent(&seenEvent);
        AEGetTheCurrentReply(&seenReply);
        return noErr;
    };
    const AEEventID id = FOUR_CHAR_CODE("curr");
    ScopedHandler installed(kTestClass, id, handler);
    Desc event = MakeEvent(kTestClass, id);
    Desc reply = MakeEvent(kCoreEventClass, kAEAnswer);
    ASSERT_EQ(AEProcessAppleEvent(&event, &reply), noErr);
    // Equal handles show that the handler was given the very event being processed and not a copy
    // with equal contents.
    EXPECT_EQ(seenEvent.dataHandle, event.dataHandle);
    EXPECT_EQ(seenReply.dataHandle, reply.dataHandle);

    // Starts with a type other than typeNull, so the check below can tell that the call really
    // cleared the descriptor once no event is being handled.
    AppleEvent outside{typeAppleEvent, nullptr};
    AEGetTheCurrentEvent(&outside);
    EXPECT_EQ(outside.descriptorType, typeNull);
}

TEST(SendToSelf, WaitReplyGetsTheResultOrTheError)
{
    ScopedHandler echo(kTestClass, kEcho, EchoHandler);
    ScopedHandler failing(kTestClass, FOUR_CHAR_CODE("fail"), FailingHandler);
    // A process serial number with high word 0 and low word 2 stands for the current process.
    const UInt32 self[2] = {0, 2};
    Desc address = MakeAddress(typeProcessSerialNumber, self, sizeof self);

    Desc event = MakeEvent(kTestClass, kEcho, &address);
    SInt32 value = 7;
    AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
    Desc reply;
    ASSERT_EQ(AESend(&event, &reply, kAEWaitReply | kAENeverInteract, kAENormalPriority,
                     kAEDefaultTimeout, nullptr, nullptr), noErr);
    EXPECT_EQ(LongParam(&reply, keyDirectObject), 7);

    Desc failEvent = MakeEvent(kTestClass, FOUR_CHAR_CODE("fail"), &address);
    // The send itself succeeds although the handler failed: the handler's error travels in the
    // reply as keyErrorNumber.
    ASSERT_EQ(AESendMessage(&failEvent, reply.Out(), kAEWaitReply, kAEDefaultTimeout), noErr);
    EXPECT_EQ(LongParam(&reply, keyErrorNumber), -1728);

    Desc unhandled = MakeEvent(kTestClass, FOUR_CHAR_CODE("none"), &address);
    // An event nobody handles is different: here the status of the send reports it.
    EXPECT_EQ(AESendMessage(&unhandled, reply.Out(), kAEWaitReply, kAEDefaultTimeout),
              errAEEventNotHandled);
    // Mode 0 names none of the reply modes, so the send is refused before any wait.
    EXPECT_EQ(AESendMessage(&event, reply.Out(), 0, kAEDefaultTimeout), errAEUnknownSendMode);
}

TEST(SendToSelf, TheHandlerSeesTheInteractionLevelOfTheSendMode)
{
    static SInt32 seen = 0;
    auto note = [](const AppleEvent* event, AppleEvent*, SRefCon) -> OSErr {
        // Set before the read, so that an attribute that cannot be read leaves -1 behind. The
        // returned error alone would end up in the reply, and the send would still give noErr.
        seen = -1;
        DescType type;
        Size size;
        return AEGetAttributePtr(event, keyInteractLevelAttr, typeSInt32, &type, &seen, sizeof seen, &size);
    };
    ScopedHandler handler(kTestClass, kEcho, note);
    const UInt32 self[2] = {0, 2};
    Desc address = MakeAddress(typeProcessSerialNumber, self, sizeof self);
    // Pairs the interaction bits of the send mode with the level the handler should read. With no
    // bits set the level is kAECanInteract.
    const std::pair<AESendMode, SInt32> cases[] = {
        {kAENeverInteract, kAENeverInteract}, {kAEAlwaysInteract, kAEAlwaysInteract}, {0, kAECanInteract}};
    for (const auto& [mode, expected] : cases) {
        Desc event = MakeEvent(kTestClass, kEcho, &address);
        Desc reply;
        // The send waits for the reply, so the handler has already run when seen is read.
        ASSERT_EQ(AESendMessage(&event, &reply, kAEWaitReply | mode, kAEDefaultTimeout), noErr);
        EXPECT_EQ(seen, expected) << "send mode interaction bits " << mode;
    }
}

TEST(SendToSelf, QueuedReplyArrivesThroughTheHandlerTable)
{
    // 0 means that no answer has arrived yet. The pump below waits for it to change, so the
    // answered event must have a return ID other than 0.
    static std::atomic<SInt32> answeredID{0};
    static std::atomic<SInt32> answeredValue{0};
    auto answer = [](const AppleEvent* replyEvent, AppleEvent*, SRefCon) -> OSErr {
        SInt32 returnID = 0;
        DescType type;
        Size size;
        AEGetAttributePtr(replyEvent, keyReturnIDAttr, typeSInt32, &type, &returnID,
                          sizeof returnID, &size);
        // The value is stored before the ID, since the waiting test watches the ID. In the other
        // order it could see the ID while the value was still 0.
        answeredValue = LongParam(replyEvent, keyDirectObject);
        answeredID = returnID;
        return noErr;
    };
    ScopedHandler echo(kTestClass, kEcho, EchoHandler);
    // A queued reply comes in as an ordinary event of class kCoreEventClass and ID kAEAnswer, so
    // it needs a handler like any other event.
    ScopedHandler answers(kCoreEventClass, kAEAnswer, answer);
    MainQueue mainThread;

    Desc event = MakeEvent(kTestClass, kEcho);
    SInt32 value = 9;
    AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
    Desc reply;
    ASSERT_EQ(AESendMessage(&event, &reply, kAEQueueReply, kAEDefaultTimeout), noErr);
    // The send does not wait for the answer, so the reply descriptor stays null and the result has
    // to be collected by the answer handler.
    EXPECT_EQ(reply.descriptorType, typeNull);
    ASSERT_TRUE(mainThread.Pump([] { return answeredID != 0; }));
    SInt32 returnID = 0;
    DescType type;
    Size size;
    AEGetAttributePtr(&event, keyReturnIDAttr, typeSInt32, &type, &returnID, sizeof returnID, &size);
    // The return ID is the link between the two events: the answer carries the one set on the
    // event that was sent.
    EXPECT_EQ(answeredID, returnID);
    EXPECT_EQ(answeredValue, 9);
}

TEST(SuspendAndResume, ReplyGoesOutWhenTheEventIsResumed)
{
    Suspended suspended;
    const AEEventID id = FOUR_CHAR_CODE("susp");
    ScopedHandler handler(kTestClass, id, SuspendingHandler, &suspended);
    MainQueue mainThread;

    // A background thread sends to its own process: the event runs on the main thread (the
    // test's queue), is suspended there, and is answered when the main thread resumes it.
    std::atomic<OSErr> result{1};
    std::atomic<SInt32> answer{0};
    // The sender blocks in AESendMessage until the event is resumed, so it needs a thread of its
    // own while this one pumps the main queue.
    std::thread sender([&] {
        Desc event = MakeEvent(kTestClass, id);
        Desc reply;
        // Without a time limit, the wait cannot end early with a timeout while the event is
        // suspended.
        result = AESendMessage(&event, &reply, kAEWaitReply, kNoTimeOut);
        answer = LongParam(&reply, keyDirectObject);
    });
    ASSERT_TRUE(mainThread.Pump([&] { return suspended.arrived.load(); }));
    // AnswerFortyTwo runs on the suspended event and fills its reply, which then releases the
    // waiting sender.
    EXPECT_EQ(AEResumeTheCurrentEvent(&suspended.event, &suspended.reply, AnswerFortyTwo, nullptr),
              noErr);
    // The sender writes result and answer, so they may be read after the join.
    sender.join();
    EXPECT_EQ(result, noErr);
    EXPECT_EQ(answer, 42);
    // Resumed once: the event is no longer suspended.
    EXPECT_EQ(AEResumeTheCurrentEvent(&suspended.event, &suspended.reply, kAENoDispatch, nullptr),
              paramErr);
}

TEST(SuspendAndResume, SuspendedEventCanBeMadeCurrentAndResumedAsItStands)
{
    Suspended suspended;
    const AEEventID id = FOUR_CHAR_CODE("sus2");
    ScopedHandler handler(kTestClass, id, SuspendingHandler, &suspended);
    Desc event = MakeEvent(kTestClass, id);
    Desc reply;
    // Sent on the calling thread with no dispatcher: it is handled before the wait starts, and
    // nobody resumes it, so the wait ends by its time limit.
    EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply, 6), errAETimeout);
    ASSERT_TRUE(suspended.arrived);

    // After the timeout the event is still suspended, so it can be made current again outside a
    // handler.
    ASSERT_EQ(AESetTheCurrentEvent(&suspended.event), noErr);
    AppleEvent current{typeNull, nullptr};
    AEGetTheCurrentEvent(&current);
    EXPECT_EQ(current.dataHandle, suspended.event.dataHandle);
    // kAENoDispatch answers with the reply as it stands and runs no handler. It also ends the
    // event's time as the current one, which the next check shows.
    EXPECT_EQ(AEResumeTheCurrentEvent(&suspended.event, &suspended.reply, kAENoDispatch, nullptr),
              noErr);
    AEGetTheCurrentEvent(&current);
    EXPECT_EQ(current.descriptorType, typeNull);
    EXPECT_EQ(AESetTheCurrentEvent(&suspended.event), paramErr);  // answered and gone
    // Events the caller dispatches itself cannot be suspended.
    Desc own = MakeEvent(kTestClass, id);
    // The handler returns the error of the refused suspension, and AEProcessAppleEvent passes it
    // on.
    EXPECT_EQ(AEProcessAppleEvent(&own, nullptr), paramErr);
}

TEST(SendToSelf, IdleProcedureRunsAndCanCancelTheWait)
{
    // Static because the idle procedure is a plain function pointer without a refcon to carry a
    // counter.
    static std::atomic<int> idleCalls{0};
    Suspended suspended;
    const AEEventID id = FOUR_CHAR_CODE("idle");
    ScopedHandler handler(kTestClass, id, SuspendingHandler, &suspended);
    Desc event = MakeEvent(kTestClass, id);
    Desc reply;
    auto idle = [](SInt32* sleepTime) -> Boolean {
        *sleepTime = 1;
        // Returning true cancels the wait. The counter is raised first, so calls 1 and 2 return
        // false and call 3 cancels.
        return ++idleCalls >= 3;
    };
    // With no time limit and a handler that suspends the event, the idle procedure is what ends
    // this wait.
    EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, idle, nullptr),
              errAEWaitCanceled);
    EXPECT_EQ(idleCalls, 3);
    // Cancelling the wait does not end the suspension, so the event is resumed here and does not
    // stay suspended after the test.
    AEResumeTheCurrentEvent(&suspended.event, &suspended.reply, kAENoDispatch, nullptr);
}

TEST(SendToSelf, EveryFormOfTheOwnAddressIsDispatchedInProcess)
{
    // Answers the event's source: 2 for an event from this very process, 3 from another.
    static auto source = [](const AppleEvent* event, AppleEvent* reply, SRefCon) -> OSErr {
        SInt16 eventSource = 0;
        DescType type;
        Size size;
        AEGetAttributePtr(event, keyEventSourceAttr, typeSInt16, &type, &eventSource,
                          sizeof eventSource, &size);
        // The attribute is read as 16 bits and widened, because the reply carries it as
        // typeSInt32.
        SInt32 value = eventSource;
        return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &value, sizeof value);
    };
    const AEEventID kSource = FOUR_CHAR_CODE("esrc");
    ScopedHandler installed(kTestClass, kSource, source);
    AEReceivePortInfo info;
    info.bundleIdentifier = "test.handlerdispatch.self";
    // Opens the receive port under a bundle identifier, so that the address by bundle identifier
    // below names this process.
    ASSERT_EQ(AEOpenReceivePort(info), noErr);
    const UInt32 current[2] = {0, 2};
    // The explicit form of the process's serial number: high word 1 and the process ID as the low
    // word.
    const UInt32 own[2] = {1, UInt32(::getpid())};
    const SInt32 pid = ::getpid();
    // The same process in four forms: the current process constant, its explicit serial number,
    // its process ID and its bundle identifier.
    Desc addresses[] = {
        MakeAddress(typeProcessSerialNumber, current, sizeof current),
        MakeAddress(typeProcessSerialNumber, own, sizeof own),
        MakeAddress(typeKernelProcessID, &pid, sizeof pid),
        MakeAddress(typeApplicationBundleID, info.bundleIdentifier.data(),
                    Size(info.bundleIdentifier.size())),
    };
    for (const Desc& address : addresses) {
        SCOPED_TRACE(address.Print());
        Desc event = MakeEvent(kTestClass, kSource, &address);
        Desc reply;
        ASSERT_EQ(AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout), noErr);
        // Dispatch within the process has to show in the event's source as well. A reply alone
        // would also arrive if the event had made a detour outside the process.
        EXPECT_EQ(LongParam(&reply, keyDirectObject), 2);
    }
    // Closes the port, so the identifier opened above does not stay registered for later tests.
    AECloseReceivePort();
}
