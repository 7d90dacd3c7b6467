/*
 * Turns values into display text and takes URL queries apart. The makers of styled strings differ
 * only in the attribute map they hand to AttributedString. ParseURLParameters splits the raw query
 * first and leaves the values to DecodeParameterValue. Type names come from a fixed table, then a
 * cache, then the installed provider.
 */
#include "services/DisplayText.h"

#include "CarbonCore/TryOr.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/TextUtilities.h"

#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>
#include <mutex>
#include <optional>

namespace {

const QVariantMap& TruncatedAttributes()
{
    // Made once and shared by every truncated string: progress scopes set such messages
    // several times for each event a running script sends.
    static const QVariantMap attributes{{NSParagraphStyleAttributeName, int(kLineBreakByTruncatingTail)}};
    return attributes;
}

// Guards both the provider and the cache below; it is not held while the provider runs.
std::mutex sTypeNamesMutex;
DescTypeNameProvider sTypeNameProvider;
std::map<DescType, TCLString> sTypeNames;

}  // namespace

NSRange ClampRange(NSRange range, long textLength)
{
    // A negative length selects nothing. Once the length is not negative, adding a negative
    // location to it cannot overflow, and the end is compared without forming it.
    textLength = std::max(0L, textLength);
    range.length = std::max(0L, range.length);
    if (range.location < 0) {
        // The part before the text is cut off: {-3, 5} becomes {0, 2}, and {-9, 5} becomes {0, 0}.
        range.length = std::max(0L, range.length + range.location);
        range.location = 0;
    }
    if (range.location > textLength)
        return {textLength, 0};
    // The location is at most textLength here, so the difference is not negative; {8, 5} in 10
    // characters becomes {8, 2}.
    if (range.length > textLength - range.location)
        range.length = textLength - range.location;
    return range;
}

QString FormatElapsedTime(float seconds)
{
    if (seconds < 60)
        return QString::asprintf("%.2fs", double(seconds));
    if (seconds < 3600) {
        // 65.5 gives 1 minute and a rest of 5.5, shown as "1:05.50"; below 10 the zero is written
        // out because the field width would pad with a space.
        const int minutes = int(seconds / 60);
        const double rest = double(seconds - float(minutes) * 60);
        return rest >= 10 ? QString::asprintf("%d:%4.2f", minutes, rest)
                          : QString::asprintf("%d:0%3.2f", minutes, rest);
    }
    const int hours = int(seconds / 3600);
    const float rest = seconds - float(hours) * 3600;
    const int minutes = int(rest / 60);
    // 3725.5 splits into 1 hour, 2 minutes and 5.5 seconds; without a precision the format prints
    // six decimals, hence "1:02:05.500000".
    const double remaining = double(rest - float(minutes) * 60);
    return remaining >= 10 ? QString::asprintf("%d:%02d:%2f", hours, minutes, remaining)
                           : QString::asprintf("%d:%02d:0%1f", hours, minutes, remaining);
}

AttributedString MakeColoredString(const QString& text, const QColor& colour)
{
    return AttributedString(text, {{NSForegroundColorAttributeName, colour}});
}

AttributedString MakeTruncatedString(const QString& text)
{
    return AttributedString(text, TruncatedAttributes());
}

AttributedString MakeColoredTruncatedString(const QString& text, const QColor& colour)
{
    // Inserting into this copy detaches it, so the shared map keeps only its truncation.
    QVariantMap attributes = TruncatedAttributes();
    attributes.insert(NSForegroundColorAttributeName, colour);
    return AttributedString(text, attributes);
}

AttributedString MakeResultString(const QString& text, bool truncate)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    QFont font;
    if (const auto stored = defaults.font("PrefBrowserFont")) {
        font = *stored;
    } else {
        // The system font can be asked for only under a GUI application; otherwise a default QFont
        // is used, also at 11 points.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSize(11);
    }
    const QColor colour = defaults.color("PrefEditorResultColor").value_or(QColor(Qt::black));
    QVariantMap attributes{{NSFontAttributeName, font}, {NSForegroundColorAttributeName, colour}};
    if (truncate)
        attributes.insert(NSParagraphStyleAttributeName, int(kLineBreakByTruncatingTail));
    return AttributedString(text, attributes);
}

void PercentEscape(const char* text, std::string& out)
{
    static const char kHex[] = "0123456789abcdef";
    // Read as unsigned so that bytes from 0x80 up compare as large and index kHex correctly: the
    // bytes C3 A9 become "%c3%a9".
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte; ++byte) {
        if (*byte < 0x21 || *byte > 0x7A || *byte == '%' || *byte == '&') {
            out += '%';
            out += kHex[*byte >> 4];
            out += kHex[*byte & 0x0F];
        } else {
            out += char(*byte);
        }
    }
}

TCLString GetBundleDisplayName(const CFileSpec& file)
{
    // A bundle that cannot be read shows the name Launch Services gives the file.
    const std::optional<TCLString> bundleName = TryOr(std::optional<TCLString>(), [&] {
        if (const auto bundle = file.GetBundle()) {
            const QVariant name = bundle->InfoValue(QStringLiteral("CFBundleDisplayName"));
            // A missing or non-string value falls through to the file's display name, while an
            // empty string counts as an answer.
            if (name.typeId() == QMetaType::QString)
                return std::optional<TCLString>(ToTCLString(name.toString()));
        }
        return std::optional<TCLString>();
    });
    if (bundleName)
        return *bundleName;
    try {
        return file.GetDisplayName();
    } catch (...) {
        return {};
    }
}

namespace {

TCLString DecodeParameterValue(TCLString value)
{
    // The query was already cut at each "&", so an ampersand inside a value, including one that
    // begins a character reference, arrives as "%26" and has to be decoded before the pass below:
    // "%26#65;" ends as "A".
    value = ReplaceStrings(value, u"%26", u"&");
    value = ReplaceStrings(value, u"%20", u" ");
    value = ReplaceStrings(value, u"%25", u"%");
    value = ReplaceStrings(value, u"%3D", u"=");
    value = ReplaceStrings(value, u"%3d", u"=");
    value = ReplaceStrings(value, u"\r\n", u"\r");
    // Decimal character references "&#65;" (the ";" may be left out), in one pass so that a
    // decoded "&" never starts another. A reference to no Unicode character (a surrogate,
    // NUL, or beyond U+10FFFF) stays as text.
    TCLString decoded;
    decoded.reserve(value.size());
    for (size_t at = 0; at < value.size();) {
        size_t digitsEnd = at + 2;
        char32_t number = 0;
        if (value.compare(at, 2, u"&#") == 0) {
            while (digitsEnd < value.size() && value[digitsEnd] >= u'0' && value[digitsEnd] <= u'9') {
                // Stops growing once beyond the last code point, so a long row of digits cannot
                // wrap round to a valid number.
                number = number > 0x10FFFF ? number : number * 10 + char32_t(value[digitsEnd] - u'0');
                ++digitsEnd;
            }
        }
        const bool isCharacter = digitsEnd > at + 2 && number != 0 && number <= 0x10FFFF &&
                                 (number < 0xD800 || number > 0xDFFF);
        if (!isCharacter) {
            decoded += value[at++];
            continue;
        }
        if (number > 0xFFFF) {
            // Beyond 16 bits a surrogate pair is needed: 128512 (0x1F600) less 0x10000 is 0xF600,
            // which gives 0xD83D and 0xDE00.
            decoded += char16_t(0xD800 + ((number - 0x10000) >> 10));
            decoded += char16_t(0xDC00 + ((number - 0x10000) & 0x3FF));
        } else {
            decoded += char16_t(number);
        }
        at = digitsEnd < value.size() && value[digitsEnd] == u';' ? digitsEnd + 1 : digitsEnd;
    }
    value = std::move(decoded);
    return value;
}

}  // namespace

std::map<TCLString, TCLString> ParseURLParameters(const TCLString& query)
{
    std::vector<TCLString> pieces;
    for (size_t from = 0;;) {
        const size_t at = query.find(u'&', from);
        // The last piece runs to the end; an empty query still yields one empty piece and so one
        // entry with an empty name.
        pieces.push_back(query.substr(from, at == TCLString::npos ? TCLString::npos : at - from));
        if (at == TCLString::npos)
            break;
        from = at + 1;
    }

    std::map<TCLString, TCLString> parameters;
    for (const TCLString& piece : pieces) {
        const size_t equals = piece.find(u'=');
        TCLString name = piece;
        TCLString value;
        // Only the first "=" separates, so "a=b=c" gives the value "b=c"; a piece without one, or
        // starting with it, is all name with an empty value.
        if (equals != TCLString::npos && equals > 0) {
            name = piece.substr(0, equals);
            value = piece.substr(equals + 1);
        }
        // Names are lower-cased but not decoded, and a later duplicate replaces the earlier value.
        parameters[ToLowercase(name)] = DecodeParameterValue(value);
    }
    return parameters;
}

void SetDescTypeNameProvider(DescTypeNameProvider provider)
{
    std::lock_guard guard(sTypeNamesMutex);
    // Names already cached stay as they are; only types not in the cache reach the new provider.
    sTypeNameProvider = std::move(provider);
}

TCLString GetDescTypeDisplayName(const COSAComponent* component, DescType type, bool withCode)
{
    static const std::map<DescType, const char16_t*> kFixedNames{
        {FOUR_CHAR_CODE("STXT"), u"styled text"},
        {FOUR_CHAR_CODE("TEXT"), u"string"},
        {FOUR_CHAR_CODE("fals"), u"false"},
        {FOUR_CHAR_CODE("itxt"), u"international text"},
        {FOUR_CHAR_CODE("psn "), u"process serial number"},
        {FOUR_CHAR_CODE("true"), u"true"},
        {FOUR_CHAR_CODE("utf8"), u"Unicode (UTF-8) text"},
        {FOUR_CHAR_CODE("utxt"), u"Unicode (UTF-16) text"},
    };
    if (const auto fixed = kFixedNames.find(type); fixed != kFixedNames.end())
        return fixed->second;

    TCLString name;
    {
        std::unique_lock guard(sTypeNamesMutex);
        // The key is the type alone, so the answer got through one component serves the others
        // too.
        if (const auto cached = sTypeNames.find(type); cached != sTypeNames.end()) {
            name = cached->second;
        } else {
            // Copied so that it can be called without the lock: a provider may be slow or come
            // back into these functions, and the mutex is not recursive.
            const DescTypeNameProvider provider = sTypeNameProvider;
            guard.unlock();
            try {
                if (provider)
                    name = provider(component, type);
            } catch (...) {
                name.clear();
            }
            // Two threads may have asked for the same type at once; emplace keeps the name stored
            // first. A provider that threw is remembered as an empty name.
            guard.lock();
            // Only a component's answer is kept; without a provider nothing is known yet.
            if (provider)
                sTypeNames.emplace(type, name);
        }
    }
    if (!withCode)
        return name;
    return ReplaceParams(u"^0 ('^1')", name, OSTypeToTCLString(type));
}
