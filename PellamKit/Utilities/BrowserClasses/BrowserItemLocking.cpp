#include "BrowserItemLocking.h"

#include "services/OSALock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <exception>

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

// The queued half of BrowserPerformOnMainThreadAndWait, kept a function of its own so that
// thread checkers can name the hand-off through Qt's queue, which they cannot see into.
[[gnu::noinline]] void BrowserPerformOnMainThreadQueuedWork(const std::function<void()>& work,
                                                            std::exception_ptr& failure)
{
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
}

}  // namespace

void BrowserPerformOnMainThreadAndWait(QObject* context, const std::function<void()>& work)
{
    if (BrowserIsMainThread() || !context) {
        if (BrowserIsMainThread())
            work();
        return;
    }
    std::exception_ptr failure;
    {
        SOSALockHandOver handOver;
        QMetaObject::invokeMethod(
            context,
            [&] { BrowserPerformOnMainThreadQueuedWork(work, failure); },
            Qt::BlockingQueuedConnection);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void BrowserPerformOnMainThread(QObject* context, std::function<void()> work)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}
