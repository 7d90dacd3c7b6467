// The dictionary's worker: the queue of rows, the thread that drains it, and the hand-overs
// between them (abort, suspension, stop).

#include "dictionary/DictionaryThread.h"

#include "dictionary/Dictionary.h"

#include "MacToolboxLib/SendAppleEvent.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

constexpr long kAbortStatus = -616;

// While the main thread waits for the worker it still runs the work queued for it (calls
// performed on the main thread, the replies of Apple events), which the worker's row may be
// waiting for; other events wait for the main thread's own loop.
void RunMainThreadWork()
{
    if (Foundation::IsMainThread() && QCoreApplication::instance() != nullptr)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void AbortPendingEvent(Dictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    if (const SInt32 returnID = dictionary->GetCurrentReturnID(); returnID != 0)
        QVX::AbortAppleEvent(returnID, kAbortStatus);
}

}  // namespace

// --- The queue -------------------------------------------------------------------------------

DictionaryThread::DictionaryThread(Dictionary* owner) : mOwner(owner) {}

DictionaryThread::~DictionaryThread()
{
    Stop();
}

void DictionaryThread::Stop()
{
    if (!mWorker)
        return;
    Suspend();
    mWorker->kill();
    mWorker.reset();
}

DictionaryWorkItem* DictionaryThread::GetCurrentItem() const
{
    return mWorker ? mWorker->currentItem() : nullptr;
}

void DictionaryThread::Enqueue(DictionaryWorkItem* item)
{
    if (item->IsDisposing())
        throw long(userCanceledErr);
    DictionaryWorkerThread* worker;
    {
        std::lock_guard guard(mMutex);
        // A row the worker is on now is queued all the same: its value may have been wanted
        // afresh (expanded, its key changed) after the fetch read it. The worker skips it if
        // the fetch under way has already left it up to date.
        if (std::find(mQueue.begin(), mQueue.end(), item) != mQueue.end())
            return;
        mQueue.push_back(item);
        if (!mWorker)
            mWorker = std::make_unique<DictionaryWorkerThread>(this);
        worker = mWorker.get();
    }
    worker->Wake();
}

void DictionaryThread::RemoveFromQueue(DictionaryWorkItem* item, bool withSubItems)
{
    if (withSubItems) {
        const std::vector<DictionaryWorkItem*> subItems = item->GetSubItems();
        for (DictionaryWorkItem* sub : subItems)
            RemoveFromQueue(sub, true);
    }
    mQueue.erase(std::remove(mQueue.begin(), mQueue.end(), item), mQueue.end());
}

void DictionaryThread::WaitUntilReleased(std::unique_lock<std::mutex>& lock,
                                         DictionaryWorkItem* item, bool returnWhenIdle)
{
    // 0.01 s, doubling while below 1 s, then 1 s each round; a released row wakes the wait at
    // once.
    float delay = 0.01f;
    // Once its event is aborted the row is on its way out: the wait goes on until the worker
    // has let it go, even though no event is under way any more meanwhile. A row put back into
    // the queue before that would be taken again by the cycle under way.
    bool aborted = false;
    while (mWorker && mWorker->currentItem() == item) {
        if (mOwner != nullptr && mOwner->GetCurrentReturnID() != 0) {
            AbortPendingEvent(mOwner);
            aborted = true;
        } else if (returnWhenIdle && !aborted) {
            return;
        }
        mReleased.wait_for(lock, std::chrono::duration<float>(delay));
        delay = delay < 1.0f ? delay * 2 : 1.0f;
        if (mWorker && mWorker->currentItem() == item) {
            lock.unlock();
            RunMainThreadWork();
            lock.lock();
        }
    }
}

void DictionaryThread::Dequeue(DictionaryWorkItem* item, DictionaryWorkItem*, bool withSubItems)
{
    std::unique_lock lock(mMutex);
    RemoveFromQueue(item, withSubItems);
    // The row may be destroyed as soon as this returns, so the worker must have let it go.
    WaitUntilReleased(lock, item, false);
}

bool DictionaryThread::Suspend()
{
    if (!mWorker)
        return true;
    mWorker->Hold();
    DictionaryWorkItem* current = nullptr;
    {
        // The worker takes its next row under the queue's lock after asking for holds, so
        // from here on it either is on `current` or takes no other row until Resume.
        std::unique_lock lock(mMutex);
        current = mWorker->currentItem();
        if (current == nullptr)
            return true;
        // The row stays alive: its event is aborted and, once the worker has let it go, it
        // goes back into the queue. Without an event under way the worker is left to finish.
        WaitUntilReleased(lock, current, true);
    }
    try {
        Enqueue(current);
    } catch (long) {
        // A row being disposed of is not put back.
    }
    return true;
}

void DictionaryThread::Resume()
{
    if (mWorker)
        mWorker->Release();
}

// --- The worker ------------------------------------------------------------------------------

DictionaryWorkerThread::DictionaryWorkerThread(DictionaryThread* owner) : mOwner(owner)
{
    mThread = std::thread([this] { performThread(); });
}

DictionaryWorkerThread::~DictionaryWorkerThread()
{
    kill();
}

void DictionaryWorkerThread::Wake()
{
    {
        std::lock_guard guard(mStateMutex);
        mWorkPending = true;
    }
    mStateChanged.notify_all();
}

void DictionaryWorkerThread::Hold()
{
    std::lock_guard guard(mStateMutex);
    ++mHolds;
}

bool DictionaryWorkerThread::IsHeld()
{
    std::lock_guard guard(mStateMutex);
    return mHolds > 0;
}

void DictionaryWorkerThread::Release()
{
    {
        std::lock_guard guard(mStateMutex);
        if (mHolds > 0)
            --mHolds;
        mWorkPending = true;
    }
    mStateChanged.notify_all();
}

void DictionaryWorkerThread::kill()
{
    std::unique_lock state(mStateMutex);
    mStopThread = true;
    while (mRunning) {
        mStateChanged.notify_all();
        // A row fetched meanwhile has its event aborted, so the worker reaches its loop's end.
        if (mCurrentItem.load() != nullptr)
            AbortPendingEvent(mOwner->GetOwner());
        mStateChanged.wait_for(state, std::chrono::milliseconds(10));
        if (mRunning) {
            state.unlock();
            RunMainThreadWork();
            state.lock();
        }
    }
    state.unlock();
    if (mThread.joinable())
        mThread.join();
}

void DictionaryWorkerThread::performThread()
{
    for (;;) {
        {
            std::unique_lock state(mStateMutex);
            mStateChanged.wait(state,
                               [this] { return mStopThread || (mWorkPending && mHolds == 0); });
            if (mStopThread)
                break;
            mWorkPending = false;
        }
        // One cycle: the rows queued now and meanwhile, the newest first. A hold stops it
        // between two rows; Release starts the next cycle with the rows left.
        std::unique_lock queue(mOwner->mMutex);
        while (!mOwner->mQueue.empty() && !mStopThread && !IsHeld()) {
            DictionaryWorkItem* item = mOwner->mQueue.back();
            mOwner->mQueue.pop_back();
            mCurrentItem = item;
            queue.unlock();
            // A failed or aborted fetch leaves the row as its own code left it.
            TryOr(false, [item] {
                if (item->ValueNeedsUpdating())
                    item->RefreshValue();
                return true;
            });
            queue.lock();
            mCurrentItem = nullptr;
            mOwner->mReleased.notify_all();
        }
    }
    {
        std::lock_guard state(mStateMutex);
        mRunning = false;
    }
    mStateChanged.notify_all();
}
