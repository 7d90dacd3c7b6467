#pragma once
// Text in the platform's encoding numbers, converted with ICU. The lower layers keep text as
// UTF-16; these calls are the one place where bytes in a named encoding become UTF-16 and back.

#include "CarbonCore/MacTypes.h"

#include <string>
#include <string_view>

// The platform's encoding numbers.
enum : TextEncoding {
    kTextEncodingMacRoman = 0,
    kTextEncodingMacJapanese = 1,
    kTextEncodingMacChineseTrad = 2,
    kTextEncodingMacKorean = 3,
    kTextEncodingMacArabic = 4,
    kTextEncodingMacHebrew = 5,
    kTextEncodingMacGreek = 6,
    kTextEncodingMacCyrillic = 7,
    kTextEncodingMacChineseSimp = 25,
    kTextEncodingMacCentralEurRoman = 29,
    kTextEncodingMacTurkish = 35,
    kTextEncodingUnicodeDefault = 0x0100,   // UTF-16 in the machine's byte order
    kTextEncodingISOLatin1 = 0x0201,
    kTextEncodingWindowsLatin1 = 0x0500,
    kTextEncodingASCII = 0x0600,
    kTextEncodingUTF8 = 0x08000100,
    kTextEncodingUTF16BE = 0x10000100,
    kTextEncodingUTF16LE = 0x14000100,
    kTextEncodingUTF32BE = 0x18000100,
    kTextEncodingUTF32LE = 0x1c000100,
    kTextEncodingInvalid = 0xffffffffU,
};

// Core Foundation's numbering of the same encodings where it differs.
constexpr TextEncoding kCFStringEncodingMacRoman = 0;
constexpr TextEncoding kCFStringEncodingISOLatin1 = 0x0201;
constexpr TextEncoding kCFStringEncodingWindowsLatin1 = 0x0500;
constexpr TextEncoding kCFStringEncodingASCII = 0x0600;
constexpr TextEncoding kCFStringEncodingUnicode = 0x0100;
constexpr TextEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr TextEncoding kCFStringEncodingUTF16BE = 0x10000100;
constexpr TextEncoding kCFStringEncodingUTF16LE = 0x14000100;

namespace CarbonCore {

// The system encoding: Mac OS Roman, as on the platform the stored scripts come from.
TextEncoding SystemTextEncoding();

// True when the encoding number names an encoding this machine can convert.
bool IsTextEncodingAvailable(TextEncoding encoding);

// Decodes bytes into UTF-16. With externalRepresentation a leading byte-order mark of a
// Unicode encoding is honoured (it decides the byte order of UTF-16 and UTF-32) and dropped.
// Malformed bytes, and bytes the encoding does not define, give kTextMalformedInputErr; an
// unknown encoding gives kTextUnsupportedEncodingErr. On failure `out` is left empty.
OSStatus DecodeText(std::string_view bytes, TextEncoding encoding, std::u16string& out,
                    bool externalRepresentation = false);

enum class Unmappable {
    Fail,          // a character the encoding can't hold fails with kTextUndefinedElementErr
    SubstituteLossByte,  // it becomes '?'
};

// Encodes UTF-16 into bytes. Unpaired surrogates are malformed input (kTextMalformedInputErr).
// With externalRepresentation UTF-16 and UTF-32 output starts with a byte-order mark.
// On failure `out` is left empty.
OSStatus EncodeText(std::u16string_view text, TextEncoding encoding, std::string& out,
                    Unmappable unmappable = Unmappable::Fail, bool externalRepresentation = false);

// The text with every unpaired surrogate replaced by `replacement` (pairs are kept), for
// conversions that substitute what no encoding can hold instead of failing.
std::u16string ReplaceUnpairedSurrogates(std::u16string_view text, char16_t replacement);

// The most bytes `length` UTF-16 units can take in the encoding, byte-order mark and
// substituted '?' included; 0 for an unknown encoding.
std::size_t MaximumSizeForEncoding(std::size_t length, TextEncoding encoding);

}  // namespace CarbonCore
