// Open instances: opening, closing, the version call and private selectors.

#include "Components/ComponentInstances.h"
#include "Components/ComponentRegistry.h"

using Components::InstanceRecord;
using Components::Registration;
using Components::Registry;

namespace {

// The handle is used as a number to look up, not followed as a pointer, so a stale one simply
// misses. The caller must hold registry.mutex for as long as it uses the result, because
// CloseComponent erases records under that lock.
InstanceRecord* FindInstance(Registry& registry, ComponentInstance ci)
{
    const auto it = registry.instances.find(reinterpret_cast<std::uintptr_t>(ci));
    return it == registry.instances.end() ? nullptr : &it->second;
}

}  // namespace

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci)
{
    // Forwarding comes before any local check, so the token handed out belongs to the host's
    // registry and the host also judges a null ci.
    if (const auto* host = Components::Host())
        return host->openAComponent(aComponent, ci);
    if (!ci)
        return paramErr;
    *ci = nullptr;
    Registry& registry = Registry::Shared();
    std::shared_ptr<Registration> registration;
    std::uintptr_t token = 0;
    {
        std::lock_guard lock(registry.mutex);
        // The shared pointer keeps the registration alive after the lock is released, even if it
        // leaves the list meanwhile.
        registration = registry.Find(aComponent);
        if (!registration)
            return invalidComponentID;
        // Drawn before the open because the component receives it as its own instance. Until the
        // record is stored below, lookups of this token miss; a failed open leaves the number
        // unused.
        token = registry.NewToken();
    }

    // The component's own code runs without the registry's lock: it may open other
    // components while it opens.
    Components::OpenFunction open = registration->builtInOpen;
    // A registration with a built-in open function has no bundle to load; the others get theirs
    // from the library's entry table.
    if (!open) {
        const ComponentEntryTable* entry = nullptr;
        if (OSErr status = Components::LoadComponentCode(*registration, entry); status != noErr)
            return status;
        open = entry->open;
    }
    OSErr status = noErr;
    const auto instance = reinterpret_cast<ComponentInstance>(token);
    const ComponentDescription description = registration->description;
    ComponentImplementation* implementation = open(instance, &description, &status);
    // The null pointer decides failure, not the status: null with noErr still becomes
    // errOSACantOpenComponent.
    if (!implementation)
        return status != noErr ? status : OSErr(errOSACantOpenComponent);

    std::lock_guard lock(registry.mutex);
    // From here the record shares ownership of the raw object the component returned. The count
    // rises under the same lock, so it stays in step with the records.
    registry.instances[token] = {registration, std::shared_ptr<ComponentImplementation>(implementation)};
    ++registration->openInstances;
    *ci = instance;
    return noErr;
}

ComponentInstance OpenComponent(Component aComponent)
{
    ComponentInstance ci = nullptr;
    return OpenAComponent(aComponent, &ci) == noErr ? ci : nullptr;
}

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci)
{
    if (const auto* host = Components::Host())
        return host->openADefaultComponent(componentType, componentSubType, ci);
    if (!ci)
        return paramErr;
    *ci = nullptr;
    // Manufacturer and flag mask stay 0, so neither narrows the search.
    ComponentDescription looking;
    looking.componentType = componentType;
    looking.componentSubType = componentSubType;
    for (Component component = FindNextComponent(nullptr, &looking); component;
         component = FindNextComponent(component, &looking)) {
        // A component that fails to open is passed over and its status dropped. OpenAComponent
        // resets *ci to null on each try, so it is null if the loop runs out.
        if (OpenAComponent(component, ci) == noErr)
            return noErr;
    }
    return errOSACantOpenComponent;
}

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType)
{
    ComponentInstance ci = nullptr;
    return OpenADefaultComponent(componentType, componentSubType, &ci) == noErr ? ci : nullptr;
}

OSStatus CloseComponent(ComponentInstance aComponentInstance)
{
    if (const auto* host = Components::Host())
        return host->closeComponent(aComponentInstance);
    // Declared outside the locked block so that the last reference isn't dropped while the mutex
    // is held. A destructor that called back into the Component Manager would otherwise block on
    // the non-recursive mutex.
    std::shared_ptr<ComponentImplementation> implementation;
    {
        Registry& registry = Registry::Shared();
        std::lock_guard lock(registry.mutex);
        const auto it = registry.instances.find(reinterpret_cast<std::uintptr_t>(aComponentInstance));
        if (it == registry.instances.end())
            return badComponentInstance;
        implementation = std::move(it->second.implementation);
        // Must precede the erase, which destroys the record holding this registration pointer.
        --it->second.registration->openInstances;
        registry.instances.erase(it);
    }
    // The object goes here, outside the lock, unless a call still running holds it.
    implementation.reset();
    return noErr;
}

Component GetComponentFromInstance(ComponentInstance aComponentInstance)
{
    if (const auto* host = Components::Host())
        return host->getComponentFromInstance(aComponentInstance);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    const InstanceRecord* record = FindInstance(registry, aComponentInstance);
    return record ? reinterpret_cast<Component>(record->registration->token) : nullptr;
}

ComponentResult GetComponentVersion(ComponentInstance aComponentInstance)
{
    if (const auto* host = Components::Host())
        return host->getComponentVersion(aComponentInstance);
    // Both references are copied under the lock, so a CloseComponent on another thread can't
    // destroy the object while Version() runs unlocked.
    std::shared_ptr<Registration> registration;
    std::shared_ptr<ComponentImplementation> implementation;
    {
        Registry& registry = Registry::Shared();
        std::lock_guard lock(registry.mutex);
        const InstanceRecord* record = FindInstance(registry, aComponentInstance);
        if (!record)
            return badComponentInstance;
        registration = record->registration;
        implementation = record->implementation;
    }
    const ComponentResult version = implementation->Version();
    // Any other answer, 0 included, counts as the component's own version and hides the one from
    // its registration.
    if (version != badComponentSelector)
        return version;
    // The caller (the component scan) tells a component without a version by this answer.
    return registration->hasVersion ? ComponentResult(registration->version) : ComponentResult(badComponentInstance);
}

ComponentResult CallComponentDispatch(ComponentParameters* params)
{
    if (const auto* host = Components::Host())
        return host->callComponentDispatch(params);
    // Each parameter counts as 4 bytes: a paramSize of 64 gives 16 and passes, 68 gives 17 and is
    // refused.
    if (!params || params->paramSize / 4 > kMaxComponentParameters)
        return paramErr;
    // The instance sits just after the parameters. With paramSize 8 the arguments are in slots 0
    // and 1 and the instance in slot 2; at the limit it is slot 16, the last of the array.
    const auto instance = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
    // This local reference keeps the object alive through Dispatch, which runs after
    // ImplementationOf has released the lock.
    const auto implementation = Components::ImplementationOf(instance);
    if (!implementation)
        return badComponentInstance;
    return implementation->Dispatch(*params);
}

namespace Components {

std::shared_ptr<ComponentImplementation> ImplementationOf(ComponentInstance ci)
{
    if (const auto* host = Components::Host())
        return host->implementationOf(ci);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    const InstanceRecord* record = FindInstance(registry, ci);
    // The copy is made before the lock is released, so the object can't vanish between lookup and
    // return.
    return record ? record->implementation : nullptr;
}

bool DescriptionOf(ComponentInstance ci, ComponentDescription& description)
{
    if (const auto* host = Components::Host())
        return host->descriptionOf(ci, description);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    const InstanceRecord* record = FindInstance(registry, ci);
    if (!record)
        return false;
    // Copied by value under the lock, so the caller keeps no pointer into the registry; when the
    // instance isn't found, the caller's description is left untouched.
    description = record->registration->description;
    return true;
}

}  // namespace Components
