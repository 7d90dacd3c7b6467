#include "CocoaAdditions/QVXDescriptorAdditions.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"

namespace QVX {

CAEDesc DescriptorWithMissingValue()
{
    constexpr DescType kMissingValue = FOUR_CHAR_CODE("msng");
    CAEDesc missing;
    missing.Set(typeType, &kMissingValue, sizeof kMissingValue);
    return missing;
}

std::optional<CAEDesc> DescriptorWithDescCopy(const AEDesc* descriptor)
{
    if (!descriptor)
        return std::nullopt;
    try {
        std::optional<CAEDesc> copy(std::in_place);
        copy->Copy(descriptor);
        return copy;
    } catch (long) {
        return std::nullopt;
    }
}

}  // namespace QVX
