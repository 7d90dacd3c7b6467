#pragma once
// The lock that serialises the calls into one component instance. The thread that holds it
// may take it again (a host's procedure calling back into the instance while a script
// runs). A holder that has to wait for another thread which may call into the instance (a
// debugger stopped at a statement, a host's procedure handing its own lock over) lets go of
// every level it holds for the length of a Suspension and takes them all back afterwards.
//
// Suspensions end in the reverse order of their start: a call made meanwhile (a script run
// from another thread, say) may itself let go of the lock in a Suspension, and the one that
// started first takes the lock back only once that call has come back and finished. The
// state a run leaves in the interpreter while it waits (its chain of frames, its debugger,
// its stack limit) is thus always the innermost when it goes on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace AppleScript {

class InstanceLock {
public:
    void lock()
    {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = 1;
    }

    bool try_lock()
    {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock())
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }

    void unlock()
    {
        if (--depth_ == 0) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            mutex_.unlock();
        }
    }

    bool heldByThisThread() const { return heldBy(std::this_thread::get_id()); }
    // The same for a caller that knows its thread's id already.
    bool heldBy(std::thread::id thread) const { return owner_.load(std::memory_order_relaxed) == thread; }

    // Called, with nothing held, while a Suspension waits for a later one to finish.
    using WaitHook = void (*)(void* context);

    // Releases every level the calling thread holds (nothing when it holds none) and takes
    // them back when it goes, once every Suspension begun after it has ended. While it
    // waits for those, `whileWaiting` is called every tenth of a second: a host that hands
    // its own lock over in its active procedure lets the later call go on that way.
    class Suspension {
    public:
        explicit Suspension(InstanceLock& lock, WaitHook whileWaiting = nullptr, void* context = nullptr)
            : lock_(lock), whileWaiting_(whileWaiting), context_(context)
        {
            if (!lock_.heldByThisThread())
                return;
            depth_ = lock_.depth_;
            lock_.depth_ = 0;
            lock_.owner_.store(std::thread::id(), std::memory_order_relaxed);
            lock_.suspended_.push_back(this);
            lock_.mutex_.unlock();
        }
        ~Suspension()
        {
            if (depth_ == 0)
                return;
            std::unique_lock held(lock_.mutex_);
            while (lock_.suspended_.back() != this) {
                if (!whileWaiting_) {
                    lock_.resumed_.wait(held);
                } else if (lock_.resumed_.wait_for(held, std::chrono::milliseconds(100)) == std::cv_status::timeout
                           && lock_.suspended_.back() != this) {
                    held.unlock();
                    whileWaiting_(context_);
                    held.lock();
                }
            }
            lock_.suspended_.pop_back();
            held.release();
            lock_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
            lock_.depth_ = depth_;
            lock_.resumed_.notify_all();
        }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        InstanceLock& lock_;
        WaitHook whileWaiting_;
        void* context_;
        int depth_ = 0;
    };

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // touched only by the holder
    // Suspensions under way, the latest last, and the signal that one ended; under mutex_.
    std::vector<const Suspension*> suspended_;
    std::condition_variable resumed_;
};

}  // namespace AppleScript
