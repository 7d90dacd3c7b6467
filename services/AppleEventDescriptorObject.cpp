/*
 * Duplicates a descriptor into a shared holder.
 */
#include "services/AppleEventDescriptorObject.h"

#include "MacToolboxLib/FailOSErr.h"

NSAppleEventDescriptor ToNSAppleEventDescriptor(const AEDesc& descriptor)
{
    auto copy = std::make_shared<CAEDesc>();
    // Filled while still non-const; a throw here releases `copy`.
    FailOSErr(AEDuplicateDesc(&descriptor, copy.get()));
    return copy;
}
