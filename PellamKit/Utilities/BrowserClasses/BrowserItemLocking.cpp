#include "BrowserItemLocking.h"

#include "services/OSALock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <deque>
#include <exception>
#include <memory>

void CBrowserItemMutex::lock()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(mGuard);
    if (mCount > 0 && mOwner == self) {
        ++mCount;
        return;
    }
    mFree.wait(guard, [&] { return mCount == 0; });
    mOwner = self;
    mCount = 1;
}

bool CBrowserItemMutex::try_lock()
{
    const auto self = std::this_thread::get_id();
    std::lock_guard guard(mGuard);
    if (mCount > 0 && mOwner != self)
        return false;
    mOwner = self;
    ++mCount;
    return true;
}

void CBrowserItemMutex::unlock()
{
    ReleaseOnce();
}

bool CBrowserItemMutex::ReleaseOnce()
{
    std::lock_guard guard(mGuard);
    if (mCount == 0 || mOwner != std::this_thread::get_id())
        return false;
    if (--mCount == 0) {
        mOwner = {};
        mFree.notify_one();
    }
    return true;
}

bool CBrowserItemMutex::HeldByCurrentThread() const
{
    std::lock_guard guard(mGuard);
    return mCount > 0 && mOwner == std::this_thread::get_id();
}

unsigned CBrowserItemMutex::LevelsHeldByCurrentThread() const
{
    std::lock_guard guard(mGuard);
    return mCount > 0 && mOwner == std::this_thread::get_id() ? mCount : 0;
}

bool BrowserIsMainThread()
{
    auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

namespace {

// Work for the main thread from rows on other threads. It passes through a queue under our
// own lock: whatever the posting thread did before (the work's captures, the objects they
// point to) is ordered before the run in a way thread checkers see, which Qt's event queue,
// ordered by locks inside the library, is not. The event that wakes the main thread carries
// nothing; it only makes the receiver run what the queue holds, in the order it came. It is a
// queued call (Qt makes it, so none of its memory is ours), which the main thread also runs
// while it waits for a worker.
class MainThreadHandOver final : public QObject {
    Q_OBJECT
public:
    // The receiver, made on the main thread while the program starts (so the main thread
    // never reads an object another thread built); null while there is no application to
    // deliver its calls.
    static MainThreadHandOver* Shared();

    // Queues `work` to run on the main thread unless `context` has gone by then.
    void Post(QObject* context, std::function<void()> work)
    {
        bool wake = false;
        {
            std::lock_guard guard(mMutex);
            mPending.push_back({QPointer<QObject>(context), std::move(work)});
            wake = !mWakePosted;
            mWakePosted = true;
        }
        if (wake)
            QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
    }

    Q_INVOKABLE void runPending()
    {
        std::deque<Entry> pending;
        {
            std::lock_guard guard(mMutex);
            pending.swap(mPending);
            mWakePosted = false;
        }
        for (Entry& entry : pending) {
            try {
                if (entry.context)
                    entry.work();
            } catch (...) {
                qWarning("BrowserPerformOnMainThread: work for the main thread threw an exception; dropped");
            }
            // Destroyed here, on the main thread, whether it ran or not.
            entry.work = nullptr;
        }
    }

private:
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::mutex mMutex;
    std::deque<Entry> mPending;
    bool mWakePosted = false;
};

MainThreadHandOver* const sHandOver = new MainThreadHandOver;

MainThreadHandOver* MainThreadHandOver::Shared()
{
    return QCoreApplication::instance() ? sHandOver : nullptr;
}

// The caller's side of BrowserPerformOnMainThreadAndWait: released once the work ran, or was
// dropped unrun when its context went away.
struct WaitedCall {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr failure;
};

// Owned by the queued work alone, so its end (after the run, or unrun) releases the caller.
struct WaitedCallRelease {
    explicit WaitedCallRelease(std::shared_ptr<WaitedCall> theCall) : call(std::move(theCall)) {}
    WaitedCallRelease(const WaitedCallRelease&) = delete;
    WaitedCallRelease& operator=(const WaitedCallRelease&) = delete;
    ~WaitedCallRelease()
    {
        {
            std::lock_guard guard(call->mutex);
            call->finished = true;
        }
        call->changed.notify_all();
    }
    std::shared_ptr<WaitedCall> call;
};

}  // namespace

void BrowserPerformOnMainThreadAndWait(QObject* context, const std::function<void()>& work)
{
    if (BrowserIsMainThread() || !context) {
        if (BrowserIsMainThread())
            work();
        return;
    }
    MainThreadHandOver* handOver = MainThreadHandOver::Shared();
    if (!handOver)
        return;
    auto call = std::make_shared<WaitedCall>();
    {
        SOSALockHandOver scripting;
        auto release = std::make_shared<WaitedCallRelease>(call);
        handOver->Post(context, [release, &work] {
            try {
                work();
            } catch (...) {
                release->call->failure = std::current_exception();
            }
        });
        release.reset();  // the queued work now owns it alone
        std::unique_lock guard(call->mutex);
        call->changed.wait(guard, [&] { return call->finished; });
    }
    if (call->failure)
        std::rethrow_exception(call->failure);
}

void BrowserPerformOnMainThread(QObject* context, std::function<void()> work)
{
    if (!context)
        return;
    if (MainThreadHandOver* handOver = MainThreadHandOver::Shared())
        handOver->Post(context, std::move(work));
}

#include "BrowserItemLocking.moc"
