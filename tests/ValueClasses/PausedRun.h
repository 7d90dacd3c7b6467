#pragma once
// A real script compiled by the debugging component and run on a thread of its own, stopped
// at breakpoints: the test looks at the paused script from the main thread (the script's
// thread hands the scripting lock over while it waits) and lets it go on.

#include "BrowserTestSupport.h"

#include "MacToolboxLib/COSAID.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace valuetest {

class PausedRun {
public:
    // Compiles `source` and sets a breakpoint at the start of each statement text in `stops`.
    PausedRun(const QString& source, const QStringList& stops);
    ~PausedRun();

    // Starts the run; true once it stands at the first breakpoint.
    bool Start();
    // Lets the script go on; true once it stands at the next breakpoint or has ended.
    bool Continue();
    bool Ended() const { return mStatus != 1; }
    long Status() const { return mStatus; }

    ComponentInstance Instance() const { return mInstance; }
    COSAID& Script() { return mScript; }
    // The frames of the paused script, the outermost first.
    std::vector<long> Frames() const;
    QString FrameName(long frame) const;
    QStringList LocalNames(long frame) const;
    CAEDesc LocalValue(long frame, const QString& name) const;

private:
    static SInt32 Callback(SInt32 reason, SInt32, SRefCon refCon);
    int Pauses();

    ComponentInstance mInstance = nullptr;
    COSAID mScript;
    std::mutex mMutex;
    std::condition_variable mWake;
    int mPauses = 0;
    int mReleased = 0;
    std::atomic<long> mStatus{1};
    std::thread mThread;
};

}  // namespace valuetest
