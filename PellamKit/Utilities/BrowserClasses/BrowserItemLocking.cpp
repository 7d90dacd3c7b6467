#include "BrowserItemLocking.h"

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
