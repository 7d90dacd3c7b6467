#pragma once
// Sending Apple events: to the current process (dispatched in-process) and to other
// processes of the same user (over their Apple-event sockets, see AETransport.h).
//
// The target is the event's 'addr' attribute (see AEAddress.h for the address types). An
// event addressed to the current process is dispatched through the handler tables: on the
// calling thread when that is the main thread (or no main-thread dispatcher is installed),
// otherwise on the main thread through the dispatcher while the caller waits.
//
// The low two bits of the send mode say what happens to the reply:
// - kAENoReply: the call returns once the event has been handed over; no reply comes back.
// - kAEWaitReply: the call waits for the reply and puts it into *reply (which must not be
//   null): an 'aevt'/'ansr' event with '----' (the result) or 'errn', 'errs', 'erob', 'errt',
//   'ptlr' (an error). The call answers noErr when the reply came, even when it carries an
//   error, except that a reply whose 'errn' is -1708 (nobody handled the event) is answered
//   -1708.
// - kAEQueueReply: the call returns once the event has been handed over; *reply (when given)
//   is set to 'null'. The reply comes later as an 'aevt'/'ansr' event with the same return ID,
//   dispatched through the handler tables like any other event (on the main thread through
//   the dispatcher, when one is installed). If the target dies first, that reply carries
//   'errn' -609.
// The interaction level (kAENeverInteract, kAECanInteract, kAEAlwaysInteract) and
// kAECanSwitchLayer go with the event: its handler finds them in the 'inte' attribute
// (typeSInt32), set by the manager over whatever the event held; a mode without a level
// arrives as kAECanInteract. The other bits (kAEDontRecord, kAEDontReconnect,
// kWantReceipt...) are accepted; this platform has no recording or receipts.
//
// Failures: -1710 for a send mode without a reply mode; -600 (procNotFound) when the target
// is not running; -1716 for an address type nobody can resolve; -609 (connectionInvalid)
// when the target dies or drops the connection while we wait; -1712 when the time-out passes;
// -1711 when the idle procedure cancels the wait. A reply that arrives after its send gave up
// is dropped.

#include "AppleEvents/AEDataModel.h"

using AESendMode = SInt32;
using AESendPriority = SInt16;

enum : AESendMode {
    kAENoReply = 0x00000001,
    kAEQueueReply = 0x00000002,
    kAEWaitReply = 0x00000003,
    kAEReplyModeMask = 0x00000003,
    kAEDontReconnect = 0x00000080,
    kAEWantReceipt = 0x00000200,
    kAENeverInteract = 0x00000010,
    kAECanInteract = 0x00000020,
    kAEAlwaysInteract = 0x00000030,
    kAECanSwitchLayer = 0x00000040,
    kAEDontRecord = 0x00001000,
    kAEDontExecute = 0x00002000,
    kAEProcessNonReplyEvents = 0x00008000,
};

enum : AESendPriority {
    kAENormalPriority = 0,
    kAEHighPriority = 1,
};

// Time-outs are in ticks (1/60 s).
constexpr SInt32 kAEDefaultTimeout = -1;  // the platform's default: kAEDefaultTimeoutSeconds
constexpr SInt32 kNoTimeOut = -2;         // wait as long as it takes
constexpr int kAEDefaultTimeoutSeconds = 120;

// Called again and again while a send waits for its reply, so that the caller (typically the
// main thread) can handle its own events meanwhile. *sleepTime holds the ticks until the next
// call (6 at first); the procedure may change it. Answering true gives up the wait (-1711).
using AEIdleProcPtr = Boolean (*)(SInt32* sleepTime);
using AEIdleUPP = AEIdleProcPtr;

// Accepted for the calling convention's sake: events that arrive while a send waits are not
// offered to it; they wait for the main thread's loop (which an idle procedure can pump).
using AEFilterProcPtr = Boolean (*)(const AppleEvent* theEvent, SInt32 returnID,
                                    SInt32 transactionID, const AEAddressDesc* sender);
using AEFilterUPP = AEFilterProcPtr;

// `reply` is overwritten (never disposed of): pass an empty descriptor. It is left 'null'
// unless a reply arrived. The priority is not used.
OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
             AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
             AEFilterUPP filterProc);

// AESend without an idle or filter procedure.
OSStatus AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                       SInt32 timeOutInTicks);
