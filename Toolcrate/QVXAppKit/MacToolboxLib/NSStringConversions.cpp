#include "MacToolboxLib/NSStringConversions.h"

#include "CarbonCore/TextEncodings.h"

#include <cstring>
#include <string_view>

namespace QVX {

namespace {

// Text of bytes in an encoding; bytes the encoding cannot read give a null QString.
QString Decode(std::string_view bytes, TextEncoding encoding)
{
    TCLString text;
    if (CarbonCore::DecodeText(bytes, encoding, text) != noErr)
        return QString();
    return ToCFString(text.data(), text.size());
}

}  // namespace

QString ToNSString(const TCLString& text)
{
    return ToCFString(text.data(), text.size());
}

QString ToNSMutableString(const TCLString& text)
{
    return ToNSString(text);
}

QString ToNSString(const std::string& bytes)
{
    return Decode(bytes, CarbonCore::SystemTextEncoding());
}

QString ToNSMutableString(const std::string& bytes)
{
    return ToNSString(bytes);
}

QString UTF8ToNSString(const std::string& bytes)
{
    return Decode(std::string_view(bytes.c_str(), std::strlen(bytes.c_str())), kTextEncodingUTF8);
}

QString UTF8ToNSMutableString(const std::string& bytes)
{
    return UTF8ToNSString(bytes);
}

std::string ToUTF8String(const QString& string)
{
    const QByteArray utf8 = string.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

std::string ToCString(const QString& string)
{
    std::string bytes;
    // Lossy: what the encoding cannot hold, lone surrogates included, becomes '?'.
    const TCLString text = CarbonCore::ReplaceUnpairedSurrogates(ToTCLString(string), u'?');
    if (CarbonCore::EncodeText(text, CarbonCore::SystemTextEncoding(), bytes,
                               CarbonCore::Unmappable::SubstituteLossByte)
        != noErr)
        return std::string();
    return bytes;
}

}  // namespace QVX
