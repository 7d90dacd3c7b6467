#pragma once
// The host side of open instances, for the calling layers built on the Component Manager
// (the OSA calls): the implementation object behind an instance and its registration.

#include "Components/ComponentInterface.h"

#include <memory>

namespace Components {

// The implementation of an open instance, kept alive for as long as the caller holds it
// (a call in progress outlives a CloseComponent made meanwhile); null when not open.
std::shared_ptr<ComponentImplementation> ImplementationOf(ComponentInstance ci);

// The description the instance's component registered with; false when not open.
bool DescriptionOf(ComponentInstance ci, ComponentDescription& description);

}  // namespace Components
