// The hook through which delivered Apple events reach the main thread, and the main loop of a
// process that serves its events on that thread itself.

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AETransport.h"

#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

struct MainThreadHook {
    std::mutex mutex;
    AEMainThreadDispatcher dispatcher;
    std::thread::id mainThread;
    bool serving = false;  // the dispatcher is the serving queue below
};

MainThreadHook& Hook()
{
    static MainThreadHook hook;
    return hook;
}

// Work for a thread that serves its events itself: what other threads post wakes its wait
// through an eventfd; what it posts itself (the events it reads) runs as its wait ends.
class ServingQueue {
public:
    static ServingQueue& Shared()
    {
        static ServingQueue* queue = new ServingQueue;  // lives until exit, as the I/O thread
        return *queue;
    }

    int WakeFd() const { return m_wake; }

    void Push(std::function<void()> work, bool fromServingThread)
    {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        if (!fromServingThread) {
            std::uint64_t one = 1;
            [[maybe_unused]] ssize_t ignored = ::write(m_wake, &one, sizeof one);
        }
    }

    // Runs the work waiting now, in order; false when there was none.
    bool RunWaiting()
    {
        std::uint64_t count;
        [[maybe_unused]] ssize_t ignored = ::read(m_wake, &count, sizeof count);
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(m_mutex);
            work.swap(m_work);
        }
        for (auto& piece : work)
            piece();
        return !work.empty();
    }

private:
    ServingQueue() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    const int m_wake;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

void InstallDispatcher(AEMainThreadDispatcher dispatcher, bool serving)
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
    if (serving != wasServing)
        AETransport::SetInboundServed(serving);
}

}  // namespace

void AESetMainThreadDispatcher(AEMainThreadDispatcher dispatcher)
{
    InstallDispatcher(std::move(dispatcher), false);
}

void AEServeEventsOnThisThread()
{
    InstallDispatcher(
        [](std::function<void()> work) { ServingQueue::Shared().Push(std::move(work), AEIsMainThread()); },
        true);
}

bool AEWaitForEvents(std::chrono::milliseconds timeout)
{
    {
        MainThreadHook& hook = Hook();
        std::lock_guard lock(hook.mutex);
        if (!hook.serving || hook.mainThread != std::this_thread::get_id())
            return false;
    }
    ServingQueue& queue = ServingQueue::Shared();
    if (queue.RunWaiting())
        return true;
    const auto limit = std::min<std::chrono::milliseconds::rep>(timeout.count(), 1 << 30);
    AETransport::ServeInbound(queue.WakeFd(), limit < 0 ? -1 : int(limit));
    return queue.RunWaiting();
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
