#pragma once
// Additions to Apple-event descriptors: the missing value, and an owned copy of a descriptor
// someone else owns.

#include "MacToolboxLib/CAEDesc.h"

#include <optional>

namespace QVX {

// Type 'type' holding the four bytes of the code 'msng'.
CAEDesc DescriptorWithMissingValue();
// A deep copy of the descriptor, owned by the caller; absent when it cannot be duplicated.
std::optional<CAEDesc> DescriptorWithDescCopy(const AEDesc* descriptor);

}  // namespace QVX
