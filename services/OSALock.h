#pragma once
// The process-wide scripting lock. Every call into a scripting component is made while the
// calling thread's side holds it: side 1 is the main thread, side 2 the group of all other
// threads. Background threads share side 2 with each other; only the main thread is kept
// apart from them. The lock's condition says who holds it: 0 free, 1 main, 2 background.
//
// Side 2 is held in shares: each background thread that takes the lock (or resumes after a
// hand-over) holds one share, and the lock is freed only when the last share is given back,
// so the main thread never runs a scripting call beside a background one. On the main thread
// the lock is re-entrant by side: nested acquires do not wait and only the outermost one
// gives it back. On a background thread nested acquires on the same thread do not take a
// second share.
//
// A holder that must wait for another thread or process (a reply, the user, a pause) hands
// its side's hold over with SuspendOSALock and takes it back with ResumeOSALock. A thread
// hands over only what its own side holds: a suspend on a thread whose side does not hold
// the lock hands over nothing and returns 0.

#include "Foundation/ConditionLock.h"

// The process's lock, made with condition 0 on the first call and kept to the end.
Foundation::ConditionLock* GetOSALock();

// Makes the lock; the program calls it on the main thread during start-up, before any
// other thread exists. Calling it again, or later, is harmless.
void InitOSALock();

// Takes the lock for the caller's side unless the caller already holds it; true when this
// call took it (and its ReleaseOSALock must give it back).
bool AcquireOSALock();
// Gives back what the matching AcquireOSALock took; does nothing when `taken` is false.
void ReleaseOSALock(bool taken);

// Hands the caller's hold over; returns the condition to give to ResumeOSALock (0 when the
// caller's side held nothing).
long SuspendOSALock();
// Takes back what SuspendOSALock handed over, waiting as long as it must.
void ResumeOSALock(long condition);

// Scope guard around scripting-component calls.
class SOSAThreadLocker {
public:
    SOSAThreadLocker() : mTaken(AcquireOSALock()) {}
    ~SOSAThreadLocker() { ReleaseOSALock(mTaken); }
    SOSAThreadLocker(const SOSAThreadLocker&) = delete;
    SOSAThreadLocker& operator=(const SOSAThreadLocker&) = delete;

private:
    bool mTaken;
};

// Scope guard around a hand-over: suspends on construction and resumes on destruction, also
// when an exception leaves the scope.
class SOSALockHandOver {
public:
    SOSALockHandOver() : mCondition(SuspendOSALock()) {}
    ~SOSALockHandOver() { ResumeOSALock(mCondition); }
    SOSALockHandOver(const SOSALockHandOver&) = delete;
    SOSALockHandOver& operator=(const SOSALockHandOver&) = delete;

private:
    long mCondition;
};
