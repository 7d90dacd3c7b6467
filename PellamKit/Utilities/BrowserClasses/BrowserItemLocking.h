#pragma once
// The lock every value row carries.
//
// Rows are read and changed by the main thread (the outline draws and edits them), by script
// threads (a paused script refreshes its variables) and by dictionary workers. Each row has a
// recursive mutex that knows its owner and how often the owner holds it, so that a thread can
// give back every level it holds before it waits for the main thread, and take them all back
// afterwards. The standard recursive mutex cannot tell whether the calling thread holds it.
//
// Lock order: the process-wide scripting lock first, then row mutexes, a parent's before a
// child's. A thread that waits for the main thread gives back every row level it holds and
// hands its hold of the scripting lock over for the wait (Foundation's
// PerformOnMainThreadHandingOver), so the main thread (which takes both while it draws) can
// always run.

#include <condition_variable>
#include <mutex>
#include <thread>

class CBrowserItemMutex {
public:
    CBrowserItemMutex() = default;
    CBrowserItemMutex(const CBrowserItemMutex&) = delete;
    CBrowserItemMutex& operator=(const CBrowserItemMutex&) = delete;

    void lock();
    bool try_lock();
    // Gives back one level; the calling thread must hold the mutex.
    void unlock();
    // Gives back one level when the calling thread holds the mutex; false when it does not.
    bool ReleaseOnce();
    bool HeldByCurrentThread() const;
    // How often the calling thread holds the mutex (0 when it does not).
    unsigned LevelsHeldByCurrentThread() const;

private:
    mutable std::mutex mGuard;
    std::condition_variable mFree;
    std::thread::id mOwner;
    unsigned mCount = 0;
};
