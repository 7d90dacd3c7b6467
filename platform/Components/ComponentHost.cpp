// Forwarding a component's copy of the Component Manager to the host's.

#include "Components/ComponentInstances.h"
#include "Components/ComponentRegistry.h"

#include <atomic>

namespace Components {

namespace {
// Null means this copy does its own work; a stored table makes the calls that check Host()
// forward.
std::atomic<const ComponentHostServices*> gHost{nullptr};
}  // namespace

const ComponentHostServices* Host()
{
    return gHost.load(std::memory_order_acquire);
}

const ComponentHostServices& OwnServices()
{
    // Initialisers are matched by position, so their order must follow the fields of
    // ComponentHostServices.
    static const ComponentHostServices services = {
        kComponentInterfaceVersion,
        FindNextComponent,
        CountComponents,
        GetComponentInfo,
        GetComponentListModSeed,
        RegisterComponentFileRef,
        UnregisterComponent,
        OpenAComponent,
        OpenADefaultComponent,
        CloseComponent,
        GetComponentFromInstance,
        GetComponentVersion,
        CallComponentDispatch,
        ImplementationOf,
        DescriptionOf,
    };
    return services;
}

void AttachToHost(const ComponentHostServices* host)
{
    // A null table or another interface version leaves gHost unchanged. Storing the own table
    // would make each forwarded call come back to itself without end. The release store pairs with
    // the acquire load in Host().
    if (host && host != &OwnServices() && host->interfaceVersion == kComponentInterfaceVersion)
        gHost.store(host, std::memory_order_release);
}

}  // namespace Components
