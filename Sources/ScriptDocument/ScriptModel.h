#pragma once
// ScriptModel: the engine of one script document. It holds the document language's
// scripting-component instance, the compiled script, the result of the last run (and the one
// before), the default target, the error of the last failed compile or run, the log of Apple
// events the current run sent, the resources it left open and the run's timing; and it runs
// the script on a thread of its own.
//
// Every component call is made under the scripting lock. The document owns its engine through
// a shared pointer; a running script thread holds another, so the engine outlives a document
// that goes away while its script still runs. The engine names its document through a guarded
// pointer and never touches a document that is gone.
//
// While a script runs, the scripting component calls the engine's active, send and
// resume-dispatch procedures on the script thread (installed on the language instance, and
// reached through the progress scopes' forwarding procedures by the calling thread's engine),
// and, for a debuggable AppleScript, the debugging component calls the debugger callback
// whenever it stops the script at a statement. Each hands the scripting lock over while it
// waits, and work that needs the main thread is performed there while the script thread
// waits, holding neither the lock nor `mMutex`.
//
// Lock order: `mMutex` first, the scripting lock second. A script thread takes `mMutex` only
// while its hold of the scripting lock is handed over.
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "languages/COSAComponent.h"
#include "monitors/Closures.h"
#include "monitors/MonitoredDocument.h"
#include "services/ScriptThreadModel.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class COSALanguage;
class ScriptDocumentBase;

class ScriptModel : public ScriptThreadModel,
                    public MonitoredRun,
                    public std::enable_shared_from_this<ScriptModel> {
public:
    // One Apple event a run sent.
    struct EventLog {
        SInt32 mSerial = 0;      // process-wide, unique across every engine; the first is 1
        CAEDesc mEvent;          // copy of the event
        CAEDesc mReply;          // copy of its reply; null until recorded
        uint64_t mDuration = 0;  // microseconds from sending to the reply
        SInt32 mOffset = -1;     // script offset of the sending statement; -1 when unknown
        bool mReplied = false;
    };

    // The AppleScript component's compile mode that lets it start an application whose terms
    // only its running program can tell; without it such a compile fails with -1744
    // (errAEEventWouldRequireUserConsent) and starts nothing.
    static constexpr SInt32 kStartApplicationsForTermsMode = 0x00000200;
    // The AppleScript component's script information 'tlRs': set to 1, the compiled script is
    // at rest (only edited or shown) and may be kept in a compact form until a call needs it.
    static constexpr OSType kScriptAtRestSelector = 0x746C5273;

    explicit ScriptModel(ScriptDocumentBase* document);
    ~ScriptModel() override;
    ScriptModel(const ScriptModel&) = delete;
    ScriptModel& operator=(const ScriptModel&) = delete;

    // --- What the program's other parts read -------------------------------------------------

    // The status of the last failed compile or run; 0 when the last one ended without error.
    OSAError errorNumber() const override { return mErrorNumber; }
    // The error message ('errs'); a null descriptor when there is none.
    const CAEDesc& errorMessage() const override { return mErrorMessage; }
    const CAEDesc& errorBriefMessage() const { return mErrorBriefMessage; }
    const CAEDesc& errorExpectedType() const { return mErrorExpectedType; }
    const CAEDesc& errorOffendingObject() const { return mErrorOffendingObject; }
    const CAEDesc& errorApp() const { return mErrorApp; }
    const CAEDesc& errorPartialResult() const { return mErrorPartialResult; }
    // The error's source range as editor text offsets; both 0 when there is none.
    void errorRange(long& start, long& end) const
    {
        start = mErrorStart;
        end = mErrorEnd;
    }
    // Whether the error came from a run (true) or from a compile (false).
    bool isRuntimeError() const { return mRuntimeError; }
    // Whether the last successful run gave a result.
    bool hasResult() const override { return mResult.GetOSAID() != kOSANullScript; }
    bool hasPreviousResult() const { return mPreviousResult.GetOSAID() != kOSANullScript; }
    // The result value as a descriptor; a null descriptor without a result. Takes the
    // scripting lock itself.
    CAEDesc resultDesc(DescType desired = typeWildCard) const override;
    // The result (or the previous result) as a person reads it; empty without one.
    QString resultText() const;
    QString previousResultText() const;
    // --- The result as a script value (the caller holds the scripting lock) ------------------
    const COSAID& result() const { return mResult; }
    // Takes `value` over as the result: the previous result is disposed of and the result
    // becomes the previous one. `value` is left empty.
    void TakeResult(COSAID& value);

    // The language's instance (without it, an empty holder).
    COSAComponent& component() override { return mLanguageComponent; }
    // The compiled script's ID; 0 while uncompiled.
    OSAID scriptID() const { return mCompiledScript.GetOSAID(); }
    const COSAID& compiledScript() const { return mCompiledScript; }
    COSALanguage* language() const { return mLanguage; }
    // The resources the runs left open (their entries accumulate over runs).
    Closures& closures() override { return mClosures; }
    const CAEDesc& defaultTarget() const { return mDefaultTargetDesc; }

    // --- Offsets ---------------------------------------------------------------------------------
    // Conversions between editor text offsets and the component's source offsets: the entry
    // with the largest key not above the offset (the first entry when every key is above)
    // gives offset + value - key.
    SInt32 EditorToScriptOffset(SInt32 offset) const;
    SInt32 ScriptToEditorOffset(SInt32 offset) const;
    // Replaces both maps; an empty map becomes the single entry 0 -> 0.
    void SetOffsetMaps(std::map<SInt32, SInt32> editorToScript, std::map<SInt32, SInt32> scriptToEditor);

    // --- Main thread ----------------------------------------------------------------------------

    // Switches to the language's component instance: the compiled script is dropped, the
    // result becomes the previous result, and the procedures are installed on the new
    // instance. Throws the component's status; then the old language, instance, script and
    // results are all kept.
    void SetLanguage(COSALanguage* language);
    // Installs (or, when the document is not a debuggable AppleScript, removes) the
    // callbacks on the language instance. Throws the first failing status.
    void InstallProcs();
    // Compiles `source` (under the scripting lock) with the mode flags (compile into the
    // context when the document has no parent script): 0, or the status, with the error kept
    // and the previous script still in place. Empty text compiles as a single space.
    OSAError Compile(const QString& source, SInt32 modeFlags = kOSAModeNull);
    // Takes over a compiled script of the language instance (the caller holds the lock).
    void SetScript(COSAID& script);
    // Loads stored script data as the compiled script. Throws the status; the old script
    // stays then.
    void LoadScript(const AEDesc& data);
    // The compiled script's source text. Throws the status.
    QString ScriptSource() const;
    // The compiled script as stored data ('scpt'). Throws the status.
    void StoreScript(CAEDesc& data) const override;
    // Drops the compiled script.
    void ForgetScript();
    // Tells the component that nothing needs the compiled script's tree for now (the document
    // only edits or shows it): one that can keeps the script compact until a call needs it
    // again, the others ignore it. Whatever the component does, every call on the script
    // answers as before.
    void LetScriptRest();

    // Stores the default target ('psn ', 'sign', a file of an application, or null to clear
    // it) and applies it. Throws when the descriptor cannot be copied.
    void SetDefaultTarget(const AEDesc& target);
    // Applies the default target to the language instance; never throws.
    void SetupDefaultTarget();

    // Starts a run on a new script thread: the compiled script, or its handler for `event`
    // when the event holds data (the caller keeps its descriptor), in `context` (taken over;
    // an empty ID for none). When the run ends the document's didStop is called on the main
    // thread while the script thread waits.
    void Start(const AEDesc& event, COSAID* context = nullptr);
    // Asks the running script to stop: its active and send procedures answer -128 from now on,
    // and a wait for a reply ends at once with -128.
    void Abort();
    bool isAborting() const { return mAbort.load(); }
    // True from Start until didStop has returned.
    bool isBusy() const { return mBusy.load(); }

    void ClearErrorInfo();
    // Records a run's failure; -30005 changes nothing.
    void HandleError(long status);
    // Fetches the details of the last script error from the component.
    void HandleRuntimeError();
    void HandleCompileError(long status);

    // --- Timing (microseconds of a monotonic clock) -----------------------------------------
    static uint64_t Now();
    // Stop time (or now while running) minus start time; pauses not subtracted.
    uint64_t GetRunningTime() const;
    void MarkStopTime();
    // A consistent reading of the run's totals for the run timer and the status lines.
    struct Timing {
        uint64_t running = 0;     // GetRunningTime
        uint64_t paused = 0;      // mPausedTime
        uint64_t pauseSoFar = 0;  // now - mPauseStart while paused
        uint64_t events = 0;      // mEventTime
        uint64_t waitSoFar = 0;   // now - mSendTime while a reply is awaited
        uint32_t eventCount = 0;
        bool pendingEvent = false;
        CAEDesc pendingAddress;   // the awaited event's target address
        AEEventClass pendingClass = 0;
        AEEventID pendingID = 0;
    };
    Timing ReadTiming();

    // --- The run's event log (shared with the script thread) --------------------------------
    // Copies of the records not yet pruned, oldest first (the last one may still wait for its
    // reply).
    std::vector<EventLog> CopyEventLog() const;
    // Drops the records up to serial `through` once they are shown: all of them when the
    // last of those has its reply, else all but that last one, which stays for its reply.
    void PruneEventLog(SInt32 through);

    // --- Script thread ---------------------------------------------------------------------------

    OSErr ActiveProc() override;
    OSErr SendProc(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                   AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
                   AEFilterUPP filterProc) override;
    SInt32 DebuggerCallback(SInt32 reason);

    // The engine whose run the calling thread executes; null on other threads.
    static ScriptModel* CurrentThreadScriptModel();
    // Installs the look-up of the calling thread's engine for the progress scopes. Idempotent.
    static void InstallThreadModelLookup();

private:
    void Run();
    void ReadErrorRange(bool compiling);
    OSErr DeliverEvent(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                       AESendPriority sendPriority, SInt32 timeOutInTicks, uint64_t& sendTime,
                       uint64_t& replyTime);
    OSErr RunEventInDocument(ScriptDocumentBase* target, const AppleEvent* event, AppleEvent* reply);
    // Hands a sent event and its reply to the open-resource tracker (under mMutex).
    void TrackSentEvent(const AppleEvent* event, const AppleEvent* reply);
    OSErr RunWaitingAddition(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                             AESendPriority sendPriority, SInt32 timeOutInTicks);
    OSErr SendOnMainThread(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                           AESendPriority sendPriority, SInt32 timeOutInTicks);
    // Has the document show the event log, waiting on the main thread.
    void UpdateEventLogOnMainThread();
    void RemoveProcs(ComponentInstance instance);
    // The active procedure's check of the clock: hands the scripting lock over when the
    // interval since the last hand-over has passed. Kept out of line so that the procedure's
    // every-statement path stays short.
    [[gnu::noinline]] OSErr HandOverIfDue();
    // The active procedure off its common path: on another thread than the run's, or at a
    // reading of the clock.
    [[gnu::noinline]] OSErr ActiveProcAtClockRead();

    QPointer<ScriptDocumentBase> mDocument;
    COSALanguage* mLanguage = nullptr;
    // The language's instance, taken from the process-wide pool and returned to it.
    COSAComponent mLanguageComponent{ComponentInstance(nullptr)};
    COSAID mCompiledScript;
    COSAID mResult;
    COSAID mPreviousResult;
    CAEDesc mDefaultTargetDesc;

    // Guards the event log, the closures, the pending event and the time totals between
    // the script thread and the main thread.
    mutable std::mutex mMutex;
    std::atomic<bool> mAbort{false};
    std::atomic<bool> mBusy{false};
    std::atomic<long> mPendingReturnID{0};
    uint64_t mSendTime = 0;
    std::atomic<uint64_t> mPauseStart{0};
    // The event the script thread is sending: whether there is one, its target address,
    // class and ID.
    bool mPendingEvent = false;
    CAEDesc mPendingAddress;
    AEEventClass mPendingClass = 0;
    AEEventID mPendingID = 0;
    Closures mClosures;
    CAEDesc mRunEvent;
    COSAID mContext;

    bool mRuntimeError = false;
    // Written by the script's thread as a run starts and fails; the window reads it on the main
    // thread at any time to enable its error commands.
    std::atomic<OSAError> mErrorNumber = 0;
    CAEDesc mErrorMessage;
    CAEDesc mErrorBriefMessage;
    long mErrorStart = 0;
    long mErrorEnd = 0;
    CAEDesc mErrorExpectedType;
    CAEDesc mErrorOffendingObject;
    CAEDesc mErrorApp;
    CAEDesc mErrorPartialResult;
    std::vector<EventLog> mEventLog;
    std::map<SInt32, SInt32> mEditorToScriptOffsets{{0, 0}};
    std::map<SInt32, SInt32> mScriptToEditorOffsets{{0, 0}};

    std::atomic<uint64_t> mStartTime{0};
    std::atomic<uint64_t> mStopTime{0};
    // Written by the active procedure without mMutex, read under it: atomic.
    std::atomic<uint64_t> mPausedTime{0};
    // When the active procedure last handed the scripting lock over (µs, Now()).
    std::atomic<uint64_t> mLastHandOver{0};
    uint64_t mEventTime = 0;
    uint32_t mEventCount = 0;
};
