#pragma once
// Four-character codes: compile-time literals, conversion to and from their four characters
// and to and from the big-endian bytes they occupy in stored formats.

#include "CarbonCore/MacTypes.h"

#include <string>
#include <string_view>

// 'ab  ' written as FOUR_CHAR_CODE("ab  "): the characters are Mac OS Roman bytes.
constexpr FourCharCode FOUR_CHAR_CODE(const char (&text)[5])
{
    return (FourCharCode(UInt8(text[0])) << 24) | (FourCharCode(UInt8(text[1])) << 16)
        | (FourCharCode(UInt8(text[2])) << 8) | FourCharCode(UInt8(text[3]));
}

namespace CarbonCore {

// The four raw bytes of a code, first character first (no encoding applied).
std::string FourCharCodeToBytes(FourCharCode code);

// A code from four raw bytes; shorter text is padded with spaces, longer text is cut.
FourCharCode FourCharCodeFromBytes(std::string_view bytes);

// Readable form for logs and messages: the four characters when all are printable ASCII,
// otherwise "0x" and eight hex digits.
std::string FourCharCodeDisplay(FourCharCode code);

// Big-endian storage, as in every stored format. Inline: walks over stored data read these
// for every item.
inline void StoreBigEndian32(UInt32 value, void* bytes)
{
    auto* out = static_cast<unsigned char*>(bytes);
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

inline UInt32 LoadBigEndian32(const void* bytes)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    return (UInt32(in[0]) << 24) | (UInt32(in[1]) << 16) | (UInt32(in[2]) << 8) | UInt32(in[3]);
}

inline void StoreBigEndian16(UInt16 value, void* bytes)
{
    auto* out = static_cast<unsigned char*>(bytes);
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

inline UInt16 LoadBigEndian16(const void* bytes)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    return UInt16((UInt16(in[0]) << 8) | UInt16(in[1]));
}

}  // namespace CarbonCore
