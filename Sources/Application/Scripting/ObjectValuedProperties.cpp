#include "Application/Scripting/ObjectValuedProperties.h"

#include "AppleEvents/AEObjects.h"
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

// The object the property specifier names, got as a script's get would get it; false when its
// value is no object (the handlers of that property serve it as it is).
bool GetObject(const AEDesc& property, CAEDesc& object, const Dispatch& dispatch)
{
    CAEDesc get, reply, value;
    FailOSErr(AECreateAppleEvent(kAECoreSuite, kAEGetData, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &get));
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
    FailOSErr(AEPutParamDesc(&get, keyDirectObject, &property));
    const OSErr status = dispatch(&get, &reply);
    if (status != noErr)
        throw long(status);
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &value) != noErr)
        throw long(errAENoSuchObject);
    if (value.GetType() == typeObjectSpecifier) {
        object.Aquire(value);
        return true;
    }
    // missing value: there is no object to ask.
    if (value.GetType() == typeNull || (value.GetType() == typeType && CodeOfValue(value) == kMissingValue))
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

// The value of the object a specifier names, got as a script's get would get it.
CAEDesc GetValue(const AEDesc& specifier, const Dispatch& dispatch)
{
    CAEDesc get, reply, value;
    FailOSErr(AECreateAppleEvent(kAECoreSuite, kAEGetData, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &get));
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
    FailOSErr(AEPutParamDesc(&get, keyDirectObject, &specifier));
    const OSErr status = dispatch(&get, &reply);
    if (status != noErr)
        throw long(status);
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &value) != noErr)
        throw long(errAENoSuchObject);
    return value;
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
