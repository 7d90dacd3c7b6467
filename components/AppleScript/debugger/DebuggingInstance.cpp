// The OSA calls of the debugging instance: compiling, running under the debugger, storing
// the settings with the script, script information and the result of a stopped script.

#include "debugger/DebuggingInstance.h"

#include "OSA/OSAStoredScript.h"

#include <algorithm>
#include <cstring>

namespace AppleScript {

namespace {

// Runs scripts under a debugger by wrapping the plain instance's calls. Settings live in states_,
// keyed by script ID, and runs in progress in sessions_, so a script can have settings without
// running. The run calls go through runUnderDebugger, which hangs a DebugSession on the
// interpreter; when that session stops, control comes back through scriptStopped, which asks the
// host what to do. Where both locks are taken, mutex_ comes first and sessionsMutex_ second; keep
// that order, or a pause request and a run can wait for each other.
constexpr DescType typePropertyCode = FOUR_CHAR_CODE("prop");
constexpr DescType kResultProperty = FOUR_CHAR_CODE("rslt");

// Execute, ExecuteEvent and DoEvent share this error, so a run the host stopped looks to the
// caller like any user cancel (-128).
ScriptError CancelledError()
{
    return ScriptError::Make(userCanceledErr, DefaultErrorMessage(userCanceledErr));
}

// Puts the interpreter's previous debugger back, however the run ends.
struct DebuggerScope {
    Interpreter& interpreter;
    Interpreter::Debugger* previous;
    // The previous debugger is read before the new one goes in, which lets scopes nest: a script
    // run from inside another run hands the outer session back when it ends.
    DebuggerScope(Interpreter& i, Interpreter::Debugger* debugger) : interpreter(i), previous(i.debugger())
    {
        interpreter.setDebugger(debugger);
    }
    ~DebuggerScope() { interpreter.setDebugger(previous); }
};

}  // namespace

DebuggingInstance::DebuggingInstance() = default;

DebuggingInstance::~DebuggingInstance()
{
    // The plain instance is opened on first need, so it may still be null here.
    if (plain_)
        CloseComponent(plain_);
}

// The state is shared because a run keeps its own reference: the host can dispose of the script
// while the lock is let go in the callback, and the session's settings must outlive the map entry.
std::shared_ptr<ScriptDebugState> DebuggingInstance::stateOf(OSAID scriptID)
{
    // Settings need no script: one at rest is not made again for them.
    const ScriptEntry* entry = ids_.peek(scriptID);
    if (!entry || !(entry->isScript() || entry->isStored()))
        return nullptr;
    // operator[] inserts a null pointer for a new ID and the next lines fill it. Dispose and
    // CopyID dereference the entries they find without a check, so no null may stay in the map.
    // The identity has to be made here because default settings have an empty one.
    auto& state = states_[scriptID];
    if (!state) {
        state = std::make_shared<ScriptDebugState>();
        state->settings.identity = MakeDebugIdentity();
    }
    return state;
}

DebugSession* DebuggingInstance::sessionOf(OSAID scriptID) const
{
    // Newest runs are at the back. One script can be listed more than once when it is run again
    // during its own run, and the backward search then gives the inner run.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
        if ((*it)->scriptID() == scriptID)
            return *it;
    return nullptr;
}

DebugSession* DebuggingInstance::stoppedSession() const
{
    // The last session need not be the stopped one: while the host evaluates an expression from
    // its callback, that run is listed behind the waiting session and has to be passed over.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
        if ((*it)->isStopped())
            return *it;
    return nullptr;
}

// The result of stateOf is dropped on purpose: the call matters for its effect, giving a new ID
// its default settings and identity at once. An ID that already has a state is left as it is,
// breakpoints included.
OSAError DebuggingInstance::Compile(const AEDesc* sourceData, SInt32 modeFlags, OSAID* previousAndResultingScriptID)
{
    std::lock_guard lock(mutex_);
    // Compiled as the plain instance compiles: from the printed form where it can (so that
    // statement offsets need no mapping, PrintedSource.h).
    OSAError status = AppleScriptInstance::Compile(sourceData, modeFlags, previousAndResultingScriptID);
    // A script compiled anew into an ID keeps that ID's settings; its program data follows
    // the new program when it is next needed.
    if (status == noErr)
        stateOf(*previousAndResultingScriptID);
    return status;
}

// The caller learns through cancelled whether the host told the script to stop, which the status
// alone cannot say: a script may catch the cancel and still end with noErr.
OSAError DebuggingInstance::runUnderDebugger(OSAID scriptID, const std::function<OSAError()>& body, bool& cancelled)
{
    cancelled = false;
    std::shared_ptr<ScriptDebugState> state = stateOf(scriptID);
    ScriptPtr script = scriptOf(scriptID);
    // A script that cannot or may not be debugged runs with a null debugger, not merely without a
    // new one. Otherwise, when it is run from inside a debugged script, the outer session would be
    // told of its statements too.
    if (!state || !script || !script->program() || !script->program()->root || !state->settings.debuggingEnabled) {
        DebuggerScope none(interpreter_, nullptr);
        return body();
    }
    // The innermost frame is taken before the body runs, so it is the frame this run starts on top
    // of, not one of its own.
    DebugSession session(*this, scriptID, state, state->dataFor(script->program(), &applications_), interpreter_.innermostFrame());
    // Lists the session for exactly as long as it can be found by other calls. Adding it and
    // taking over a pending pause happen under one hold of sessionsMutex_, so a pause request from
    // another thread either is already in pendingPauses_ or finds the session; it cannot fall
    // between the two.
    struct Listed {
        DebuggingInstance& instance;
        DebugSession& session;
        Listed(DebuggingInstance& i, DebugSession& s) : instance(i), session(s)
        {
            std::lock_guard guard(instance.sessionsMutex_);
            instance.sessions_.push_back(&session);
            // erase returns the number removed, 1 when a request was waiting and 0 otherwise, so
            // the request is used up by this run and does not stop the following one.
            if (instance.pendingPauses_.erase(session.scriptID()))
                session.requestPause(true);
        }
        ~Listed()
        {
            std::lock_guard guard(instance.sessionsMutex_);
            std::erase(instance.sessions_, &session);
        }
    } listed(*this, session);
    // Declared last so that it is undone first: the interpreter lets go of the session, then the
    // session leaves the list, and only then is it destroyed.
    DebuggerScope watching(interpreter_, &session);
    OSAError status = body();
    cancelled = session.cancelled();
    return status;
}

// The compiled script's ID chooses the settings and the session; contextID is only passed on.
OSAError DebuggingInstance::Execute(OSAID compiledScriptID, OSAID contextID, SInt32 modeFlags,
                                    OSAID* resultingScriptValueID)
{
    std::lock_guard lock(mutex_);
    bool cancelled = false;
    OSAError status = runUnderDebugger(compiledScriptID, [&] {
        return AppleScriptInstance::Execute(compiledScriptID, contextID, modeFlags, resultingScriptValueID);
    }, cancelled);
    if (!cancelled)
        return status;
    // Told to stop: the run ends with userCanceledErr even when the script caught it.
    if (status == noErr) {
        // The caller is about to get an error and would not know of a result to dispose of, so the
        // value is released here.
        AppleScriptInstance::Dispose(*resultingScriptValueID);
        *resultingScriptValueID = kOSANullScript;
    }
    lastError_.set(CancelledError());
    return errOSAScriptError;
}

// Here the context is the script that runs, so its settings and session apply. A cancelled run is
// reported as in Execute.
OSAError DebuggingInstance::ExecuteEvent(const AppleEvent* event, OSAID contextID, SInt32 modeFlags,
                                         OSAID* resultingScriptValueID)
{
    std::lock_guard lock(mutex_);
    bool cancelled = false;
    OSAError status = runUnderDebugger(contextID, [&] {
        return AppleScriptInstance::ExecuteEvent(event, contextID, modeFlags, resultingScriptValueID);
    }, cancelled);
    if (!cancelled)
        return status;
    if (status == noErr) {
        AppleScriptInstance::Dispose(*resultingScriptValueID);
        *resultingScriptValueID = kOSANullScript;
    }
    lastError_.set(CancelledError());
    return errOSAScriptError;
}

// Unlike the other run calls, this one reports script errors inside the reply, so a cancelled run
// has to have its reply rewritten instead of a value disposed of.
OSAError DebuggingInstance::DoEvent(const AppleEvent* event, OSAID contextID, SInt32 modeFlags, AppleEvent* reply)
{
    std::lock_guard lock(mutex_);
    bool cancelled = false;
    OSAError status = runUnderDebugger(contextID, [&] {
        return AppleScriptInstance::DoEvent(event, contextID, modeFlags, reply);
    }, cancelled);
    // A status other than noErr or errOSAScriptError is a failure of the call itself and is passed
    // on even after a cancel.
    if (!cancelled || (status != noErr && status != errOSAScriptError))
        return status;
    const AppleScript::ScriptError error = CancelledError();
    lastError_.set(error);
    // A null reply means there is nowhere to put the error, so it goes back as the status, with
    // the details in lastError_.
    if (reply->descriptorType == typeNull)
        return errOSAScriptError;
    // A script that caught the cancel may have left a result in the reply, which must not stand
    // beside an error.
    AEDeleteParam(reply, keyAEResult);
    const SInt32 number = error.number;
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    // The size is in bytes, not characters: a message of 10 UTF-16 units is put as 20 bytes.
    AEPutParamPtr(reply, keyErrorString, typeUnicodeText, error.message.data(),
                  Size(error.message.size() * sizeof(char16_t)));
    // The call itself succeeded; the caller finds the cancel in the reply's error number.
    return noErr;
}

// The plain instance goes first: if it refuses the ID, the settings stay with the script that is
// still there.
OSAError DebuggingInstance::Dispose(OSAID scriptID)
{
    std::lock_guard lock(mutex_);
    OSAError status = AppleScriptInstance::Dispose(scriptID);
    if (status != noErr)
        return status;
    if (auto it = states_.find(scriptID); it != states_.end()) {
        // The plain copy belongs to another component instance, so disposing of the script here
        // does not release it.
        if (it->second->plainCopy != kOSANullScript && plain_)
            OSADispose(plain_, it->second->plainCopy);
        states_.erase(it);
    }
    std::lock_guard guard(sessionsMutex_);
    // Without this, a pause asked for and never met would stop an unrelated script if the ID were
    // given out again.
    pendingPauses_.erase(scriptID);
    return noErr;
}

OSAError DebuggingInstance::CopyID(OSAID fromID, OSAID* toID)
{
    std::lock_guard lock(mutex_);
    // Read before the call, which overwrites *toID. Null means the caller asked for a new ID, so
    // there is no earlier state to drop.
    const OSAID replaced = *toID;
    OSAError status = AppleScriptInstance::CopyID(fromID, toID);
    if (status != noErr)
        return status;
    if (replaced != kOSANullScript) {
        if (auto it = states_.find(replaced); it != states_.end()) {
            if (it->second->plainCopy != kOSANullScript && plain_)
                OSADispose(plain_, it->second->plainCopy);
            states_.erase(it);
        }
    }
    // The copy is the same script: it takes the settings along.
    if (auto it = states_.find(fromID); it != states_.end()) {
        auto copy = std::make_shared<ScriptDebugState>();
        // Only the settings are copied, identity and breakpoints among them. plainCopy must not
        // be: two states naming the same copy would each dispose of it.
        copy->settings = it->second->settings;
        states_[*toID] = std::move(copy);
    }
    return noErr;
}

// The plain instance fills the descriptor with the engine's bytes, which are then replaced in
// place by the same bytes with the settings in front. Load undoes this.
OSAError DebuggingInstance::Store(OSAID scriptID, DescType desiredType, SInt32 modeFlags, AEDesc* resultingScriptData)
{
    std::lock_guard lock(mutex_);
    OSAError status = AppleScriptInstance::Store(scriptID, desiredType, modeFlags, resultingScriptData);
    if (status != noErr)
        return status;
    std::vector<uint8_t> engineBytes(std::size_t(AEGetDescDataSize(resultingScriptData)));
    if (!engineBytes.empty())
        AEGetDescData(resultingScriptData, engineBytes.data(), Size(engineBytes.size()));
    const auto state = stateOf(scriptID);
    // An ID without a debug state, such as one that holds a value, is stored with default
    // settings, so the format is the same either way.
    const std::vector<uint8_t> stored = WrapStoredScript(state ? state->settings : DebugSettings(), engineBytes);
    status = AEReplaceDescData(typeOSAGenericStorage, stored.data(), Size(stored.size()), resultingScriptData);
    // The descriptor still belongs to this call when wrapping fails; the caller gets an error and
    // no data.
    if (status != noErr)
        AEDisposeDesc(resultingScriptData);
    return status;
}

OSAError DebuggingInstance::Load(const AEDesc* scriptData, OSType storedBy, SInt32 modeFlags, OSAID* resultingScriptID)
{
    std::lock_guard lock(mutex_);
    if (scriptData->descriptorType != typeOSAGenericStorage)
        return errOSABadStorageType;
    std::vector<uint8_t> bytes(std::size_t(AEGetDescDataSize(scriptData)));
    if (!bytes.empty())
        AEGetDescData(scriptData, bytes.data(), Size(bytes.size()));
    DebugSettings settings;
    // This span points into bytes, so that vector must stay alive and unchanged until AECreateDesc
    // has copied the data.
    std::span<const uint8_t> engineBytes;
    if (OSStatus status = UnwrapStoredScript(bytes, settings, engineBytes))
        return OSAError(status);
    AEDesc engineData;
    if (OSErr status = AECreateDesc(typeOSAGenericStorage, engineBytes.data(), Size(engineBytes.size()), &engineData))
        return status;
    OSAError status = AppleScriptInstance::Load(&engineData, storedBy, modeFlags, resultingScriptID);
    AEDisposeDesc(&engineData);
    if (status != noErr)
        return status;
    // The state is built from the stored settings directly, not through stateOf, so the script
    // keeps the identity it was stored with.
    auto state = std::make_shared<ScriptDebugState>();
    state->settings = std::move(settings);
    states_[*resultingScriptID] = std::move(state);
    return noErr;
}

// One plain instance serves all scripts of this instance and stays open until the destructor. A
// failed open leaves plain_ null, so the next call tries again.
OSAError DebuggingInstance::plainInstance(ComponentInstance& instance)
{
    if (!plain_) {
        if (OSErr status = OpenADefaultComponent(kOSAComponentType, kAppleScriptSubtype, &plain_)) {
            plain_ = nullptr;
            return status;
        }
    }
    instance = plain_;
    return noErr;
}

// Brings the copy up to date by storing the script in the plain form, without debug settings, and
// loading that into the plain instance. Each success gives a new copy and disposes of the earlier
// one, so a host must not hold on to an ID from a previous get.
OSAError DebuggingInstance::refreshPlainCopy(OSAID scriptID, ScriptDebugState& state)
{
    ComponentInstance plain = nullptr;
    if (OSAError status = plainInstance(plain))
        return status;
    ScriptEntry* entry = ids_.find(scriptID);
    if (!entry)
        return errOSAInvalidID;
    std::vector<uint8_t> bytes;
    if (OSAError status = storedBytes(*entry, false, bytes))
        return status;
    AEDesc data;
    if (OSErr status = AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &data))
        return status;
    // The trailer names the AppleScript subtype, the same one plainInstance opens, so the generic
    // storage says which component it is for.
    OSAError status = OSA::AppendStoredScriptTrailer(data, kAppleScriptSubtype);
    OSAID copy = kOSANullScript;
    if (status == noErr)
        status = OSALoad(plain, &data, kOSAModeNull, &copy);
    // Released before the status is looked at, so that failure and success both free it.
    AEDisposeDesc(&data);
    if (status != noErr)
        return status;
    // The old copy goes only after the new one has loaded; on any earlier failure state.plainCopy
    // still names a usable script.
    if (state.plainCopy != kOSANullScript)
        OSADispose(plain, state.plainCopy);
    state.plainCopy = copy;
    return noErr;
}

OSAError DebuggingInstance::GetScriptInfo(OSAID scriptID, OSType selector, long* result)
{
    // This switch only sorts: selectors that are not the debugger's go to the plain instance
    // before any debug state is made for the ID. The one for a new identity can only be set, so it
    // goes there too.
    switch (selector) {
    case kTLDebugInfoEnabled:
    case kTLDebugInfoBreakpointsEnabled:
    case kTLDebugInfoBreakOnExceptions:
    case kTLDebugInfoStopAtFirstStatement:
    case kTLDebugInfoCodeCoverage:
    case kTLDebugInfoCurrentOffset:
    case kTLDebugInfoPauseRequest:
    case kTLDebugInfoTracing:
    case kTLDebugInfoExceptionThrown:
    case kTLDebugInfoPlainInstance:
    case kTLDebugInfoPlainScriptID:
    case kTLDebugInfoIdentity:
        break;
    default:
        return AppleScriptInstance::GetScriptInfo(scriptID, selector, result);
    }
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    // No state has two causes: an ID that is held but is not a script does not support the
    // selector, while an ID not held at all is invalid.
    if (!state)
        return ids_.peek(scriptID) ? errOSABadSelector : errOSAInvalidID;
    const DebugSettings& settings = state->settings;
    switch (selector) {
    case kTLDebugInfoEnabled: *result = settings.debuggingEnabled; return noErr;
    case kTLDebugInfoBreakpointsEnabled: *result = settings.breakpointsEnabled; return noErr;
    case kTLDebugInfoBreakOnExceptions: *result = settings.breakOnExceptions; return noErr;
    case kTLDebugInfoStopAtFirstStatement: *result = settings.stopAtFirstStatement; return noErr;
    case kTLDebugInfoCodeCoverage: *result = settings.codeCoverage; return noErr;
    case kTLDebugInfoTracing: *result = settings.tracing; return noErr;
    case kTLDebugInfoExceptionThrown: *result = settings.exceptionThrown; return noErr;
    // A request sits in one of two places: in the session while the script runs, in pendingPauses_
    // before. sessionsMutex_ covers both, since SetScriptInfo may change them without the instance
    // lock.
    case kTLDebugInfoPauseRequest: {
        std::lock_guard guard(sessionsMutex_);
        DebugSession* session = sessionOf(scriptID);
        *result = session ? session->pauseRequested() : pendingPauses_.count(scriptID) != 0;
        return noErr;
    }
    case kTLDebugInfoCurrentOffset: {
        *result = -1;
        if (DebugSession* session = sessionOf(scriptID)) {
            // A session that is not stopped can still be asked about, for instance while a send
            // procedure has the lock let go; the interpreter's innermost frame then gives the
            // statement that is sending. With no frame the answer stays -1.
            const CallFrame* frame = session->isStopped() ? session->stoppedFrame() : interpreter_.innermostFrame();
            if (frame)
                *result = session->shownOffset(*frame);
        }
        return noErr;
    }
    case kTLDebugInfoPlainInstance: {
        ComponentInstance plain = nullptr;
        if (OSAError status = plainInstance(plain))
            return status;
        *result = reinterpret_cast<long>(plain);
        return noErr;
    }
    case kTLDebugInfoPlainScriptID:
        if (OSAError status = refreshPlainCopy(scriptID, *state))
            return status;
        *result = long(state->plainCopy);
        return noErr;
    case kTLDebugInfoIdentity: {
        // For this selector result is not a long but the start of the host's 256-byte buffer. One
        // length byte plus at most 255 bytes just fills it: an identity of 300 bytes would be cut
        // to 255, one of 20 bytes uses 21.
        auto* buffer = reinterpret_cast<unsigned char*>(result);
        const size_t length = std::min(settings.identity.size(), kDebugIdentityMaxLength);
        buffer[0] = static_cast<unsigned char>(length);
        std::memcpy(buffer + 1, settings.identity.data(), length);
        return noErr;
    }
    default:
        return errOSABadSelector;
    }
}

// Cases that end in break change how a run behaves, so a running session is told afterwards. The
// identity cases return early because they have no effect on a run.
OSAError DebuggingInstance::setInfo(OSAID scriptID, ScriptDebugState& state, OSType selector, long value)
{
    DebugSettings& settings = state.settings;
    const bool on = value != 0;
    switch (selector) {
    case kTLDebugInfoEnabled: settings.debuggingEnabled = on; break;
    case kTLDebugInfoBreakpointsEnabled: settings.breakpointsEnabled = on; break;
    case kTLDebugInfoBreakOnExceptions: settings.breakOnExceptions = on; break;
    case kTLDebugInfoStopAtFirstStatement: settings.stopAtFirstStatement = on; break;
    case kTLDebugInfoCodeCoverage: settings.codeCoverage = on; break;
    case kTLDebugInfoTracing: settings.tracing = on; break;
    case kTLDebugInfoExceptionThrown: settings.exceptionThrown = on; break;
    case kTLDebugInfoNewIdentity:
        if (on)
            settings.identity = MakeDebugIdentity();
        return noErr;
    case kTLDebugInfoIdentity: {
        // The value is the address of a Pascal string. Its first byte is the length, so 0 to 255
        // bytes are read after it and the identity cannot grow past kDebugIdentityMaxLength.
        const auto* buffer = reinterpret_cast<const unsigned char*>(value);
        if (!buffer)
            return paramErr;
        settings.identity.assign(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
        return noErr;
    }
    default:
        return errOSABadSelector;
    }
    if (DebugSession* session = sessionOf(scriptID))
        session->settingsChanged();
    return noErr;
}

OSAError DebuggingInstance::SetScriptInfo(OSAID scriptID, OSType selector, long value)
{
    switch (selector) {
    case kTLDebugInfoPauseRequest: {
        // A running script holds the instance lock: its session is found without it, and a
        // script about to run finds the request when it starts. The lock is only tried, to
        // check the ID when the instance is idle.
        std::unique_lock lock(mutex_, std::try_to_lock);
        // The ID is checked only when the lock was free. With a script running, an unknown ID is
        // accepted and its request simply waits in pendingPauses_.
        if (lock.owns_lock() && !stateOf(scriptID))
            return ids_.peek(scriptID) ? errOSABadSelector : errOSAInvalidID;
        std::lock_guard guard(sessionsMutex_);
        if (DebugSession* session = sessionOf(scriptID)) {
            session->requestPause(value != 0);
            return noErr;
        }
        if (value != 0)
            pendingPauses_.insert(scriptID);
        else
            pendingPauses_.erase(scriptID);
        return noErr;
    }
    case kTLDebugInfoEnabled:
    case kTLDebugInfoBreakpointsEnabled:
    case kTLDebugInfoBreakOnExceptions:
    case kTLDebugInfoStopAtFirstStatement:
    case kTLDebugInfoCodeCoverage:
    case kTLDebugInfoTracing:
    case kTLDebugInfoExceptionThrown:
    case kTLDebugInfoIdentity:
    case kTLDebugInfoNewIdentity:
        break;
    // These can only be read. The lock is needed just to look up the ID and choose between the two
    // errors.
    case kTLDebugInfoCurrentOffset:
    case kTLDebugInfoPlainInstance:
    case kTLDebugInfoPlainScriptID: {
        std::lock_guard lock(mutex_);
        return ids_.peek(scriptID) ? errOSABadSelector : errOSAInvalidID;
    }
    default:
        return AppleScriptInstance::SetScriptInfo(scriptID, selector, value);
    }
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return ids_.peek(scriptID) ? errOSABadSelector : errOSAInvalidID;
    return setInfo(scriptID, *state, selector, value);
}

OSAError DebuggingInstance::GetProperty(SInt32 modeFlags, OSAID contextID, const AEDesc* variableName,
                                        OSAID* resultingScriptValueID)
{
    // The null script's `result`: the result so far of the call a stopped script stands in.
    DescType property = 0;
    // Only a property code of exactly four bytes is looked at here; a variable name, another
    // property or a real context goes on to the plain instance.
    if (contextID == kOSANullScript && variableName->descriptorType == typePropertyCode
        && AEGetDescDataSize(variableName) == Size(sizeof property)) {
        AEGetDescData(variableName, &property, sizeof property);
        if (property == kResultProperty) {
            // A stopped script has let the lock go and must take it back before it continues, so
            // holding it keeps the frame and its result in place while the value is read.
            std::lock_guard lock(mutex_);
            DebugSession* session = stoppedSession();
            if (!session)
                return errOSAInvalidID;
            const Value& result = session->stoppedFrame()->result;
            if (result.isNothing())
                return fail(VariableNotDefinedError(u"result"));
            *resultingScriptValueID = addValue(result);
            return noErr;
        }
    }
    return AppleScriptInstance::GetProperty(modeFlags, contextID, variableName, resultingScriptValueID);
}

// Called by the session on the script's thread; the return value is the action the session
// follows. Without a callback nobody could answer, so the script just goes on.
SInt32 DebuggingInstance::scriptStopped(DebugSession& session, UInt32 reason, const Node& statement,
    const AppleScript::ScriptError* error)
{
    const TLDebuggerCallbackProcPtr callback = callback_;
    if (!callback)
        return kTLDebugActionContinue;
    // Callback and refCon are both copied before the lock is let go: the host may set another
    // callback during the call, and the pair used must belong together.
    void* const refCon = callbackRefCon_;
    const CallFrame* frame = session.stoppedFrame();
    // Set before the callback so that the host can ask for the error while the script is stopped
    // on it. The frame's program, where there is one, is used to turn the error into its shown
    // form.
    if (error)
        lastError_.set(shownError(*error, frame && frame->script ? frame->script->program().get() : nullptr));
    // With no frame there is no program to map the offset through, so the statement's own start is
    // passed.
    const int32_t offset = frame ? session.shownOffset(*frame, statement) : statement.range.start;
    // The host reads the stack and the variables, from this thread or another, while the
    // script waits: the lock is theirs until the callback answers.
    return callHost([&] { return callback(SInt32(reason), offset, refCon); });
}

}  // namespace AppleScript
