#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace Foundation {

namespace {

std::atomic<std::thread::id> sMainThread{};

// Set once the application has said it quits: from then on its event loop may never turn
// again, so a waiting caller must not wait for work that has not started.
std::atomic<bool> sApplicationQuitting{false};

void WatchForQuit(QCoreApplication* app)
{
    static std::mutex mutex;
    static const QCoreApplication* watched = nullptr;
    std::lock_guard guard(mutex);
    if (watched == app)
        return;
    watched = app;
    sApplicationQuitting = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { sApplicationQuitting = true; },
                     Qt::DirectConnection);
}

bool NoEventLoopLeft()
{
    return sApplicationQuitting || !QCoreApplication::instance() || QCoreApplication::closingDown();
}

// The shared state of one call handed to the main thread. The work runs unless the caller
// gave up before it started; `finished` is set once it ran or was discarded unrun.
struct MainThreadCall {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool cancelled = false;
    bool finished = false;
    std::exception_ptr failure;

    void finish()
    {
        {
            std::lock_guard guard(mutex);
            finished = true;
        }
        changed.notify_all();
    }
};

// Owned only by the queued event. Running it releases a waiting caller; so does its
// destruction, when Qt discards the event unrun (the application object goes away).
struct MainThreadRunner {
    MainThreadRunner(std::shared_ptr<MainThreadCall> theCall, bool isWaited)
        : call(std::move(theCall)), waited(isWaited)
    {
    }
    MainThreadRunner(const MainThreadRunner&) = delete;
    MainThreadRunner& operator=(const MainThreadRunner&) = delete;
    ~MainThreadRunner() { call->finish(); }

    std::shared_ptr<MainThreadCall> call;
    bool waited;

    void run()
    {
        {
            std::lock_guard guard(call->mutex);
            if (call->cancelled)
                return;
            call->started = true;
        }
        try {
            call->work();
        } catch (...) {
            if (waited)
                call->failure = std::current_exception();
            else
                qWarning("PerformOnMainThread: work that nobody waits for threw an exception; dropped");
        }
        // Released here, on the main thread, rather than when the runner goes: Qt may drop
        // the last reference to the queued functor on the posting thread, under its own
        // reference count, which leaves the caller free in a way race detectors cannot see.
        call->finish();
    }
};

void WaitForCall(MainThreadCall& call)
{
    using namespace std::chrono_literals;
    std::unique_lock guard(call.mutex);
    while (!call.finished) {
        if (!call.started && NoEventLoopLeft()) {
            call.cancelled = true;
            qWarning("PerformOnMainThread: the application is quitting; work for the main thread dropped");
            return;
        }
        call.changed.wait_for(guard, 50ms);
    }
}

}  // namespace

void SetMainThread()
{
    sMainThread = std::this_thread::get_id();
}

bool IsMainThread()
{
    const std::thread::id recorded = sMainThread;
    if (recorded != std::thread::id())
        return recorded == std::this_thread::get_id();
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void PerformOnMainThread(std::function<void()> work, bool waitUntilDone)
{
    if (!work)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    const bool onMainThread = IsMainThread();
    // Waiting on the event loop's own thread could never end: run at once instead.
    const bool onEventLoopThread = app && app->thread() == QThread::currentThread();
    if (waitUntilDone && (onMainThread || onEventLoopThread)) {
        work();
        return;
    }
    if (!app || QCoreApplication::closingDown()) {
        if (onMainThread)
            work();
        else
            qWarning("PerformOnMainThread: no application event loop; work for the main thread dropped");
        return;
    }
    WatchForQuit(app);
    if (!onMainThread && sApplicationQuitting) {
        qWarning("PerformOnMainThread: the application is quitting; work for the main thread dropped");
        return;
    }

    auto call = std::make_shared<MainThreadCall>();
    {
        // Set under the call's lock, which the main thread takes before it runs the work: that
        // orders everything this thread did before posting (the work's captures included)
        // before the run, in a way race detectors see through Qt's own event queue.
        std::lock_guard guard(call->mutex);
        call->work = std::move(work);
    }
    auto runner = std::make_shared<MainThreadRunner>(call, waitUntilDone);
    QMetaObject::invokeMethod(app, [runner] { runner->run(); }, Qt::QueuedConnection);
    runner.reset();  // the queued event now owns the runner alone

    if (!waitUntilDone)
        return;
    WaitForCall(*call);
    if (call->failure)
        std::rethrow_exception(call->failure);
}

}  // namespace Foundation
