// Enumerating, describing and registering components.

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Components/ComponentRegistry.h"
#include "Files/Files.h"

#include <cstring>
#include <filesystem>

using Components::Registration;
using Components::Registry;
using Components::Segment;

namespace {

bool Matches(const ComponentDescription& have, const ComponentDescription* looking)
{
    if (!looking)
        return true;
    if (looking->componentType && looking->componentType != have.componentType)
        return false;
    if (looking->componentSubType && looking->componentSubType != have.componentSubType)
        return false;
    if (looking->componentManufacturer
        && looking->componentManufacturer != have.componentManufacturer)
        return false;
    return (have.componentFlags & looking->componentFlagsMask)
        == (looking->componentFlags & looking->componentFlagsMask);
}

Component TokenOf(const Registration& registration)
{
    return reinterpret_cast<Component>(registration.token);
}

// A handle resized to hold `text` (UTF-8) as a Pascal string in the system encoding.
void PutPascalString(Handle handle, const std::string& text)
{
    std::u16string utf16;
    std::string bytes;
    if (CarbonCore::DecodeText(text, kCFStringEncodingUTF8, utf16) == noErr)
        CarbonCore::EncodeText(utf16, CarbonCore::SystemTextEncoding(), bytes,
                               CarbonCore::Unmappable::SubstituteLossByte);
    if (bytes.size() > 255)
        bytes.resize(255);
    SetHandleSize(handle, Size(bytes.size() + 1));
    if (MemError() != noErr)
        return;
    (*handle)[0] = char(bytes.size());
    std::memcpy(*handle + 1, bytes.data(), bytes.size());
}

}  // namespace

Component FindNextComponent(Component aComponent, const ComponentDescription* looking)
{
    if (const auto* host = Components::Host())
        return host->findNextComponent(aComponent, looking);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    std::size_t index = 0;
    if (aComponent) {
        const auto token = reinterpret_cast<std::uintptr_t>(aComponent);
        while (index < registry.list.size() && registry.list[index]->token != token)
            ++index;
        if (index == registry.list.size())
            return nullptr;  // not registered (any more): the enumeration ends
        ++index;
    } else {
        registry.RefreshFolders();
    }
    for (; index < registry.list.size(); ++index) {
        if (Matches(registry.list[index]->description, looking))
            return TokenOf(*registry.list[index]);
    }
    return nullptr;
}

long CountComponents(const ComponentDescription* looking)
{
    if (const auto* host = Components::Host())
        return host->countComponents(looking);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    registry.RefreshFolders();
    long count = 0;
    for (const auto& registration : registry.list)
        count += Matches(registration->description, looking) ? 1 : 0;
    return count;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon)
{
    if (const auto* host = Components::Host())
        return host->getComponentInfo(aComponent, cd, componentName, componentInfo, componentIcon);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    const auto registration = registry.Find(aComponent);
    if (!registration)
        return invalidComponentID;
    if (cd)
        *cd = registration->description;
    if (componentName)
        PutPascalString(componentName, registration->name);
    if (componentInfo)
        PutPascalString(componentInfo, registration->info);
    if (componentIcon)
        SetHandleSize(componentIcon, 0);
    return noErr;
}

long GetComponentListModSeed()
{
    if (const auto* host = Components::Host())
        return host->getComponentListModSeed();
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    registry.RefreshFolders();
    return registry.seed;
}

OSErr RegisterComponentFileRef(const FSRef* ref, SInt16 global, Component* outComponent)
{
    if (const auto* host = Components::Host())
        return host->registerComponentFileRef(ref, global, outComponent);
    if (outComponent)
        *outComponent = nullptr;
    if (!ref)
        return paramErr;
    UInt8 path[4096];
    if (OSStatus status = FSRefMakePath(ref, path, sizeof path); status != noErr)
        return OSErr(status);
    std::error_code error;
    const std::string bundlePath =
        std::filesystem::weakly_canonical(reinterpret_cast<const char*>(path), error).string();

    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    registry.RefreshFolders();
    if (auto existing = registry.FindBundle(bundlePath)) {
        if (outComponent)
            *outComponent = TokenOf(*existing);
        return noErr;
    }
    auto registration = std::make_shared<Registration>();
    if (OSErr status = Components::ReadComponentBundle(bundlePath, *registration); status != noErr)
        return status;
    if (global & registerComponentNoDuplicates) {
        ComponentDescription same = registration->description;
        same.componentFlagsMask = 0;
        for (const auto& other : registry.list) {
            if (Matches(other->description, &same))
                return componentDontRegister;
        }
    }
    registration->token = registry.NewToken();
    registration->segment = (global & registerComponentAfterExisting) ? Segment::Back : Segment::Front;
    registry.unregisteredBundles.erase(bundlePath);
    registry.Insert(registration);
    if (outComponent)
        *outComponent = TokenOf(*registration);
    return noErr;
}

OSErr UnregisterComponent(Component aComponent)
{
    if (const auto* host = Components::Host())
        return host->unregisterComponent(aComponent);
    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    const auto registration = registry.Find(aComponent);
    if (!registration)
        return invalidComponentID;
    if (registration->openInstances > 0)
        return validInstancesExist;
    if (!registration->bundlePath.empty())
        registry.unregisteredBundles.insert(registration->bundlePath);
    registry.Remove(registration);
    return noErr;
}

namespace Components {

Component RegisterBuiltInComponent(const ComponentDescription& description, const char* name,
                                   const char* info, long version, OpenFunction open)
{
    auto registration = std::make_shared<Registration>();
    registration->description = description;
    registration->name = name ? name : "";
    registration->info = info ? info : "";
    registration->hasVersion = true;
    registration->version = version;
    registration->builtInOpen = open;
    registration->segment = Segment::BuiltIn;

    Registry& registry = Registry::Shared();
    std::lock_guard lock(registry.mutex);
    registration->token = registry.NewToken();
    registry.Insert(registration);
    return TokenOf(*registration);
}

}  // namespace Components
