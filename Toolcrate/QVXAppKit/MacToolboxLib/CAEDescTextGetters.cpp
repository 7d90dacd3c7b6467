// The typed getters of CAEDescReader that read text: UTF-16, 8-bit, platform strings, data,
// Pascal strings and C strings. Each reads its own forms directly and asks the platform to
// coerce the rest, falling back once on styled text where the platform's direct coercion
// gives up.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CAEDescReading.h"
#include "MacToolboxLib/TCLString.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"

#include <algorithm>

using namespace AEDescReading;

void AEDescReading::CoerceTextWithStyledFallback(const CAEDescReader& desc, DescType type,
                                                 std::initializer_list<long> fallbackOn,
                                                 CAEDesc& out)
{
    try {
        desc.CoerceTo(type, out);
    } catch (long status) {
        if (desc.GetType() == typeStyledText
            || std::find(fallbackOn.begin(), fallbackOn.end(), status) == fallbackOn.end())
            throw;
        CAEDesc styled;
        desc.CoerceTo(typeStyledText, styled);
        styled.CoerceTo(type, out);
    }
    if (out.GetType() != type)
        ThrowCoercionFail();
}

namespace {

bool IsEightBitDirect(DescType type)
{
    return type == typeChar || type == typeApplicationURL || type == typeFileURL
        || type == typeUTF8Text;
}

void ReadBytes(const CAEDescReader& desc, std::string& out)
{
    std::string bytes(std::size_t(desc.GetDataSize()), '\0');
    if (!bytes.empty())
        desc.GetData(bytes.data(), Size(bytes.size()));
    out = std::move(bytes);
}

// The data as UTF-16 units in the machine's byte order; an odd last byte is dropped.
void ReadUnits(const CAEDescReader& desc, TCLString& out)
{
    TCLString units(std::size_t(desc.GetDataSize()) / sizeof(UniChar), u'\0');
    if (!units.empty())
        desc.GetData(units.data(), Size(units.size() * sizeof(UniChar)));
    out = std::move(units);
}

QString ToQString(const TCLString& units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

QString Decode(const std::string& bytes, TextEncoding encoding)
{
    TCLString units;
    if (CarbonCore::DecodeText(bytes, encoding, units) != noErr)
        throw long(memFullErr);  // no platform string can be made of these bytes
    return ToQString(units);
}

// Copies at most `maximum` bytes of a text descriptor into `buffer`; answers the count.
Size ReadText(const CAEDescReader& desc, void* buffer, Size maximum)
{
    const Size count = std::min(desc.GetDataSize(), std::max<Size>(maximum, 0));
    if (count > 0)
        desc.GetData(buffer, count);
    return count;
}

}  // namespace

void CAEDescReader::GetString(TCLString& out) const
{
    if (descriptorType == typeUnicodeText) {
        ReadUnits(*this, out);
        return;
    }
    CAEDesc unicode;
    CoerceTextWithStyledFallback(*this, typeUnicodeText, {paramErr, errAECoercionFail},
                                 unicode);
    ReadUnits(unicode, out);
}

void CAEDescReader::GetString(std::string& out) const
{
    if (IsEightBitDirect(descriptorType)) {
        ReadBytes(*this, out);
        return;
    }
    CAEDesc coerced;
    if (descriptorType == typeUnicodeText)
        CoerceTextWithStyledFallback(*this, typeUTF8Text, {}, coerced);
    else
        CoerceTextWithStyledFallback(*this, typeChar, {paramErr}, coerced);
    ReadBytes(coerced, out);
}

void CAEDescReader::GetString(QString& out) const
{
    switch (descriptorType) {
    case typeChar: {
        std::string bytes;
        GetString(bytes);
        out = Decode(bytes, CarbonCore::SystemTextEncoding());
        return;
    }
    case typeApplicationURL:
    case typeFileURL:
    case typeApplicationBundleID: {
        std::string bytes;
        GetString(bytes);
        out = Decode(bytes, kTextEncodingUTF8);
        return;
    }
    case typeUnicodeText: {
        // The units go straight into the string: a long source is copied once.
        QString units(qsizetype(std::size_t(GetDataSize()) / sizeof(UniChar)), Qt::Uninitialized);
        if (!units.isEmpty())
            GetData(units.data(), Size(units.size() * qsizetype(sizeof(UniChar))));
        out = std::move(units);
        return;
    }
    default: {
        TCLString units;
        GetString(units);
        out = ToQString(units);
        return;
    }
    }
}

void CAEDescReader::GetStringData(std::string& out) const
{
    if (IsEightBitDirect(descriptorType)) {
        ReadBytes(*this, out);
        return;
    }
    CAEDesc utf8;
    CoerceTextWithStyledFallback(*this, typeUTF8Text, {}, utf8);
    ReadBytes(utf8, out);
}

QByteArray CAEDescReader::GetCFData() const
{
    std::string bytes;
    GetStringData(bytes);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

void CAEDescReader::GetPString(StringPtr string, long maximumLength) const
{
    if (string == nullptr)
        throw long(paramErr);
    const Size maximum = std::clamp<Size>(maximumLength, 0, 255);
    if (descriptorType == typeChar) {
        string[0] = UInt8(ReadText(*this, string + 1, maximum));
        return;
    }
    // Only Unicode text takes the styled-text way round; everything else is coerced once.
    CAEDesc text;
    if (descriptorType == typeUnicodeText)
        CoerceTextWithStyledFallback(*this, typeChar, {paramErr}, text);
    else
        CoerceTextWithStyledFallback(*this, typeChar, {}, text);
    string[0] = UInt8(ReadText(text, string + 1, maximum));
}

void CAEDescReader::GetCString(char* buffer, long bufferSize) const
{
    if (buffer == nullptr || bufferSize < 1)
        throw long(paramErr);
    if (descriptorType == typeChar) {
        buffer[ReadText(*this, buffer, bufferSize - 1)] = '\0';
        return;
    }
    CAEDesc text;
    CoerceTextWithStyledFallback(*this, typeChar, {paramErr}, text);
    buffer[ReadText(text, buffer, bufferSize - 1)] = '\0';
}

Ptr CAEDescReader::CopyCString() const
{
    if (descriptorType != typeChar) {
        CAEDesc text;
        CoerceTextWithStyledFallback(*this, typeChar, {paramErr}, text);
        return text.CopyCString();
    }
    const Size size = GetDataSize();
    Ptr copy = NewPtr(size + 1);
    if (copy == nullptr)
        throw long(memFullErr);
    try {
        ReadText(*this, copy, size);
    } catch (...) {
        DisposePtr(copy);
        throw;
    }
    copy[size] = '\0';
    return copy;
}
