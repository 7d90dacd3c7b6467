#pragma once
// Pascal strings: one length byte followed by at most 255 bytes, as resource names, Finder
// names and many stored records hold text. Every call that writes takes the size of the
// destination buffer (length byte included), cuts what does not fit and says whether it did,
// so a short buffer such as a Str31 is never overrun.

#include "CarbonCore/MacTypes.h"

#include <string_view>

namespace CarbonCore {

constexpr std::size_t kPascalStringMaxLength = 255;

// The bytes of a Pascal string; a null pointer reads as the empty string.
std::string_view PascalStringView(ConstStringPtr pascal);

// Sets `pascal` to `bytes`, cut to the buffer (and to 255 bytes). False when cut.
bool SetPascalString(StringPtr pascal, std::string_view bytes,
                     std::size_t bufferSize = sizeof(Str255));

// Copies a Pascal string; source and destination may overlap. False when cut.
bool CopyPascalString(ConstStringPtr source, StringPtr destination,
                      std::size_t bufferSize = sizeof(Str255));

// A C string (up to its zero byte) as a Pascal string; null reads as empty. False when cut.
bool CopyCStringToPascal(const char* cString, StringPtr pascal,
                         std::size_t bufferSize = sizeof(Str255));

// A Pascal string as a zero-terminated C string in a buffer of `bufferSize` bytes (at least
// 1). A zero byte inside the Pascal string ends the C string there. False when cut.
bool CopyPascalStringToC(ConstStringPtr pascal, char* cString, std::size_t bufferSize = 256);

// Appends bytes: as many as the buffer (and the 255-byte limit) still holds follow the text
// and the length byte grows by that number. False when cut.
bool AppendPascalString(StringPtr destination, std::string_view bytes,
                        std::size_t bufferSize = sizeof(Str255));
bool AppendPascalString(StringPtr destination, ConstStringPtr source,
                        std::size_t bufferSize = sizeof(Str255));

// Byte-wise order (bytes compared unsigned, a prefix first): negative, 0 or positive.
int ComparePascalStrings(ConstStringPtr a, ConstStringPtr b);
bool EqualPascalStrings(ConstStringPtr a, ConstStringPtr b);

}  // namespace CarbonCore
