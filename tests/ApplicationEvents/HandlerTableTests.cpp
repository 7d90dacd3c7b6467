// The program's handler table in this process: conventions, the wrappers of the standard
// events and the catch-all.
#include "Application/AppleEventHandlers.h"
#include "support/ProgramObjects.h"
#include "Application/MainController.h"

#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"

#include <gtest/gtest.h>

namespace {

// The target is null, so the event is addressed to nobody. The tests dispatch it themselves
// through Process instead of sending it.
CAEDesc Event(AEEventClass cls, AEEventID id)
{
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(cls, id, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event));
    return event;
}

OSErr Process(const CAEDesc& event, CAEDesc& reply)
{
    // The tests pass one reply descriptor through several calls. Creating an event overwrites the
    // output descriptor, so the previous reply is released first.
    reply.Free();
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
    return AEProcessAppleEvent(&event, &reply);
}

int sPlatformCalls = 0;
OSErr PlatformOpenApplication(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    ++sPlatformCalls;
    // The status doubles as a check on the refcon. If the wrapper passed on a different value from
    // the one installed, Process would return paramErr and the noErr expectations would fail.
    return refcon == reinterpret_cast<SRefCon>(0x5EED) ? noErr : paramErr;
}

}  // namespace

TEST(HandlerTable, ConventionsCutStatusesAndTurnForeignExceptionsIntoMinus10000)
{
    EXPECT_EQ(CatchHandlerStatus([]() -> OSErr { throw long(-1753); }), -1753);
    // Only the low 16 bits survive the cut: 0x7FFF0000 | 0xFFD8 is 0x7FFFFFD8, and 0xFFD8 read as
    // a signed 16-bit number is 65496 - 65536 = -40.
    EXPECT_EQ(CatchHandlerStatus([]() -> OSErr { throw long(0x7FFF0000 | 0xFFD8); }), -40);
    EXPECT_EQ(CatchHandlerStatus([]() -> OSErr { throw std::runtime_error("x"); }), -10000);
    EXPECT_EQ(CatchHandlerStatus([]() -> OSErr { return noErr; }), noErr);
}

TEST(HandlerTable, LoggingEventsAreAcceptedAndForeignEventsDeclined)
{
    testsupport::InstallAndScanComponents();
    MainController controller;
    ASSERT_EQ(InstallAppleEventHandlers(&controller), noErr);
    CAEDesc reply;
    EXPECT_EQ(Process(Event(FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log1")), reply), noErr);
    EXPECT_EQ(Process(Event(FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log0")), reply), noErr);
    EXPECT_EQ(Process(Event(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("abcd")), reply), errAEEventNotHandled);
    EXPECT_EQ(Process(Event(kCoreEventClass, FOUR_CHAR_CODE("pref")), reply), errAEEventNotHandled);
}

TEST(HandlerTable, WrappersKeepThePlatformsHandlerForEventsWithoutATarget)
{
    testsupport::InstallAndScanComponents();
    MainController controller;
    // This must come before the wrapping, which picks up the handler present in the table at that
    // moment. The final false selects the application's table, the same one that is queried below.
    AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, PlatformOpenApplication,
                          reinterpret_cast<SRefCon>(0x5EED), false);
    WrapStandardEventHandlers(&controller);
    WrapStandardEventHandlers(&controller);  // never wraps itself
    AEEventHandlerUPP installed = nullptr;
    ASSERT_EQ(AEGetEventHandler(kCoreEventClass, kAEOpenApplication, &installed, nullptr, false), noErr);
    EXPECT_NE(installed, &PlatformOpenApplication);  // the program's handler, which passes it on

    sPlatformCalls = 0;
    CAEDesc reply;
    EXPECT_EQ(Process(Event(kCoreEventClass, kAEOpenApplication), reply), noErr);
    // A count of exactly one shows that the event reached the platform's handler once, although
    // the wrapping ran twice.
    EXPECT_EQ(sPlatformCalls, 1);
    // A null direct parameter names nothing either.
    CAEDesc event = Event(kCoreEventClass, kAEOpenApplication);
    CAEDesc null;
    AEPutParamDesc(&event, keyDirectObject, &null);
    EXPECT_EQ(Process(event, reply), noErr);
    EXPECT_EQ(sPlatformCalls, 2);
}
