#include "Application/Scripting/ObjectValuedProperties.h"

#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AETextTypes.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Scripting/Scripting.h"

namespace ObjectValuedProperties {

namespace {

using namespace ScriptingValues;

constexpr DescType kClassApplication = FOUR_CHAR_CODE("capp");
// Containers nest this deep at most; deeper ones are left as they are.
constexpr int kMaxDepth = 32;

// Whether the dictionary lets the property, in the class of its container (the application
// for none), hold one of the program's objects: its type is a class, or any value.
bool IsObjectValued(DescType property, DescType containerClass)
{
    const Scripting::SuiteRegistry& registry = Scripting::SuiteRegistry::shared();
    const Scripting::ClassDescription* cls = registry.classWithCode(containerClass ? containerClass : kClassApplication);
    if (!cls)
        return false;
    const Scripting::PropertyDescription* description = registry.propertyWithCode(*cls, property);
    return description && registry.mayHoldObject(*description);
}

// The class of the object `container` names, as its class property answers it; 0 when it
// does not say. A window reached as "window 2" may be an event log or a viewer window, whose
// own properties the class "window" does not declare.
DescType ActualClass(const AEDesc& container, const Dispatch& dispatch)
{
    if (container.descriptorType != typeObjectSpecifier)
        return 0;
    try {
        CAEDesc code, classProperty, get, reply, value;
        const DescType pClassCode = pClass;
        FailOSErr(AECreateDesc(typeType, &pClassCode, sizeof pClassCode, &code));
        FailOSErr(CreateObjSpecifier(cProperty, const_cast<AEDesc*>(&container), formPropertyID, &code, false,
                                     &classProperty));
        FailOSErr(AECreateAppleEvent(kAECoreSuite, kAEGetData, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &get));
        FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
        FailOSErr(AEPutParamDesc(&get, keyDirectObject, &classProperty));
        if (dispatch(&get, &reply) != noErr || AEGetParamDesc(&reply, keyDirectObject, typeType, &value) != noErr)
            return 0;
        return CodeOfValue(value);
    } catch (long) {
        return 0;
    }
}

// Whether the property of the object `container` names holds one of the program's objects: as
// the class the container was reached by declares it, else as the object's own class does.
bool IsObjectValuedIn(DescType property, const AEDesc& container, const Dispatch& dispatch)
{
    if (IsObjectValued(property, DesiredClass(container)))
        return true;
    const DescType actual = ActualClass(container, dispatch);
    return actual && actual != DesiredClass(container) && IsObjectValued(property, actual);
}

// The value of the object `specifier` names, got as a script's get would get it: the number
// of the get's refusal, or -1728 when it answered no value.
OSErr GetValue(const AEDesc& specifier, CAEDesc& value, const Dispatch& dispatch)
{
    CAEDesc get, reply;
    FailOSErr(AECreateAppleEvent(kAECoreSuite, kAEGetData, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &get));
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
    FailOSErr(AEPutParamDesc(&get, keyDirectObject, &specifier));
    const OSErr status = dispatch(&get, &reply);
    if (status != noErr)
        return status;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &value) != noErr)
        return errAENoSuchObject;
    return noErr;
}

bool IsMissing(const AEDesc& value)
{
    return value.descriptorType == typeNull || (value.descriptorType == typeType && CodeOfValue(value) == kMissingValue);
}

// The object the property specifier names, got as a script's get would get it; false when its
// value is no object (the handlers of that property serve it as it is).
bool GetObject(const AEDesc& property, CAEDesc& object, const Dispatch& dispatch)
{
    CAEDesc value;
    if (const OSErr status = GetValue(property, value, dispatch); status != noErr)
        throw long(status);
    if (value.GetType() == typeObjectSpecifier) {
        object.Aquire(value);
        return true;
    }
    // missing value: there is no object to ask.
    if (IsMissing(value))
        throw long(errAENoSuchObject);
    return false;
}

// The specifier with its containers resolved, innermost first; when it serves as a container
// itself (`asContainer`), an object-valued property becomes its object. False when nothing
// changed.
bool Resolve(const AEDesc& specifier, CAEDesc& out, bool asContainer, const Dispatch& dispatch, int depth)
{
    if (specifier.descriptorType != typeObjectSpecifier || depth > kMaxDepth)
        return false;
    CAEDesc container, resolvedContainer, rebuilt;
    if (AEGetKeyDesc(&specifier, keyAEContainer, typeWildCard, &container) != noErr)
        return false;
    const bool changed = Resolve(container, resolvedContainer, true, dispatch, depth + 1);
    if (changed) {
        FailOSErr(AEDuplicateDesc(&specifier, &rebuilt));
        FailOSErr(AEPutKeyDesc(&rebuilt, keyAEContainer, &resolvedContainer));
    }
    const AEDesc& current = changed ? static_cast<const AEDesc&>(rebuilt) : specifier;
    DescType property = 0;
    CAEDesc propertyContainer;
    if (asContainer && PropertySpecifier(current, property, propertyContainer)
        && IsObjectValuedIn(property, propertyContainer, dispatch) && GetObject(current, out, dispatch))
        return true;
    if (changed)
        out.Aquire(rebuilt);
    return changed;
}

// The value of the object a specifier names, got as a script's get would get it; a refusal
// is thrown with its number (as `long`).
CAEDesc GetValue(const AEDesc& specifier, const Dispatch& dispatch)
{
    CAEDesc value;
    if (const OSErr status = GetValue(specifier, value, dispatch); status != noErr)
        throw long(status);
    return value;
}

// The class a script gives a plain value: its kind as the script language names it.
DescType ClassOfPlainValue(const AEDesc& value)
{
    if (AEIsTextType(value.descriptorType))
        return FOUR_CHAR_CODE("ctxt");
    switch (value.descriptorType) {
    case typeSInt16: case typeSInt32: case typeSInt64:
        return typeSInt32;
    case typeIEEE32BitFloatingPoint: case typeIEEE64BitFloatingPoint: case FOUR_CHAR_CODE("exte"):
        return typeIEEE64BitFloatingPoint;
    case typeBoolean: case typeTrue: case typeFalse:
        return typeBoolean;
    case typeType:
        return FOUR_CHAR_CODE("pcls");
    case typeAERecord: {
        // A record with a class of its own (the properties of an object) is of that class.
        CAEDesc own;
        if (AEGetKeyDesc(&value, pClass, typeType, &own) == noErr)
            return CodeOfValue(own);
        return typeAERecord;
    }
    default:
        return value.descriptorType;
    }
}

// The characters of a text as a script counts them: a surrogate pair, and a return with its
// line feed, are one character each.
SInt32 CountCharacters(const QString& text)
{
    SInt32 count = 0;
    for (qsizetype i = 0; i < text.size(); ++count) {
        const bool pair = i + 1 < text.size()
                          && ((text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
                              || (text[i] == u'\r' && text[i + 1] == u'\n'));
        i += pair ? 2 : 1;
    }
    return count;
}

// The count a script gives a plain value: the items of a list or a record, the characters of
// a text; false for a value that has no elements to count or is asked for others. A count of
// the property itself asks for its items ('prop', as a script sends it, or none).
bool CountOfPlainValue(const AEDesc& value, DescType each, SInt32& count)
{
    const bool items = each == 0 || each == cObject || each == FOUR_CHAR_CODE("prop");
    if ((value.descriptorType == typeAEList || value.descriptorType == typeAERecord) && items) {
        long n = 0;
        if (AECountItems(&value, &n) != noErr)
            return false;
        count = SInt32(n);
        return true;
    }
    const DescType kind = ClassOfPlainValue(value);
    if (kind == FOUR_CHAR_CODE("ctxt") && (items || each == FOUR_CHAR_CODE("cha "))) {
        count = CountCharacters(TextOfValue(value));
        return true;
    }
    return false;
}

}  // namespace

bool ResolveSetData(const ScriptingEvent& request, CAEDesc& resolved, const Dispatch& dispatch)
{
    if (!request.isCore(kAESetData))
        return false;
    CAEDesc data;
    if (AEGetParamDesc(request.event(), keyAEData, typeWildCard, &data) != noErr || data.GetType() != typeObjectSpecifier)
        return false;
    if (request.isPropertySpecifier() && IsObjectValuedIn(request.property(), request.propertyContainer(), dispatch))
        return false;
    const CAEDesc value = GetValue(data, dispatch);
    FailOSErr(AEDuplicateDesc(request.event(), &resolved));
    FailOSErr(AEPutParamDesc(&resolved, keyAEData, &value));
    return true;
}

bool AnswerOfPlainValue(const ScriptingEvent& request, AppleEvent* reply, const Dispatch& dispatch)
{
    if (!request.isPropertySpecifier())
        return false;
    const bool isClass = request.isCore(kAEGetData) && request.property() == pClass;
    const bool isCount = request.isCore(kAECountElements);
    if (!isClass && !isCount)
        return false;
    // "class of (P of x)": the value of P; "count (P of x)": the value of P itself.
    const AEDesc* property = isClass ? &request.propertyContainer() : request.direct();
    DescType code = 0;
    CAEDesc container, value;
    if (!property || !PropertySpecifier(*property, code, container))
        return false;
    try {
        if (GetValue(*property, value, dispatch) != noErr || value.GetType() == typeObjectSpecifier)
            return false;
        if (IsMissing(value)) {
            if (!isCount)
                return false;
        } else if (isClass) {
            PutResult(reply, CodeDesc(typeType, ClassOfPlainValue(value)));
            return true;
        } else {
            CAEDesc each;
            DescType eachClass = 0;
            if (Parameter(request.event(), keyAEObjectClass, each)) {
                if (each.GetType() != typeType)
                    return false;
                eachClass = CodeOfValue(each);
            }
            SInt32 count = 0;
            if (!CountOfPlainValue(value, eachClass, count))
                return false;
            PutResult(reply, IntegerDesc(count));
            return true;
        }
    } catch (...) {
        return false;
    }
    // "count (document file of document 1)" with no file: a missing value has nothing to
    // count, and the script hears the refusal it hears for "count missing value" itself.
    Fail(errAEEventNotHandled, QStringLiteral("missing value doesn\u2019t understand the \u201Ccount\u201D message."));
}

bool ResolveContainers(const ScriptingEvent& request, CAEDesc& resolved, const Dispatch& dispatch)
{
    const CAEDesc* direct = request.direct();
    CAEDesc resolvedDirect;
    if (!direct || !Resolve(*direct, resolvedDirect, false, dispatch, 0))
        return false;
    FailOSErr(AEDuplicateDesc(request.event(), &resolved));
    FailOSErr(AEPutParamDesc(&resolved, keyDirectObject, &resolvedDirect));
    return true;
}

}  // namespace ObjectValuedProperties
