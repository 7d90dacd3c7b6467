// The hook through which delivered Apple events reach the main thread.

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEReceive.h"

#include <mutex>
#include <thread>

namespace {

struct MainThreadHook {
    std::mutex mutex;
    AEMainThreadDispatcher dispatcher;
    std::thread::id mainThread;
};

MainThreadHook& Hook()
{
    static MainThreadHook hook;
    return hook;
}

}  // namespace

void AESetMainThreadDispatcher(AEMainThreadDispatcher dispatcher)
{
    MainThreadHook& hook = Hook();
    std::lock_guard lock(hook.mutex);
    hook.mainThread = dispatcher ? std::this_thread::get_id() : std::thread::id();
    hook.dispatcher = std::move(dispatcher);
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
