#pragma once
// One open instance of the AppleScript component: the OSA calls over the engine.
//
// Each instance owns its interpreter (globals, text item delimiters), its script IDs, its
// last error and its procedures; nothing is shared between instances but the user's source
// styles (SourceStyleStore.h), so two instances can run scripts on two threads at once. Calls into one instance are
// serialised by its own lock, which the active procedure may re-enter from the same thread.
// The host's procedures and callbacks run with that lock let go (see callHost), so that the
// thread the host hands its own lock to meanwhile can call the instance too.
//
// Errors of scripts (syntax errors, run-time errors) answer errOSAScriptError; their details
// stay for ScriptError until the next error. Script IDs are the instance's own.

#include "OSA/OSAComponent.h"
#include "OSA/OSAHostWaits.h"
#include "component/ApplicationEvents.h"
#include "component/Recorder.h"
#include "component/InstanceLock.h"
#include "component/ScriptErrorInfo.h"
#include "component/ScriptIDTable.h"
#include "component/ValueDescriptors.h"
#include "engine/Interpreter.h"

#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace AppleScript {

constexpr OSType kAppleScriptSubtype = FOUR_CHAR_CODE("ascr");

// --- Instance source styles -----------------------------------------------------------------
// Script information of the instance itself (the script ID kOSANullScript): styles this one
// instance formats with in place of the user's, for a client that needs the source in styles
// of its own (say, to tell the styles of its runs apart) without changing the user's styles,
// which every instance in every process shares and which are kept in the user's file.
// - OSASetScriptInfo(ci, kOSANullScript, kASInstanceSourceStyles, value): `value` is the
//   address of a `const std::vector<OSATextAttributes>` (1 to 8 styles, else paramErr),
//   copied during the call; from then on this instance's source, display and styled text use
//   those styles (a style past their end is the user's). A value of 0 clears them and the user's styles apply again. Nothing is
//   written and no other instance sees them; they go with the instance.
// - OSAGetScriptInfo(ci, kOSANullScript, kASInstanceSourceStyles, &result): 1 while set, else 0.
// ASCopySourceAttributes and ASGetSourceStyles still answer the user's styles.
constexpr OSType kASInstanceSourceStyles = FOUR_CHAR_CODE("tlIS");

// --- Applications started for their terms -------------------------------------------------
// Compiling starts no application. When a script names an application that does not run and
// whose bundle holds no terms (no scripting definition, no 'aete' resource), so that only its
// running program could tell them, OSACompile fails with errOSAScriptError, the error being
// errAEEventWouldRequireUserConsent (-1744) with the application as its offending object. A
// host that has asked the user compiles again with this mode flag: the application is then
// started (behind the others) and asked for its terms. Runs and OSAGetAppTerminology start
// applications as they need them.
constexpr SInt32 kASModeStartApplicationsForTerms = 0x00000200;

// --- Compiled scripts at rest ---------------------------------------------------------------
// OSASetScriptInfo(ci, scriptID, kASScriptAtRest, 1): the host has no use for the compiled
// script's tree for now (it only edits or shows the script). The instance keeps the script in
// its stored form, a fraction of the room of its tree, when nothing else holds the tree
// (ScriptIDTable::compact), and makes it again as soon as any call needs it; the call finds
// the script as it was. With 0, the script is made again now. noErr whether or not it could
// be kept stored. OSAGetScriptInfo(ci, scriptID, kASScriptAtRest, &result): 1 while it is.
constexpr OSType kASScriptAtRest = FOUR_CHAR_CODE("tlRs");

// The debugging component's instances derive from it and add their own calls around these.
class AppleScriptInstance : public OSAComponentImplementation,
                            protected ScriptDescriptorCodec,
                            private ScriptIDTable::Storage {
public:
    AppleScriptInstance();
    ~AppleScriptInstance() override;

    OSAError Compile(const AEDesc* sourceData, SInt32 modeFlags, OSAID* previousAndResultingScriptID) override;
    OSAError Execute(OSAID compiledScriptID, OSAID contextID, SInt32 modeFlags, OSAID* resultingScriptValueID) override;
    OSAError ExecuteEvent(const AppleEvent* event, OSAID contextID, SInt32 modeFlags,
                          OSAID* resultingScriptValueID) override;
    OSAError DoEvent(const AppleEvent* event, OSAID contextID, SInt32 modeFlags, AppleEvent* reply) override;
    OSAError MakeContext(const AEDesc* contextName, OSAID parentContext, OSAID* resultingContextID) override;

    OSAError Display(OSAID scriptValueID, DescType desiredType, SInt32 modeFlags, AEDesc* resultingText) override;
    OSAError CopyDisplayString(OSAID scriptValueID, SInt32 modeFlags, OSAAttributedString* result) override;
    OSAError GetSource(OSAID scriptID, DescType desiredType, AEDesc* resultingSourceData) override;
    OSAError CopySourceString(OSAID scriptID, SInt32 modeFlags, OSAAttributedString* result) override;
    OSAError CoerceFromDesc(const AEDesc* scriptData, SInt32 modeFlags, OSAID* resultingScriptID) override;
    OSAError CoerceToDesc(OSAID scriptID, DescType desiredType, SInt32 modeFlags, AEDesc* result) override;
    OSAError Dispose(OSAID scriptID) override;
    OSAError CopyID(OSAID fromID, OSAID* toID) override;

    OSAError Store(OSAID scriptID, DescType desiredType, SInt32 modeFlags, AEDesc* resultingScriptData) override;
    OSAError Load(const AEDesc* scriptData, OSType storedBy, SInt32 modeFlags, OSAID* resultingScriptID) override;

    OSAError GetScriptInfo(OSAID scriptID, OSType selector, long* result) override;
    OSAError SetScriptInfo(OSAID scriptID, OSType selector, long value) override;
    OSAError ScriptError(OSType selector, DescType desiredType, AEDesc* resultingErrorDescription) override;

    OSAError GetPropertyNames(SInt32 modeFlags, OSAID contextID, AEDescList* resultingPropertyNames) override;
    OSAError GetProperty(SInt32 modeFlags, OSAID contextID, const AEDesc* variableName,
                         OSAID* resultingScriptValueID) override;
    OSAError SetProperty(SInt32 modeFlags, OSAID contextID, const AEDesc* variableName, OSAID scriptValueID) override;
    OSAError GetHandlerNames(SInt32 modeFlags, OSAID contextID, AEDescList* resultingHandlerNames) override;
    OSAError GetHandler(SInt32 modeFlags, OSAID contextID, const AEDesc* handlerName,
                        OSAID* resultingCompiledScriptID) override;
    OSAError SetHandler(SInt32 modeFlags, OSAID contextID, const AEDesc* handlerName, OSAID compiledScriptID) override;

    OSAError SetActiveProc(OSAActiveUPP activeProc, SRefCon refCon) override;
    OSAError GetActiveProc(OSAActiveUPP* activeProc, SRefCon* refCon) override;
    OSAError SetSendProc(OSASendUPP sendProc, SRefCon refCon) override;
    OSAError GetSendProc(OSASendUPP* sendProc, SRefCon* refCon) override;
    OSAError SetResumeDispatchProc(AEEventHandlerUPP proc, SRefCon refCon) override;
    OSAError GetResumeDispatchProc(AEEventHandlerUPP* proc, SRefCon* refCon) override;
    OSAError SetDefaultTarget(const AEAddressDesc* target) override;
    OSAError GetAppTerminology(SInt32 modeFlags, FSSpec* fileSpec, SInt16 terminologyID, Boolean* didLaunch,
                               AEDesc* terminologyList) override;
    OSAError GetSysTerminology(SInt32 modeFlags, SInt16 terminologyID, AEDesc* terminologyList) override;
    OSAError StartRecording(OSAID* compiledScriptToModifyID) override;
    OSAError StopRecording(OSAID compiledScriptID) override;

    OSAError GetSourceStyleNames(SInt32 modeFlags, AEDescList* names) override;
    OSAError GetSourceStyles(Handle* resultingSourceStyles) override;
    OSAError SetSourceStyles(Handle sourceStyles) override;
    OSAError CopySourceAttributes(std::vector<OSATextAttributes>* attributes) override;
    OSAError SetSourceAttributes(const std::vector<OSATextAttributes>& attributes) override;

protected:
    // ScriptDescriptorCodec: script objects inside values travel as stored scripts.
    OSErr storeScript(const ScriptPtr& script, AEDesc* result) override;
    OSErr loadScript(const AEDesc& scriptData, Value& result) override;

    // The script object of a compiled script, a context or a script value.
    ScriptPtr scriptOf(OSAID id);
    // Turns a failure of the engine into the instance's last error and errOSAScriptError.
    OSAError fail(const AppleScript::ScriptError& error);
    // Runs `body`, turning what it throws into a status and the last error. For a run of a
    // script, `program` is the script's program: the range of its error becomes that of the
    // source the instance shows for it.
    OSAError runGuarded(const std::function<void()>& body, const Program* program = nullptr);
    // The error with its range as it stands in the printing of `program` (PrintedSource.h).
    AppleScript::ScriptError shownError(AppleScript::ScriptError error, const Program* program);

    // Calls into the host (its active and send procedures, the debugger callback, anything
    // that may end in the host's own code) with every level of the instance lock that this
    // thread holds let go, and takes them back afterwards: the host may hand its own lock to
    // another thread meanwhile, which may then call this instance (OSADisplay, OSAGetSource,
    // OSASetScriptInfo …) and would otherwise wait for ever. What a run uses survives such
    // calls: its script objects are its own references, and its IDs are pinned
    // (ScriptIDTable::Pin), so that an OSADispose or OSACompile of them meanwhile frees
    // nothing under it. A call that comes back while a later one (made meanwhile, from
    // another thread) is itself let go waits for that one to finish, calling the host's
    // active procedure now and then (InstanceLock.h).
    template <typename Call>
    decltype(auto) callHost(Call&& call)
    {
        InstanceLock::Suspension released(mutex_, &WhileWaitingForLaterCalls, this);
        return std::forward<Call>(call)();
    }
    // The host's active procedure; noErr when it installed none. Called through callHost,
    // unless the calling thread's host announces its waits: then the instance lock stays held
    // through the call and is let go only when the host announces one (RunHold in a run,
    // else LockKeptForHost).
    // Taken in line into its callers, all in AppleScriptInstance.cpp.
    [[gnu::always_inline]] OSErr callActiveProc();
    // Its rarer paths, out of line so that the one taken at every statement stays short: a
    // call from a thread that does not hold the instance lock, a call with the lock kept
    // outside a run's hold (RunHold), and a call with the lock let go around it (callHost).
    [[gnu::noinline]] OSErr callActiveProcUnheld();
    [[gnu::noinline]] OSErr callActiveProcKeepingLock(OSAActiveUPP proc, SRefCon refCon);
    [[gnu::noinline]] OSErr callActiveProcLettingGo(OSAActiveUPP proc, SRefCon refCon);

    // The instance lock kept through one call of a host procedure (OSA/OSAHostWaits.h). The
    // registration goes before the lock is taken back: members end in reverse order.
    class LockKeptForHost {
    public:
        explicit LockKeptForHost(AppleScriptInstance& instance) : instance_(instance), held_(&LetGo, this) {}
        bool registered() const { return held_.registered(); }

    private:
        static bool LetGo(void* self);
        AppleScriptInstance& instance_;
        std::optional<InstanceLock::Suspension> released_;
        OSAHeldForHostCall held_;
    };

    // ---- The instance lock through the active procedure, once per run -----------------------
    // A run on a thread whose host announces its waits registers its hold on the instance lock
    // once (OSA/OSAHostWaits.h), rather than at each of its statements; the hold lets the lock
    // go at an announced wait only while the active procedure is being called from this run's
    // thread, and the call takes it back before it returns. runGuarded makes one for each run.
    class RunHold {
    public:
        explicit RunHold(AppleScriptInstance& instance);
        ~RunHold();
        RunHold(const RunHold&) = delete;
        RunHold& operator=(const RunHold&) = delete;

        // Calls the host's active procedure with the lock kept unless the host announces a
        // wait; the lock is held again when this returns (or throws).
        OSErr callActiveProc(OSAActiveUPP proc, SRefCon refCon)
        {
            struct InCall {
                RunHold& hold;
                ~InCall()
                {
                    --hold.activeProcCalls_;
                    if (hold.released_) [[unlikely]]
                        hold.takeBack();
                }
            } inCall{*this};
            ++activeProcCalls_;
            return proc(refCon);
        }

    private:
        friend class AppleScriptInstance;
        static bool LetGo(void* self);
        [[gnu::noinline]] void takeBack();
        AppleScriptInstance& instance_;
        RunHold* outer_ = nullptr;  // the instance's hold before this one
        std::thread::id thread_;
        unsigned activeProcCalls_ = 0;  // calls of the active procedure from this run under way
        std::optional<InstanceLock::Suspension> released_;
        OSAHeldForHostCall held_;  // last: unregistered before the lock is taken back
    };
    // The innermost run's hold, when its thread announces its waits; set and restored under the
    // instance lock, whose suspensions end in reverse order, so that a thread holding the lock
    // finds its own run's hold here (or another thread's, which it tells by the thread).
    RunHold* runHold_ = nullptr;
    static OSStatus ActiveProcBetweenStatements(void* self, const Node& statement);
    // ---- end of the run's hold -------------------------------------------------------------

    // A value's entry, shown in the terms of the applications of the script it comes from
    // (`from`, a script it was read out of), else of the script last run.
    UInt32 addValue(Value value, const ScriptPtr& from = nullptr);
    // Notes the applications of the script a run starts with (and of its parents, a context
    // among them): the values made from then on read in their terms.
    void noteRunApplications(const ScriptPtr& script);
    std::shared_ptr<const std::vector<NamedApplication>> runApplications_;
    OSAError compileText(const std::u16string& source, ScriptEntry& entry);
    OSAError storedBytes(const ScriptEntry& entry, bool runOnly, std::vector<uint8_t>& bytes);
    OSAError entryFromStoredBytes(const uint8_t* data, std::size_t size, ScriptEntry& entry);
    // ScriptIDTable::Storage: a script at rest is stored as OSAStore stores it, and loaded back
    // into this instance's interpreter.
    bool storeEntry(const ScriptEntry& entry, std::vector<uint8_t>& bytes) override;
    bool expandEntry(ScriptEntry& entry, const ScriptEntry::Stored& stored) override;
    OSAError handleEvent(const AppleEvent& event, const ScriptPtr& script, Value& result);

    // The styles source is formatted with: the instance's own (kASInstanceSourceStyles) over
    // the user's. Called under the instance lock.
    std::vector<OSATextAttributes> sourceStyles() const;

    InstanceLock mutex_;
    Interpreter interpreter_;
    ScriptIDTable ids_{this};
    ScriptErrorInfo lastError_;
    // Styles set through kASInstanceSourceStyles; empty-optional while the user's apply.
    std::optional<std::vector<OSATextAttributes>> instanceSourceStyles_;

    // The host's procedures are set under the instance lock and procsMutex_, and read under
    // procsMutex_ alone where they are called: a run that let go of the instance lock reads
    // them while waiting for a reply, and the recorder's threads never hold it.
    std::mutex procsMutex_;
    OSAActiveUPP activeProc_ = nullptr;
    SRefCon activeRefCon_ = nullptr;
    // Whether an active procedure is set: the run asks before every statement, and most hosts
    // set none, so that question is answered without taking procsMutex_.
    std::atomic<bool> hasActiveProc_{false};
    static void WhileWaitingForLaterCalls(void* self);
    OSASendUPP sendProc_ = nullptr;
    SRefCon sendRefCon_ = nullptr;
    AEEventHandlerUPP resumeDispatchProc_ = nullptr;
    SRefCon resumeDispatchRefCon_ = nullptr;
    AEDesc defaultTarget_;

    // Applications (InstanceApplications.cpp): commands leave through the send procedure.
    OSErr sendThroughHost(const AppleEvent& event, AppleEvent& reply, AESendMode mode, SInt32 timeout, AEIdleUPP idle);
    // The application the default target names, for commands outside any tell and for
    // references rooted in nothing.
    Value defaultApplication() const;
    // What the script writes to its log goes to the host as events to its own process: a
    // comment ('ascr'/'cmnt', the value as its direct parameter) and the start-log and
    // stop-log commands ('ToyS'/'log1', 'log0'). A host that does not answer them loses
    // nothing: the run goes on.
    void sendLogEvent(Interpreter::LogRequest request, const Value& value);
    ApplicationEvents applications_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace AppleScript
