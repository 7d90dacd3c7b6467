// The entry point of the debugging component bundle: each open instance gets its own
// debugging instance. The component opens a plain AppleScript instance for every host that
// asks for the plain copy of a script, so it works through the host's Component Manager.

#include "Components/ComponentInterface.h"
#include "debugger/DebuggingInstance.h"

#include <new>

namespace {

ComponentImplementation* OpenInstance(ComponentInstance, const ComponentDescription*, OSErr* status)
{
    try {
        return new AppleScript::DebuggingInstance();
    } catch (const std::bad_alloc&) {
        *status = memFullErr;
        return nullptr;
    }
}

constexpr ComponentEntryTable kEntryTable = {kComponentInterfaceVersion, &OpenInstance, &Components::AttachToHost};

}  // namespace

TRACELEAF_COMPONENT_EXPORT const ComponentEntryTable* TraceleafComponentEntry(void)
{
    return &kEntryTable;
}
