// Script information, the last error, properties and handlers by name, source styles.

#include "component/AppleScriptInstance.h"

#include "component/DescriptorText.h"
#include "component/SourceStyleStore.h"
#include "component/SourceStyles.h"
#include "engine/Display.h"
#include "engine/ErrorNumbers.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <algorithm>

namespace AppleScript {

namespace {

constexpr DescType typeBestInfo = FOUR_CHAR_CODE("best");
constexpr DescType typePropertyCode = FOUR_CHAR_CODE("prop");
constexpr DescType kParentProperty = FOUR_CHAR_CODE("pare");
constexpr DescType kAppleScriptProperty = FOUR_CHAR_CODE("ascr");
constexpr DescType kMeProperty = FOUR_CHAR_CODE("me  ");

// The property a 'prop' descriptor asks for by its code; false for any other descriptor.
bool PropertyCodeOf(const AEDesc& desc, DescType& code)
{
    return desc.descriptorType == typePropertyCode && AEGetDescDataSize(&desc) == Size(sizeof code)
        && AEGetDescData(&desc, &code, sizeof code) == noErr;
}

// The script's own properties that have a code rather than a name: its parent (the language's
// top-level object when it names none), that top-level object, and the script itself.
bool CodedProperty(const ScriptPtr& script, DescType code, Value& value)
{
    switch (code) {
    case kParentProperty:
        value = script->parent.isNothing() ? Value::Constant(kAppleScriptProperty) : script->parent;
        return true;
    case kAppleScriptProperty:
        value = Value::Constant(kAppleScriptProperty);
        return true;
    case kMeProperty:
        value = Value::Script(script);
        return true;
    default:
        return false;
    }
}

// The name a property or handler is asked for by: text, where a name that is no plain
// identifier must come between bars ("|my name|"); paramErr when it does not, so that the
// caller can retry with bars.
OSErr NameFromDescriptor(const AEDesc& desc, std::u16string& name)
{
    std::u16string text;
    if (TextFromDescriptor(desc, text) != noErr)
        return errAECoercionFail;
    if (text.size() >= 2 && text.front() == u'|' && text.back() == u'|') {
        name = text.substr(1, text.size() - 2);
        return name.empty() ? paramErr : noErr;
    }
    if (text.empty() || DisplayIdentifier(text) != text)
        return paramErr;
    name = std::move(text);
    return noErr;
}

// The handler an 'evnt' descriptor (event class and ID) stands for.
bool HandlerNameOfEvent(const AEDesc& desc, std::u16string& name)
{
    FourCharCode codes[2] = {0, 0};
    if (AEGetDescDataSize(&desc) != Size(sizeof codes) || AEGetDescData(&desc, codes, sizeof codes) != noErr)
        return false;
    if (codes[0] == kCoreEventClass) {
        switch (codes[1]) {
        case kAEOpenApplication: name = u"run"; return true;
        case kAEOpenDocuments: name = u"open"; return true;
        case kAEPrintDocuments: name = u"print"; return true;
        case kAEQuitApplication: name = u"quit"; return true;
        case kAEReopenApplication: name = u"reopen"; return true;
        default: return false;
        }
    }
    if (codes[0] == FOUR_CHAR_CODE("misc") && codes[1] == FOUR_CHAR_CODE("idle")) {
        name = u"idle";
        return true;
    }
    return false;
}

// The name of the script's own handler written in an application's or an addition's terms for
// the event an 'evnt' descriptor stands for ("on opening folder f").
bool EventHandlerNameIn(const ScriptObject& script, const AEDesc& desc, std::u16string& name)
{
    FourCharCode codes[2] = {0, 0};
    if (AEGetDescDataSize(&desc) != Size(sizeof codes) || AEGetDescData(&desc, codes, sizeof codes) != noErr)
        return false;
    for (const auto& [folded, definition] : script.handlers())
        if (definition && (definition->flags & NodeFlags::EventHandler) && definition->code == codes[0]
            && FourCharCode(definition->integer) == codes[1]) {
            name = folded;
            return true;
        }
    return false;
}

OSErr MakeNameList(const std::vector<std::u16string>& names, AEDescList* result)
{
    OSErr status = AECreateList(nullptr, 0, false, result);
    for (const auto& name : names) {
        if (status != noErr)
            break;
        status = AEPutPtr(result, 0, typeUnicodeText, name.data(), Size(name.size() * sizeof(char16_t)));
    }
    if (status != noErr)
        AEDisposeDesc(result);
    return status;
}

// A global the script declares at its top level, once a run has given it a value: the
// variable lives in the interpreter, shared by every script that declares it.
VariablePtr DeclaredGlobal(const Interpreter& interpreter, const ScriptPtr& script, std::u16string_view name)
{
    if (!script->globals.count(name))
        return nullptr;
    VariablePtr variable = interpreter.globalVariable(name);
    return variable && variable->defined ? variable : nullptr;
}

VariablePtr FindStoredVariable(const Interpreter& interpreter, const ScriptPtr& script, std::u16string_view name)
{
    if (VariablePtr property = script->ownProperty(name))
        return property;
    auto it = script->runVariables.find(FoldCase(name));
    if (it != script->runVariables.end())
        return it->second;
    return DeclaredGlobal(interpreter, script, name);
}

}  // namespace

OSAError AppleScriptInstance::GetScriptInfo(OSAID scriptID, OSType selector, long* result)
{
    std::lock_guard lock(mutex_);
    if (scriptID == kOSANullScript && selector == kASInstanceSourceStyles) {
        *result = instanceSourceStyles_ ? 1 : 0;
        return noErr;
    }
    // Most questions are answered from the entry as it stands: a script at rest is not made
    // again to tell its kind or flags.
    const ScriptEntry* entry = ids_.peek(scriptID);
    if (!entry)
        return errOSAInvalidID;
    switch (selector) {
    case kASScriptAtRest:
        *result = entry->isStored() ? 1 : 0;
        return noErr;
    case kOSAScriptIsModified:
        *result = entry->modified ? 1 : 0;
        return noErr;
    case kOSAScriptIsTypeCompiledScript:
        *result = entry->kind == ScriptEntry::Kind::CompiledScript ? 1 : 0;
        return noErr;
    case kOSAScriptIsTypeScriptValue:
        *result = entry->kind == ScriptEntry::Kind::Value ? 1 : 0;
        return noErr;
    case kOSAScriptIsTypeScriptContext:
        *result = entry->kind == ScriptEntry::Kind::Context ? 1 : 0;
        return noErr;
    case kOSAScriptBestType: {
        AEDesc desc;
        if (entry->isScript() || entry->isStored()) {
            *result = long(typeOSAGenericStorage);
            return noErr;
        }
        // A list is a list however deeply nested: its items need not become descriptors
        // (which stops at some depth) for it to say so.
        if (entry->value.kind() == ValueKind::List) {
            *result = long(typeAEList);
            return noErr;
        }
        if (OSErr status = ValueToDescriptor(entry->value, this, &desc))
            return status;
        *result = long(desc.descriptorType);
        AEDisposeDesc(&desc);
        return noErr;
    }
    case kOSACanGetSource:
        *result = entry->kind != ScriptEntry::Kind::Value && !entry->runOnly ? 1 : 0;
        return noErr;
    case kOSAScriptHasOpenHandler:
        entry = ids_.find(scriptID);
        *result = entry->isScript() && entry->value.script()->ownHandler(u"open") ? 1 : 0;
        return noErr;
    default:
        return errOSABadSelector;
    }
}

OSAError AppleScriptInstance::SetScriptInfo(OSAID scriptID, OSType selector, long value)
{
    std::lock_guard lock(mutex_);
    if (scriptID == kOSANullScript && selector == kASInstanceSourceStyles) {
        if (value == 0) {
            instanceSourceStyles_.reset();
            return noErr;
        }
        const auto& styles = *reinterpret_cast<const std::vector<OSATextAttributes>*>(value);
        if (styles.empty() || styles.size() > CurrentSourceStyles().size())
            return paramErr;
        instanceSourceStyles_ = styles;
        return noErr;
    }
    if (selector == kASScriptAtRest) {
        if (!ids_.peek(scriptID))
            return errOSAInvalidID;
        if (value != 0)
            ids_.compact(scriptID);
        else
            ids_.find(scriptID);
        return noErr;
    }
    ScriptEntry* entry = ids_.find(scriptID);
    if (!entry)
        return errOSAInvalidID;
    if (selector != kOSAScriptIsModified)
        return errOSABadSelector;
    entry->modified = value != 0;
    return noErr;
}

OSAError AppleScriptInstance::ScriptError(OSType selector, DescType desiredType, AEDesc* resultingErrorDescription)
{
    std::lock_guard lock(mutex_);
    return lastError_.describe(selector, desiredType == typeBestInfo ? typeWildCard : desiredType, this,
                               resultingErrorDescription);
}

OSAError AppleScriptInstance::GetPropertyNames(SInt32, OSAID contextID, AEDescList* resultingPropertyNames)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(contextID);
    if (!script)
        return errOSAInvalidID;
    std::vector<std::u16string> names;
    for (const auto& [name, variable] : script->properties())
        names.push_back(name);
    // Its globals are its variables as much as its properties are.
    for (const auto& name : script->globals)
        if (!script->ownProperty(name) && DeclaredGlobal(interpreter_, script, name))
            names.push_back(name);
    return MakeNameList(names, resultingPropertyNames);
}

OSAError AppleScriptInstance::GetProperty(SInt32, OSAID contextID, const AEDesc* variableName,
                                          OSAID* resultingScriptValueID)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(contextID);
    if (!script)
        return errOSAInvalidID;
    if (DescType code = 0; PropertyCodeOf(*variableName, code)) {
        Value value;
        if (!CodedProperty(script, code, value))
            return fail(VariableNotDefinedError(u"«property " + RawCodeText(code) + u"»"));
        *resultingScriptValueID = addValue(std::move(value), script);
        return noErr;
    }
    std::u16string name;
    if (OSErr status = NameFromDescriptor(*variableName, name))
        return status;
    VariablePtr variable = FindStoredVariable(interpreter_, script, name);
    if (!variable || !variable->defined)
        return fail(VariableNotDefinedError(name));
    *resultingScriptValueID = addValue(variable->value, script);
    return noErr;
}

OSAError AppleScriptInstance::SetProperty(SInt32, OSAID contextID, const AEDesc* variableName, OSAID scriptValueID)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* contextEntry = ids_.find(contextID);
    ScriptEntry* valueEntry = ids_.find(scriptValueID);
    if (!contextEntry || !contextEntry->isScript() || !valueEntry)
        return errOSAInvalidID;
    std::u16string name;
    if (OSErr status = NameFromDescriptor(*variableName, name))
        return status;
    const ScriptPtr& script = contextEntry->value.script();
    if (VariablePtr variable = FindStoredVariable(interpreter_, script, name)) {
        variable->value = valueEntry->value;
        variable->defined = true;
    } else {
        script->addProperty(name, valueEntry->value);
    }
    contextEntry->modified = true;
    return noErr;
}

OSAError AppleScriptInstance::GetHandlerNames(SInt32, OSAID contextID, AEDescList* resultingHandlerNames)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(contextID);
    if (!script)
        return errOSAInvalidID;
    std::vector<std::u16string> names;
    for (const auto& [folded, definition] : script->handlers())
        names.push_back(definition && !definition->name.empty() ? definition->name : folded);
    return MakeNameList(names, resultingHandlerNames);
}

OSAError AppleScriptInstance::GetHandler(SInt32, OSAID contextID, const AEDesc* handlerName,
                                         OSAID* resultingCompiledScriptID)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(contextID);
    if (!script)
        return errOSAInvalidID;
    std::u16string name;
    if (handlerName->descriptorType == typeEventHandlerName) {
        // The language's own name for the event; else a handler written in an application's
        // terms or named by the event's raw codes ("on «event aevtodoc» x" as well).
        if (!(HandlerNameOfEvent(*handlerName, name) && script->ownHandler(name))
            && !EventHandlerNameIn(*script, *handlerName, name))
            return fail(DoesNotUnderstandError(Value::Script(script), u"event"));
    } else if (OSErr status = NameFromDescriptor(*handlerName, name)) {
        return status;
    }
    const Node* definition = script->ownHandler(name);
    if (!definition)
        return fail(VariableNotDefinedError(name));
    auto handler = std::make_shared<HandlerData>();
    handler->name = definition->name.empty() ? name : definition->name;
    handler->definition = definition;
    handler->owner = script;
    handler->program = script->handlerProgram(definition);
    *resultingCompiledScriptID = addValue(Value::Handler(std::move(handler)));
    return noErr;
}

OSAError AppleScriptInstance::SetHandler(SInt32, OSAID contextID, const AEDesc* handlerName, OSAID compiledScriptID)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* contextEntry = ids_.find(contextID);
    ScriptEntry* handlerEntry = ids_.find(compiledScriptID);
    if (!contextEntry || !contextEntry->isScript() || !handlerEntry)
        return errOSAInvalidID;
    if (handlerEntry->value.kind() != ValueKind::Handler)
        return errOSABadSelector;
    std::u16string name;
    if (OSErr status = NameFromDescriptor(*handlerName, name))
        return status;
    const HandlerPtr& handler = handlerEntry->value.handler();
    const ScriptPtr& script = contextEntry->value.script();
    // A handler of another script (a library merged into this one) brings its program along:
    // the script keeps that tree alive and stores it with its own.
    if (!handler->definition || !handler->program)
        return errOSAInvalidID;
    script->addHandler(name, handler->definition, handler->program);
    contextEntry->modified = true;
    return noErr;
}

std::vector<OSATextAttributes> AppleScriptInstance::sourceStyles() const
{
    std::vector<OSATextAttributes> styles = CurrentSourceStyles();
    if (instanceSourceStyles_)
        std::copy_n(instanceSourceStyles_->begin(), std::min(styles.size(), instanceSourceStyles_->size()),
                    styles.begin());
    return styles;
}

OSAError AppleScriptInstance::GetSourceStyleNames(SInt32, AEDescList* names)
{
    return MakeSourceStyleNames(names);
}

OSAError AppleScriptInstance::GetSourceStyles(Handle* resultingSourceStyles)
{
    *resultingSourceStyles = MakeSourceStyleHandle(CurrentSourceStyles());
    return *resultingSourceStyles ? OSAError(noErr) : OSAError(memFullErr);
}

OSAError AppleScriptInstance::SetSourceStyles(Handle sourceStyles)
{
    std::vector<OSATextAttributes> styles = CurrentSourceStyles();
    if (OSErr status = ReadSourceStyleHandle(sourceStyles, styles))
        return status;
    return StoreSourceStyles(styles);
}

OSAError AppleScriptInstance::CopySourceAttributes(std::vector<OSATextAttributes>* attributes)
{
    *attributes = CurrentSourceStyles();
    return noErr;
}

OSAError AppleScriptInstance::SetSourceAttributes(const std::vector<OSATextAttributes>& attributes)
{
    return StoreSourceStyles(attributes);
}

}  // namespace AppleScript
