#pragma once
// What a scripting component implements: one object of a class derived from
// OSAComponentImplementation per open instance (see Components/ComponentInterface.h for the
// bundle, the entry point and the threading rules). Each virtual below stands for the OSA
// call of the same name (OSA/OSA.h) and receives its arguments after the instance, already
// checked: out pointers are never null. A call the component does not override answers
// badComponentSelector (0x80008002), which the caller sees as "not supported".
//
// What the OSA layer does around the component:
// - OSAStore for 'scpt': the component's bytes get the stored-script trailer (subtype and
//   0xFADEDEAD, see OSA.h); Store gets desiredType 'scpt' and returns its own bytes in a
//   'scpt' descriptor.
// - OSALoad of a 'scpt' descriptor: Load gets the bytes without the trailer and the subtype
//   of the component that stored them (storedBy; a component may accept another's data, as
//   the debugging component accepts plain AppleScript). Data without a valid trailer never
//   reaches the component (errOSACorruptData). Descriptors of other types are passed as they
//   are, with storedBy 0.
// - OSALoadFile and OSAStoreFile work through Load and Store unless the component overrides
//   LoadFile and StoreFile.
// - Procedures (active, send, resume dispatch) are kept by the component: it calls the active
//   procedure between statements and sends every Apple event through the send procedure
//   (AESend when none is installed).
//
// Script-information values are pointer-wide (long): a selector may pass an address.

#include "Components/ComponentInterface.h"
#include "OSA/OSA.h"

class OSAComponentImplementation : public ComponentImplementation {
public:
    OSType InterfaceKind() const final { return kOSAComponentType; }

    virtual OSAError Compile(const AEDesc* /*sourceData*/, SInt32 /*modeFlags*/,
                             OSAID* /*previousAndResultingScriptID*/) { return badComponentSelector; }
    virtual OSAError Execute(OSAID /*compiledScriptID*/, OSAID /*contextID*/, SInt32 /*modeFlags*/,
                             OSAID* /*resultingScriptValueID*/) { return badComponentSelector; }
    virtual OSAError ExecuteEvent(const AppleEvent* /*event*/, OSAID /*contextID*/, SInt32 /*modeFlags*/,
                                  OSAID* /*resultingScriptValueID*/) { return badComponentSelector; }
    virtual OSAError DoEvent(const AppleEvent* /*event*/, OSAID /*contextID*/, SInt32 /*modeFlags*/,
                             AppleEvent* /*reply*/) { return badComponentSelector; }
    virtual OSAError MakeContext(const AEDesc* /*contextName*/, OSAID /*parentContext*/,
                                 OSAID* /*resultingContextID*/) { return badComponentSelector; }

    virtual OSAError Display(OSAID /*scriptValueID*/, DescType /*desiredType*/, SInt32 /*modeFlags*/,
                             AEDesc* /*resultingText*/) { return badComponentSelector; }
    virtual OSAError CopyDisplayString(OSAID /*scriptValueID*/, SInt32 /*modeFlags*/,
                                       OSAAttributedString* /*result*/) { return badComponentSelector; }
    virtual OSAError GetSource(OSAID /*scriptID*/, DescType /*desiredType*/,
                               AEDesc* /*resultingSourceData*/) { return badComponentSelector; }
    virtual OSAError CopySourceString(OSAID /*scriptID*/, SInt32 /*modeFlags*/,
                                      OSAAttributedString* /*result*/) { return badComponentSelector; }
    virtual OSAError CoerceFromDesc(const AEDesc* /*scriptData*/, SInt32 /*modeFlags*/,
                                    OSAID* /*resultingScriptID*/) { return badComponentSelector; }
    virtual OSAError CoerceToDesc(OSAID /*scriptID*/, DescType /*desiredType*/, SInt32 /*modeFlags*/,
                                  AEDesc* /*result*/) { return badComponentSelector; }
    virtual OSAError Dispose(OSAID /*scriptID*/) { return badComponentSelector; }
    virtual OSAError CopyID(OSAID /*fromID*/, OSAID* /*toID*/) { return badComponentSelector; }

    virtual OSAError Store(OSAID /*scriptID*/, DescType /*desiredType*/, SInt32 /*modeFlags*/,
                           AEDesc* /*resultingScriptData*/) { return badComponentSelector; }
    virtual OSAError Load(const AEDesc* /*scriptData*/, OSType /*storedBy*/, SInt32 /*modeFlags*/,
                          OSAID* /*resultingScriptID*/) { return badComponentSelector; }
    virtual OSAError StoreFile(OSAID /*scriptID*/, DescType /*desiredType*/, SInt32 /*modeFlags*/,
                               const FSRef* /*file*/) { return badComponentSelector; }
    virtual OSAError LoadFile(const FSRef* /*file*/, Boolean* /*storable*/, SInt32 /*modeFlags*/,
                              OSAID* /*resultingScriptID*/) { return badComponentSelector; }

    virtual OSAError GetScriptInfo(OSAID /*scriptID*/, OSType /*selector*/, long* /*result*/) { return badComponentSelector; }
    virtual OSAError SetScriptInfo(OSAID /*scriptID*/, OSType /*selector*/, long /*value*/) { return badComponentSelector; }
    virtual OSAError ScriptError(OSType /*selector*/, DescType /*desiredType*/,
                                 AEDesc* /*resultingErrorDescription*/) { return badComponentSelector; }

    virtual OSAError GetPropertyNames(SInt32 /*modeFlags*/, OSAID /*contextID*/,
                                      AEDescList* /*resultingPropertyNames*/) { return badComponentSelector; }
    virtual OSAError GetProperty(SInt32 /*modeFlags*/, OSAID /*contextID*/, const AEDesc* /*variableName*/,
                                 OSAID* /*resultingScriptValueID*/) { return badComponentSelector; }
    virtual OSAError SetProperty(SInt32 /*modeFlags*/, OSAID /*contextID*/, const AEDesc* /*variableName*/,
                                 OSAID /*scriptValueID*/) { return badComponentSelector; }
    virtual OSAError GetHandlerNames(SInt32 /*modeFlags*/, OSAID /*contextID*/,
                                     AEDescList* /*resultingHandlerNames*/) { return badComponentSelector; }
    virtual OSAError GetHandler(SInt32 /*modeFlags*/, OSAID /*contextID*/, const AEDesc* /*handlerName*/,
                                OSAID* /*resultingCompiledScriptID*/) { return badComponentSelector; }
    virtual OSAError SetHandler(SInt32 /*modeFlags*/, OSAID /*contextID*/, const AEDesc* /*handlerName*/,
                                OSAID /*compiledScriptID*/) { return badComponentSelector; }

    virtual OSAError SetActiveProc(OSAActiveUPP /*activeProc*/, SRefCon /*refCon*/) { return badComponentSelector; }
    virtual OSAError GetActiveProc(OSAActiveUPP* /*activeProc*/, SRefCon* /*refCon*/) { return badComponentSelector; }
    virtual OSAError SetSendProc(OSASendUPP /*sendProc*/, SRefCon /*refCon*/) { return badComponentSelector; }
    virtual OSAError GetSendProc(OSASendUPP* /*sendProc*/, SRefCon* /*refCon*/) { return badComponentSelector; }
    virtual OSAError SetResumeDispatchProc(AEEventHandlerUPP /*proc*/, SRefCon /*refCon*/) { return badComponentSelector; }
    virtual OSAError GetResumeDispatchProc(AEEventHandlerUPP* /*proc*/, SRefCon* /*refCon*/) { return badComponentSelector; }
    virtual OSAError SetDefaultTarget(const AEAddressDesc* /*target*/) { return badComponentSelector; }

    virtual OSAError GetAppTerminology(SInt32 /*modeFlags*/, FSSpec* /*fileSpec*/, SInt16 /*terminologyID*/,
                                       Boolean* /*didLaunch*/, AEDesc* /*terminologyList*/) { return badComponentSelector; }
    virtual OSAError GetSysTerminology(SInt32 /*modeFlags*/, SInt16 /*terminologyID*/,
                                       AEDesc* /*terminologyList*/) { return badComponentSelector; }
    virtual OSAError StartRecording(OSAID* /*compiledScriptToModifyID*/) { return badComponentSelector; }
    virtual OSAError StopRecording(OSAID /*compiledScriptID*/) { return badComponentSelector; }
    virtual OSAError GetSourceStyleNames(SInt32 /*modeFlags*/, AEDescList* /*names*/) { return badComponentSelector; }
    virtual OSAError GetSourceStyles(Handle* /*resultingSourceStyles*/) { return badComponentSelector; }
    virtual OSAError SetSourceStyles(Handle /*sourceStyles*/) { return badComponentSelector; }
    virtual OSAError CopySourceAttributes(std::vector<OSATextAttributes>* /*attributes*/) { return badComponentSelector; }
    virtual OSAError SetSourceAttributes(const std::vector<OSATextAttributes>& /*attributes*/) { return badComponentSelector; }

    // The generic component's own calls.
    virtual OSAError RealToGenericID(OSAID* /*theScriptID*/, ComponentInstance /*exact*/) { return badComponentSelector; }
    virtual OSAError GenericToRealID(OSAID* /*theScriptID*/, ComponentInstance* /*exact*/) { return badComponentSelector; }
    virtual OSAError GetScriptingComponentFromStored(const AEDesc* /*scriptData*/,
                                                     ScriptingComponentSelector* /*subtype*/) { return badComponentSelector; }
    virtual OSAError SetDefaultScriptingComponent(ScriptingComponentSelector /*subtype*/) { return badComponentSelector; }
    virtual OSAError GetDefaultScriptingComponent(ScriptingComponentSelector* /*subtype*/) { return badComponentSelector; }
};
