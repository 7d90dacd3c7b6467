#include "AppleEvents/AETextValues.h"
#include "AppleEvents/AETextTypes.h"

#include "AppleEvents/AEContainerFormat.h"
#include "CarbonCore/TextEncodings.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace AEInternal {
namespace {

constexpr std::size_t kIntlTextHeader = 4;  // script code and language code, 16 bits each

// The field 'ktxt' of a styled-text record; styled text holds its text in a plain text type.
OSErr TextField(std::string_view record, DescType& type, std::string_view& data)
{
    Body body;
    if (record.size() < 8 || CarbonCore::LoadBigEndian32(record.data()) != kRecordTag)
        return errAECoercionFail;
    body.bytes = record;
    body.tag = kRecordTag;
    Item item;
    if (FindItem(body, Section::Items, keyAEText, item))
        return errAECoercionFail;
    if (item.type != typeChar && item.type != typeUnicodeText && item.type != typeUTF8Text
        && item.type != typeIntlText)
        return errAECoercionFail;
    type = item.type;
    data = item.data;
    return noErr;
}

std::string_view UnitBytes(std::u16string_view text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

// A single run of plain 12-point black text in the classic style-run layout (big-endian):
// run count, then start, line height, ascent, font, face, filler, size and colour.
std::string PlainStyleRun()
{
    std::string styles(2 + 20, '\0');
    styles[1] = 1;    // one run
    styles[15] = 12;  // the run's size field, bytes 14 and 15
    return styles;
}

OSErr Encode(std::u16string_view text, TextEncoding encoding, std::string& bytes)
{
    if (CarbonCore::EncodeText(text, encoding, bytes))
        return errAECoercionFail;
    return noErr;
}

}  // namespace

OSErr TextOf(DescType type, std::string_view data, std::u16string& text)
{
    text.clear();
    switch (type) {
    case typeChar:
        return CarbonCore::DecodeText(data, kTextEncodingMacRoman, text) ? errAECoercionFail
                                                                          : noErr;
    case typeUTF8Text:
        return CarbonCore::DecodeText(data, kTextEncodingUTF8, text, true) ? errAECoercionFail
                                                                            : noErr;
    case typeUnicodeText: {
        // Units in the machine's order; a leading byte-order mark is dropped, and a swapped
        // one says the units come from the other byte order.
        text.resize(data.size() / 2);
        std::memcpy(text.data(), data.data(), text.size() * 2);
        if (!text.empty() && text[0] == 0xFFFE) {
            for (char16_t& unit : text)
                unit = char16_t((unit >> 8) | (unit << 8));
        }
        if (!text.empty() && text[0] == 0xFEFF)
            text.erase(0, 1);
        return noErr;
    }
    case typeIntlText: {
        if (data.size() < kIntlTextHeader)
            return errAECoercionFail;
        SInt16 script;
        std::memcpy(&script, data.data(), sizeof script);
        if (script < 0)
            return errAECoercionFail;
        return CarbonCore::DecodeText(data.substr(kIntlTextHeader), TextEncoding(script), text)
            ? errAECoercionFail : noErr;
    }
    case typeStyledText:
    case typeStyledUnicodeText:
    case typeEncodedString: {
        DescType fieldType;
        std::string_view fieldData;
        if (OSErr err = TextField(data, fieldType, fieldData))
            return err;
        return TextOf(fieldType, fieldData, text);
    }
    default:
        return errAECoercionFail;
    }
}

OSErr MakeText(std::u16string_view text, DescType type, AEDesc* result)
{
    AEInitializeDesc(result);
    std::string bytes;
    switch (type) {
    case typeChar:
        if (OSErr err = Encode(text, kTextEncodingMacRoman, bytes))
            return err;
        break;
    case typeUTF8Text:
        if (OSErr err = Encode(text, kTextEncodingUTF8, bytes))
            return err;
        break;
    case typeUnicodeText:
        bytes = UnitBytes(text);
        break;
    case typeIntlText: {
        std::string roman;
        if (OSErr err = Encode(text, kTextEncodingMacRoman, roman))
            return err;
        bytes.assign(kIntlTextHeader, '\0');  // script 0 (Roman), language 0 (English)
        bytes += roman;
        break;
    }
    case typeStyledText: {
        std::string roman;
        if (OSErr err = Encode(text, kTextEncodingMacRoman, roman))
            return err;
        bytes = EmptyBody(kRecordTag);
        AppendItem(bytes, keyAEText, typeChar, roman);
        AppendItem(bytes, keyAEStyles, typeScrapStyles, PlainStyleRun());
        CarbonCore::StoreBigEndian32(2, bytes.data() + 4);
        break;
    }
    case typeStyledUnicodeText:
    case typeEncodedString:
        bytes = EmptyBody(kRecordTag);
        AppendItem(bytes, keyAEText, typeUnicodeText, UnitBytes(text));
        CarbonCore::StoreBigEndian32(1, bytes.data() + 4);
        break;
    default:
        return errAECoercionFail;
    }
    return NewDesc(type, bytes.data(), Size(bytes.size()), result);
}

bool ParseNumber(std::u16string_view text, Number& number)
{
    auto blank = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 400)
        return false;

    // Check the shape first: from_chars alone would also take "inf", "nan" and hexadecimal.
    std::string ascii;
    std::size_t i = 0;
    bool digits = false, real = false;
    auto take = [&](auto accept) {
        bool any = false;
        while (i < text.size() && accept(text[i])) {
            ascii += char(text[i++]);
            any = true;
        }
        return any;
    };
    auto digit = [](char16_t c) { return c >= '0' && c <= '9'; };
    if (text[i] == '-' || text[i] == '+') {
        if (text[i] == '-')
            ascii += '-';
        ++i;
    }
    digits = take(digit);
    if (i < text.size() && text[i] == '.') {
        ascii += char(text[i++]);
        real = true;
        digits = take(digit) || digits;
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ascii += 'e';
        ++i;
        real = true;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ascii += char(text[i++]);
        if (!take(digit))
            return false;
    }
    if (i != text.size())
        return false;

    const char* first = ascii.data();
    const char* last = first + ascii.size();
    if (!real) {
        auto [end, error] = std::from_chars(first, last, number.integer);
        if (error == std::errc() && end == last) {
            number.isReal = false;
            return true;
        }
    }
    auto [end, error] = std::from_chars(first, last, number.real);
    if (end != last || error != std::errc())
        return false;  // not a number, or beyond what a double holds
    number.isReal = true;
    return std::isfinite(number.real);
}

std::string FormatReal(double value, bool singlePrecision)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    auto [end, error] = singlePrecision
        ? std::to_chars(buffer, buffer + sizeof buffer, float(value))
        : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    const std::size_t exponent = text.find('e');
    std::string mantissa = text.substr(0, exponent);
    if (mantissa.find('.') == std::string::npos)
        mantissa += ".0";
    if (exponent == std::string::npos)
        return mantissa;
    return mantissa + "E" + text.substr(exponent + 1);
}

}  // namespace AEInternal

Boolean AEIsTextType(DescType type)
{
    switch (type) {
    case typeChar:
    case typeUnicodeText:
    case typeUTF8Text:
    case typeIntlText:
    case typeStyledText:
    case typeStyledUnicodeText:
    case typeEncodedString:
        return true;
    default:
        return false;
    }
}
