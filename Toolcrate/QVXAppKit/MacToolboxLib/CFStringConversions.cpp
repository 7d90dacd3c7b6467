#include "MacToolboxLib/CFStringConversions.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/PascalStrings.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Files.h"

#include <algorithm>
#include <string_view>

namespace {

// The string's own UTF-16 buffer, without a copy.
std::u16string_view UnitsOf(const QString& string)
{
    return {reinterpret_cast<const char16_t*>(string.utf16()), std::size_t(string.size())};
}

}  // namespace

void FromCFString(const QString& string, std::string& out, TextEncoding encoding)
{
    out.clear();
    if (string.isEmpty())
        return;
    // A lone surrogate is a character no encoding holds: '?' like the others.
    if (CarbonCore::EncodeText(CarbonCore::ReplaceUnpairedSurrogates(UnitsOf(string), u'?'),
                               encoding, out, CarbonCore::Unmappable::SubstituteLossByte)
        != noErr) {
        out.clear();
        throw long(coreFoundationUnknownErr);
    }
}

void FromCFString(const QString& string, HFSUniStr255& out)
{
    const std::u16string_view units = UnitsOf(string);
    const std::size_t length = std::min<std::size_t>(units.size(), 255);
    std::copy_n(units.data(), length, out.unicode);
    out.length = UInt16(length);
}

void FromCFString(const QString& string, Str255& out, TextEncoding encoding)
{
    out[0] = 0;
    if (string.isEmpty())
        return;
    std::string bytes;
    if (CarbonCore::EncodeText(UnitsOf(string), encoding, bytes) != noErr
        || bytes.size() > CarbonCore::kPascalStringMaxLength)
        throw long(coreFoundationUnknownErr);
    CarbonCore::SetPascalString(out, bytes);
}

void FromCFData(const QByteArray& data, std::string& out)
{
    out.assign(data.constData(), std::size_t(data.size()));
}

QString ToCFString(ConstStr255Param pascal)
{
    if (pascal == nullptr)
        throw long(paramErr);
    const std::string_view bytes = CarbonCore::PascalStringView(pascal);
    return ToCFString(bytes.data(), bytes.size(), CarbonCore::SystemTextEncoding());
}

QString ToCFString(const void* bytes, std::size_t length, TextEncoding encoding)
{
    if (bytes == nullptr && length != 0)
        throw long(paramErr);
    TCLString text;
    if (CarbonCore::DecodeText(std::string_view(static_cast<const char*>(bytes), length),
                               encoding, text, true)
        != noErr)
        throw long(kTextMalformedInputErr);
    return ToCFString(text.data(), text.size());
}

QString ToCFString(const HFSUniStr255& name)
{
    const TCLString text = ToTCLString(name);
    return ToCFString(text.data(), text.size());
}

QString ToCFMutableString(const HFSUniStr255& name)
{
    return ToCFString(name);
}

QString ToCFMutableString(ConstStr255Param pascal)
{
    return ToCFString(pascal);
}

QString ToCFMutableString(const void* bytes, std::size_t length, TextEncoding encoding)
{
    return ToCFString(bytes, length, encoding);
}
