/*
 * Converts codes to and from text through their big-endian bytes, so the first character is the
 * most significant byte on any host.
 */
#include "CarbonCore/FourCharCode.h"

#include <cstdio>

namespace CarbonCore {

std::string FourCharCodeToBytes(FourCharCode code)
{
    char bytes[4];
    StoreBigEndian32(code, bytes);
    // The explicit length keeps zero bytes and is needed because the array has no terminator.
    return std::string(bytes, 4);
}

FourCharCode FourCharCodeFromBytes(std::string_view bytes)
{
    char padded[4] = {' ', ' ', ' ', ' '};
    // "ab" gives 0x61622020; empty input gives four spaces, 0x20202020.
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        padded[i] = bytes[i];
    return LoadBigEndian32(padded);
}

std::string FourCharCodeDisplay(FourCharCode code)
{
    const std::string bytes = FourCharCodeToBytes(code);
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            // Room for "0x", eight digits and the terminating null.
            char hex[11];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
            return hex;
        }
    }
    return bytes;
}

}  // namespace CarbonCore
