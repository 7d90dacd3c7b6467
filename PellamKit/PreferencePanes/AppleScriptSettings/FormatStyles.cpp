/*
 * Translates the AppleScript component's source styles to and from FormatEntry rows, either as
 * attribute structures or as packed big-endian records. Loading fetches names and styles in
 * separate calls and pairs them by index; applying sends styles back by position without names, so
 * the list must keep its order in between. The record form edits a copy freshly read from the
 * component instead of building one from nothing. The factory table and the row height work on the
 * list alone and need no component.
 */
#include "FormatStyles.h"

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/FontFamilies.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/PascalStrings.h"
#include "CocoaAdditions/QVXSystemVersion.h"
#include "Components/Components.h"
#include "MacToolboxLib/FontMapping.h"
#include "OSA/OSA.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace AppleScriptSettings {

namespace {

// Bits of a style's face value. Underline, 4, is handled only in the attribute form; the record
// functions use just these two.
constexpr UInt8 kBoldBit = 1;
constexpr UInt8 kItalicBit = 2;
constexpr int kMinimumRowHeight = 17;

// Stores the high byte first whatever the host's byte order: 0x1234 becomes 0x12, 0x34. Get16
// reverses it.
void Put16(UInt8* at, UInt16 value)
{
    at[0] = UInt8(value >> 8);
    at[1] = UInt8(value);
}

UInt16 Get16(const UInt8* at)
{
    return UInt16(at[0] << 8 | at[1]);
}

// One component instance for one load or apply, closed whatever happens.
class ComponentSession {
public:
    // Opening can fail and leave a null instance, so callers test instance() before using it.
    ComponentSession() : m_instance(OpenDefaultComponent(FOUR_CHAR_CODE("osa "), FOUR_CHAR_CODE("ascr"))) {}
    ~ComponentSession()
    {
        if (m_instance)
            CloseComponent(m_instance);
    }
    ComponentSession(const ComponentSession&) = delete;
    ComponentSession& operator=(const ComponentSession&) = delete;
    ComponentInstance instance() const { return m_instance; }

private:
    ComponentInstance m_instance;
};

class DescGuard {
public:
    // Initialised first so that the destructor has a valid descriptor to dispose of even when the
    // call meant to fill it failed.
    DescGuard() { AEInitializeDesc(&desc); }
    ~DescGuard() { AEDisposeDesc(&desc); }
    AEDesc desc;
};

class HandleGuard {
public:
    // Owns the handle a component call stores through the member's address; it stays null when
    // nothing was stored.
    ~HandleGuard()
    {
        if (handle)
            DisposeHandle(handle);
    }
    Handle handle = nullptr;
};

// The style names, at most `limit` of them.
OSStatus ReadNames(ComponentInstance ci, QStringList& names)
{
    DescGuard list;
    if (const OSStatus status = ASGetSourceStyleNames(ci, 0, &list.desc); status != noErr)
        return status;
    long count = 0;
    if (const OSStatus status = AECountItems(&list.desc, &count); status != noErr)
        return status;
    // Apple event lists count from 1, so the last index is count itself.
    for (long i = 1; i <= count; ++i) {
        DescGuard item;
        if (const OSStatus status = AEGetNthDesc(&list.desc, i, FOUR_CHAR_CODE("utxt"), nullptr, &item.desc); status != noErr)
            return status;
        // The size is in bytes and UTF-16 units take two, so 10 bytes give 5 units. An empty name
        // skips the copy but is still appended, which keeps later names aligned with their styles.
        std::u16string text(std::size_t(AEGetDescDataSize(&item.desc)) / 2, u'\0');
        if (!text.empty())
            AEGetDescData(&item.desc, text.data(), Size(text.size() * 2));
        names.append(QString::fromStdU16String(text));
    }
    return noErr;
}

QFont FontOf(const OSATextAttributes& style)
{
    QFont font(QString::fromStdString(style.fontFamily));
    font.setPointSizeF(style.pointSize);
    font.setBold(style.face & kBoldBit);
    font.setItalic(style.face & kItalicBit);
    font.setUnderline(style.face & 4);
    return font;
}

OSATextAttributes AttributesOf(const FormatEntry& entry)
{
    OSATextAttributes style;
    style.fontFamily = entry.font.family().toStdString();
    // Qt answers -1 as the point size of a font sized in pixels; 12 is sent then.
    style.pointSize = entry.font.pointSizeF() > 0 ? entry.font.pointSizeF() : 12;
    style.face = UInt16((entry.font.bold() ? kBoldBit : 0) | (entry.font.italic() ? kItalicBit : 0) | (entry.font.underline() ? 4 : 0));
    // Channels of QRgba64 run from 0 to 65535 and are passed on unscaled.
    const QRgba64 rgb = entry.color.toRgb().rgba64();
    style.red = rgb.red();
    style.green = rgb.green();
    style.blue = rgb.blue();
    return style;
}

}  // namespace

StyleInterface CurrentStyleInterface()
{
    return QVX::IsMacOS10_5OrGreater() ? StyleInterface::Attributes : StyleInterface::StyleRecords;
}

FormatEntry ReadStyleRecord(const UInt8* record)
{
    // Family and size are signed 16-bit values, so 0xFFFF reads as -1. Bytes 0 to 5 are not read;
    // WriteStyleRecord works out line height and ascent again from the font.
    const auto family = SInt16(Get16(record + 6));
    const UInt8 face = record[8];
    const auto size = SInt16(Get16(record + 10));
    FormatEntry entry;
    entry.font = QDFontToNSFont(family, face & (kBoldBit | kItalicBit), size);
    // Set again so that weight and slant follow the record's bits whatever font the mapping
    // returned.
    entry.font.setBold(face & kBoldBit);
    entry.font.setItalic(face & kItalicBit);
    entry.size = size;
    entry.color = QColor::fromRgbF(float(Get16(record + 12) / 65535.0), float(Get16(record + 14) / 65535.0),
                                   float(Get16(record + 16) / 65535.0), 1.0f);
    return entry;
}

void WriteStyleRecord(const FormatEntry& entry, UInt8* record)
{
    const QFontMetricsF metrics(entry.font);
    // The family name as a Pascal string in the system's text encoding.
    std::string family;
    CarbonCore::EncodeText(entry.font.family().toStdU16String(), CarbonCore::SystemTextEncoding(), family,
                           CarbonCore::Unmappable::SubstituteLossByte);
    Str255 familyName;
    CarbonCore::SetPascalString(familyName, family);
    const QColor color = entry.color.toRgb();
    Put16(record, 0);
    // Metrics are truncated to whole units: a line spacing of 14.9 is stored as 14.
    Put16(record + 2, UInt16(int(metrics.lineSpacing())));
    Put16(record + 4, UInt16(int(metrics.ascent())));
    Put16(record + 6, UInt16(FMGetFontFamilyFromName(familyName)));
    record[8] = UInt8((entry.font.italic() ? kItalicBit : 0) + (entry.font.bold() ? kBoldBit : 0));
    Put16(record + 10, UInt16(int(entry.font.pointSizeF())));
    // Scales 0..1 to 0..65535 and cuts the fraction; a full channel gives 65535.
    Put16(record + 12, UInt16(int(float(color.redF()) * 65535.0f)));
    Put16(record + 14, UInt16(int(float(color.greenF()) * 65535.0f)));
    Put16(record + 16, UInt16(int(float(color.blueF()) * 65535.0f)));
}

OSStatus LoadFormats(StyleInterface interface, QList<FormatEntry>& entries)
{
    // Emptied before the component is opened, so a failed open leaves no rows from an earlier
    // load.
    entries.clear();
    ComponentSession session;
    if (!session.instance())
        return kNoComponentInstanceErr;
    if (interface == StyleInterface::Attributes) {
        QStringList names;
        if (const OSStatus status = ReadNames(session.instance(), names); status != noErr)
            return status;
        std::vector<OSATextAttributes> styles;
        if (const OSStatus status = ASCopySourceAttributes(session.instance(), &styles); status != noErr)
            return status;
        const qsizetype count = std::min<qsizetype>(names.size(), qsizetype(styles.size()));
        for (qsizetype i = 0; i < count; ++i) {
            const QFont font = FontOf(styles[std::size_t(i)]);
            // The component's attributes carry no alpha here, so the colour is made opaque.
            const QRgba64 rgb = QRgba64::fromRgba64(styles[std::size_t(i)].red, styles[std::size_t(i)].green,
                                                    styles[std::size_t(i)].blue, 0xFFFF);
            entries.append({names[i], font, int(font.pointSizeF()), QColor::fromRgba64(rgb)});
        }
        return noErr;
    }
    HandleGuard records;
    if (const OSStatus status = ASGetSourceStyles(session.instance(), &records.handle); status != noErr)
        return status;
    QStringList names;
    if (const OSStatus status = ReadNames(session.instance(), names); status != noErr)
        return status;
    // A short handle holds fewer records than there are names.
    const qsizetype count = std::min<qsizetype>(names.size(), qsizetype(std::size_t(GetHandleSize(records.handle)) / kStyleRecordSize));
    // A Handle points to a pointer, so one dereference reaches the bytes. Records lie back to
    // back: record 2 starts at byte 36.
    const auto* bytes = reinterpret_cast<const UInt8*>(*records.handle);
    for (qsizetype i = 0; i < count; ++i) {
        FormatEntry entry = ReadStyleRecord(bytes + std::size_t(i) * kStyleRecordSize);
        entry.name = names[i];
        entries.append(entry);
    }
    return noErr;
}

OSStatus ApplyFormats(StyleInterface interface, const QList<FormatEntry>& entries)
{
    ComponentSession session;
    if (!session.instance())
        return kNoComponentInstanceErr;
    if (interface == StyleInterface::Attributes) {
        // Sends one structure per entry, without the limit of eight that the record form has.
        std::vector<OSATextAttributes> styles;
        for (const FormatEntry& entry : entries)
            styles.push_back(AttributesOf(entry));
        return ASSetSourceAttributes(session.instance(), styles);
    }
    // The current records are read first and overwritten in place, so filler bytes and records
    // beyond the count go back unchanged. With 5 entries and 8 records, the last 3 return as they
    // were read.
    HandleGuard records;
    if (const OSStatus status = ASGetSourceStyles(session.instance(), &records.handle); status != noErr)
        return status;
    const qsizetype count = std::min<qsizetype>(
        {qsizetype(8), entries.size(), qsizetype(std::size_t(GetHandleSize(records.handle)) / kStyleRecordSize)});
    auto* bytes = reinterpret_cast<UInt8*>(*records.handle);
    for (qsizetype i = 0; i < count; ++i)
        WriteStyleRecord(entries[i], bytes + std::size_t(i) * kStyleRecordSize);
    return ASSetSourceStyles(session.instance(), records.handle);
}

void ApplyFactoryTable(QList<FormatEntry>& entries, TextEncoding systemEncoding)
{
    const bool japanese = systemEncoding == 1;  // Mac Japanese
    QFont monospaced(japanese ? QStringLiteral("Osaka-Mono") : QStringLiteral("Courier"));
    monospaced.setPointSize(12);
    QFont proportional(japanese ? QStringLiteral("Osaka") : QStringLiteral("Verdana"));
    proportional.setPointSize(12);
    QFont bold = proportional;
    bold.setBold(true);
    QFont italic = proportional;
    italic.setItalic(true);
    // The exact single-precision values of 32768/65535, 19660/65535 and 16384/65535.
    const float a = 32768.0f / 65535.0f;
    // In decimals a is about 0.5, g 0.3 and q 0.25; g on all three channels makes the italic row
    // dark grey.
    const float g = 19660.0f / 65535.0f;
    const float q = 16384.0f / 65535.0f;
    // Rows point at the local fonts above, which the loop copies into the entries before they go
    // out of scope.
    const struct {
        const QFont* font;
        float red, green, blue;
    } table[8] = {
        {&monospaced, a, 0, a}, {&proportional, 0, 0, 0}, {&proportional, 0, 0, 1}, {&bold, 0, 0, 1},
        {&italic, g, g, g},     {&proportional, 0, 0, 0}, {&proportional, q, a, 0}, {&proportional, a, 0, a},
    };
    // Matches by position, not by name: factory row 0 always goes to the first entry. The size is
    // set along with the font so that the two agree.
    for (qsizetype i = 0; i < std::min<qsizetype>(8, entries.size()); ++i) {
        entries[i].font = *table[i].font;
        entries[i].size = 12;
        entries[i].color = QColor::fromRgbF(table[i].red, table[i].green, table[i].blue, 1.0f);
    }
}

int RowHeightFor(const QList<FormatEntry>& entries)
{
    // One height serves the whole table. A tallest spacing of 15.6 gives 15 + 4 = 19; an empty
    // list gives 4, which the minimum raises to 17.
    qreal tallest = 0;
    for (const FormatEntry& entry : entries)
        tallest = std::max(tallest, QFontMetricsF(entry.font).lineSpacing());
    const int height = int(tallest) + 4;
    return height > kMinimumRowHeight ? height : kMinimumRowHeight;
}

}  // namespace AppleScriptSettings
