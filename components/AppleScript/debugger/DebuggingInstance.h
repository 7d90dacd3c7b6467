#pragma once
// One open instance of the debugging AppleScript component: the plain component's instance
// (the same engine, the same OSA calls) with the debugger around it. It keeps debugging
// settings per compiled script, stores them with the script, runs debuggable scripts under a
// DebugSession, calls the host's debugger callback when a script stops and answers the
// private selectors (see DebuggerInterface.h for what passes).
//
// While a script waits in the callback, and while the host's active and send procedures run
// (which may hand the host's own lock to another thread), the instance lock is let go (the
// plain instance's callHost), so that the host can read the stack and the variables, set
// breakpoints or evaluate expressions from any thread; the script takes the lock back before
// it goes on.

#include "component/AppleScriptInstance.h"
#include "debugger/DebugSession.h"
#include "debugger/DebuggerInterface.h"
#include "debugger/ScriptDebugState.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace AppleScript {

class DebuggingInstance final : public AppleScriptInstance, private DebugSession::Host {
public:
    DebuggingInstance();
    ~DebuggingInstance() override;

    OSAError Compile(const AEDesc* sourceData, SInt32 modeFlags, OSAID* previousAndResultingScriptID) override;
    OSAError Execute(OSAID compiledScriptID, OSAID contextID, SInt32 modeFlags, OSAID* resultingScriptValueID) override;
    OSAError ExecuteEvent(const AppleEvent* event, OSAID contextID, SInt32 modeFlags,
                          OSAID* resultingScriptValueID) override;
    OSAError DoEvent(const AppleEvent* event, OSAID contextID, SInt32 modeFlags, AppleEvent* reply) override;
    OSAError Dispose(OSAID scriptID) override;
    OSAError CopyID(OSAID fromID, OSAID* toID) override;
    OSAError Store(OSAID scriptID, DescType desiredType, SInt32 modeFlags, AEDesc* resultingScriptData) override;
    OSAError Load(const AEDesc* scriptData, OSType storedBy, SInt32 modeFlags, OSAID* resultingScriptID) override;
    OSAError GetScriptInfo(OSAID scriptID, OSType selector, long* result) override;
    OSAError SetScriptInfo(OSAID scriptID, OSType selector, long value) override;
    OSAError GetProperty(SInt32 modeFlags, OSAID contextID, const AEDesc* variableName,
                         OSAID* resultingScriptValueID) override;

    ComponentResult Dispatch(const ComponentParameters& params) override;

private:
    using CallFrame = Interpreter::CallFrame;

    // The settings of a compiled script or context, made with the defaults on first use;
    // null for an ID the instance does not hold or that holds a value.
    std::shared_ptr<ScriptDebugState> stateOf(OSAID scriptID);
    // Runs `body` (a call of the plain instance that runs the script) under a session when
    // the script is debuggable, with no debugger otherwise.
    OSAError runUnderDebugger(OSAID scriptID, const std::function<OSAError()>& body, bool& cancelled);
    // The innermost session running the script; null when it is not running. Under either
    // lock.
    DebugSession* sessionOf(OSAID scriptID) const;
    // The innermost session waiting in the callback; null when none is.
    DebugSession* stoppedSession() const;
    const CallFrame* frameNamed(long frameID, DebugSession** session = nullptr) const;

    SInt32 scriptStopped(DebugSession& session, UInt32 reason, const Node& statement,
        const AppleScript::ScriptError* error) override;

    OSAError plainInstance(ComponentInstance& instance);
    OSAError refreshPlainCopy(OSAID scriptID, ScriptDebugState& state);
    OSAError setInfo(OSAID scriptID, ScriptDebugState& state, OSType selector, long value);

    // Private selectors.
    ComponentResult coverage(OSAID scriptID, AEDesc* out);
    ComponentResult resetCoverage(OSAID scriptID);
    ComponentResult callStack(AEDesc* out);
    ComponentResult frameInfo(long frameID, AEDesc* out);
    ComponentResult localNames(long frameID, AEDesc* out);
    ComponentResult localValue(long frameID, const AEDesc* name, AEDesc* out);
    ComponentResult frameMe(long frameID, AEDesc* out);
    ComponentResult setBreakpoint(OSAID scriptID, long offset, const AEDesc* value);
    ComponentResult getBreakpoint(OSAID scriptID, long offset, AEDesc* out);
    ComponentResult allBreakpoints(OSAID scriptID, AEDesc* out);
    ComponentResult clearBreakpoint(OSAID scriptID, long offset);
    ComponentResult clearAllBreakpoints(OSAID scriptID);

    std::map<OSAID, std::shared_ptr<ScriptDebugState>> states_;
    TLDebuggerCallbackProcPtr callback_ = nullptr;
    void* callbackRefCon_ = nullptr;
    ComponentInstance plain_ = nullptr;

    // Sessions of the runs in progress, outermost first. Changed under both the instance lock
    // and sessionsMutex_, so that a pause request can find its session without the instance
    // lock, which the running script holds.
    std::vector<DebugSession*> sessions_;
    // Pause requests for scripts that were not running yet: met at their next statement.
    std::set<OSAID> pendingPauses_;
    mutable std::mutex sessionsMutex_;
};

}  // namespace AppleScript
