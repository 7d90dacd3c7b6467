#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace Foundation {

namespace {

std::atomic<std::thread::id> sMainThread{};

// Set once the application has said it quits: from then on its event loop may never turn
// again, so a waiting caller must not wait for work that has not started.
std::atomic<bool> sApplicationQuitting{false};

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
    // `finished` as the waiting caller may read it without the lock while it spins.
    std::atomic<bool> done{false};
    std::exception_ptr failure;

    void finish()
    {
        {
            std::lock_guard guard(mutex);
            finished = true;
            done.store(true, std::memory_order_release);
        }
        changed.notify_all();
    }
};

// Owned only by the call queue below. Running it releases a waiting caller; a caller whose
// work never started once no event loop is left gives up by itself (WaitForCall).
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
        // What the work holds ends here, on the main thread, whoever lets go of the call last.
        call->work = nullptr;
        // Released here, as soon as the work ran, rather than when the runner goes.
        call->finish();
    }
};

// Calls for the application's thread pass through a queue under our own lock: everything the
// posting thread did before (the runner, the call and what the work captures) is ordered
// before the run in a way race detectors see, which Qt's event queue, ordered by locks inside
// the library, is not. The queued call that wakes the receiver carries nothing of ours (Qt
// makes it from the method's name); each post sends one, so a wake-up Qt discards (its
// application went away first) leaves nothing stuck: the next one runs what is waiting.
class MainThreadQueue final : public QObject {
    Q_OBJECT
public:
    void Post(std::shared_ptr<MainThreadRunner> runner)
    {
        {
            std::lock_guard guard(mMutex);
            mPending.push_back(std::move(runner));
        }
        mPosted.notify_all();
        QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
    }

    // Runs what is handed over, on the calling (main) thread, until `finished` turns true. The
    // flag is set through Finish, under this queue's lock, so its change is never missed.
    void ServeUntil(const bool& finished)
    {
        for (;;) {
            runPending();
            std::unique_lock guard(mMutex);
            mPosted.wait(guard, [&] { return finished || !mPending.empty(); });
            if (finished && mPending.empty())
                return;
        }
    }

    void Finish(bool& finished)
    {
        {
            std::lock_guard guard(mMutex);
            finished = true;
        }
        mPosted.notify_all();
    }

    // One piece of work at a time, taken from the front of the queue: work that runs an event
    // loop of its own (a modal alert) lets that loop go on with the work handed over after it,
    // in the order it was handed over, and nothing handed over before is held back to run
    // later than work handed over after it. A call runs at most as many pieces as were
    // waiting when it began, so a thread that keeps handing work over never keeps the main
    // thread from its other events; each piece handed over later has a call of its own.
    Q_INVOKABLE void runPending()
    {
        std::size_t waiting = 0;
        {
            std::lock_guard guard(mMutex);
            waiting = mPending.size();
        }
        for (; waiting > 0; --waiting) {
            std::shared_ptr<MainThreadRunner> runner;
            {
                std::lock_guard guard(mMutex);
                if (mPending.empty())
                    return;
                runner = std::move(mPending.front());
                mPending.pop_front();
            }
            runner->run();
            runner.reset();  // the runner ends here, on this thread
        }
    }

    // The application's aboutToQuit, connected by WatchForQuit.
    Q_SLOT void markQuitting() { sApplicationQuitting = true; }

private:
    std::mutex mMutex;
    std::condition_variable mPosted;
    std::deque<std::shared_ptr<MainThreadRunner>> mPending;
};

// Made while the program starts, on its main thread (where the application object lives), so
// that thread never reads a receiver another thread built. Never destroyed: a late call from a
// thread that outlives the program's exit still finds it.
MainThreadQueue* const sQueue = new MainThreadQueue;

// Watches the application for its quit. The first call may come from any thread, and the
// connection is destroyed with the application on the main thread: it is made by name, so that
// Qt builds and frees it wholly inside its library, with the locks it orders that by, rather
// than from a functor of ours built here (which ThreadSanitizer would see built on one thread
// and freed on another with nothing ordering the two).
void WatchForQuit(QCoreApplication* app)
{
    static std::mutex mutex;
    static const QCoreApplication* watched = nullptr;
    std::lock_guard guard(mutex);
    if (watched == app)
        return;
    watched = app;
    sApplicationQuitting = false;
    QObject::connect(app, SIGNAL(aboutToQuit()), sQueue, SLOT(markQuitting()), Qt::DirectConnection);
}

// How long a waiting caller keeps its processor before it sleeps: about what a short piece
// of work takes to be picked up and run by the main thread. Waking a sleeping thread costs
// tens of microseconds more, and more again while the main thread goes on with its own
// events on the processor it woke the caller on.
constexpr std::chrono::microseconds kSpinBeforeSleep{100};

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void WaitForCall(MainThreadCall& call)
{
    using namespace std::chrono_literals;
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    while (!call.done.load(std::memory_order_acquire)) {
        for (int i = 0; i < 64; ++i)
            CpuRelax();
        if (std::chrono::steady_clock::now() >= spinUntil)
            break;
    }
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

bool LetMainThreadStackGrowTo(std::size_t bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes)
        return false;
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_STACK, &limit) == 0;
}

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
    sQueue->Post(std::make_shared<MainThreadRunner>(call, waitUntilDone));

    if (!waitUntilDone)
        return;
    WaitForCall(*call);
    if (call->failure)
        std::rethrow_exception(call->failure);
}

void CallServingMainThread(const std::function<void()>& call)
{
    if (!IsMainThread()) {
        call();
        return;
    }
    bool finished = false;
    std::exception_ptr failure;
    std::thread caller([&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        sQueue->Finish(finished);
    });
    sQueue->ServeUntil(finished);
    caller.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace Foundation

#include "MainThread.moc"
