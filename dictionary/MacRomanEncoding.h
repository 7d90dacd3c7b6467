#pragma once
// The Mac OS Roman character set as first published, for documents that declare the
// encoding "MacRoman" (which expat does not know itself), and for the four-character codes
// of dictionaries, which are read and written with this one table so that every byte of a
// code survives a trip through text.

#include <string>
#include <string_view>

namespace QVX::XML {

// The Unicode character of a Mac OS Roman byte. 0xBD is U+2126 OHM SIGN, 0xDB is U+00A4
// CURRENCY SIGN, and 0xF0 (a private character of the original set) is read as U+00F0.
char32_t MacRomanToUnicode(unsigned char byte);

// The Mac OS Roman byte of a character, the reverse of MacRomanToUnicode; the characters later
// editions of the set put at 0xBD (U+03A9), 0xDB (U+20AC) and 0xF0 (U+F8FF) are taken too.
// -1 for a character the set does not hold.
int UnicodeToMacRoman(char32_t character);

// Text as Mac OS Roman bytes: each character without a byte becomes "?" and a surrogate pair
// counts as one character.
std::string EncodeMacRoman(std::u16string_view text);
// Mac OS Roman bytes as text.
std::u16string DecodeMacRoman(std::string_view bytes);

}  // namespace QVX::XML
