#pragma once
// The run of a script document as the debugger follows it, apart from any window: the run
// state, the lock a paused script waits on, the debugging switches each run hands to the
// component, the trace speed, the status line and the stack of the paused script. The
// document drives it on the main thread; the script thread reads the state and the lock.
#include "ScriptDocument/ScriptStackModel.h"

#include "CarbonCore/MacTypes.h"

#include <QString>

#include <atomic>
#include <memory>
#include <semaphore>

class QTimer;

// Run states. Only a stopped document accepts a run.
enum ScriptRunState {
    kStateStopped = 1,
    kStateStopping = 2,
    kStateCompiling = 3,
    kStateLoading = 4,
    kStateRunning = 5,
    kStateTraceWait = 6,  // between trace steps
    kStatePaused = 7,
    kStatePausing = 8,
    kStateRecording = 9,
    kStateRefresh = 10,  // never stored: refreshes the window for the current state
};

// The lock a paused script waits on. The main thread takes it when the script stops at a
// statement and gives it back with the action the script is to take; the script thread then
// takes and gives it back itself. A binary semaphore: taken on one thread, given back on
// another.
class ScriptPausedLock {
public:
    void lock() { mSemaphore.acquire(); }
    bool tryLock() { return mSemaphore.try_acquire(); }
    void unlock() { mSemaphore.release(); }
    SInt32 action() const { return mAction.load(); }
    void setAction(SInt32 action) { mAction = action; }

private:
    std::binary_semaphore mSemaphore{1};
    std::atomic<SInt32> mAction{0};
};

class ScriptRun {
public:
    // `owner` parents the stack table's model.
    explicit ScriptRun(QObject* owner) : mStack(owner) {}
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    int state() const { return mState; }
    // Stores the state only; the document tells the window (see ScriptDocumentBase::setState).
    void storeState(int state) { mState = state; }

    // The lock a paused script waits on; made with the run, shared with the script thread.
    const std::shared_ptr<ScriptPausedLock>& pausedLock() const { return mPausedLock; }
    // Whether the main thread holds the lock (the script is held at a statement).
    bool holdsPausedLock() const { return mHoldsPausedLock; }
    // Takes the lock at a pause unless the main thread holds it already.
    void holdPausedScript()
    {
        if (!mHoldsPausedLock)
            mPausedLock->lock();
        mHoldsPausedLock = true;
    }
    // A held script goes on with `action`; nothing when the lock is not held.
    void releasePausedScript(SInt32 action)
    {
        mPausedLock->setAction(action);
        releasePausedScript();
    }
    // Gives the lock back with the action already set.
    void releasePausedScript()
    {
        if (!mHoldsPausedLock)
            return;
        mHoldsPausedLock = false;
        mPausedLock->unlock();
    }

    // The stack of the paused script.
    ScriptStackModel& stack() { return mStack; }
    const ScriptStackModel& stack() const { return mStack; }

    // The run began and has not paused yet (its first pause shows the result).
    bool starting = false;
    // A pause or a stop is updating the panes.
    bool stoppingOrPausing = false;
    // Started from the Dock menu: the pauses and the end leave the program where it is.
    bool fromDock = false;
    // The switches each run hands to the debugging component.
    bool breakpointsEnabled = true;
    bool breakOnExceptions = false;
    bool codeCoverage = true;
    // The trace-speed bar and its slider's value (0 slow to 1 fast).
    bool showTraceSpeed = false;
    double traceSpeed = 0.5;
    // The label of the run command, and the status line under the editor.
    QString label;
    QString statusText;
    bool statusIsError = false;
    QTimer* runTimer = nullptr;
    QTimer* traceTimer = nullptr;
    qint64 traceDate = 0;  // ms since epoch when the current trace wait began

private:
    std::atomic<int> mState{kStateStopped};
    std::shared_ptr<ScriptPausedLock> mPausedLock = std::make_shared<ScriptPausedLock>();
    bool mHoldsPausedLock = false;
    ScriptStackModel mStack;
};
