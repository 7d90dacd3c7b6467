#pragma once
// The Mac OS Roman character set as first published, for documents that declare the
// encoding "MacRoman" (which expat does not know itself).

namespace QVX::XML {

// The Unicode character of a Mac OS Roman byte. 0xBD is U+2126 OHM SIGN, 0xDB is U+00A4
// CURRENCY SIGN, and 0xF0 (a private character of the original set) is read as U+00F0.
char32_t MacRomanToUnicode(unsigned char byte);

}  // namespace QVX::XML
