#include "MacToolboxLib/TCLString.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Files.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

// Constant-initialised, so it is usable from any other library's start-up code. Older clang
// (used for the fuzz builds) can't evaluate the standard library's string constructor at
// compile time; there it is initialised at start-up like any other global.
#if defined(__clang__) && __clang_major__ < 15
const TCLString gEmptyString{};
#else
constinit const TCLString gEmptyString{};
#endif

namespace {

constexpr std::size_t kMaxNameUnits = 255;

void RequireBuffer(const void* buffer, std::size_t length)
{
    if (buffer == nullptr && length != 0)
        throw long(paramErr);
}

}  // namespace

TCLString ToTCLString(const QString& string)
{
    TCLString result;
    FromCFString(string, result);
    return result;
}

void FromCFString(const QString& string, TCLString& out, TextEncoding /*encoding*/)
{
    // QString keeps UTF-16 in the machine's byte order, so its buffer is copied as it stands.
    out.assign(reinterpret_cast<const char16_t*>(string.utf16()), std::size_t(string.size()));
}

TCLString ToTCLString(const HFSUniStr255& name)
{
    // A length beyond the record's 255 units is malformed; read only what the record holds.
    const std::size_t length = std::min<std::size_t>(name.length, kMaxNameUnits);
    return TCLString(name.unicode, length);
}

TCLString ToTCLString(const void* bytes, std::size_t length, TextEncoding encoding)
{
    RequireBuffer(bytes, length);
    const auto* data = static_cast<const char*>(bytes);
    if (encoding == kTextEncodingASCII) {
        // Numbers and codes come this way; every byte is widened as unsigned, so the few
        // bytes above 0x7F read as Latin-1 rather than being lost.
        TCLString result(length, u'\0');
        std::transform(data, data + length, result.begin(),
                       [](char byte) { return char16_t(static_cast<unsigned char>(byte)); });
        return result;
    }
    TCLString result;
    if (CarbonCore::DecodeText(std::string_view(data, length), encoding, result, true) != noErr)
        throw long(kTextMalformedInputErr);
    return result;
}

TCLString ToTCLString(long number)
{
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%ld", number);
    return ToTCLString(text, std::size_t(length), kTextEncodingASCII);
}

TCLString OSTypeToTCLString(OSType code)
{
    const std::string bytes = CarbonCore::FourCharCodeToBytes(code);
    return ToTCLString(bytes.data(), bytes.size(), kTextEncodingMacRoman);
}

TCLString OSTypeToKeyText(OSType code)
{
    const std::string bytes = CarbonCore::FourCharCodeToBytes(code);
    const bool control = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (!control)
        return OSTypeToTCLString(code);
    const std::string hex = CarbonCore::FourCharCodeDisplay(code);
    return ToTCLString(hex.data(), hex.size(), kTextEncodingASCII);
}

QString ToCFString(const UniChar* units, std::size_t length)
{
    RequireBuffer(units, length);
    if (length == 0)
        return QStringLiteral("");  // empty, yet a string: never the null "no string"
    return QString(reinterpret_cast<const QChar*>(units), qsizetype(length));
}

QString ToCFMutableString(const UniChar* units, std::size_t length)
{
    // A QString is always mutable: the copy the platform needed for a mutable string is the
    // one QString makes anyway.
    return ToCFString(units, length);
}

void FromTCLString(const TCLString& text, HFSUniStr255& out)
{
    const std::size_t length = std::min(text.size(), kMaxNameUnits);
    std::copy_n(text.data(), length, out.unicode);
    out.length = UInt16(length);
}

void FromTCLString(const TCLString& text, std::string& out, TextEncoding encoding)
{
    out.clear();
    if (text.empty())
        return;
    // A lone surrogate is a character no encoding holds: '?' like the others.
    if (CarbonCore::EncodeText(CarbonCore::ReplaceUnpairedSurrogates(text, u'?'), encoding, out,
                               CarbonCore::Unmappable::SubstituteLossByte)
        != noErr) {
        out.clear();
        throw long(coreFoundationUnknownErr);
    }
}
