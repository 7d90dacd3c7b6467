// The private selectors of the debugging instance (see DebuggerInterface.h): coverage, the
// callback, the stack of a stopped script with its frames' variables, and breakpoints.

#include "debugger/DebuggingInstance.h"

#include "component/DescriptorText.h"
#include "debugger/FrameVariables.h"
#include "engine/Display.h"

namespace AppleScript {

namespace {

constexpr OSAError kUndefinedVariable = -2753;  // OSAUndefinedVariable

// The number of parameter bytes each selector takes (4 per parameter).
int ExpectedParameterBytes(SInt16 selector)
{
    // The reserved selectors are listed so that they pass the size check and reach Dispatch's
    // default case. A selector that is not listed yields -1, which Dispatch turns into
    // badComponentSelector.
    switch (selector) {
    case kTLDebugSelectCoverage: return 8;
    case kTLDebugSelectResetCoverage: return 4;
    case kTLDebugSelectSetCallback: return 8;
    case kTLDebugSelectReserved2103: return 8;
    case kTLDebugSelectCallStack: return 4;
    case kTLDebugSelectFrameInfo: return 8;
    case kTLDebugSelectLocalNames: return 8;
    case kTLDebugSelectLocalValue: return 12;
    case kTLDebugSelectReserved2108: return 12;
    case kTLDebugSelectFrameMe: return 8;
    case kTLDebugSelectSetBreakpoint: return 12;
    case kTLDebugSelectGetBreakpoint: return 12;
    case kTLDebugSelectAllBreakpoints: return 8;
    case kTLDebugSelectClearBreakpoint: return 8;
    case kTLDebugSelectClearAllBreakpoints: return 4;
    case kTLDebugSelectReserved2110: return 8;
    case kTLDebugSelectReserved2111: return 8;
    default: return -1;
    }
}

// Index 0 appends, so the numbers stand in the list in the order in which they are put.
OSErr PutLong(AEDescList* list, SInt32 value)
{
    return AEPutPtr(list, 0, typeSInt32, &value, sizeof value);
}

OSErr NewList(AEDescList* out)
{
    return AECreateList(nullptr, 0, false, out);
}

// Finishes building an out descriptor: on failure it is left empty.
OSErr Finish(OSErr status, AEDesc* out)
{
    if (status != noErr)
        AEDisposeDesc(out);
    return status;
}

}  // namespace

// Checks the selector and then the byte count before it reads an argument, so that a slot the
// caller did not pass is not fetched. For example, kTLDebugSelectLocalValue must come with 12
// bytes, which are the three arguments 0 to 2 read below.
ComponentResult DebuggingInstance::Dispatch(const ComponentParameters& params)
{
    const int expected = ExpectedParameterBytes(params.what);
    if (expected < 0)
        return badComponentSelector;
    if (params.paramSize != expected)
        return paramErr;
    auto arg = [&](int index) { return ComponentParameterAt(params, index); };
    auto descAt = [&](int index) { return reinterpret_cast<AEDesc*>(arg(index)); };
    auto scriptAt = [&](int index) { return OSAID(static_cast<UInt32>(arg(index))); };
    // The step through SInt32 keeps the sign of a 32-bit offset when it is widened to long:
    // 0xFFFFFFFF becomes -1, not 4294967295.
    auto offsetAt = [&](int index) { return long(static_cast<SInt32>(arg(index))); };

    switch (params.what) {
    case kTLDebugSelectCoverage:
        return coverage(scriptAt(0), descAt(1));
    case kTLDebugSelectResetCoverage:
        return resetCoverage(scriptAt(0));
    case kTLDebugSelectSetCallback: {
        // The procedure and its refCon change under one lock, so that code holding mutex_ sees
        // them as a matching pair.
        std::lock_guard lock(mutex_);
        callback_ = reinterpret_cast<TLDebuggerCallbackProcPtr>(arg(0));
        callbackRefCon_ = reinterpret_cast<void*>(arg(1));
        return noErr;
    }
    case kTLDebugSelectCallStack:
        return callStack(descAt(0));
    case kTLDebugSelectFrameInfo:
        return frameInfo(offsetAt(0), descAt(1));
    case kTLDebugSelectLocalNames:
        return localNames(offsetAt(0), descAt(1));
    case kTLDebugSelectLocalValue:
        return localValue(offsetAt(0), descAt(1), descAt(2));
    case kTLDebugSelectFrameMe:
        return frameMe(offsetAt(0), descAt(1));
    case kTLDebugSelectSetBreakpoint:
        return setBreakpoint(scriptAt(0), offsetAt(1), descAt(2));
    case kTLDebugSelectGetBreakpoint:
        return getBreakpoint(scriptAt(0), offsetAt(1), descAt(2));
    case kTLDebugSelectAllBreakpoints:
        return allBreakpoints(scriptAt(0), descAt(1));
    case kTLDebugSelectClearBreakpoint:
        return clearBreakpoint(scriptAt(0), offsetAt(1));
    case kTLDebugSelectClearAllBreakpoints:
        return clearAllBreakpoints(scriptAt(0));
    default:
        return noErr;  // reserved selectors: accepted, nothing to do
    }
}

// ---- coverage

ComponentResult DebuggingInstance::coverage(OSAID scriptID, AEDesc* out)
{
    if (!out)
        return paramErr;
    // Done before the lookups, so that the caller has a null descriptor it can dispose of even
    // when the script ID turns out to be invalid.
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    // The data exists once dataFor has been called for a program. Until then the answer is noErr
    // with a null descriptor, not an empty list.
    const auto& data = state->data();
    if (!data)
        return noErr;
    OSErr status = noErr;
    bool any = false;
    for (const auto& statement : data->table.statements()) {
        const size_t at = size_t(statement.compiled);
        // counts is indexed by compiled offset, so an offset that is negative or beyond the vector
        // has no count to read. Statements that have not run are left out of the answer.
        if (statement.compiled < 0 || at >= data->counts.size() || data->counts[at] == 0)
            continue;
        // The list is made at the first statement that has run; when none has, out stays a null
        // descriptor.
        if (!any && (status = NewList(out)) != noErr)
            break;
        any = true;
        // The list is flat, two numbers per statement: one shown at offset 40 that ran 3 times
        // adds 40, 3. Counts are unsigned while the list holds signed numbers, so a count of
        // 3000000000 is given as 2147483647.
        if ((status = PutLong(out, statement.shown)) != noErr
            || (status = PutLong(out, SInt32(std::min<uint32_t>(data->counts[at], 0x7FFFFFFF)))) != noErr)
            break;
    }
    return Finish(status, out);
}

ComponentResult DebuggingInstance::resetCoverage(OSAID scriptID)
{
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    // The counts are zeroed in place: the vector keeps its size, which the compiled offsets index,
    // and the breakpoint flags are not touched.
    if (const auto& data = state->data())
        std::fill(data->counts.begin(), data->counts.end(), 0u);
    return noErr;
}

// ---- the stack of a stopped script

const DebuggingInstance::CallFrame* DebuggingInstance::frameNamed(long frameID, DebugSession** found) const
{
    // Searches the sessions from the last to the first and passes over those that are not stopped;
    // the first frame with the id wins. The selectors below call this with mutex_ held and keep it
    // until they are done with the frame.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (!(*it)->isStopped())
            continue;
        for (const CallFrame* frame : (*it)->framesFrom((*it)->stoppedFrame())) {
            // callStack hands ids out as signed numbers, so an id of 4294967295 comes back as -1;
            // the cast turns it into the same id again.
            if (frame->id == UInt32(frameID)) {
                if (found)
                    *found = *it;
                return frame;
            }
        }
    }
    return nullptr;
}

ComponentResult DebuggingInstance::callStack(AEDesc* out)
{
    if (!out)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    // Made before a stopped session is looked for, so that with none stopped the caller gets an
    // empty list and noErr.
    OSErr status = NewList(out);
    if (DebugSession* session = stoppedSession())
        for (const CallFrame* frame : session->framesFrom(session->stoppedFrame()))
            if (status == noErr)
                status = PutLong(out, SInt32(frame->id));
    return Finish(status, out);
}

ComponentResult DebuggingInstance::frameInfo(long frameID, AEDesc* out)
{
    if (!out)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    DebugSession* session = nullptr;
    // session is set only when a frame is found, so it must not be used before the check of frame.
    const CallFrame* frame = frameNamed(frameID, &session);
    if (!frame)
        return errOSAInvalidID;
    const std::u16string name = FrameName(*frame);
    const SInt32 offset = session->shownOffset(*frame);
    OSErr status = AECreateList(nullptr, 0, true, out);
    if (status == noErr)
        status = AEPutKeyPtr(out, kTLDebugKeyFrameName, typeUnicodeText, name.data(), Size(name.size() * sizeof(char16_t)));
    if (status == noErr)
        status = AEPutKeyPtr(out, kTLDebugKeyFrameOffset, typeSInt32, &offset, sizeof offset);
    return Finish(status, out);
}

ComponentResult DebuggingInstance::localNames(long frameID, AEDesc* out)
{
    if (!out)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    // A name listed here can be handed to localValue as it is, since FrameLocal matches names
    // without regard to case.
    const CallFrame* frame = frameNamed(frameID);
    if (!frame)
        return errOSAInvalidID;
    OSErr status = NewList(out);
    for (const auto& [name, variable] : FrameLocals(*frame))
        if (status == noErr)
            status = AEPutPtr(out, 0, typeUnicodeText, name.data(), Size(name.size() * sizeof(char16_t)));
    return Finish(status, out);
}

ComponentResult DebuggingInstance::localValue(long frameID, const AEDesc* nameDesc, AEDesc* out)
{
    if (!out || !nameDesc)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    const CallFrame* frame = frameNamed(frameID);
    if (!frame)
        return errOSAInvalidID;
    std::u16string name;
    // Whatever error the text conversion gives, the caller sees errAECoercionFail.
    if (TextFromDescriptor(*nameDesc, name) != noErr)
        return errAECoercionFail;
    // Null stands for an unknown name as well as for a variable that holds no value, so both give
    // the same error.
    VariablePtr variable = FrameLocal(*frame, name);
    if (!variable)
        return kUndefinedVariable;
    // A list or record too deep for a descriptor is shown as far as it goes.
    if (ValueToShownDescriptor(variable->value, this, out) == noErr)
        return noErr;
    // A value with no descriptor form (a handler, a reference to a variable) is shown as the
    // script would display it, so that the variables after it are still shown.
    AEInitializeDesc(out);
    std::u16string shown;
    // An exception from the display ends here as an error code and does not travel out through the
    // component call.
    try {
        shown = DisplayValue(variable->value);
    } catch (...) {
        return errAECoercionFail;
    }
    return Finish(AECreateDesc(typeUnicodeText, shown.data(), Size(shown.size() * sizeof(char16_t)), out), out);
}

ComponentResult DebuggingInstance::frameMe(long frameID, AEDesc* out)
{
    if (!out)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    const CallFrame* frame = frameNamed(frameID);
    if (!frame)
        return errOSAInvalidID;
    // A frame without a value for me is no error: out stays a null descriptor.
    if (frame->me.get().isNothing())
        return noErr;
    return Finish(ValueToDescriptor(frame->me, this, out), out);
}

// ---- breakpoints

ComponentResult DebuggingInstance::setBreakpoint(OSAID scriptID, long offset, const AEDesc* value)
{
    if (!value)
        return paramErr;
    Boolean on = false;
    AEDesc boolean;
    // The coercion comes before the lock and the lookup, so a value that is no boolean changes
    // nothing. It makes a descriptor of its own, which is disposed of once its byte is copied.
    if (AECoerceDesc(value, typeBoolean, &boolean) != noErr)
        return errAECoercionFail;
    AEGetDescData(&boolean, &on, sizeof on);
    AEDisposeDesc(&boolean);
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    // A false value is stored, not erased, so getBreakpoint can tell it from an offset that was
    // never set.
    state->settings.breakpoints[int32_t(offset)] = on != 0;
    state->applyBreakpoints();
    return noErr;
}

ComponentResult DebuggingInstance::getBreakpoint(OSAID scriptID, long offset, AEDesc* out)
{
    if (!out)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    auto it = state->settings.breakpoints.find(int32_t(offset));
    // No entry gives noErr with a null descriptor; an entry set to false gives a boolean
    // descriptor.
    if (it == state->settings.breakpoints.end())
        return noErr;
    const Boolean on = it->second;
    return Finish(AECreateDesc(typeBoolean, &on, sizeof on, out), out);
}

ComponentResult DebuggingInstance::allBreakpoints(OSAID scriptID, AEDesc* out)
{
    if (!out)
        return paramErr;
    AEInitializeDesc(out);
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    // A flat list of pairs: an entry at 12 that is on adds 12, true. The offsets are those the
    // host set, not moved to the start of a statement, and no breakpoints give an empty list.
    OSErr status = NewList(out);
    for (const auto& [offset, value] : state->settings.breakpoints) {
        const Boolean on = value;
        if (status == noErr)
            status = PutLong(out, offset);
        if (status == noErr)
            status = AEPutPtr(out, 0, typeBoolean, &on, sizeof on);
    }
    return Finish(status, out);
}

ComponentResult DebuggingInstance::clearBreakpoint(OSAID scriptID, long offset)
{
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    // The flags are worked out anew because several offsets can share one statement. With a
    // statement at 14 on a line that starts at 10, breakpoints at 10 and 12 both mean it, and
    // erasing 12 must leave the flag that 10 sets. An offset without an entry is no error.
    if (state->settings.breakpoints.erase(int32_t(offset)))
        state->applyBreakpoints();
    return noErr;
}

ComponentResult DebuggingInstance::clearAllBreakpoints(OSAID scriptID)
{
    std::lock_guard lock(mutex_);
    auto state = stateOf(scriptID);
    if (!state)
        return errOSAInvalidID;
    // This also works before the script has any program data: applyBreakpoints then returns at
    // once, and dataFor applies the settings when it makes the data.
    state->settings.breakpoints.clear();
    state->applyBreakpoints();
    return noErr;
}

}  // namespace AppleScript
