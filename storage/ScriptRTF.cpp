#include "storage/ScriptRTF.h"
#include "storage/UnitBlocks.h"

#include "Foundation/RTFReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace ScriptStorage {

namespace {

constexpr char kRTFHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\uc0{\\fonttbl\\f0\\fmodern Monaco;}\\f0\\fs20 ";
// The longest escape one unit becomes: "\\u-32768 ".
constexpr qsizetype kLongestEscape = 9;

// Printable ASCII that needs no escape: most of a script, copied as it stands. Looked up in a
// table, one test a unit.
constexpr std::array<bool, 128> kPlainInRTF = [] {
    std::array<bool, 128> plain{};
    for (char16_t unit = 0x20; unit < 0x7F; ++unit)
        plain[unit] = unit != u'\\' && unit != u'{' && unit != u'}';
    return plain;
}();

bool PlainInRTF(char16_t unit)
{
    return unit < 0x80 && kPlainInRTF[unit];
}

}  // namespace

QByteArray SourceToRTF(const QString& source)
{
    const QChar* units = source.constData();
    const qsizetype length = source.size();
    constexpr qsizetype headerLength = sizeof kRTFHeader - 1;
    // Room for every unit as one byte and the escapes of a script's line ends and indenting
    // tabs (four bytes more each); at each escape there is made room for it and the rest of the
    // source as plain, so that a plain unit is written without a check. Room left over is not
    // written, and the bytes are not moved to grow as a usual script is converted.
    QByteArray rtf(headerLength + length + length / 2 + kLongestEscape + 1, Qt::Uninitialized);
    std::memcpy(rtf.data(), kRTFHeader, headerLength);
    qsizetype at = headerLength;
    char* out = rtf.data() + at;
    auto put = [&out](const char* text, qsizetype count) {
        std::memcpy(out, text, size_t(count));
        out += count;
    };
    qsizetype i = 0;
    while (i < length) {
        // Plain text a block at a time, up to the first unit that needs more than its byte.
        if (length - i >= UnitBlocks::kUnits) {
            const qsizetype plain = UnitBlocks::CopyPlain<0x20, 0x7E, u'\\', u'{', u'}'>(units + i, out);
            out += plain;
            i += plain;
            if (plain == UnitBlocks::kUnits)
                continue;
        }
        const char16_t unit = units[i].unicode();
        if (PlainInRTF(unit)) {
            *out++ = char(unit);
            ++i;
            continue;
        }
        at = out - rtf.constData();
        const qsizetype needed = at + kLongestEscape + (length - i) + 1;
        if (needed > rtf.size())
            rtf.resize(std::max(needed, rtf.size() + rtf.size() / 2));
        out = rtf.data() + at;
        switch (unit) {
        case u'\\':
        case u'{':
        case u'}':
            *out++ = '\\';
            *out++ = char(unit);
            break;
        case u'\r':
            if (i + 1 < length && units[i + 1] == QLatin1Char('\n'))
                ++i;
            [[fallthrough]];
        case u'\n':
            put("\\par\n", 5);
            break;
        case u'\t':
            put("\\tab ", 5);
            break;
        default: {
            char escape[kLongestEscape + 1];
            const int count = std::snprintf(escape, sizeof escape, "\\u%d ", int(qint16(unit)));
            put(escape, count);
        }
        }
        ++i;
    }
    *out++ = '}';
    rtf.truncate(out - rtf.constData());
    return rtf;
}

OSStatus ReadSourceRTF(const QByteArray& rtf, QString& source)
{
    QString text;
    const OSStatus status = Foundation::ReadRTFText(rtf, text);
    if (status != noErr)
        return status;
    source = text;
    return noErr;
}

}  // namespace ScriptStorage
