// QVX::SendAppleEvent and the table of pending sends: the reply handler, the abort call and
// the watchdog that end their waits.

#include "MacToolboxLib/SendAppleEvent.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/ConditionLock.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Clock = Foundation::ConditionLock::Clock;

constexpr long kAbortThreadStatus = -616;

// One pending send. `event` is a plain copy of the caller's descriptor (the caller keeps it
// alive until the send returns). Under sQueuedEventsMutex: status, reply, answered.
struct QueuedAE {
    long status = noErr;
    AEDesc event{typeNull, nullptr};
    CAEDesc reply;
    bool answered = false;
    Foundation::ConditionLock lock{0};  // 1 once the wait has ended
};

// Keyed by return ID. Two sends of one event (one return ID) each keep their own record; a
// reply answers the oldest one still waiting. Shared, because whoever ends a wait still holds
// the record's condition lock for a moment after the waiter may have woken and left.
std::multimap<SInt32, std::shared_ptr<QueuedAE>> sQueuedEvents;
std::mutex sQueuedEventsMutex;

// Ends a record's wait with a status (and a reply, when one came). Called with the mutex held;
// the record's lock is free at condition 0 while the record is unanswered.
void EndWaitLocked(QueuedAE& record, long status, CAEDesc* reply)
{
    record.lock.lockWhenCondition(0);
    record.status = status;
    if (reply)
        record.reply.Aquire(*reply);
    record.answered = true;
}

// The reply handler: run for every 'aevt'/'ansr' event the platform delivers.
OSErr AnswerEventHandler(const AppleEvent* replyEvent, AppleEvent*, SRefCon)
{
    try {
        CAEDesc local;
        if (replyEvent && replyEvent->descriptorType != typeNull && replyEvent->dataHandle)
            local.Copy(replyEvent);
        const SInt32 returnID = local.GetReturnID();

        std::shared_ptr<QueuedAE> record;
        {
            std::lock_guard guard(sQueuedEventsMutex);
            auto [first, last] = sQueuedEvents.equal_range(returnID);
            for (auto it = first; it != last && !record; ++it)
                if (!it->second->answered)
                    record = it->second;
            if (!record)
                return errAEEventNotHandled;
            // An error number that cannot be read still ends the wait, with the reading's
            // status: the reply is handed over all the same.
            long status = noErr;
            DescType type;
            Size size;
            if (AESizeOfParam(&local, keyErrorNumber, &type, &size) == noErr) {
                try {
                    CAEDesc number(&local, keyErrorNumber, typeWildCard);
                    status = number.GetLong();
                } catch (long failure) {
                    status = failure;
                }
            }
            EndWaitLocked(*record, status, &local);
        }
        record->lock.unlockWithCondition(1);
        return noErr;
    } catch (long status) {
        return OSErr(status);
    } catch (...) {
        return errAEEventFailed;
    }
}

// Installs the reply handler once per process; the first failure is thrown, and the
// installation is not tried again.
void InstallAnswerHandler()
{
    static std::once_flag once;
    static OSErr installed = noErr;
    bool first = false;
    std::call_once(once, [&first] {
        first = true;
        installed = AEInstallEventHandler(kCoreEventClass, kAEAnswer,
                                          NewAEEventHandlerUPP(AnswerEventHandler), nullptr, false);
    });
    if (first)
        FailOSErr(installed);
}

Clock::time_point LockDeadline(long timeout)
{
    if (timeout == kNoTimeOut)
        return Clock::time_point::max();
    if (timeout == kAEDefaultTimeout)
        return Clock::now() + std::chrono::seconds(kAEDefaultTimeoutSeconds);
    return Clock::now() + std::chrono::milliseconds(std::max(timeout, 0L) * 1000 / 60);
}

bool Answered(const QueuedAE& record)
{
    std::lock_guard guard(sQueuedEventsMutex);
    return record.answered;
}

// The main thread's wait: keeps the event loop turning (it runs the reply handler) and asks
// the idle procedure after each pass. The status that ends the wait, or noErr when answered.
long WaitPumpingEvents(const QueuedAE& record, long timeout, QVX::SendIdleProc idleProc,
                       void* idleContext)
{
    if (!idleProc(idleContext))
        return errAEWaitCanceled;
    const Clock::time_point start = Clock::now();
    const auto limit = timeout == kAEDefaultTimeout
                           ? std::chrono::milliseconds(kAEDefaultTimeoutSeconds * 1000)
                           : std::chrono::milliseconds(std::max(timeout, 0L) * 1000 / 60);
    while (!Answered(record)) {
        if (timeout != kNoTimeOut && Clock::now() - start > limit)
            return errAETimeout;
        {
            QEventLoop loop;
            QTimer wake;  // its firing wakes the loop at the latest after 0.3 s
            wake.setSingleShot(true);
            wake.start(300);
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        if (Answered(record))
            break;
        if (!idleProc(idleContext))
            return errAEWaitCanceled;
    }
    return noErr;
}

// Ends the wait of an unanswered record whose target process is gone.
bool TargetIsGone(const QueuedAE& record)
{
    AEAddressDesc address{typeNull, nullptr};
    if (AEGetAttributeDesc(&record.event, keyAddressAttr, typeWildCard, &address) != noErr)
        return false;
    AEResolvedTarget target;
    const OSStatus status = AEResolveAddress(&address, &target);
    AEDisposeDesc(&address);
    return status == procNotFound;
}

}  // namespace

namespace QVX {

long SendAppleEvent(const AEDesc* event, AEDesc* reply, long sendMode, short, long timeout,
                    SendIdleProc idleProc, void* idleContext)
{
    InstallAnswerHandler();
    const CAEDescReader eventReader = event ? CAEDescReader(*event) : CAEDescReader();
    const SInt32 returnID = eventReader.GetReturnID();

    auto record = std::make_shared<QueuedAE>();
    record->event = *event;
    std::multimap<SInt32, std::shared_ptr<QueuedAE>>::iterator entry;
    {
        std::lock_guard guard(sQueuedEventsMutex);
        entry = sQueuedEvents.emplace(returnID, record);
    }

    long chosenMode = sendMode;
    if ((sendMode & 0xF) == kAEWaitReply && reply)
        chosenMode = (sendMode & ~0xFL) | kAEQueueReply;
    long result = AESendMessage(event, reply, AESendMode(chosenMode), kAEDefaultTimeout);

    bool holdsLock = false;
    if (result == noErr && (chosenMode & 0xF) == kAEQueueReply) {
        long waitStatus = noErr;
        if (idleProc)
            waitStatus = WaitPumpingEvents(*record, timeout, idleProc, idleContext);
        else
            holdsLock = record->lock.lockWhenCondition(1, LockDeadline(timeout));
        std::lock_guard guard(sQueuedEventsMutex);
        if (record->answered) {
            result = record->status;
            if (reply) {
                *reply = static_cast<const AEDesc&>(record->reply);
                AEInitializeDesc(&record->reply);
            }
        } else {
            result = waitStatus != noErr ? waitStatus : long(errAETimeout);
        }
    }

    {
        std::lock_guard guard(sQueuedEventsMutex);
        sQueuedEvents.erase(entry);
    }
    if (holdsLock)
        record->lock.unlock();
    record.reset();  // frees it, disposing of any reply it still holds

    if (result == kAbortThreadStatus)
        throw AbortThreadException(returnID);
    return result;
}

void AbortAppleEvent(long returnID, long status) noexcept
{
    try {
        std::lock_guard guard(sQueuedEventsMutex);
        auto [first, last] = sQueuedEvents.equal_range(SInt32(returnID));
        for (auto it = first; it != last; ++it) {
            QueuedAE& record = *it->second;
            if (!record.answered && record.lock.condition() == 0) {
                EndWaitLocked(record, status, nullptr);
                record.lock.unlockWithCondition(1);
            }
        }
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("Waiting events were not ended with the abort status"));
    }
}

void WatchForDeadEvents() noexcept
{
    try {
        std::lock_guard guard(sQueuedEventsMutex);
        for (auto& [returnID, record] : sQueuedEvents) {
            if (record->answered || record->lock.condition() != 0)
                continue;
            if (!TargetIsGone(*record))
                continue;
            EndWaitLocked(*record, connectionInvalid, nullptr);
            record->lock.unlockWithCondition(1);
        }
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("Waits on events whose target has gone were not ended"));
    }
}

}  // namespace QVX
