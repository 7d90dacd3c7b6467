#pragma once
// The main thread and work handed to it: the one way the program's threads reach the main
// thread. The program records its main thread once at start-up; other threads that need the
// user interface perform that work on the main thread's event loop (the application object's
// thread), optionally waiting until it has run. Work handed over here passes through a queue
// under our own lock, so that ThreadSanitizer sees everything the handing thread did before as
// ordered before the run; a lambda queued to Qt's event queue from another thread would not be
// (Qt orders that hand-off inside its own, uninstrumented library).

#include <cstddef>
#include <functional>

namespace Foundation {

// Records the calling thread as the main thread.
void SetMainThread();

// Lets the main thread's stack grow to `bytes` (scripts run on it may recurse deep) by raising the
// soft stack limit, which the system checks each time the main thread's stack grows; a limit
// already higher, or unlimited, is kept. Call at the start of main, before anything measures
// the stack. False when the hard limit does not allow it.
bool LetMainThreadStackGrowTo(std::size_t bytes);

// True on the recorded main thread. Before SetMainThread the application object's thread
// counts as the main thread; without one, no thread does.
bool IsMainThread();

// Runs `work` on the main thread.
// - On the main thread with waitUntilDone it runs at once; without waiting it is queued to the
//   next turn of the event loop.
// - From another thread it is queued to the application object's event loop; with
//   waitUntilDone the caller blocks until it has run, and an exception it throws is rethrown
//   to the caller. (Without waiting, such an exception is logged and dropped.)
// - When there is no event loop left to run it, the work is dropped with a warning and a
//   waiting caller returns at once: without an application object (not yet made, or already
//   destroyed), once the application has announced that it quits, or when the queued work is
//   discarded unrun. Running it on the caller instead would race the main thread's teardown.
//   Work that has begun to run is always waited for. On the main thread without an
//   application object, it simply runs at once.
void PerformOnMainThread(std::function<void()> work, bool waitUntilDone);

// Runs `work` on the main thread and waits for it, as PerformOnMainThread(work, true) does; a
// caller on another thread hands its hold of a lock over for the wait, so that the main thread,
// which may need that lock to run `work`, can take it meanwhile. `LockHandOver` is that lock's
// hand-over guard: made, it gives the caller's hold back; destroyed, it takes it again (the
// scripting lock's SOSALockHandOver). On the main thread `work` simply runs.
template <typename LockHandOver>
void PerformOnMainThreadHandingOver(std::function<void()> work)
{
    if (IsMainThread()) {
        PerformOnMainThread(std::move(work), true);
        return;
    }
    const LockHandOver handOver;
    PerformOnMainThread(std::move(work), true);
}

// Makes a call that may wait for threads which themselves wait for the main thread (stopping
// them and joining them, say). On the main thread the call is made on a thread of its own,
// acting for the main thread (locks the main thread holds stay held for it), while the main
// thread goes on running the work other threads hand it through PerformOnMainThread, and
// nothing else, until the call returns; an exception it throws is rethrown here. On any other
// thread the call is simply made.
void CallServingMainThread(const std::function<void()>& call);

}  // namespace Foundation
