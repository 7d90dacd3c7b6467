#pragma once
// The worker of an application's dictionary: a queue of browser rows whose values must be
// fetched from the running application with Apple events, and one background thread that
// fetches them one at a time, newest first, so that the object explorer stays responsive.
//
// Rows queue themselves when their value is wanted and leave the queue when they are removed.
// Leaving is safe at any moment: when the worker is on the row, Dequeue ends the
// dictionary's pending event with -616 and returns only after the worker has let the row go.
// The outline view brackets the expanding or collapsing of a row with Suspend and Resume.
//
// The queue is guarded by one mutex, never held while a row is fetched. The worker sleeps on
// a condition variable over its own state (work pending, holds, stop request), so no thread
// ever releases a lock another thread took.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Dictionary;

// A row whose value a dictionary's worker fetches: the rows of the value browser and the
// object explorer implement it.
class DictionaryWorkItem {
public:
    virtual ~DictionaryWorkItem() = default;
    // True while the row is being destroyed.
    virtual bool IsDisposing() const = 0;
    // The row's children, for taking a whole branch out of the queue.
    virtual std::vector<DictionaryWorkItem*> GetSubItems() const = 0;
    virtual bool ValueNeedsUpdating() const = 0;
    // Fetches the value (with Apple events through the dictionary) and brings the view in line.
    virtual void RefreshValue() = 0;
};

class DictionaryWorkerThread;

class DictionaryThread {
public:
    explicit DictionaryThread(Dictionary* owner);
    // Suspends and stops the worker; the queued rows are not touched.
    virtual ~DictionaryThread();
    DictionaryThread(const DictionaryThread&) = delete;
    DictionaryThread& operator=(const DictionaryThread&) = delete;

    // Queues a row (once), also while the worker is on it, so a value wanted again during its
    // fetch is fetched once more; the worker starts at the first row. A row being disposed of is
    // refused with -128 (thrown as `long`).
    void Enqueue(DictionaryWorkItem* item);
    // Takes a row, and with `withSubItems` its whole branch, out of the queue; when the worker
    // is on the row, aborts its event and waits until the worker has let it go, so the row
    // may be destroyed as soon as this returns. `caller` is the row on whose behalf the call
    // is made, or null; the wait is the same either way.
    void Dequeue(DictionaryWorkItem* item, DictionaryWorkItem* caller, bool withSubItems);
    // Stops the worker between two rows: it takes no other row until Resume, and the row in
    // progress goes back into the queue (its event, if one is under way, is aborted; without
    // one the worker finishes the row first). Always true.
    bool Suspend();
    // Releases what Suspend holds and wakes the worker.
    void Resume();
    // Suspends and stops the worker for good (the destructor does it too); the owner calls it
    // before anything the worker may use goes away.
    void Stop();

    Dictionary* GetOwner() const { return mOwner; }
    // The row the worker is fetching now, or null.
    DictionaryWorkItem* GetCurrentItem() const;

private:
    friend class DictionaryWorkerThread;

    void RemoveFromQueue(DictionaryWorkItem* item, bool withSubItems);   // mutex held
    // Waits (mutex held through `lock`) until the worker is off `item`, aborting the
    // dictionary's pending event on each round; with `returnWhenIdle` it returns at once when
    // no event was under way (after an abort it waits for the row's release all the same).
    void WaitUntilReleased(std::unique_lock<std::mutex>& lock, DictionaryWorkItem* item,
                           bool returnWhenIdle);

    Dictionary* mOwner;
    std::vector<DictionaryWorkItem*> mQueue;   // new rows at the back; served from the back
    std::mutex mMutex;
    std::condition_variable mReleased;         // the worker let a row go
    std::unique_ptr<DictionaryWorkerThread> mWorker;
};

// The background thread of a DictionaryThread.
class DictionaryWorkerThread {
public:
    explicit DictionaryWorkerThread(DictionaryThread* owner);
    // kill, then the thread is joined.
    ~DictionaryWorkerThread();
    DictionaryWorkerThread(const DictionaryWorkerThread&) = delete;
    DictionaryWorkerThread& operator=(const DictionaryWorkerThread&) = delete;

    DictionaryThread* owner() const { return mOwner; }
    DictionaryWorkItem* currentItem() const { return mCurrentItem.load(); }

    // Work is pending: starts a cycle unless the worker is held.
    void Wake();
    void Hold();
    void Release();
    // True while a Hold is not yet released: the worker takes no further row.
    bool IsHeld();
    // Stops the thread: wakes it with the stop request set and aborts the event of every row
    // it fetches meanwhile, until it has ended.
    void kill();

private:
    friend class DictionaryThread;

    void performThread();

    DictionaryThread* mOwner;
    std::atomic<DictionaryWorkItem*> mCurrentItem{nullptr};   // changed under the queue mutex
    std::atomic<bool> mStopThread{false};

    std::mutex mStateMutex;
    std::condition_variable mStateChanged;
    bool mWorkPending = false;
    int mHolds = 0;
    bool mRunning = true;   // the thread has not left its loop

    std::thread mThread;
};
