#pragma once
// Small helpers for descriptors that the component's sources share.

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/FourCharCode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace AppleScript {

constexpr DescType typeBest = FOUR_CHAR_CODE("best");
constexpr AEKeyword kDirect = FOUR_CHAR_CODE("----");
constexpr AEKeyword kData = FOUR_CHAR_CODE("data");

// Owns a descriptor for the length of a scope.
struct DescHolder {
    AEDesc desc;
    DescHolder() { AEInitializeDesc(&desc); }
    ~DescHolder() { AEDisposeDesc(&desc); }
    DescHolder(const DescHolder&) = delete;
    DescHolder& operator=(const DescHolder&) = delete;
    AEDesc release()
    {
        AEDesc out = desc;
        AEInitializeDesc(&desc);
        return out;
    }
};

// The bytes of a descriptor's data.
inline std::vector<uint8_t> DescBytes(const AEDesc& desc)
{
    std::vector<uint8_t> bytes(std::size_t(AEGetDescDataSize(&desc)));
    if (!bytes.empty())
        AEGetDescData(&desc, bytes.data(), Size(bytes.size()));
    return bytes;
}

// A Unicode text descriptor.
inline OSErr MakeText(const std::u16string& text, AEDesc* result)
{
    return AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)), result);
}

}  // namespace AppleScript
