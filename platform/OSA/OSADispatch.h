#pragma once
// Reaching the scripting implementation behind an instance (internal to the OSA calls).

#include "Components/ComponentInstances.h"
#include "OSA/OSAComponent.h"

namespace OSA {

// Runs `call` with the instance's implementation, which stays alive during the call even
// if the instance is closed meanwhile.
template <typename Call>
OSAError WithComponent(ComponentInstance ci, Call&& call)
{
    const auto implementation = Components::ImplementationOf(ci);
    if (!implementation)
        return badComponentInstance;
    if (implementation->InterfaceKind() != kOSAComponentType)
        return badComponentSelector;
    return call(static_cast<OSAComponentImplementation&>(*implementation));
}

// The subtype the instance's component registered with; 0 when the instance is not open.
OSType SubtypeOf(ComponentInstance ci);

}  // namespace OSA

namespace OSA {
// Registers the built-in generic component once (done when the OSA calls are linked in).
bool RegisterGenericComponent();
}  // namespace OSA
