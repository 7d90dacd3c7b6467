// Dispatching Apple events through the handler tables: the current event, suspension and
// resumption, and the error number a failing handler leaves in the reply.

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEItemAccess.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace AEInternal;

namespace {

enum class Stage { Handling, Suspended };

// The delivered events being handled or suspended, found by their data handle (the one
// thing a handler's bitwise copy of the event shares with the manager's).
// Each step (a dispatch or a resumption) has its own number, so that a step whose event was
// suspended and then resumed on another thread before it returned leaves the answer to the
// step that resumed it.
struct LiveEvent {
    std::shared_ptr<DeliveredEvent> delivered;
    Stage stage = Stage::Handling;
    unsigned long step = 0;
};

// The events live at once are few, so they are kept side by side: an event passing through
// costs no allocation of its own.
class LiveEventList {
public:
    using Entry = std::pair<Handle, LiveEvent>;
    using Iterator = std::vector<Entry>::iterator;

    Iterator find(Handle handle)
    {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [handle](const Entry& entry) { return entry.first == handle; });
    }
    Iterator end() { return m_entries.end(); }
    LiveEvent& operator[](Handle handle)
    {
        auto found = find(handle);
        if (found != end())
            return found->second;
        return m_entries.emplace_back(handle, LiveEvent{}).second;
    }
    void erase(Iterator entry)
    {
        if (entry != m_entries.end() - 1)
            *entry = std::move(m_entries.back());
        m_entries.pop_back();
    }

private:
    std::vector<Entry> m_entries;
};

struct LiveEvents {
    std::mutex mutex;
    LiveEventList events;
    unsigned long lastStep = 0;
};

// Never destroyed: the transport's I/O thread dispatches delivered events until the process
// is gone, after static destructors have run.
LiveEvents& Live()
{
    static auto* live = new LiveEvents;
    return *live;
}

// The event whose handler runs on this thread, with its reply. `delivered` is null for an
// event dispatched with AEProcessAppleEvent.
struct CurrentEvent {
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    DeliveredEvent* delivered = nullptr;
};

thread_local CurrentEvent tCurrent;

// Makes an event current for the scope and restores the previous one (handlers may dispatch
// events to their own process while they run).
class CurrentEventScope {
public:
    CurrentEventScope(const AppleEvent& event, const AppleEvent& reply, DeliveredEvent* delivered)
        : m_saved(tCurrent)
    {
        tCurrent = {event, reply, delivered};
    }
    ~CurrentEventScope() { tCurrent = m_saved; }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;

private:
    CurrentEvent m_saved;
};

// Two attributes of an event read in one walk over its attributes, each read ending as
// AEGetAttributePtr would have ended it (neither may be 'miss').
struct AttributeRead {
    AEKeyword keyword;
    DescType desiredType;
    void* data;
    Size size;
    OSErr result = noErr;
};

void ReadAttributes(const AppleEvent* event, AttributeRead (&reads)[2])
{
    Body body;
    Section section;
    if (OSErr err = ResolveSection(event, Access::Attribute, body, section)) {
        for (AttributeRead& read : reads)
            read.result = err;
        return;
    }
    Lookup lookups[2];
    for (int i = 0; i < 2; ++i)
        lookups[i].keyword = reads[i].keyword;
    FindItems(body, section, lookups);
    for (int i = 0; i < 2; ++i) {
        DescType type;
        Size size;
        reads[i].result = lookups[i].result ? lookups[i].result
                                            : ItemToPtr(lookups[i].item, reads[i].desiredType,
                                                        &type, reads[i].data, reads[i].size, &size);
    }
}

OSErr DispatchThroughTables(const AppleEvent* event, AppleEvent* reply)
{
    AEEventClass eventClass;
    AEEventID eventID;
    AttributeRead codes[2] = {{keyEventClassAttr, typeType, &eventClass, sizeof eventClass},
                              {keyEventIDAttr, typeType, &eventID, sizeof eventID}};
    ReadAttributes(event, codes);
    for (const AttributeRead& code : codes)
        if (code.result != noErr)
            return code.result;
    for (const InstalledEventHandler& candidate : HandlerCandidates(eventClass, eventID)) {
        OSErr err = candidate.handler(event, reply, candidate.refcon);
        if (err != errAEEventNotHandled)
            return err;
    }
    return errAEEventNotHandled;
}

// Runs one step of a delivered event (a dispatch or the resuming handler) and answers the
// event unless the step suspended it.
void RunDeliveredStep(const std::shared_ptr<DeliveredEvent>& delivered,
                      const std::function<OSErr()>& step)
{
    LiveEvents& live = Live();
    unsigned long stepNumber;
    {
        std::lock_guard lock(live.mutex);
        stepNumber = ++live.lastStep;
        live.events[delivered->event.dataHandle] = {delivered, Stage::Handling, stepNumber};
    }
    OSErr err;
    {
        CurrentEventScope scope(delivered->event, delivered->reply, delivered.get());
        err = step();
    }
    {
        std::lock_guard lock(live.mutex);
        auto found = live.events.find(delivered->event.dataHandle);
        if (found == live.events.end() || found->second.step != stepNumber ||
            found->second.stage == Stage::Suspended)
            return;
        live.events.erase(found);
    }
    PutErrorNumber(&delivered->reply, err);
    if (delivered->answered)
        delivered->answered(delivered->reply);
}

// The delivered event a view of an event refers to, when it is in `stage`.
std::shared_ptr<DeliveredEvent> FindLive(const AppleEvent* event, Stage stage)
{
    if (!event || !event->dataHandle)
        return nullptr;
    LiveEvents& live = Live();
    std::lock_guard lock(live.mutex);
    auto found = live.events.find(event->dataHandle);
    if (found == live.events.end() || found->second.stage != stage)
        return nullptr;
    return found->second.delivered;
}

// Takes a suspended event out of suspension, once: a second resumption finds it handled.
std::shared_ptr<DeliveredEvent> ClaimSuspended(const AppleEvent* event)
{
    if (!event || !event->dataHandle)
        return nullptr;
    LiveEvents& live = Live();
    std::lock_guard lock(live.mutex);
    auto found = live.events.find(event->dataHandle);
    if (found == live.events.end() || found->second.stage != Stage::Suspended)
        return nullptr;
    found->second.stage = Stage::Handling;
    return found->second.delivered;
}

}  // namespace

namespace AEInternal {

DeliveredEvent::~DeliveredEvent()
{
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
}

OSErr MakeReplyEvent(const AppleEvent* event, AppleEvent* reply)
{
    AEReturnID returnID = 0;
    AETransactionID transactionID = kAnyTransactionID;
    AttributeRead ids[2] = {{keyReturnIDAttr, typeSInt32, &returnID, sizeof returnID},
                            {keyTransactionIDAttr, typeSInt32, &transactionID, sizeof transactionID}};
    ReadAttributes(event, ids);
    if (ids[0].result != noErr)
        return ids[0].result;
    return AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, returnID, transactionID, reply);
}

SInt32 InteractLevelOfSendMode(SInt32 sendMode)
{
    SInt32 level = sendMode & (kAEAlwaysInteract | kAECanSwitchLayer);
    if ((level & kAEAlwaysInteract) == 0)
        level |= kAECanInteract;
    return level;
}

OSStatus MakeDeliveredEvent(AppleEvent& ownedEvent, pid_t sender, SInt16 eventSource,
                            const SenderRequest* request,
                            std::function<void(AppleEvent& reply)> answered,
                            std::shared_ptr<DeliveredEvent>& result)
{
    auto delivered = std::make_shared<DeliveredEvent>();
    delivered->event = ownedEvent;
    AEInitializeDesc(&ownedEvent);
    if (delivered->event.descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    const SInt32 pid = sender;
    auto bytes = [](const auto& value) {
        return std::string_view(reinterpret_cast<const char*>(&value), sizeof value);
    };
    OSErr err =
        request
            ? PutKeyedItems(&delivered->event, Access::Attribute,
                            {{keyReplyRequestedAttr, typeBoolean, bytes(request->replyRequested)},
                             {keyInteractLevelAttr, typeSInt32, bytes(request->interactLevel)},
                             {keyOriginalAddressAttr, typeKernelProcessID, bytes(pid)},
                             {keyEventSourceAttr, typeSInt16, bytes(eventSource)}})
            : PutKeyedItems(&delivered->event, Access::Attribute,
                            {{keyOriginalAddressAttr, typeKernelProcessID, bytes(pid)},
                             {keyEventSourceAttr, typeSInt16, bytes(eventSource)}});
    if (err == noErr)
        err = MakeReplyEvent(&delivered->event, &delivered->reply);
    if (err != noErr)
        return err;
    delivered->answered = std::move(answered);
    result = std::move(delivered);
    return noErr;
}

void DispatchDeliveredEvent(const std::shared_ptr<DeliveredEvent>& delivered)
{
    RunDeliveredStep(delivered,
                     [&] { return DispatchThroughTables(&delivered->event, &delivered->reply); });
}

void PutErrorNumber(AppleEvent* reply, OSErr status)
{
    if (status == noErr || !reply || reply->descriptorType != typeAppleEvent)
        return;
    DescType type;
    Size size;
    if (AESizeOfParam(reply, keyErrorNumber, &type, &size) == noErr)
        return;
    SInt32 number = status;
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
}

}  // namespace AEInternal

OSErr AEProcessAppleEvent(const AppleEvent* theAppleEvent, AppleEvent* reply)
{
    if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    AppleEvent scratch{typeNull, nullptr};
    if (!reply || reply->descriptorType != typeAppleEvent) {
        if (OSErr err = MakeReplyEvent(theAppleEvent, &scratch); err != noErr)
            return err;
        reply = &scratch;
    }
    OSErr err;
    {
        CurrentEventScope scope(*theAppleEvent, *reply, nullptr);
        err = DispatchThroughTables(theAppleEvent, reply);
    }
    PutErrorNumber(reply, err);
    AEDisposeDesc(&scratch);
    return err;
}

OSErr AEGetTheCurrentEvent(AppleEvent* theAppleEvent)
{
    if (!theAppleEvent)
        return paramErr;
    *theAppleEvent = tCurrent.event;
    return noErr;
}

OSErr AEGetTheCurrentReply(AppleEvent* reply)
{
    if (!reply)
        return paramErr;
    *reply = tCurrent.reply;
    return noErr;
}

OSErr AESetTheCurrentEvent(const AppleEvent* theAppleEvent)
{
    if (!theAppleEvent || theAppleEvent->descriptorType == typeNull) {
        tCurrent = {};
        return noErr;
    }
    std::shared_ptr<DeliveredEvent> delivered = FindLive(theAppleEvent, Stage::Suspended);
    if (!delivered)
        delivered = FindLive(theAppleEvent, Stage::Handling);
    if (!delivered)
        return paramErr;
    tCurrent = {delivered->event, delivered->reply, delivered.get()};
    return noErr;
}

OSErr AESuspendTheCurrentEvent(const AppleEvent* theAppleEvent)
{
    if (!theAppleEvent || !theAppleEvent->dataHandle)
        return paramErr;
    LiveEvents& live = Live();
    std::lock_guard lock(live.mutex);
    auto found = live.events.find(theAppleEvent->dataHandle);
    if (found == live.events.end() || found->second.stage != Stage::Handling)
        return paramErr;
    found->second.stage = Stage::Suspended;
    return noErr;
}

OSErr AEResumeTheCurrentEvent(const AppleEvent* theAppleEvent, const AppleEvent* reply,
                              AEEventHandlerUPP dispatcher, SRefCon handlerRefcon)
{
    std::shared_ptr<DeliveredEvent> delivered = ClaimSuspended(theAppleEvent);
    if (!delivered)
        return paramErr;
    // The caller's view of the reply is the newest (its handle is the same one).
    if (reply && reply->descriptorType == typeAppleEvent && reply->dataHandle == delivered->reply.dataHandle)
        delivered->reply = *reply;
    if (tCurrent.delivered == delivered.get())
        tCurrent = {};
    if (dispatcher == kAEUseStandardDispatch) {
        DispatchDeliveredEvent(delivered);
    } else if (dispatcher != kAENoDispatch) {
        RunDeliveredStep(delivered, [&] {
            return dispatcher(&delivered->event, &delivered->reply, handlerRefcon);
        });
    } else {
        RunDeliveredStep(delivered, [] { return noErr; });
    }
    return noErr;
}
