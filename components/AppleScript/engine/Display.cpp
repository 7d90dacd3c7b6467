#include "engine/Display.h"

#include "engine/DateTime.h"
#include "engine/Keywords.h"
#include "engine/ScriptObject.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace AppleScript {

namespace {

// Cyclic or very deep structures are cut off instead of recursing without end, and so are
// structures that share their parts so often that writing them out would never end.
constexpr int kMaxDisplayDepth = 100;
constexpr size_t kMaxDisplayedValues = 1000000;

std::u16string ClassText(FourCharCode code)
{
    auto name = ClassName(code);
    return name.empty() ? u"«class " + RawCodeText(code) + u"»" : name;
}

std::u16string ConstantText(FourCharCode code)
{
    auto name = ConstantName(code);
    if (!name.empty())
        return name;
    name = ClassName(code);
    return name.empty() ? u"«constant " + RawCodeText(code) + u"»" : name;
}

std::u16string Display(const Value& value, int depth, size_t& budget);

std::u16string DisplayReference(const ReferenceData& ref, int depth, size_t& budget)
{
    std::u16string spec;
    const std::u16string singular = ClassText(ref.elementClass);
    switch (ref.form) {
    case KeyForm::Index:
        spec = singular + u" " + Display(ref.key, depth, budget);
        break;
    case KeyForm::Range:
        spec = (ref.elementClass == Codes::Text ? singular : PluralClassName(ref.elementClass)) + u" "
            + Display(ref.key, depth, budget) + u" thru " + Display(ref.rangeEnd, depth, budget);
        break;
    case KeyForm::Every:
        spec = u"every " + singular;
        break;
    case KeyForm::Ordinal: {
        FourCharCode which = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : 0;
        std::u16string word = which == Codes::First ? u"first"
            : which == Codes::Last                  ? u"last"
            : which == Codes::Middle                ? u"middle"
                                                    : u"some";
        spec = word + u" " + singular;
        break;
    }
    case KeyForm::Property:
        spec = ref.key.kind() == ValueKind::Text ? ref.key.text() : Display(ref.key, depth, budget);
        break;
    case KeyForm::Insertion:
        spec = (ref.key.kind() == ValueKind::Constant && ref.key.constantCode() == Codes::Beginning)
            ? u"beginning"
            : u"end";
        break;
    case KeyForm::Variable:
        // A variable lives in a script: x of «script».
        spec = ref.key.kind() == ValueKind::Text ? DisplayIdentifier(ref.key.text()) : u"variable";
        if (ref.container.isNothing())
            return spec + u" of «script»";
        break;
    }
    if (ref.container.isNothing())
        return spec;
    return spec + u" of " + Display(ref.container, depth, budget);
}

std::u16string Display(const Value& value, int depth, size_t& budget)
{
    if (depth > kMaxDisplayDepth || budget == 0)
        return u"…";
    --budget;
    switch (value.kind()) {
    case ValueKind::Nothing:
        return {};
    case ValueKind::Integer:
        return FormatInteger(value.integer());
    case ValueKind::Real:
        return FormatReal(value.real());
    case ValueKind::Boolean:
        return value.boolean() ? u"true" : u"false";
    case ValueKind::Text:
        return QuoteText(value.text());
    case ValueKind::List: {
        std::u16string text = u"{";
        bool first = true;
        for (const auto& item : value.list()->items) {
            if (!first)
                text += u", ";
            first = false;
            text += Display(item, depth + 1, budget);
        }
        return text + u"}";
    }
    case ValueKind::Record: {
        std::u16string text = u"{";
        bool first = true;
        for (const auto& field : value.record()->fields) {
            if (!first)
                text += u", ";
            first = false;
            text += DisplayIdentifier(field.label) + u":" + Display(field.value, depth + 1, budget);
        }
        return text + u"}";
    }
    case ValueKind::Date:
        return u"date \"" + DateText(value.date()) + u"\"";
    case ValueKind::Class:
        return ClassText(value.classCode());
    case ValueKind::Constant:
        return ConstantText(value.constantCode());
    case ValueKind::MissingValue:
        return u"missing value";
    case ValueKind::Script: {
        const auto& name = value.script()->name();
        return name.empty() ? u"«script»" : u"«script " + name + u"»";
    }
    case ValueKind::Handler:
        return u"«handler " + value.handler()->name + u"»";
    case ValueKind::Reference:
        return DisplayReference(*value.reference(), depth + 1, budget);
    case ValueKind::Alias:
        return u"alias " + QuoteText(value.file().path);
    case ValueKind::File:
        return u"file " + QuoteText(value.file().path);
    case ValueKind::PosixFile:
        return u"POSIX file " + QuoteText(value.file().path);
    case ValueKind::Data: {
        static constexpr char16_t kHex[] = u"0123456789ABCDEF";
        std::u16string text = u"«data " + RawCodeText(value.data().type);
        for (uint8_t byte : value.data().bytes) {
            text.push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 15]);
        }
        return text + u"»";
    }
    }
    return {};
}

}  // namespace

std::u16string DisplayValue(const Value& value)
{
    size_t budget = kMaxDisplayedValues;
    return Display(value, 0, budget);
}

std::u16string FormatInteger(int64_t value)
{
    return FromUtf8(std::to_string(value));
}

std::u16string FormatReal(double value)
{
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"1.0E+308" : u"-1.0E+308";
    if (value == 0)
        return u"0.0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12e", value);
    std::string sci(buffer);
    auto ePos = sci.find('e');
    int exponent = std::atoi(sci.c_str() + ePos + 1);
    std::string mantissa = sci.substr(0, ePos);
    auto trim = [](std::string s) {
        if (s.find('.') == std::string::npos)
            return s + ".0";
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.push_back('0');
        return s;
    };
    if (exponent >= 4 || exponent <= -4)
        return FromUtf8(trim(mantissa) + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent)));
    // Twelve decimals at most, and no more than fifteen significant digits in all.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::min(12, 14 - std::max(exponent, 0)), value);
    return FromUtf8(trim(buffer));
}

std::u16string QuoteText(std::u16string_view text)
{
    std::u16string result = u"\"";
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\')
            result.push_back(u'\\');
        result.push_back(c);
    }
    result.push_back(u'"');
    return result;
}

std::u16string DisplayIdentifier(std::u16string_view name)
{
    bool plain = !name.empty() && IsIdentifierStart(name[0]) && !IsReservedWord(FoldCase(name));
    for (char16_t c : name)
        plain = plain && IsIdentifierPart(c);
    if (plain)
        return std::u16string(name);
    std::u16string result = u"|";
    for (char16_t c : name) {
        if (c == u'|' || c == u'\\')
            result.push_back(u'\\');
        result.push_back(c);
    }
    return result + u"|";
}

}  // namespace AppleScript
