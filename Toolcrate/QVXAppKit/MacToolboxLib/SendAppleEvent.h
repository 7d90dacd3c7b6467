#pragma once
// Sending Apple events from any thread and waiting for their replies.
//
// QVX::SendAppleEvent asks the platform for a queued reply and waits for it itself: pending
// sends live in a process-wide table keyed by return ID, each with a condition lock; the
// reply handler (installed for 'aevt'/'ansr' at the first send, run by the main thread's
// event loop) wakes the waiter. A background thread blocks on its condition lock; the main
// thread passes an idle procedure and keeps handling events while it waits.
// QVX::AbortAppleEvent ends a wait from outside; QVX::WatchForDeadEvents (a 5-second timer on
// the main thread) fails the waits whose target process is gone.

#include "MacToolboxLib/CAEDesc.h"

#include <exception>

namespace QVX {

// Thrown by SendAppleEvent when its wait ends with -616 (the worker's event was dequeued).
class AbortThreadException : public std::exception {
public:
    explicit AbortThreadException(SInt32 returnID) : mReturnID(returnID) {}
    SInt32 mReturnID;
};

// Called while the main thread waits; false gives up the wait (-1711).
using SendIdleProc = bool (*)(void* context);

// Sends `event` and, for a send mode that asks for the reply (low four bits 3) with a reply
// pointer, waits for it as above. The time-out is in ticks (1/60 s); -1 is 120 seconds and
// -2 no limit. The result is 0, the reply's 'errn', the platform's refusal, -1711, -1712,
// -609 or an abort status; -616 is thrown as AbortThreadException. Installing the reply
// handler or reading the event's return ID fails as a thrown `long`.
long SendAppleEvent(const AEDesc* event, AEDesc* reply, long sendMode, short priority,
                    long timeout, SendIdleProc idleProc, void* idleContext);

// Ends the wait for the event with this return ID with `status`; nothing when it is not
// waiting. Never throws.
void AbortAppleEvent(long returnID, long status) noexcept;

// Ends, with -609, the waits whose target process no longer runs. Never throws.
void WatchForDeadEvents() noexcept;

// A keyword and the descriptor to put into an event under it (not owned).
struct CAEParameter {
    AEKeyword mKeyword;
    const CAEDescReader* mDesc;

    CAEParameter(AEKeyword keyword, const CAEDescReader* desc) : mKeyword(keyword), mDesc(desc) {}
    // True for the keywords of event attributes ('addr', 'from', 'subj', ...).
    bool IsAttribute() const;
};

// Builds an event of the class and ID for `target` (the current process when `target` is a
// signature equal to the program's own), puts the parameters in, sends it with the mode and
// throws a failing result as `long`.
void SendEventToAnother(const CAEDescReader& target, long sendMode, AEEventClass eventClass,
                        AEEventID eventID, const CAEParameter* p1 = nullptr,
                        const CAEParameter* p2 = nullptr, const CAEParameter* p3 = nullptr,
                        const CAEParameter* p4 = nullptr, const CAEParameter* p5 = nullptr,
                        const CAEParameter* p6 = nullptr);
// The same; `result` receives the reply's direct object (or stays null).
void SendEventToAnother(CAEDesc& result, const CAEDescReader& target, long sendMode,
                        AEEventClass eventClass, AEEventID eventID,
                        const CAEParameter* p1 = nullptr, const CAEParameter* p2 = nullptr,
                        const CAEParameter* p3 = nullptr, const CAEParameter* p4 = nullptr,
                        const CAEParameter* p5 = nullptr, const CAEParameter* p6 = nullptr);

// The current process: 'psn ' {0, 2}.
const CAEDescReader& GetSelfAddress();
// The Finder: 'sign' 'MACS'. Events sent to it with SendEventToAnother reach the desktop
// stand-in of FinderStandIn.h when no process of that signature runs.
const CAEDescReader& GetFinderAddress();

}  // namespace QVX

// Throws -1715 when the event's handler left a parameter unread.
void CheckForRequiredParams(const CAEDescReader& event);
