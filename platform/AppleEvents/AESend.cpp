// Sending Apple events: in-process dispatch for the current process, the transport for the
// others, and the wait for the reply.

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"
#include "AppleEvents/AETransport.h"
#include "Processes/Processes.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace AEInternal;
using AETransport::PendingReply;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(50);

std::chrono::nanoseconds Ticks(SInt32 ticks)
{
    return std::chrono::nanoseconds(std::int64_t(ticks) * 1000000000 / 60);
}

// When the wait gives up: never for kNoTimeOut; at once for other values of 0 or less.
Clock::time_point Deadline(SInt32 timeOutInTicks)
{
    const Clock::time_point now = Clock::now();
    if (timeOutInTicks == kNoTimeOut)
        return Clock::time_point::max();
    if (timeOutInTicks == kAEDefaultTimeout)
        return now + std::chrono::seconds(kAEDefaultTimeoutSeconds);
    return timeOutInTicks <= 0 ? now : now + Ticks(timeOutInTicks);
}

// Waits until the reply has come, the deadline passes or the idle procedure gives up.
OSStatus Wait(PendingReply& pending, Clock::time_point deadline, AEIdleUPP idleProc)
{
    // A reply from a process that answers at once comes within tens of microseconds: looking
    // for it that long before sleeping saves the sleeping and waking of this thread.
    const Clock::time_point spinUntil = std::min(deadline, Clock::now() + kSpinBeforeSleeping);
    while (!pending.finished.load(std::memory_order_acquire) && Clock::now() < spinUntil)
        std::this_thread::yield();
    std::unique_lock lock(pending.mutex);
    SInt32 sleepTime = 6;
    while (!pending.done) {
        Clock::time_point until = deadline;
        if (idleProc)
            until = std::min(deadline, Clock::now() + Ticks(std::max<SInt32>(sleepTime, 1)));
        if (until == Clock::time_point::max())
            pending.arrived.wait(lock);
        else
            pending.arrived.wait_until(lock, until);
        if (pending.done)
            break;
        if (Clock::now() >= deadline)
            return errAETimeout;
        if (idleProc) {
            lock.unlock();
            const bool cancel = idleProc(&sleepTime);
            lock.lock();
            if (cancel && !pending.done)
                return errAEWaitCanceled;
        }
    }
    return pending.status;
}

// The send's result once its reply is in *reply: -1708 when nobody handled the event.
OSErr ResultOfReply(const AppleEvent* reply, OSStatus status)
{
    if (status != noErr)
        return OSErr(status);
    SInt32 number = 0;
    DescType type;
    Size size;
    if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, &type, &number, sizeof number, &size) ==
            noErr &&
        number == errAEEventNotHandled)
        return errAEEventNotHandled;
    return noErr;
}

OSErr TakeReply(PendingReply& pending, OSStatus status, AppleEvent* reply)
{
    std::lock_guard lock(pending.mutex);
    if (status == noErr && reply) {
        *reply = pending.reply;
        AEInitializeDesc(&pending.reply);
        return ResultOfReply(reply, noErr);
    }
    return ResultOfReply(&pending.reply, status);
}

// An 'aevt'/'ansr' event that arrives for a queued reply, dispatched like any event.
void DeliverQueuedReply(AppleEvent& reply)
{
    std::shared_ptr<DeliveredEvent> delivered;
    if (MakeDeliveredEvent(reply, ::getpid(), kAESameProcess, nullptr, nullptr, delivered) !=
        noErr)
        return;
    if (!PostToMainThread([delivered] { DispatchDeliveredEvent(delivered); }))
        DispatchDeliveredEvent(delivered);
}

// Addresses resolved before, by their type and bytes. Asking the registry reads files, so a
// target that this process is still connected to is not looked up again: a connection ends
// when its process does, and with it the shortcut.
class RecentTargets {
public:
    bool Find(const AEAddressDesc& address, AEResolvedTarget& target)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_targets.find(KeyOf(address));
        if (found == m_targets.end())
            return false;
        if (!AETransport::LiveConnection(found->second.pid)) {
            m_targets.erase(found);
            return false;
        }
        target = found->second;
        return true;
    }

    void Remember(const AEAddressDesc& address, const AEResolvedTarget& target)
    {
        std::lock_guard lock(m_mutex);
        if (m_targets.size() >= 64)
            m_targets.clear();
        m_targets[KeyOf(address)] = target;
    }

private:
    static std::string KeyOf(const AEAddressDesc& address)
    {
        std::string key(4 + std::size_t(AEGetDescDataSize(&address)), '\0');
        std::memcpy(key.data(), &address.descriptorType, 4);
        AEGetDescData(&address, key.data() + 4, Size(key.size() - 4));
        return key;
    }

    std::mutex m_mutex;
    std::map<std::string, AEResolvedTarget> m_targets;
};

RecentTargets& Recent()
{
    static RecentTargets recent;
    return recent;
}

// The direct reading of a connection for the length of one send, when it can be had.
class DirectRead {
public:
    DirectRead(AETransport::Connection& connection, bool wanted)
        : m_connection(connection), m_active(wanted && AETransport::BeginDirectRead(connection))
    {
    }
    ~DirectRead()
    {
        if (m_active)
            AETransport::EndDirectRead(m_connection);
    }
    DirectRead(const DirectRead&) = delete;
    DirectRead& operator=(const DirectRead&) = delete;

    bool Active() const { return m_active; }

private:
    AETransport::Connection& m_connection;
    const bool m_active;
};

OSErr SendToSelf(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                 Clock::time_point deadline, AEIdleUPP idleProc)
{
    AppleEvent copy{typeNull, nullptr};
    if (OSErr err = AEDuplicateDesc(event, &copy); err != noErr)
        return err;
    const int replyMode = sendMode & kAEReplyModeMask;
    const SenderRequest request{replyMode != kAENoReply, InteractLevelOfSendMode(sendMode)};

    auto pending = std::make_shared<PendingReply>();
    std::function<void(AppleEvent&)> answered;
    if (replyMode == kAEWaitReply)
        answered = [pending](AppleEvent& answer) { pending->Finish(&answer, noErr); };
    else if (replyMode == kAEQueueReply)
        answered = [](AppleEvent& answer) { DeliverQueuedReply(answer); };

    std::shared_ptr<DeliveredEvent> delivered;
    if (OSStatus status = MakeDeliveredEvent(copy, ::getpid(), kAESameProcess, &request,
                                             std::move(answered), delivered);
        status != noErr)
        return OSErr(status);
    if (AEIsMainThread() || !PostToMainThread([delivered] { DispatchDeliveredEvent(delivered); }))
        DispatchDeliveredEvent(delivered);
    delivered.reset();
    if (replyMode != kAEWaitReply)
        return noErr;
    OSStatus status = Wait(*pending, deadline, idleProc);
    return TakeReply(*pending, status, reply);
}

// An application just launched is known before it takes events: an event for it waits, up to
// the send's deadline, until it has registered its event socket. One that registered itself
// without a socket, or ended, takes no events.
OSErr WaitForEventSocket(pid_t pid, Clock::time_point deadline, std::string& socketPath)
{
    for (;;) {
        Processes::ProcessEntry entry;
        if (Processes::LookupProcess({1, UInt32(pid)}, entry) != noErr)
            return procNotFound;
        if (!entry.eventSocketPath.isEmpty()) {
            socketPath = entry.eventSocketPath.toStdString();
            return noErr;
        }
        if (entry.checkedIn)
            return procNotFound;  // it runs but takes no events
        if (Clock::now() >= deadline)
            return errAETimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// `staleConnection` is set when a connection kept from before turned out to have ended before
// anything was sent on it: the target may be gone, or be another process now.
OSErr SendToProcess(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                    const AEResolvedTarget& target, Clock::time_point deadline, AEIdleUPP idleProc,
                    bool& staleConnection)
{
    staleConnection = false;
    const int replyMode = sendMode & kAEReplyModeMask;
    std::string socketPath = target.socketPath;
    if (socketPath.empty()) {
        if (OSErr status = WaitForEventSocket(target.pid, deadline, socketPath); status != noErr)
            return status;
    }
    std::shared_ptr<AETransport::Connection> connection;
    bool reused = false;
    if (OSStatus status = AETransport::ConnectTo(target.pid, socketPath, connection, reused);
        status != noErr)
        return OSErr(status);
    std::string frame;
    std::uint32_t flags = std::uint32_t(sendMode) & AETransport::kFrameInteractionMask;
    if (replyMode != kAENoReply)
        flags |= AETransport::kFrameWantsReply;
    if (OSStatus status = AETransport::EncodeFrame(event, flags, frame); status != noErr)
        return OSErr(status);

    auto pending = std::make_shared<PendingReply>();
    if (replyMode != kAENoReply) {
        DescType type;
        Size size;
        if (OSErr err = AEGetAttributePtr(event, keyReturnIDAttr, typeSInt32, &type,
                                          &pending->returnID, sizeof pending->returnID, &size);
            err != noErr)
            return err;
        pending->queued = replyMode == kAEQueueReply;
    }
    // A waiting send without an idle procedure reads its reply itself (see AETransport.h).
    DirectRead direct(*connection, replyMode == kAEWaitReply && !idleProc);
    if (replyMode != kAENoReply) {
        if (OSStatus status = AETransport::ExpectReply(*connection, pending); status != noErr) {
            // The kept connection ended between being found and being used; nothing was sent.
            staleConnection = reused;
            return OSErr(status);
        }
    }
    bool peerWasGone = false;
    if (OSStatus status = AETransport::WriteFrame(*connection, frame, &peerWasGone);
        status != noErr) {
        AETransport::ForgetReply(*connection, pending);
        staleConnection = reused && peerWasGone;
        return OSErr(status);
    }
    if (replyMode != kAEWaitReply)
        return noErr;
    OSStatus status = direct.Active()
                          ? AETransport::ReadUntilFinished(connection, *pending, deadline)
                          : Wait(*pending, deadline, idleProc);
    AETransport::ForgetReply(*connection, pending);
    if (status == noErr) {
        std::lock_guard lock(pending->mutex);
        status = pending->status;
    }
    return TakeReply(*pending, status, reply);
}

}  // namespace

OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
             AESendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc, AEFilterUPP)
{
    if (reply)
        AEInitializeDesc(reply);
    if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    const int replyMode = sendMode & kAEReplyModeMask;
    if (replyMode == 0)
        return errAEUnknownSendMode;
    const Clock::time_point deadline = Deadline(timeOutInTicks);

    AEAddressDesc address{typeNull, nullptr};
    const OSStatus addressStatus =
        AEGetAttributeDesc(theAppleEvent, keyAddressAttr, typeWildCard, &address);
    AppleEvent scratch{typeNull, nullptr};
    AppleEvent* replyOut = reply ? reply : &scratch;
    OSErr err = noErr;
    // A kept connection found ended when the event is written is dropped, and the address is
    // resolved once more.
    for (bool retried = false;; retried = true) {
        OSStatus status = addressStatus;
        AEResolvedTarget target;
        if (status == errAEDescNotFound)
            status = AEResolveAddress(&address, &target);
        else if (status == noErr && !Recent().Find(address, target)) {
            status = AEResolveAddress(&address, &target);
            // A process still starting is looked up again next time, when it may take events.
            if (status == noErr && !target.isSelf && !target.socketPath.empty())
                Recent().Remember(address, target);
        }
        if (status != noErr) {
            err = OSErr(status);
            break;
        }
        if (target.isSelf) {
            err = SendToSelf(theAppleEvent, replyOut, sendMode, deadline, idleProc);
            break;
        }
        bool staleConnection = false;
        err = SendToProcess(theAppleEvent, replyOut, sendMode, target, deadline, idleProc,
                            staleConnection);
        if (!staleConnection || retried)
            break;
    }
    AEDisposeDesc(&address);
    AEDisposeDesc(&scratch);
    return err;
}

OSStatus AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                       SInt32 timeOutInTicks)
{
    return AESend(event, reply, sendMode, kAENormalPriority, timeOutInTicks, nullptr, nullptr);
}
