#pragma once
// A descriptor as an object of the user interface: a shared copy that menus, views and the
// object explorer can hold and pass around (a QVariant carries it as menu-item data). The
// copy belongs to the object and is disposed of with the last holder.

#include "MacToolboxLib/CAEDesc.h"

#include <memory>

using NSAppleEventDescriptor = std::shared_ptr<const CAEDesc>;

// An object that owns a copy of the descriptor; a failing copy throws its status as `long`.
NSAppleEventDescriptor ToNSAppleEventDescriptor(const AEDesc& descriptor);
