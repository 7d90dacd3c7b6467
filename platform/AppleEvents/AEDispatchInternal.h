#pragma once
// Private to the Apple-event layer: how events the manager delivers (received from other
// processes or sent by the process to itself) are dispatched, suspended and answered.

#include "AppleEvents/AEHandlers.h"

#include <array>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace AEInternal {

struct InstalledEventHandler {
    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = nullptr;
};

// The handlers to offer an event to, in dispatch order: at most three from each table.
struct HandlerCandidateList {
    std::array<InstalledEventHandler, 6> handlers;
    std::size_t count = 0;
    const InstalledEventHandler* begin() const { return handlers.data(); }
    const InstalledEventHandler* end() const { return handlers.data() + count; }
};
HandlerCandidateList HandlerCandidates(AEEventClass eventClass, AEEventID eventID);

// An event the manager owns while it is handled, suspended and answered.
struct DeliveredEvent {
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    // Called once when the event has been answered, with the reply as it stands; it may take
    // the reply over (leaving it 'null'). Whatever is left is disposed of afterwards.
    std::function<void(AppleEvent& reply)> answered;

    DeliveredEvent() = default;
    DeliveredEvent(const DeliveredEvent&) = delete;
    DeliveredEvent& operator=(const DeliveredEvent&) = delete;
    ~DeliveredEvent();
};

// What the sender of an event asked for with its send mode; it travels beside the event, so
// the receiver learns it from the manager, never from what the event's own attributes claim.
struct SenderRequest {
    Boolean replyRequested = false;
    // The send mode's interaction level and layer switch (InteractLevelOfSendMode).
    SInt32 interactLevel = 0;
};

// The interaction level ('inte') a receiver sees for an event sent with `sendMode`: its
// level bits (never, can or always interact) and its layer-switch bit; a mode that names no
// level lets the receiver interact (kAECanInteract), as an event without a level does.
SInt32 InteractLevelOfSendMode(SInt32 sendMode);

// Makes the delivered form of an event the manager now owns: its reply ('aevt'/'ansr' with
// the event's return and transaction IDs) is made here. The 'from' and 'esrc' attributes
// (and, for an event that was sent rather than a reply, 'repq' and 'inte' from `request`) are
// set, replacing whatever the event held: sender is the peer's process id.
OSStatus MakeDeliveredEvent(AppleEvent& ownedEvent, pid_t sender, SInt16 eventSource,
                            const SenderRequest* request,
                            std::function<void(AppleEvent& reply)> answered,
                            std::shared_ptr<DeliveredEvent>& result);

// Dispatches the event on the calling thread and answers it, unless its handler suspends it.
void DispatchDeliveredEvent(const std::shared_ptr<DeliveredEvent>& delivered);

// Puts `status` into the reply's 'errn' unless it is noErr or the reply has one already.
void PutErrorNumber(AppleEvent* reply, OSErr status);

// A new reply event for `event`: 'aevt'/'ansr' with its return and transaction IDs.
OSErr MakeReplyEvent(const AppleEvent* event, AppleEvent* reply);

// Hands work to the main thread through the installed dispatcher; false (and nothing done)
// when none is installed.
bool PostToMainThread(std::function<void()> work);

}  // namespace AEInternal
