/*
 * Builds Apple-event descriptors and has a scripting component turn them into text, without
 * sending any event. The component instance is checked first, before the scripting lock is taken.
 * Event and property descriptors are also built ahead of the lock, so that it covers little more
 * than the component's own work. Finder references additionally use a remembered address and
 * remembered instances, which a second mutex guards.
 */
#include "services/EventSourceTexts.h"

#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "OSA/OSA.h"

#include "services/COSAComponent.h"

#include <map>
#include <mutex>

namespace {

constexpr DescType typeEventName = FOUR_CHAR_CODE("evnt");
constexpr AEEventClass kAppleScriptClass = FOUR_CHAR_CODE("ascr");
constexpr AEEventID kSubroutineCall = FOUR_CHAR_CODE("psbr");
constexpr AEKeyword keySubroutineName = FOUR_CHAR_CODE("snam");

ComponentInstance InstanceOf(const COSAComponent& component)
{
    if (!component.mComponent)
        throw long(badComponentInstance);
    return component.mComponent;
}

// The value of the descriptor as a script value of the instance, worded as its source.
TCLString SourceOfValue(ComponentInstance instance, const AEDesc& value)
{
    // The script value lives only inside this function, so it is gone before the caller's lock is
    // given back.
    const COSAID script(instance, &value);
    TCLString text;
    script.GetSource(text);
    return text;
}

// The Finder's address and the second instance of each component that words Finder
// references. Background threads share one side of the scripting lock, so these have a lock
// of their own.
std::mutex sFinderMutex;
CAEDesc sFinderAddress;  // 'fsrf' of the Finder application, once found
std::map<Component, ComponentInstance> sFinderInstances;

const CAEDesc& FinderAddress()
{
    // When the look-up throws, nothing has been stored yet, so the next call searches again. The
    // caller must hold sFinderMutex.
    if (sFinderAddress.GetType() != typeFSRef || !sFinderAddress.HasData()) {
        const CFileSpec finder = FindApplication(QStringLiteral("com.apple.finder"));
        sFinderAddress.Free();
        sFinderAddress.Set(typeFSRef, static_cast<const FSRef*>(&finder), Size(sizeof(FSRef)));
    }
    return sFinderAddress;
}

// Kept open for the rest of the process, like the Finder's address.
ComponentInstance FinderInstanceFor(ComponentInstance instance)
{
    const Component component = GetComponentFromInstance(instance);
    if (!component)
        throw long(badComponentInstance);
    // Instances of one component share a single second instance. A new key gets a null entry,
    // which the test below takes as not yet opened.
    ComponentInstance& finderInstance = sFinderInstances[component];
    if (!finderInstance)
        FailOSErr(OpenAComponent(component, &finderInstance));
    return finderInstance;
}

}  // namespace

TCLString GetEventSourceText(const AEDesc& handlerName, const COSAComponent& component)
{
    const ComponentInstance instance = InstanceOf(component);
    const CAEDesc noTarget;
    CAEDesc event;
    if (handlerName.descriptorType == typeEventName) {
        FourCharCode codes[2] = {0, 0};
        // The buffer holds two four-byte codes, so a size other than 8 is refused before the data
        // is copied.
        if (AEGetDescDataSize(&handlerName) != Size(sizeof codes))
            throw long(errAECorruptData);
        FailOSErr(AEGetDescData(&handlerName, codes, Size(sizeof codes)));
        FailOSErr(AECreateAppleEvent(codes[0], codes[1], &noTarget, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event));
    } else {
        FailOSErr(AECreateAppleEvent(kAppleScriptClass, kSubroutineCall, &noTarget,
                                     kAutoGenerateReturnID, kAnyTransactionID, &event));
        FailOSErr(AEPutParamDesc(&event, keySubroutineName, &handlerName));
    }
    SOSAThreadLocker locker;
    return SourceOfValue(instance, event);
}

TCLString GetPropertyReferenceText(const AEDesc& propertyName, const COSAComponent& component)
{
    const ComponentInstance instance = InstanceOf(component);
    CAEDesc noContainer;
    CAEDesc name;
    // CreateObjSpecifier takes its inputs through non-const pointers, hence the copy. The `false`
    // below leaves disposing of both inputs to their CAEDesc owners.
    name.Copy(&propertyName);
    CAEDesc specifier;
    FailOSErr(CreateObjSpecifier(cObject, &noContainer, formUserPropertyID, &name, false, &specifier));
    SOSAThreadLocker locker;
    // Declared after the locker, so it is destroyed while the lock is still held.
    const COSAID reference(instance, &specifier);
    TCLString text;
    reference.Display(text, kOSAModeNull);
    return text;
}

TCLString GetFinderReferenceText(CFileSpec file, const COSAComponent& component)
{
    const ComponentInstance instance = InstanceOf(component);
    SOSAThreadLocker locker;
    // Taken after the scripting lock, so a thread waiting for that lock does not hold this one. It
    // is kept until the text is made, because the default target is set on an instance that other
    // callers share.
    std::lock_guard guard(sFinderMutex);
    const CAEDesc& finder = FinderAddress();
    CAEDesc specifier;
    MakeFinderObjectSpecifier(file, specifier);
    const ComponentInstance finderInstance = FinderInstanceFor(instance);
    FailOSErr(OSASetDefaultTarget(finderInstance, &finder));
    return SourceOfValue(finderInstance, specifier);
}
