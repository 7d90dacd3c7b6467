/*
 * Runs a script in the debugging component on a thread of its own and holds it at each stop, so
 * that a test can inspect its frames and variables meanwhile. The constructor compiles the script,
 * sets the breakpoints and registers the callback; Start then launches the run. At a stop the
 * callback counts the pause and blocks until Continue, or the destructor, releases it. The two
 * counters, mPauses and mReleased, are shared between the threads under mMutex.
 */
#include "PausedRun.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

using namespace browsertest;

namespace valuetest {

PausedRun::PausedRun(const QString& source, const QStringList& stops)
{
    auto* language = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype);
    if (!language || OpenAComponent(language->GetComponent(), &mInstance) != noErr)
        throw long(-1762);
    SOSAThreadLocker scripting;
    mScript.SetOSAID(mInstance, kOSANullScript);
    CAEDesc text = Text(source);
    mScript.Compile(&text, kOSAModeNull);
    QString shown;
    mScript.GetSource(shown);
    for (const QString& stop : stops) {
        // Stops are searched in the source as the component gives it back, not in the text passed
        // in, because the breakpoint offset refers to the compiled script. The first occurrence
        // wins, so a stop text should be unique.
        const qsizetype at = shown.indexOf(stop);
        if (at < 0)
            throw long(-1708);
        language->SetBreakpoint(mScript, long(at), CAEDesc::sTrue);
    }
    ::FailOSErr(DebuggerComponentCall2102(mInstance, &PausedRun::Callback, this));
}

PausedRun::~PausedRun()
{
    {
        std::lock_guard guard(mMutex);
        // Far more than the number of pauses, so the current stop and all later ones pass without
        // waiting.
        mReleased = 1 << 30;
        mWake.notify_all();
    }
    if (mThread.joinable()) {
        // The main loop keeps turning until the run has ended; only then does the join return
        // without blocking it.
        RunMainLoopUntil([&] { return Ended(); });
        mThread.join();
    }
    {
        SOSAThreadLocker scripting;
        DebuggerComponentCall2102(mInstance, nullptr, nullptr);
        mScript.Free();
    }
    CloseComponent(mInstance);
}

SInt32 PausedRun::Callback(SInt32 reason, SInt32, SRefCon refCon)
{
    auto* run = static_cast<PausedRun*>(refCon);
    if (reason >= 5)
        return 0;
    int pause = 0;
    {
        std::lock_guard guard(run->mMutex);
        pause = ++run->mPauses;
        run->mWake.notify_all();
    }
    // The run's thread holds the scripting lock during Execute. It is handed over while paused so
    // that the test's thread can query frames. Being declared before guard, it is undone after the
    // mutex is unlocked.
    SOSALockHandOver handOver;
    std::unique_lock guard(run->mMutex);
    // Pause number 2 waits until mReleased reaches 2, so a release given early is not lost.
    run->mWake.wait(guard, [&] { return run->mReleased >= pause; });
    return 0;
}

int PausedRun::Pauses()
{
    std::lock_guard guard(mMutex);
    return mPauses;
}

// True only if the run is held at its first stop; a script that ends without reaching one gives
// false.
bool PausedRun::Start()
{
    mThread = std::thread([this] {
        SOSAThreadLocker scripting;
        try {
            CAEDesc result;
            mScript.Execute(result, kOSAModeNull);
            mStatus = 0;
        } catch (long error) {
            mStatus = error;
        }
    });
    return RunMainLoopUntil([&] { return Pauses() == 1 || Ended(); }) && !Ended();
}

bool PausedRun::Continue()
{
    // Read before the release, or a quick next pause could already be counted and the wait would
    // miss it.
    const int before = Pauses();
    {
        std::lock_guard guard(mMutex);
        ++mReleased;
        mWake.notify_all();
    }
    return RunMainLoopUntil([&] { return Pauses() > before || Ended(); });
}

std::vector<long> PausedRun::Frames() const
{
    SOSAThreadLocker scripting;
    CAEDesc stack;
    ::FailOSErr(DebuggerComponentCall2104(mInstance, &stack));
    std::vector<long> frames;
    // Apple event lists count from 1, so the last index is the count itself.
    for (long i = 1; i <= stack.CountItems(); ++i) {
        CAEDesc item;
        stack.GetItem(i, item, typeSInt32);
        SInt32 id = 0;
        item.GetData(&id, sizeof id);
        frames.push_back(id);
    }
    return frames;
}

QString PausedRun::FrameName(long frame) const
{
    SOSAThreadLocker scripting;
    CAEDesc record;
    ::FailOSErr(DebuggerComponentCall2105(mInstance, frame, &record));
    CAEDesc name;
    record.GetProperty(FOUR_CHAR_CODE("pnam"), name, typeUnicodeText);
    QString text;
    name.GetString(text);
    return text;
}

QStringList PausedRun::LocalNames(long frame) const
{
    SOSAThreadLocker scripting;
    CAEDesc names;
    ::FailOSErr(DebuggerComponentCall2106(mInstance, frame, &names));
    QStringList out;
    for (long i = 1; i <= names.CountItems(); ++i) {
        CAEDesc item;
        names.GetItem(i, item, typeUnicodeText);
        QString text;
        item.GetString(text);
        out << text;
    }
    return out;
}

CAEDesc PausedRun::LocalValue(long frame, const QString& name) const
{
    SOSAThreadLocker scripting;
    CAEDesc key = Text(name);
    CAEDesc value;
    ::FailOSErr(DebuggerComponentCall2107(mInstance, frame, &key, &value));
    return value;
}

}  // namespace valuetest
