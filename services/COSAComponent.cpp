/*
 * Opens scripting components, closes the owned ones and reads back the source range of an error.
 * The constructor used settles ownership: opening by subtype owns, while taking an instance or
 * copying a holder only borrows. The shared AppleScript holder is created under the scripting lock
 * and published through an atomic pointer.
 */
#include "services/COSAComponent.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"
#include "services/OSALock.h"

#include <atomic>

namespace {

ComponentInstance OpenScriptingComponent(OSType subtype)
{
    ComponentInstance instance = nullptr;
    if (OpenADefaultComponent(kOSAComponentType, subtype, &instance) != noErr || !instance)
        throw long(errOSACantOpenComponent);
    return instance;
}

// Set once, never cleared: the shared instance lives to the end of the process.
std::atomic<CAppleScriptComponent*> gAppleScriptComponent{nullptr};

}  // namespace

COSAComponent::COSAComponent() : COSAComponent(kOSAGenericScriptingComponentSubtype) {}

COSAComponent::COSAComponent(OSType subtype)
    : mComponent(OpenScriptingComponent(subtype)), mOwnsComponent(true)
{
}

COSAComponent::COSAComponent(ComponentInstance instance) : mComponent(instance), mOwnsComponent(false) {}

// The copy borrows, so the instance is not closed twice; it is usable only as long as the owner
// keeps the instance open.
COSAComponent::COSAComponent(const COSAComponent& other) : mComponent(other.mComponent), mOwnsComponent(false) {}

COSAComponent::~COSAComponent()
{
    if (mComponent && mOwnsComponent)
        CloseComponent(mComponent);
    mComponent = nullptr;
}

void COSAComponent::GetLastErrorRange(long& start, long& end) const
{
    CAEDesc answer;
    FailOSErr(OSAScriptError(mComponent, kOSAErrorRange, typeOSAErrorRange, &answer));
    CAEDesc record;
    // An answer of another type is turned into a record so that its start and end can be read by
    // keyword; a null one is left alone.
    if (answer.GetType() != typeAERecord && answer.GetType() != typeNull)
        answer.CoerceTo(typeAERecord, record);
    const CAEDescReader& fields = record.GetType() == typeAERecord ? record : answer;
    CAEDesc value;
    fields.GetProperty(keyOSASourceStart, value, typeSInt32);
    start = value.GetLong();
    fields.GetProperty(keyOSASourceEnd, value, typeSInt32);
    end = value.GetLong();
}

CAppleScriptComponent& GetAppleScriptComponent()
{
    if (CAppleScriptComponent* shared = gAppleScriptComponent.load())
        return *shared;
    SOSAThreadLocker locker;
    // Another thread may have made the instance while this one waited for the lock.
    if (CAppleScriptComponent* shared = gAppleScriptComponent.load())
        return *shared;
    auto* made = new CAppleScriptComponent;
    // Stored only once fully built, since other threads read it without the lock; a constructor
    // that throws leaves the pointer null.
    gAppleScriptComponent.store(made);
    return *made;
}
