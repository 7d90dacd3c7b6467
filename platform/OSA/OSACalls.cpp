// The OSA calls: each checks its out pointers and hands the call to the instance's component.

#include "OSA/OSADispatch.h"

using OSA::WithComponent;
using Impl = OSAComponentImplementation;

namespace {

// An out descriptor starts empty, so that a failing component leaves it so.
template <typename... Out>
bool Prepare(Out*... out)
{
    // The fold gives true only when each pointer passed is non-null, so Prepare(sendProc, nullptr)
    // is false. It writes nothing through the pointers: callers reset their results themselves
    // afterwards. Required input pointers, such as sourceData in OSACompile, are passed through
    // the same test.
    return ((out != nullptr) && ...);
}

// AEInitializeDesc overwrites the descriptor without disposing of what it held. A caller that
// reuses a descriptor still owning data must dispose of it before the call, or that data leaks.
void Clear(AEDesc* desc) { AEInitializeDesc(desc); }

}  // namespace

namespace OSA {
// Gives 0 when the instance has no description to read, so callers must take 0 as no subtype
// rather than as a real one.
OSType SubtypeOf(ComponentInstance ci)
{
    // Its fields are read only after DescriptionOf has answered true; the conditional below keeps
    // that order.
    ComponentDescription description;
    return Components::DescriptionOf(ci, description) ? description.componentSubType : 0;
}
}  // namespace OSA

// The script ID is both input and output. It is deliberately not zeroed before dispatch, because
// its incoming value chooses between making a new script and replacing one: clearing a 7 here
// would leave script 7 as it was and make a new script instead.
OSAError OSACompile(ComponentInstance ci, const AEDesc* sourceData, SInt32 modeFlags,
                    OSAID* previousAndResultingScriptID)
{
    // The pointer test comes before the instance is looked at, so a null pointer together with an
    // instance that is not open gives paramErr, not badComponentInstance.
    if (!Prepare(sourceData, previousAndResultingScriptID))
        return paramErr;
    // The lambda captures the arguments by reference, so it is valid only while this call is
    // running and must not be kept for later.
    return WithComponent(ci, [&](Impl& c) { return c.Compile(sourceData, modeFlags, previousAndResultingScriptID); });
}

// The result ID is zeroed before dispatch, so an instance that is not open leaves kOSANullScript
// there. The script and context IDs arrive by value, so a caller may pass the address of the
// variable that held compiledScriptID; the component still gets the old number, but the caller
// then loses it and can no longer dispose of that script.
OSAError OSAExecute(ComponentInstance ci, OSAID compiledScriptID, OSAID contextID,
                    SInt32 modeFlags, OSAID* resultingScriptValueID)
{
    if (!Prepare(resultingScriptValueID))
        return paramErr;
    *resultingScriptValueID = kOSANullScript;
    return WithComponent(ci, [&](Impl& c) {
        return c.Execute(compiledScriptID, contextID, modeFlags, resultingScriptValueID);
    });
}

OSAError OSAExecuteEvent(ComponentInstance ci, const AppleEvent* theAppleEvent, OSAID contextID,
                         SInt32 modeFlags, OSAID* resultingScriptValueID)
{
    // The event is required as well as the result pointer. If either is null, the call returns
    // before the result ID is zeroed, so after paramErr the caller's variable still holds its old
    // value.
    if (!Prepare(theAppleEvent, resultingScriptValueID))
        return paramErr;
    *resultingScriptValueID = kOSANullScript;
    return WithComponent(ci, [&](Impl& c) {
        return c.ExecuteEvent(theAppleEvent, contextID, modeFlags, resultingScriptValueID);
    });
}

// Unlike the descriptor results of the other calls, reply is not cleared here. The component
// receives it as the caller prepared it, and if the instance is not open it keeps that content.
OSAError OSADoEvent(ComponentInstance ci, const AppleEvent* theAppleEvent, OSAID contextID,
                    SInt32 modeFlags, AppleEvent* reply)
{
    if (!Prepare(theAppleEvent, reply))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.DoEvent(theAppleEvent, contextID, modeFlags, reply); });
}

OSAError OSAMakeContext(ComponentInstance ci, const AEDesc* contextName, OSAID parentContext,
                        OSAID* resultingContextID)
{
    // Only the result pointer is tested. A null contextName is passed on as it is, and so is a
    // parentContext of 0; the component decides what they mean.
    if (!Prepare(resultingContextID))
        return paramErr;
    *resultingContextID = kOSANullScript;
    return WithComponent(ci, [&](Impl& c) { return c.MakeContext(contextName, parentContext, resultingContextID); });
}

OSAError OSADisplay(ComponentInstance ci, OSAID scriptValueID, DescType desiredType,
                    SInt32 modeFlags, AEDesc* resultingText)
{
    if (!Prepare(resultingText))
        return paramErr;
    // Clearing comes before dispatch, so the descriptor is already empty when WithComponent fails
    // without reaching a component.
    Clear(resultingText);
    return WithComponent(ci, [&](Impl& c) { return c.Display(scriptValueID, desiredType, modeFlags, resultingText); });
}

// The result is a C++ object, so assigning an empty value frees its earlier text and runs. Reusing
// one string over several calls leaks nothing, in contrast to a reused AEDesc.
OSAError OSACopyDisplayString(ComponentInstance ci, OSAID scriptValueID, SInt32 modeFlags,
                              OSAAttributedString* result)
{
    if (!Prepare(result))
        return paramErr;
    *result = {};
    return WithComponent(ci, [&](Impl& c) { return c.CopyDisplayString(scriptValueID, modeFlags, result); });
}

OSAError OSAGetSource(ComponentInstance ci, OSAID scriptID, DescType desiredType,
                      AEDesc* resultingSourceData)
{
    if (!Prepare(resultingSourceData))
        return paramErr;
    Clear(resultingSourceData);
    return WithComponent(ci, [&](Impl& c) { return c.GetSource(scriptID, desiredType, resultingSourceData); });
}

OSAError OSACopySourceString(ComponentInstance ci, OSAID scriptID, SInt32 modeFlags,
                             OSAAttributedString* result)
{
    if (!Prepare(result))
        return paramErr;
    *result = {};
    return WithComponent(ci, [&](Impl& c) { return c.CopySourceString(scriptID, modeFlags, result); });
}

OSAError OSACoerceFromDesc(ComponentInstance ci, const AEDesc* scriptData, SInt32 modeFlags,
                           OSAID* resultingScriptID)
{
    if (!Prepare(scriptData, resultingScriptID))
        return paramErr;
    *resultingScriptID = kOSANullScript;
    return WithComponent(ci, [&](Impl& c) { return c.CoerceFromDesc(scriptData, modeFlags, resultingScriptID); });
}

OSAError OSACoerceToDesc(ComponentInstance ci, OSAID scriptID, DescType desiredType,
                         SInt32 modeFlags, AEDesc* result)
{
    if (!Prepare(result))
        return paramErr;
    Clear(result);
    return WithComponent(ci, [&](Impl& c) { return c.CoerceToDesc(scriptID, desiredType, modeFlags, result); });
}

// ID 0 is answered here and never reaches the component, so implementations need no case for it
// and cleanup code can dispose of an ID that was never filled in.
OSAError OSADispose(ComponentInstance ci, OSAID scriptID)
{
    // Even for ID 0 the instance is checked: with an open instance the answer is noErr, otherwise
    // badComponentInstance. The casts give both arms of the conditional the same type.
    if (scriptID == kOSANullScript)
        return Components::ImplementationOf(ci) ? OSAError(noErr) : OSAError(badComponentInstance);
    return WithComponent(ci, [&](Impl& c) { return c.Dispose(scriptID); });
}

// toID is read as well as written, so it is passed on without being zeroed. With 0 in it the
// caller receives a new ID to dispose of; with 7 in it, script 7 takes the copied value and keeps
// its number.
OSAError OSACopyID(ComponentInstance ci, OSAID fromID, OSAID* toID)
{
    if (!Prepare(toID))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.CopyID(fromID, toID); });
}

// The result is not preset, since no number would stand for "no answer". Read it only after noErr;
// if the instance is not open it still holds what the caller had there.
OSAError OSAGetScriptInfo(ComponentInstance ci, OSAID scriptID, OSType selector, long* result)
{
    if (!Prepare(result))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.GetScriptInfo(scriptID, selector, result); });
}

// The value goes through without a range check, because a selector of the component's own may use
// it to carry an address.
OSAError OSASetScriptInfo(ComponentInstance ci, OSAID scriptID, OSType selector, long value)
{
    return WithComponent(ci, [&](Impl& c) { return c.SetScriptInfo(scriptID, selector, value); });
}

// Errors are kept per instance, so ask the same instance whose call returned errOSAScriptError.
OSAError OSAScriptError(ComponentInstance ci, OSType selector, DescType desiredType,
                        AEDesc* resultingErrorDescription)
{
    if (!Prepare(resultingErrorDescription))
        return paramErr;
    Clear(resultingErrorDescription);
    return WithComponent(ci, [&](Impl& c) { return c.ScriptError(selector, desiredType, resultingErrorDescription); });
}

OSAError OSAGetPropertyNames(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                             AEDescList* resultingPropertyNames)
{
    if (!Prepare(resultingPropertyNames))
        return paramErr;
    // This leaves a null descriptor, not a list with no items. Check the status before counting
    // items, since after a failure there may be no list at all.
    Clear(resultingPropertyNames);
    return WithComponent(ci, [&](Impl& c) { return c.GetPropertyNames(modeFlags, contextID, resultingPropertyNames); });
}

OSAError OSAGetProperty(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                        const AEDesc* variableName, OSAID* resultingScriptValueID)
{
    if (!Prepare(variableName, resultingScriptValueID))
        return paramErr;
    *resultingScriptValueID = kOSANullScript;
    return WithComponent(ci, [&](Impl& c) {
        return c.GetProperty(modeFlags, contextID, variableName, resultingScriptValueID);
    });
}

OSAError OSASetProperty(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                        const AEDesc* variableName, OSAID scriptValueID)
{
    // Only the name is required to be non-null. A scriptValueID of 0 is not stopped here; the
    // component judges it.
    if (!Prepare(variableName))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.SetProperty(modeFlags, contextID, variableName, scriptValueID); });
}

OSAError OSAGetHandlerNames(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                            AEDescList* resultingHandlerNames)
{
    if (!Prepare(resultingHandlerNames))
        return paramErr;
    Clear(resultingHandlerNames);
    return WithComponent(ci, [&](Impl& c) { return c.GetHandlerNames(modeFlags, contextID, resultingHandlerNames); });
}

OSAError OSAGetHandler(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                       const AEDesc* handlerName, OSAID* resultingCompiledScriptID)
{
    if (!Prepare(handlerName, resultingCompiledScriptID))
        return paramErr;
    *resultingCompiledScriptID = kOSANullScript;
    return WithComponent(ci, [&](Impl& c) {
        return c.GetHandler(modeFlags, contextID, handlerName, resultingCompiledScriptID);
    });
}

OSAError OSASetHandler(ComponentInstance ci, SInt32 modeFlags, OSAID contextID,
                       const AEDesc* handlerName, OSAID compiledScriptID)
{
    if (!Prepare(handlerName))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.SetHandler(modeFlags, contextID, handlerName, compiledScriptID); });
}

// The procedure is not tested, so a null one reaches the component like any other. refCon is not
// interpreted here.
OSAError OSASetActiveProc(ComponentInstance ci, OSAActiveUPP activeProc, SRefCon refCon)
{
    return WithComponent(ci, [&](Impl& c) { return c.SetActiveProc(activeProc, refCon); });
}

OSAError OSAGetActiveProc(ComponentInstance ci, OSAActiveUPP* activeProc, SRefCon* refCon)
{
    // Both pointers are required, even when the caller wants only the procedure. Neither target is
    // reset, so read them only after noErr.
    if (!Prepare(activeProc, refCon))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.GetActiveProc(activeProc, refCon); });
}

OSAError OSASetSendProc(ComponentInstance ci, OSASendUPP sendProc, SRefCon refCon)
{
    return WithComponent(ci, [&](Impl& c) { return c.SetSendProc(sendProc, refCon); });
}

OSAError OSAGetSendProc(ComponentInstance ci, OSASendUPP* sendProc, SRefCon* refCon)
{
    if (!Prepare(sendProc, refCon))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.GetSendProc(sendProc, refCon); });
}

OSAError OSASetResumeDispatchProc(ComponentInstance ci, AEEventHandlerUPP resumeDispatchProc,
                                  SRefCon refCon)
{
    return WithComponent(ci, [&](Impl& c) { return c.SetResumeDispatchProc(resumeDispatchProc, refCon); });
}

OSAError OSAGetResumeDispatchProc(ComponentInstance ci, AEEventHandlerUPP* resumeDispatchProc,
                                  SRefCon* refCon)
{
    if (!Prepare(resumeDispatchProc, refCon))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.GetResumeDispatchProc(resumeDispatchProc, refCon); });
}

// A null target is not refused here but handed to the component.
OSAError OSASetDefaultTarget(ComponentInstance ci, const AEAddressDesc* target)
{
    return WithComponent(ci, [&](Impl& c) { return c.SetDefaultTarget(target); });
}

// didLaunch is the one optional out pointer here: it may be null, while fileSpec and
// terminologyList may not.
OSAError OSAGetAppTerminology(ComponentInstance ci, SInt32 modeFlags, FSSpec* fileSpec,
                              SInt16 terminologyID, Boolean* didLaunch, AEDesc* terminologyList)
{
    if (!Prepare(fileSpec, terminologyList))
        return paramErr;
    // The component is given this local, so it can write the flag without a null test even when
    // the caller passed no didLaunch. It starts false, which is what the caller sees if no
    // component runs.
    Boolean launched = false;
    Clear(terminologyList);
    // The status is kept rather than returned at once because the launch flag still has to be
    // copied out.
    const OSAError status = WithComponent(ci, [&](Impl& c) {
        return c.GetAppTerminology(modeFlags, fileSpec, terminologyID, &launched, terminologyList);
    });
    // The flag is copied whatever the status, so a launch is reported even when fetching the
    // terminology failed afterwards.
    if (didLaunch)
        *didLaunch = launched;
    return status;
}

OSAError OSAGetSysTerminology(ComponentInstance ci, SInt32 modeFlags, SInt16 terminologyID,
                              AEDesc* terminologyList)
{
    if (!Prepare(terminologyList))
        return paramErr;
    Clear(terminologyList);
    return WithComponent(ci, [&](Impl& c) { return c.GetSysTerminology(modeFlags, terminologyID, terminologyList); });
}

// The ID is passed on with the caller's value intact instead of being zeroed, so the component can
// see which script it was given.
OSAError OSAStartRecording(ComponentInstance ci, OSAID* compiledScriptToModifyID)
{
    if (!Prepare(compiledScriptToModifyID))
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.StartRecording(compiledScriptToModifyID); });
}

OSAError OSAStopRecording(ComponentInstance ci, OSAID compiledScriptID)
{
    return WithComponent(ci, [&](Impl& c) { return c.StopRecording(compiledScriptID); });
}

OSAError ASGetSourceStyleNames(ComponentInstance ci, SInt32 modeFlags,
                               AEDescList* resultingSourceStyleNamesList)
{
    if (!Prepare(resultingSourceStyleNamesList))
        return paramErr;
    Clear(resultingSourceStyleNamesList);
    return WithComponent(ci, [&](Impl& c) { return c.GetSourceStyleNames(modeFlags, resultingSourceStyleNamesList); });
}

// The result is set to null before dispatch, without disposing of a handle already there; the
// caller must dispose of an old one first.
OSAError ASGetSourceStyles(ComponentInstance ci, Handle* resultingSourceStyles)
{
    if (!Prepare(resultingSourceStyles))
        return paramErr;
    *resultingSourceStyles = nullptr;
    return WithComponent(ci, [&](Impl& c) { return c.GetSourceStyles(resultingSourceStyles); });
}

OSAError ASSetSourceStyles(ComponentInstance ci, Handle sourceStyles)
{
    // Only a null handle is refused. The size and content of the style records are left to the
    // component.
    if (!sourceStyles)
        return paramErr;
    return WithComponent(ci, [&](Impl& c) { return c.SetSourceStyles(sourceStyles); });
}

OSAError ASCopySourceAttributes(ComponentInstance ci, std::vector<OSATextAttributes>* resultingAttributes)
{
    if (!Prepare(resultingAttributes))
        return paramErr;
    // The vector is emptied before dispatch, so attributes from an earlier call cannot be mistaken
    // for a result after a failure.
    resultingAttributes->clear();
    return WithComponent(ci, [&](Impl& c) { return c.CopySourceAttributes(resultingAttributes); });
}

// The reference cannot be null, so no pointer test is needed; an empty vector is passed on
// unchanged.
OSAError ASSetSourceAttributes(ComponentInstance ci, const std::vector<OSATextAttributes>& attributes)
{
    return WithComponent(ci, [&](Impl& c) { return c.SetSourceAttributes(attributes); });
}

// The ID is replaced in place: it goes in as a number of theExactComponent and comes out as one of
// the generic instance. It is therefore not zeroed first. The call is dispatched to the generic
// instance, and theExactComponent is merely an argument.
OSAError OSARealToGenericID(ComponentInstance genericScriptingComponent, OSAID* theScriptID,
                            ComponentInstance theExactComponent)
{
    if (!Prepare(theScriptID))
        return paramErr;
    return WithComponent(genericScriptingComponent,
                         [&](Impl& c) { return c.RealToGenericID(theScriptID, theExactComponent); });
}

// The reverse of OSARealToGenericID: the generic ID goes in through theScriptID, and the real ID
// comes back in the same variable. Use it only with the instance returned in theExactComponent,
// since IDs mean nothing to other instances.
OSAError OSAGenericToRealID(ComponentInstance genericScriptingComponent, OSAID* theScriptID,
                            ComponentInstance* theExactComponent)
{
    if (!Prepare(theScriptID, theExactComponent))
        return paramErr;
    return WithComponent(genericScriptingComponent,
                         [&](Impl& c) { return c.GenericToRealID(theScriptID, theExactComponent); });
}

OSAError OSAGetScriptingComponentFromStored(ComponentInstance genericScriptingComponent,
                                            const AEDesc* scriptData,
                                            ScriptingComponentSelector* scriptingSubType)
{
    if (!Prepare(scriptData, scriptingSubType))
        return paramErr;
    // The subtype is not preset, so it is meaningful only after noErr.
    return WithComponent(genericScriptingComponent,
                         [&](Impl& c) { return c.GetScriptingComponentFromStored(scriptData, scriptingSubType); });
}

// The subtype is not checked against the installed components here; the status comes from the
// generic instance.
OSAError OSASetDefaultScriptingComponent(ComponentInstance genericScriptingComponent,
                                         ScriptingComponentSelector scriptingSubType)
{
    return WithComponent(genericScriptingComponent,
                         [&](Impl& c) { return c.SetDefaultScriptingComponent(scriptingSubType); });
}

OSAError OSAGetDefaultScriptingComponent(ComponentInstance genericScriptingComponent,
                                         ScriptingComponentSelector* scriptingSubType)
{
    if (!Prepare(scriptingSubType))
        return paramErr;
    return WithComponent(genericScriptingComponent,
                         [&](Impl& c) { return c.GetDefaultScriptingComponent(scriptingSubType); });
}

namespace {
// Every program that makes OSA calls links this file, and so gets the generic component.
[[maybe_unused]] const bool gGenericRegistered = OSA::RegisterGenericComponent();
}  // namespace
