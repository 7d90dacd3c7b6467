// The script-ID view: binding, compiling, running a script, handing it events and calling its
// handlers by name.

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/ToolboxCodes.h"

#include "AppleEvents/AEAddress.h"

#include <cstring>

using namespace ToolboxCodes;

// Replaces both values and releases nothing. They must be set as a pair, because a script ID has
// meaning only to the component that issued it.
void COSAIDReader::SetOSAID(ComponentInstance component, OSAID script)
{
    mComponent = component;
    mScript = script;
}

bool COSAIDReader::HasOpenHandler() const
{
    // With no script the answer is false, and the component is not asked.
    if (mScript == kOSANullScript)
        return false;
    long answer = 0;
    FailOSErr(OSAGetScriptInfo(mComponent, mScript, kOSAScriptHasOpenHandler, &answer));
    return answer != 0;
}

// mScript goes in as well as out: OSACompile makes a new ID when it is kOSANullScript and
// otherwise compiles into the existing one. There is no Free here, so the ID survives a recompile.
void COSAIDReader::Compile(const AEDesc* source, long mode)
{
    FailOSErr(OSACompile(mComponent, source, SInt32(mode), &mScript));
}

// --- Running -------------------------------------------------------------------------------

void COSAIDReader::Execute(long mode) const
{
    // OSAExecute hands back an ID for the script's value even when the caller wants none; a local
    // COSAID receives it.
    COSAID result(mComponent);
    Execute(result, mode);
}

// The value is first received as a script ID and assigned at the end, so result is untouched when
// the run fails.
void COSAIDReader::Execute(CAEDesc& result, long mode) const
{
    COSAID value(mComponent);
    Execute(value, mode);
    result = value;
}

// result is freed before the run, so its former value is lost even if the run fails. Only
// result.mScript is filled in, with an ID from this mComponent; result must therefore have been
// built on the same component, as the locals in the other overloads are.
void COSAIDReader::Execute(COSAID& result, long mode) const
{
    result.Free();
    FailOSErr(OSAExecute(mComponent, mScript, kOSANullScript, SInt32(mode), &result.mScript));
}

// Runs the script against the given context instead of the default one that kOSANullScript
// selects. The context's ID is passed to this object's component, so it must come from there.
// result must be a separate object from script and context, since it is freed before their IDs are
// read.
void COSAIDReader::Execute(const COSAIDReader& context, COSAID& result, long mode) const
{
    result.Free();
    FailOSErr(OSAExecute(mComponent, mScript, context.mScript, SInt32(mode), &result.mScript));
}

void COSAIDReader::Execute(const COSAIDReader& context, CAEDesc& result, long mode) const
{
    COSAID value(mComponent);
    Execute(context, value, mode);
    result = value;
}

void COSAIDReader::ExecuteEvent(const AEDesc* event, long mode) const
{
    COSAID result(mComponent);
    ExecuteEvent(event, result, mode);
}

// Here mScript is the context whose handlers receive the event, not a script run from its top.
// RunSubroutine ends in this overload, so it carries the named calls as well.
void COSAIDReader::ExecuteEvent(const AEDesc* event, COSAID& result, long mode) const
{
    result.Free();
    FailOSErr(OSAExecuteEvent(mComponent, event, mScript, SInt32(mode), &result.mScript));
}

void COSAIDReader::ExecuteEvent(const AEDesc* event, CAEDesc& result, long mode) const
{
    COSAID value(mComponent);
    ExecuteEvent(event, value, mode);
    result = value;
}

// --- Handlers by name -------------------------------------------------------------------------

void COSAIDReader::RunSubroutine(const AEDesc& name, const AEDesc* arguments, COSAID& result,
                                 long mode) const
{
    // A named call is expressed as an Apple event: the subroutine event of the AppleScript suite,
    // with the handler name and the arguments as parameters. The event is addressed to this
    // process but never sent; ExecuteEvent passes it straight to the component.
    CAEDesc target;
    FailOSErr(AECreateSelfAddress(&target));
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(kASAppleScriptSuite, kASSubroutineEvent, &target,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event));
    // The event has its own copy of the address by now, so the target is no longer needed.
    target.Free();
    FailOSErr(AEPutParamDesc(&event, keyASSubroutineName, &name));
    // Null arguments leave the direct object out altogether, which is not the same as sending an
    // empty list.
    if (arguments)
        FailOSErr(AEPutParamDesc(&event, keyDirectObject, arguments));
    ExecuteEvent(&event, result, mode);
}

void COSAIDReader::RunSubroutine(const char* name,
                                 std::initializer_list<const CAEDescReader*> arguments,
                                 COSAID& result, long mode) const
{
    if (name == nullptr)
        throw long(paramErr);
    CAEDesc nameDesc;
    // The length leaves out the terminating zero: "run" is stored as 3 bytes.
    nameDesc.Set(typeChar, name, Size(std::strlen(name)));
    CAEDesc list;
    if (arguments.size() > 0) {
        // The false asks for a plain list, not a record, so the arguments are matched by position.
        FailOSErr(AECreateList(nullptr, 0, false, &list));
        // Index 0 appends, so the list keeps the order of the arguments: {&a1, &a2} becomes items
        // 1 and 2.
        for (const CAEDescReader* argument : arguments)
            FailOSErr(AEPutDesc(&list, 0, argument));
    }
    RunSubroutine(nameDesc, arguments.size() > 0 ? &list : nullptr, result, mode);
}

void COSAIDReader::RunSubroutine(const char* name,
                                 std::initializer_list<const CAEDescReader*> arguments,
                                 CAEDesc& result, long mode) const
{
    COSAID value(mComponent);
    RunSubroutine(name, arguments, value, mode);
    result = value;
}

// parameters becomes the direct object as it stands, without being wrapped in a list. A caller
// with several positional arguments passes a list descriptor built beforehand.
void COSAIDReader::CallFunctionParamList(const CAEDescReader& name, COSAID& result,
                                         const CAEDescReader& parameters, long mode) const
{
    RunSubroutine(name, &parameters, result, mode);
}

void COSAIDReader::CallFunctionParamList(const CAEDescReader& name, CAEDesc& result,
                                         const CAEDescReader& parameters, long mode) const
{
    COSAID value(mComponent);
    RunSubroutine(name, &parameters, value, mode);
    result = value;
}

// The empty braces give a list of size 0, so the event carries no direct object.
void COSAIDReader::CallFunction(const char* name, COSAID& result, long mode) const
{
    RunSubroutine(name, {}, result, mode);
}

// Even a single argument travels as a list of one item. The braces hold only addresses, which is
// enough because the call finishes before the references end.
void COSAIDReader::CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                                long mode) const
{
    RunSubroutine(name, {&a1}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, long mode) const
{
    RunSubroutine(name, {&a1, &a2}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, const CAEDescReader& a3, long mode) const
{
    RunSubroutine(name, {&a1, &a2, &a3}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, const CAEDescReader& a3,
                                const CAEDescReader& a4, long mode) const
{
    RunSubroutine(name, {&a1, &a2, &a3, &a4}, result, mode);
}

// Five is the largest fixed form; longer argument lists can go to RunSubroutine by name or to
// CallFunctionParamList.
void COSAIDReader::CallFunction(const char* name, COSAID& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, const CAEDescReader& a3,
                                const CAEDescReader& a4, const CAEDescReader& a5, long mode) const
{
    RunSubroutine(name, {&a1, &a2, &a3, &a4, &a5}, result, mode);
}

// The CAEDesc forms differ from the COSAID ones only in the type of result, which picks the
// RunSubroutine overload. That one works through a temporary ID, so result keeps its old content
// if the call fails.
void COSAIDReader::CallFunction(const char* name, CAEDesc& result, long mode) const
{
    RunSubroutine(name, {}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                                long mode) const
{
    RunSubroutine(name, {&a1}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, long mode) const
{
    RunSubroutine(name, {&a1, &a2}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, const CAEDescReader& a3, long mode) const
{
    RunSubroutine(name, {&a1, &a2, &a3}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, const CAEDescReader& a3,
                                const CAEDescReader& a4, long mode) const
{
    RunSubroutine(name, {&a1, &a2, &a3, &a4}, result, mode);
}

void COSAIDReader::CallFunction(const char* name, CAEDesc& result, const CAEDescReader& a1,
                                const CAEDescReader& a2, const CAEDescReader& a3,
                                const CAEDescReader& a4, const CAEDescReader& a5, long mode) const
{
    RunSubroutine(name, {&a1, &a2, &a3, &a4, &a5}, result, mode);
}

// The Call forms are for handlers run for their effect: the returned value lands in a local and is
// dropped, while errors are still reported as in CallFunction.
void COSAIDReader::Call(const char* name, long mode) const
{
    COSAID result(mComponent);
    RunSubroutine(name, {}, result, mode);
}

void COSAIDReader::Call(const char* name, const CAEDescReader& a1, long mode) const
{
    COSAID result(mComponent);
    RunSubroutine(name, {&a1}, result, mode);
}

void COSAIDReader::Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
                        long mode) const
{
    COSAID result(mComponent);
    RunSubroutine(name, {&a1, &a2}, result, mode);
}

void COSAIDReader::Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
                        const CAEDescReader& a3, long mode) const
{
    COSAID result(mComponent);
    RunSubroutine(name, {&a1, &a2, &a3}, result, mode);
}

void COSAIDReader::Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
                        const CAEDescReader& a3, const CAEDescReader& a4, long mode) const
{
    COSAID result(mComponent);
    RunSubroutine(name, {&a1, &a2, &a3, &a4}, result, mode);
}

// The local must be built on mComponent, because the value's ID is issued by that component.
void COSAIDReader::Call(const char* name, const CAEDescReader& a1, const CAEDescReader& a2,
                        const CAEDescReader& a3, const CAEDescReader& a4, const CAEDescReader& a5,
                        long mode) const
{
    COSAID result(mComponent);
    RunSubroutine(name, {&a1, &a2, &a3, &a4, &a5}, result, mode);
}
