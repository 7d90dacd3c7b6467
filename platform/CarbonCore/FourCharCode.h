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

// Big-endian storage, as in every stored format.
void StoreBigEndian32(UInt32 value, void* bytes);
UInt32 LoadBigEndian32(const void* bytes);
void StoreBigEndian16(UInt16 value, void* bytes);
UInt16 LoadBigEndian16(const void* bytes);

}  // namespace CarbonCore
