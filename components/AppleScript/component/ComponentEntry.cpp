// The entry point of the component bundle: each open instance gets its own implementation.

#include "Components/ComponentInterface.h"
#include "component/AppleScriptInstance.h"

#include <new>

namespace {

ComponentImplementation* OpenInstance(ComponentInstance, const ComponentDescription*, OSErr* status)
{
    try {
        return new AppleScript::AppleScriptInstance();
    } catch (const std::bad_alloc&) {
        *status = memFullErr;
        return nullptr;
    }
}

// The component opens no components and makes no OSA calls of its own, so it needs no
// attachment to the host's Component Manager.
constexpr ComponentEntryTable kEntryTable = {kComponentInterfaceVersion, &OpenInstance, nullptr};

}  // namespace

TRACELEAF_COMPONENT_EXPORT const ComponentEntryTable* TraceleafComponentEntry(void)
{
    return &kEntryTable;
}
