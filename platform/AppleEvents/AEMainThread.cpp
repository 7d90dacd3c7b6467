// The hook through which delivered Apple events reach the main thread, and the main loop of a
// process that serves its events on that thread itself.

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AETransport.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

struct MainThreadHook {
    std::mutex mutex;
    AEMainThreadDispatcher dispatcher;
    std::thread::id mainThread;
    bool serving = false;  // the thread reads its events itself (AEServeEventsOnThisThread)
};

MainThreadHook& Hook()
{
    static MainThreadHook hook;
    return hook;
}

// Work for a thread that serves its events itself: each piece handed over is signalled on an
// eventfd in the serving set, so that the thread's wait (its own, or its event loop's) ends.
class ServingQueue {
public:
    static ServingQueue& Shared()
    {
        static ServingQueue* queue = new ServingQueue;  // lives until exit, as the I/O thread
        return *queue;
    }

    int WakeFd() const { return m_wake; }

    void Push(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        // One signal stands until the queue is next run: the eventfd is written only when none
        // does, so it holds a count exactly while m_signalled is set.
        if (!m_signalled.exchange(true)) {
            std::uint64_t one = 1;
            [[maybe_unused]] ssize_t ignored = ::write(m_wake, &one, sizeof one);
        }
    }

    // Runs the work waiting now, one piece at a time and in order (a piece that turns the
    // event loop meanwhile runs the next ones itself). What comes meanwhile has signalled
    // again and runs next time. Without a signal there is nothing to run and nothing to read,
    // as after every event served while no work was handed over.
    void RunWaiting()
    {
        if (!m_signalled.load())
            return;
        std::uint64_t signals;
        [[maybe_unused]] ssize_t ignored = ::read(m_wake, &signals, sizeof signals);
        // Cleared after the read: work pushed from here on signals afresh, and work pushed
        // before is in the queue when it is measured below.
        m_signalled.store(false);
        std::size_t waiting;
        {
            std::lock_guard lock(m_mutex);
            waiting = m_work.size();
        }
        for (; waiting > 0; --waiting) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_work.empty())
                    break;
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
        }
    }

private:
    ServingQueue() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    const int m_wake;
    std::atomic<bool> m_signalled{false};
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

// The serving set of the thread that serves its events; -1 when none does.
int gServingFd = -1;

// Set on the serving thread while it reads its inbound connections: the events it reads are
// dispatched there and then, in the order they came, rather than queued behind the loop's
// other work.
thread_local bool tReadingInbound = false;

// Sets tReadingInbound for a scope, and gives back what it was.
class ReadingInbound {
public:
    explicit ReadingInbound(bool reading) : m_was(tReadingInbound) { tReadingInbound = reading; }
    ~ReadingInbound() { tReadingInbound = m_was; }
    ReadingInbound(const ReadingInbound&) = delete;
    ReadingInbound& operator=(const ReadingInbound&) = delete;

private:
    const bool m_was;
};

// Installs `dispatcher` for the calling thread; `serving` when the thread serves its events
// itself, `wakeFd` then signalling the work the dispatcher hands it (-1 when its event loop
// has a queue of its own).
void InstallDispatcher(AEMainThreadDispatcher dispatcher, bool serving, int wakeFd)
{
    bool wasServing;
    {
        MainThreadHook& hook = Hook();
        std::lock_guard lock(hook.mutex);
        hook.mainThread = dispatcher ? std::this_thread::get_id() : std::thread::id();
        hook.dispatcher = std::move(dispatcher);
        wasServing = hook.serving;
        hook.serving = serving;
    }
    if (serving || wasServing) {
        const int set = AETransport::SetInboundServed(serving, wakeFd);
        gServingFd = serving ? set : -1;
    }
}

bool OnServingThread()
{
    MainThreadHook& hook = Hook();
    std::lock_guard lock(hook.mutex);
    return hook.serving && hook.mainThread == std::this_thread::get_id();
}

}  // namespace

void AESetMainThreadDispatcher(AEMainThreadDispatcher dispatcher)
{
    InstallDispatcher(std::move(dispatcher), false, -1);
}

int AEServeEventsOnThisThread(AEMainThreadDispatcher dispatcher)
{
    ServingQueue& queue = ServingQueue::Shared();
    const bool ownQueue = !dispatcher;
    if (ownQueue)
        dispatcher = [](std::function<void()> work) { ServingQueue::Shared().Push(std::move(work)); };
    InstallDispatcher(std::move(dispatcher), true, ownQueue ? queue.WakeFd() : -1);
    return gServingFd;
}

namespace {

// Reads the inbound connections, waiting up to `timeoutMs` for something to come, then runs
// the work handed to the thread.
void ServeOnThisThread(int timeoutMs)
{
    {
        const ReadingInbound reading(true);
        AETransport::ServePending(timeoutMs);
    }
    ServingQueue::Shared().RunWaiting();
}

}  // namespace

void AEServePending()
{
    if (OnServingThread())
        ServeOnThisThread(0);
}

void AEWaitForEvents(std::chrono::milliseconds timeout)
{
    if (!OnServingThread())
        return;
    const auto limit = std::min<std::chrono::milliseconds::rep>(timeout.count(), 1 << 30);
    const int timeoutMs = limit < 0 ? -1 : int(limit);
    // The wait is the serving set's own, which the queue's eventfd is part of: a timeout or a
    // signal ends it with nothing served, and the caller looks at its state.
    if (gServingFd >= 0) {
        ServeOnThisThread(timeoutMs);
        return;
    }
    // Without a serving set the listener thread reads the events and hands them over through
    // the queue's eventfd.
    pollfd entry{ServingQueue::Shared().WakeFd(), POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) > 0)
        ServeOnThisThread(0);
}

bool AEIsMainThread()
{
    MainThreadHook& hook = Hook();
    std::lock_guard lock(hook.mutex);
    return hook.dispatcher && hook.mainThread == std::this_thread::get_id();
}

namespace AEInternal {

bool PostToMainThread(std::function<void()> work)
{
    if (tReadingInbound) {
        // What the handler does may post work of its own: that goes the usual way.
        const ReadingInbound handling(false);
        work();
        return true;
    }
    AEMainThreadDispatcher dispatcher;
    {
        MainThreadHook& hook = Hook();
        std::lock_guard lock(hook.mutex);
        dispatcher = hook.dispatcher;
    }
    if (!dispatcher)
        return false;
    dispatcher(std::move(work));
    return true;
}

}  // namespace AEInternal
