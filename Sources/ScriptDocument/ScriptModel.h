#pragma once
// ScriptModel: the engine of one script document. It holds the document language's
// scripting-component instance, the compiled script, the result of the last run (and the one
// before), the error of the last failed compile or run, and it runs the script on a thread of
// its own.
//
// Every component call is made under the scripting lock. The document owns its engine through
// a shared pointer; a running script thread holds another, so the engine outlives a document
// that goes away while its script still runs. The engine names its document through a guarded
// pointer and never touches a document that is gone.
//
// While a script runs, the scripting component calls the engine's active and send procedures
// on the script thread (installed on the language instance, and reached through the progress
// scopes' forwarding procedures by the calling thread's engine).
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "languages/COSAComponent.h"
#include "monitors/Closures.h"
#include "services/ScriptThreadModel.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

class COSALanguage;
class ScriptDocumentBase;

class ScriptModel : public ScriptThreadModel, public std::enable_shared_from_this<ScriptModel> {
public:
    explicit ScriptModel(ScriptDocumentBase* document);
    ~ScriptModel() override;
    ScriptModel(const ScriptModel&) = delete;
    ScriptModel& operator=(const ScriptModel&) = delete;

    // --- What the program's other parts read -------------------------------------------------

    // The status of the last failed compile or run; 0 when the last one ended without error.
    OSAError errorNumber() const { return mErrorNumber; }
    // The error message ('errs'); a null descriptor when there is none.
    const CAEDesc& errorMessage() const { return mErrorMessage; }
    // The error's source range as text offsets; both 0 when there is none.
    void errorRange(long& start, long& end) const
    {
        start = mErrorStart;
        end = mErrorEnd;
    }
    // Whether the error came from a run (true) or from a compile (false).
    bool isRuntimeError() const { return mRuntimeError; }
    // Whether the last successful run gave a result.
    bool hasResult() const { return mResult.GetOSAID() != kOSANullScript; }
    // The result value as a descriptor; a null descriptor without a result. Takes the
    // scripting lock itself.
    CAEDesc resultDesc(DescType desired = typeWildCard) const;
    // The result as a person reads it (the component's display form); empty without one.
    QString resultText() const;
    // The language's instance (without it, an empty holder).
    COSAComponent& component() { return mLanguageComponent; }
    // The compiled script's ID; 0 while uncompiled.
    OSAID scriptID() const { return mCompiledScript.GetOSAID(); }
    const COSAID& compiledScript() const { return mCompiledScript; }
    COSALanguage* language() const { return mLanguage; }
    // The resources the runs left open (their entries accumulate over runs).
    Closures& closures() { return mClosures; }

    // --- Main thread ----------------------------------------------------------------------------

    // Switches to the language's component instance: the compiled script is dropped, the
    // result becomes the previous result, and the procedures are installed on the new
    // instance. Throws the component's status.
    void SetLanguage(COSALanguage* language);
    // Compiles `source` (under the scripting lock): 0, or the status, with the error kept.
    OSAError Compile(const QString& source);
    // Takes over a compiled script of the language instance (the caller holds the lock).
    void SetScript(COSAID& script);
    // Loads stored script data as the compiled script. Throws the status.
    void LoadScript(const AEDesc& data);
    // The compiled script's source text. Throws the status.
    QString ScriptSource() const;
    // The compiled script as stored data ('scpt'). Throws the status.
    void StoreScript(CAEDesc& data) const;
    // Drops the compiled script.
    void ForgetScript();

    // Starts a run on a new script thread: the compiled script, or its handler for `event`
    // when the event holds data (the caller keeps its descriptor). When the run ends the
    // document's didStop is called on the main thread while the script thread waits.
    void Start(const AEDesc& event);
    // Asks the running script to stop: its active and send procedures answer -128 from now on,
    // and a wait for a reply ends at once with -128.
    void Abort();
    bool isAborting() const { return mAbort.load(); }
    // True from Start until didStop has returned.
    bool isBusy() const { return mBusy.load(); }

    void ClearErrorInfo();

    // --- Script thread ---------------------------------------------------------------------------

    OSErr ActiveProc() override;
    OSErr SendProc(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                   AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
                   AEFilterUPP filterProc) override;

    // The engine whose run the calling thread executes; null on other threads.
    static ScriptModel* CurrentThreadScriptModel();
    // Installs the look-up of the calling thread's engine for the progress scopes. Idempotent.
    static void InstallThreadModelLookup();

private:
    void Run();
    void HandleError(long status);
    void HandleRuntimeError();
    void HandleCompileError(long status);
    void ReadErrorRange();
    void InstallProcs();
    OSErr DeliverEvent(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                       AESendPriority sendPriority, SInt32 timeOutInTicks);
    OSErr RunEventInDocument(ScriptDocumentBase* target, const AppleEvent* event, AppleEvent* reply);
    // Hands a sent event and its reply to the open-resource tracker.
    void TrackSentEvent(const AppleEvent* event, const AppleEvent* reply);
    OSErr SendOnMainThread(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                           AESendPriority sendPriority, SInt32 timeOutInTicks);

    QPointer<ScriptDocumentBase> mDocument;
    COSALanguage* mLanguage = nullptr;
    // The language's instance, taken from the process-wide pool and returned to it.
    COSAComponent mLanguageComponent{ComponentInstance(nullptr)};
    COSAID mCompiledScript;
    COSAID mResult;
    COSAID mPreviousResult;
    CAEDesc mRunEvent;

    std::atomic<bool> mAbort{false};
    std::atomic<bool> mBusy{false};
    std::atomic<long> mPendingReturnID{0};

    Closures mClosures;

    OSAError mErrorNumber = 0;
    CAEDesc mErrorMessage;
    long mErrorStart = 0;
    long mErrorEnd = 0;
    bool mRuntimeError = false;
};
