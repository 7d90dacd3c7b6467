#include "services/StyledTextConversion.h"

#include "services/StyledTextReader.h"
#include "services/StyledTextStream.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/TCLString.h"
#include "MacToolboxLib/FontMapping.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Resources.h"
#include "Foundation/SystemLog.h"

#include <QColor>
#include <QFont>

#include <cstring>
#include <mutex>
#include <tuple>

namespace {

constexpr UInt8 kFaceBold = 0x01;
constexpr UInt8 kFaceItalic = 0x02;
constexpr UInt8 kFaceUnderline = 0x04;
constexpr UInt8 kFaceCondense = 0x20;
constexpr UInt8 kFaceExtend = 0x40;

constexpr long kTableEntrySize = 18;
constexpr long kTableSizeOffset = 10;
constexpr SInt16 kTokenSizeBase = 10;
constexpr size_t kMaxCachedStyles = 4096;

// The classic families whose names map back to a number.
struct NamedFamily {
    const char* name;
    SInt16 number;
};
constexpr NamedFamily kNamedFamilies[] = {
    {"Geneva", 3},     {"New York", 2}, {"Monaco", 4},  {"Palatino", 16},
    {"Times", 20},     {"Helvetica", 21}, {"Courier", 22}, {"Symbol", 23},
};

// The family number of a run's font: the number the run was read with when the font is
// still the one that number gives (several numbers share a face, and numbers without a face
// of their own give the system font), else the number of the family's name (0 for a name
// the table does not know).
SInt16 FontFamilyNumber(const QFont& font, const QVariant& classicFamily)
{
    if (classicFamily.isValid()) {
        const auto number = SInt16(classicFamily.toInt());
        // Through the attribute cache: the platform logs each family it cannot map.
        const QVariantMap plain = GetQDStyleAttributes(number, 0, 0, nullptr);
        if (plain.value(NSFontAttributeName).value<QFont>().family() == font.family())
            return number;
    }
    const QString family = font.family();
    for (const NamedFamily& named : kNamedFamilies) {
        if (family.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0)
            return named.number;
    }
    return 0;
}

using AttributesKey = std::tuple<SInt16, UInt8, SInt16, UInt16, UInt16, UInt16>;

std::mutex& CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

long TableCount(STHandle table)
{
    return table ? GetHandleSize(table) / kTableEntrySize : 0;
}

SInt16 TableEntrySize(STHandle table, long index)
{
    // Big-endian, as the scripting component writes its source-style table.
    return SInt16(CarbonCore::LoadBigEndian16(*table + index * kTableEntrySize + kTableSizeOffset));
}

void ResetMaps(OffsetMap& attToStylesMap, OffsetMap& stylesToAttMap)
{
    attToStylesMap = {{0, 0}};
    stylesToAttMap = {{0, 0}};
}

QString DecodeRun(const char* bytes, long length, SInt16 family)
{
    std::u16string decoded;
    const std::string_view view(bytes, size_t(length));
    if (CarbonCore::DecodeText(view, FontFamilyTextEncoding(family), decoded) != noErr) {
        Foundation::SystemLog("ToAttributedString: encoding error");
        decoded.clear();
        CarbonCore::DecodeText(view, kTextEncodingMacRoman, decoded);
    }
    return QString::fromStdU16String(decoded);
}

// The encoder refuses unpaired surrogates; they have no byte form anyway.
std::u16string WithoutLoneSurrogates(const QString& text)
{
    std::u16string units = text.toStdU16String();
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1]))
            ++i;
        else if (QChar::isSurrogate(unit))
            units[i] = u'?';
    }
    return units;
}

void DisposeCallerHandle(Handle handle)
{
    if (!handle)
        return;
    if (HomeResFile(handle) != kResFileNotOpened)
        ReleaseResource(handle);
    else
        DisposeHandle(handle);
}

}  // namespace

TextEncoding FontFamilyTextEncoding(SInt16 family)
{
    // Classic family numbers from 16384 on come in blocks of 512 per script, Japanese first.
    if (family >= 16384) {
        const TextEncoding script = TextEncoding((family - 16384) / 512 + 1);
        if (CarbonCore::IsTextEncodingAvailable(script))
            return script;
    }
    return CarbonCore::SystemTextEncoding();
}

QVariantMap GetQDStyleAttributes(SInt16 font, UInt8 face, SInt16 size, const RGBColor* colour)
{
    const RGBColor rgb = colour ? *colour : RGBColor{0, 0, 0};
    const AttributesKey key{font, face, size, rgb.red, rgb.green, rgb.blue};
    static std::map<AttributesKey, QVariantMap> sAttributes;
    std::lock_guard guard(CacheMutex());
    if (const auto cached = sAttributes.find(key); cached != sAttributes.end())
        return cached->second;

    // The platform's font mapping applies bold and italic only to the families it names; a
    // run in the system font or an unknown family keeps them too.
    QFont qfont = QDFontToNSFont(font, face & (kFaceBold | kFaceItalic), size);
    qfont.setBold(face & kFaceBold);
    qfont.setItalic(face & kFaceItalic);
    QVariantMap attributes;
    attributes.insert(NSFontAttributeName, qfont);
    attributes.insert(ClassicFontFamilyAttributeName, int(font));
    attributes.insert(NSForegroundColorAttributeName,
                      QColor::fromRgbF(float(rgb.red / 65535.0), float(rgb.green / 65535.0),
                                       float(rgb.blue / 65535.0), 1.0f));
    if (face & kFaceUnderline)
        attributes.insert(NSUnderlineStyleAttributeName, 1);
    // Styles come from files and events: keep the cache from growing without bound.
    if (sAttributes.size() >= kMaxCachedStyles)
        sAttributes.clear();
    sAttributes.emplace(key, attributes);
    return attributes;
}

AttributedString ToAttributedString(Handle* text, Handle* styles, OffsetMap& attToStylesMap,
                                    OffsetMap& stylesToAttMap, STHandle table, SInt16 maxSize)
{
    StyledTextReader reader(text ? *text : nullptr, styles ? *styles : nullptr, false);
    ResetMaps(attToStylesMap, stylesToAttMap);
    AttributedString result;
    if (reader.GetRunCount() == 0)
        return result;
    const long tableCount = TableCount(table);
    do {
        const ScrpSTElement run = reader.GetRun();
        const long start = reader.GetRunStart();
        const long length = reader.GetRunLength();

        long index = -1;
        SInt16 size = run.scrpSize;
        if (table) {
            const long candidate = long(run.scrpSize) - kTokenSizeBase;
            if (candidate >= 0 && candidate < tableCount) {
                index = candidate;
                size = TableEntrySize(table, index);
            }
        }
        const SInt16 effectiveSize = size < maxSize ? size : maxSize;
        QVariantMap attributes = GetQDStyleAttributes(run.scrpFont, run.scrpFace, effectiveSize, &run.scrpColor);
        if (index >= 0)
            attributes.insert(PellamTokenAttributeName, int(index));

        const QString string = length > 0 ? DecodeRun(**text + start, length, run.scrpFont) : QString();
        result.append(string, attributes);
        if (length != string.size()) {
            const auto end = SInt32(start + length);
            const auto characters = SInt32(result.length());
            attToStylesMap[characters] = end;
            stylesToAttMap[end] = characters;
        }
    } while (reader.NextRun());
    return result;
}

AttributedString StyledTextToAttributedString(Handle* text, Handle* styles, STHandle table, SInt16 maxSize)
{
    OffsetMap attToStyles;
    OffsetMap stylesToAtt;
    return ToAttributedString(text, styles, attToStyles, stylesToAtt, table, maxSize);
}

AttributedString ConvertStyledTextDesc(const AEDesc* desc, OffsetMap& attToStylesMap,
                                       OffsetMap& stylesToAttMap, STHandle table, SInt16 maxSize)
{
    const CAEDescReader reader(*desc);
    if (desc->descriptorType != typeStyledText) {
        ResetMaps(attToStylesMap, stylesToAttMap);
        TCLString text;
        reader.GetString(text);
        return AttributedString(QString::fromStdU16String(text));
    }
    if (!reader.HasData())
        throw long(errAECoercionFail);
    CAEDesc record;
    reader.CoerceTo(typeAERecord, record);
    const CAEDesc textDesc(&record, keyAEText, typeWildCard);
    const CAEDesc stylesDesc(&record, keyAEStyles, typeWildCard);
    struct OwnedHandles {
        Handle text = nullptr;
        Handle styles = nullptr;
        ~OwnedHandles()
        {
            if (text)
                DisposeHandle(text);
            if (styles)
                DisposeHandle(styles);
        }
    } copies;
    copies.text = textDesc.CopyHandle();
    copies.styles = stylesDesc.CopyHandle();
    return ToAttributedString(&copies.text, &copies.styles, attToStylesMap, stylesToAttMap, table, maxSize);
}

AttributedString StyledDescToAttributedString(const AEDesc* desc, STHandle table, SInt16 maxSize)
{
    OffsetMap attToStyles;
    OffsetMap stylesToAtt;
    return ConvertStyledTextDesc(desc, attToStyles, stylesToAtt, table, maxSize);
}

void FromAttributedString(const AttributedString& string, Handle* text, Handle* styles)
{
    Handle newText = NewHandle(0);
    Handle newStyles = NewHandle(0);
    if (!newText || !newStyles) {
        if (newText)
            DisposeHandle(newText);
        if (newStyles)
            DisposeHandle(newStyles);
        throw long(memFullErr);
    }
    try {
        StyledTextStream stream(newText, newStyles, false);
        for (const AttributedString::Run& run : string.runs()) {
            TextStyle style{0, 0, 0, 0, {0, 0, 0}};
            const QVariant colour = run.attributes.value(NSForegroundColorAttributeName);
            if (colour.canConvert<QColor>()) {
                const QColor rgb = colour.value<QColor>().toRgb();
                style.tsColor = {UInt16(rgb.redF() * 65535.0), UInt16(rgb.greenF() * 65535.0),
                                 UInt16(rgb.blueF() * 65535.0)};
            }
            const QVariant fontValue = run.attributes.value(NSFontAttributeName);
            if (fontValue.canConvert<QFont>()) {
                const QFont font = fontValue.value<QFont>();
                style.tsFont = FontFamilyNumber(font, run.attributes.value(ClassicFontFamilyAttributeName));
                style.tsSize = SInt16(font.pointSizeF() > 0 ? int(font.pointSizeF()) : 0);
                if (font.bold())
                    style.tsFace |= kFaceBold;
                if (font.italic())
                    style.tsFace |= kFaceItalic;
                if (font.stretch() > QFont::Unstretched)
                    style.tsFace |= kFaceExtend;
                else if (font.stretch() != QFont::AnyStretch && font.stretch() < QFont::Unstretched)
                    style.tsFace |= kFaceCondense;
            }
            if (run.attributes.value(NSUnderlineStyleAttributeName).toInt() > 0)
                style.tsFace |= kFaceUnderline;

            std::string bytes;
            const QString characters = string.string().mid(run.start, run.length);
            CarbonCore::EncodeText(WithoutLoneSurrogates(characters), CarbonCore::SystemTextEncoding(), bytes,
                                   CarbonCore::Unmappable::SubstituteLossByte);
            for (char& byte : bytes) {
                if (byte == '\n')
                    byte = '\r';
            }
            stream.Append(bytes, style);
        }
        stream.Compact();
        if (stream.GetTextSize() == 0) {
            DisposeHandle(newStyles);
            newStyles = nullptr;
        }
        stream.DisposeHandles();
    } catch (...) {
        DisposeHandle(newText);
        if (newStyles)
            DisposeHandle(newStyles);
        throw;
    }
    if (*text != newText)
        DisposeCallerHandle(*text);
    if (*styles != newStyles)
        DisposeCallerHandle(*styles);
    *text = newText;
    *styles = newStyles;
}
