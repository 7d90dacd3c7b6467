#include "CarbonCore/FourCharCode.h"

#include <cstdio>

namespace CarbonCore {

std::string FourCharCodeToBytes(FourCharCode code)
{
    char bytes[4];
    StoreBigEndian32(code, bytes);
    return std::string(bytes, 4);
}

FourCharCode FourCharCodeFromBytes(std::string_view bytes)
{
    char padded[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        padded[i] = bytes[i];
    return LoadBigEndian32(padded);
}

std::string FourCharCodeDisplay(FourCharCode code)
{
    const std::string bytes = FourCharCodeToBytes(code);
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            char hex[11];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
            return hex;
        }
    }
    return bytes;
}

void StoreBigEndian32(UInt32 value, void* bytes)
{
    auto* out = static_cast<unsigned char*>(bytes);
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

UInt32 LoadBigEndian32(const void* bytes)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    return (UInt32(in[0]) << 24) | (UInt32(in[1]) << 16) | (UInt32(in[2]) << 8) | UInt32(in[3]);
}

void StoreBigEndian16(UInt16 value, void* bytes)
{
    auto* out = static_cast<unsigned char*>(bytes);
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

UInt16 LoadBigEndian16(const void* bytes)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    return UInt16((UInt16(in[0]) << 8) | UInt16(in[1]));
}

}  // namespace CarbonCore
