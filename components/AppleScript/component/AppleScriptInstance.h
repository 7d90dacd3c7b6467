#pragma once
// One open instance of the AppleScript component: the OSA calls over the engine.
//
// Each instance owns its interpreter (globals, text item delimiters), its script IDs, its
// last error, its procedures and its source styles; nothing is shared between instances, so
// two instances can run scripts on two threads at once. Calls into one instance are
// serialised by its own lock, which the active procedure may re-enter from the same thread.
//
// Errors of scripts (syntax errors, run-time errors) answer errOSAScriptError; their details
// stay for ScriptError until the next error. Script IDs are the instance's own.

#include "OSA/OSAComponent.h"
#include "component/ScriptErrorInfo.h"
#include "component/ScriptIDTable.h"
#include "component/ValueDescriptors.h"
#include "engine/Interpreter.h"

#include <functional>
#include <mutex>
#include <vector>

namespace AppleScript {

constexpr OSType kAppleScriptSubtype = FOUR_CHAR_CODE("ascr");

class AppleScriptInstance final : public OSAComponentImplementation, private ScriptDescriptorCodec {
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

    OSAError GetSourceStyleNames(SInt32 modeFlags, AEDescList* names) override;
    OSAError GetSourceStyles(Handle* resultingSourceStyles) override;
    OSAError SetSourceStyles(Handle sourceStyles) override;
    OSAError CopySourceAttributes(std::vector<OSATextAttributes>* attributes) override;
    OSAError SetSourceAttributes(const std::vector<OSATextAttributes>& attributes) override;

private:
    // ScriptDescriptorCodec: script objects inside values travel as stored scripts.
    OSErr storeScript(const ScriptPtr& script, AEDesc* result) override;
    OSErr loadScript(const AEDesc& scriptData, Value& result) override;

    // The script object of a compiled script, a context or a script value.
    ScriptPtr scriptOf(OSAID id);
    // Turns a failure of the engine into the instance's last error and errOSAScriptError.
    OSAError fail(const AppleScript::ScriptError& error);
    OSAError runGuarded(const std::function<void()>& body);
    UInt32 addValue(Value value);
    OSAError compileText(const std::u16string& source, ScriptEntry& entry);
    OSAError storedBytes(const ScriptEntry& entry, bool runOnly, std::vector<uint8_t>& bytes);
    OSAError entryFromStoredBytes(const uint8_t* data, std::size_t size, ScriptEntry& entry);
    OSAError handleEvent(const AppleEvent& event, const ScriptPtr& script, Value& result);

    std::recursive_mutex mutex_;
    Interpreter interpreter_;
    ScriptIDTable ids_;
    ScriptErrorInfo lastError_;

    OSAActiveUPP activeProc_ = nullptr;
    SRefCon activeRefCon_ = nullptr;
    OSASendUPP sendProc_ = nullptr;
    SRefCon sendRefCon_ = nullptr;
    AEEventHandlerUPP resumeDispatchProc_ = nullptr;
    SRefCon resumeDispatchRefCon_ = nullptr;
    AEDesc defaultTarget_;
    std::vector<OSATextAttributes> sourceStyles_;
};

}  // namespace AppleScript
