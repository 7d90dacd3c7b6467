/*
 * Writes values as literals of the language. DisplayValue opens a string and a budget, and Display
 * appends to that string, calling itself for list items and record fields and DisplayReference for
 * object specifiers, which calls back into Display for keys and containers. The string and the
 * budget are passed by reference through the whole recursion, so the limits hold for the output as
 * a whole, while depth is counted along each branch. Codes become words through a chain of term
 * lookups that ends in a raw «class …» or «constant …» form. The number, quoting and identifier
 * functions also serve callers directly.
 */
#include "engine/Display.h"

#include "engine/ApplicationObjects.h"
#include "engine/DateTime.h"
#include "engine/Keywords.h"
#include "engine/ScriptObject.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace AppleScript {

namespace {

// Cyclic or very deep structures are cut off instead of recursing without end, and so are
// structures that share their parts so often that writing them out would never end.
constexpr int kMaxDisplayDepth = 100;
// The depth limit alone does not stop shared parts: a list that holds the same list twice,
// repeated over 30 levels, stays below depth 100 but would write more than a thousand million
// values.
constexpr size_t kMaxDisplayedValues = 1000000;
// Compared with the length before each value is written, so a single long text can still go past
// it.
constexpr size_t kMaxDisplayedCharacters = 4000000;

// Tries the sources in order and takes the first name that is not empty; a code that none of them
// knows is written raw, so the result always says something.
std::u16string ClassText(FourCharCode code)
{
    auto name = ClassName(code);
    if (name.empty())
        name = KnownTermName(code);
    if (name.empty())
        name = DisplayClassName(code);
    return name.empty() ? u"«class " + RawCodeText(code) + u"»" : name;
}

// Asks ConstantName before the rest because KnownTermName looks at classes first: a code that
// names both a constant and a class must read as the constant here.
std::u16string ConstantText(FourCharCode code)
{
    auto name = ConstantName(code);
    if (!name.empty())
        return name;
    name = ClassName(code);
    if (name.empty())
        name = KnownTermName(code);
    if (name.empty())
        name = DisplayEnumeratorName(code);
    if (name.empty())
        name = DisplayClassName(code);
    return name.empty() ? u"«constant " + RawCodeText(code) + u"»" : name;
}

// The language's own properties, by code.
struct PropertyTerm {
    FourCharCode code;
    std::u16string_view name;
};
// Searched by KnownTermName after the class and constant names and before the terms applications
// share, so an entry here wins over a shared term with the same code.
constexpr PropertyTerm kLanguageProperties[] = {
    {FOUR_CHAR_CODE("leng"), u"length"}, {FOUR_CHAR_CODE("rest"), u"rest"},
    {FOUR_CHAR_CODE("rvse"), u"reverse"}, {FOUR_CHAR_CODE("txdl"), u"text item delimiters"},
    {FOUR_CHAR_CODE("pare"), u"parent"}, {FOUR_CHAR_CODE("year"), u"year"},
    {FOUR_CHAR_CODE("mnth"), u"month"}, {FOUR_CHAR_CODE("day "), u"day"},
    {FOUR_CHAR_CODE("wkdy"), u"weekday"}, {FOUR_CHAR_CODE("time"), u"time"},
    {FOUR_CHAR_CODE("dstr"), u"date string"}, {FOUR_CHAR_CODE("tstr"), u"time string"},
};

// The text grows in one string, so that a large structure is written in time proportional
// to its text; past kMaxDisplayedCharacters no further value is written.
void Display(std::u16string& out, const Value& value, int depth, size_t& budget);

// Writes the specifier itself, then " of " and its container, which may be another reference, so a
// chain reads from the innermost part outwards. The caller has already added one to depth, so the
// parts are written at the depth received and each link of the chain counts one level.
void DisplayReference(std::u16string& out, const ReferenceData& ref, int depth, size_t& budget)
{
    const std::u16string singular = ClassText(ref.elementClass);
    switch (ref.form) {
    case KeyForm::Index:
        out += singular + u" ";
        Display(out, ref.key, depth, budget);
        break;
    case KeyForm::Range:
        // A range of text keeps the singular, as in "text 1 thru 3"; other classes take their
        // plural.
        out += (ref.elementClass == Codes::Text ? singular : PluralClassName(ref.elementClass)) + u" ";
        Display(out, ref.key, depth, budget);
        out += u" thru ";
        Display(out, ref.rangeEnd, depth, budget);
        break;
    case KeyForm::Every:
        out += u"every " + singular;
        break;
    case KeyForm::Ordinal: {
        // A key that is not a constant becomes 0, and whatever is not first, last or middle is
        // written as "some".
        FourCharCode which = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : 0;
        std::u16string_view word = which == Codes::First ? u"first"
            : which == Codes::Last                       ? u"last"
            : which == Codes::Middle                     ? u"middle"
                                                         : u"some";
        out.append(word).append(u" ").append(singular);
        break;
    }
    case KeyForm::Property:
        // A property's code («class bhit») reads as its term where one names it; a term stays.
        if (ref.key.kind() == ValueKind::Text)
            out += ref.key.text().starts_with(u"«class ") ? DisplayRecordLabel(ref.key.text()) : ref.key.text();
        else
            Display(out, ref.key, depth, budget);
        break;
    case KeyForm::Insertion:
        out += (ref.key.kind() == ValueKind::Constant && ref.key.constantCode() == Codes::Beginning) ? u"beginning"
                                                                                                      : u"end";
        break;
    case KeyForm::Variable:
        // A variable lives in a script: x of «script».
        out += ref.key.kind() == ValueKind::Text ? DisplayIdentifier(ref.key.text()) : u"variable";
        // Returns before the common ending, which would write nothing for an empty container; a
        // variable that has one goes on to that ending.
        if (ref.container.isNothing()) {
            out += u" of «script»";
            return;
        }
        break;
    case KeyForm::Name:
    case KeyForm::UniqueID:
    case KeyForm::Test:
    case KeyForm::Relative:
    case KeyForm::Application:
        // Forms of applications' objects (ApplicationObjects.cpp shows those).
        out += singular + (ref.form == KeyForm::UniqueID ? u" id " : u" ");
        Display(out, ref.key, depth, budget);
        break;
    }
    // An empty container ends the chain, without a trailing " of ".
    if (ref.container.isNothing())
        return;
    out += u" of ";
    Display(out, ref.container, depth, budget);
}

// Appends one value to out. Lists and records pass depth + 1 to their parts, so an outer list at
// depth 0 can nest down to depth 100, and what lies at 101 becomes "…".
void Display(std::u16string& out, const Value& value, int depth, size_t& budget)
{
    // Checked before anything is written, so a value is either begun in full or replaced by the
    // mark; the brackets of the structures around it are still closed.
    if (depth > kMaxDisplayDepth || budget == 0 || out.size() > kMaxDisplayedCharacters) {
        out += u"…";
        return;
    }
    // Each value costs one, nested or not. Since the counter is shared, what one item uses up is
    // no longer there for the items after it.
    --budget;
    switch (value.kind()) {
    // Adds no text at all, unlike a missing value, which is written out in words.
    case ValueKind::Nothing:
        return;
    case ValueKind::Integer:
        out += FormatInteger(value.integer());
        return;
    case ValueKind::Real:
        out += FormatReal(value.real());
        return;
    case ValueKind::Boolean:
        out += value.boolean() ? u"true" : u"false";
        return;
    case ValueKind::Text:
        out += QuoteText(value.text());
        return;
    case ValueKind::List: {
        out += u"{";
        bool first = true;
        for (const auto& item : value.list()->items) {
            if (!first)
                out += u", ";
            first = false;
            Display(out, item, depth + 1, budget);
        }
        out += u"}";
        return;
    }
    case ValueKind::Record: {
        out += u"{";
        bool first = true;
        for (const auto& field : value.record()->fields) {
            if (!first)
                out += u", ";
            first = false;
            out += DisplayRecordLabel(field.label) + u":";
            Display(out, field.value, depth + 1, budget);
        }
        out += u"}";
        return;
    }
    case ValueKind::Date:
        out += u"date \"" + DateText(value.date()) + u"\"";
        return;
    case ValueKind::Class:
        out += ClassText(value.classCode());
        return;
    case ValueKind::Constant:
        out += ConstantText(value.constantCode());
        return;
    case ValueKind::MissingValue:
        out += u"missing value";
        return;
    case ValueKind::Script: {
        // A library is written as the reference that loads it.
        if (const auto& library = value.script()->libraryName; !library.empty()) {
            out += u"script " + QuoteText(library);
            return;
        }
        const auto& name = value.script()->name();
        out += name.empty() ? u"«script»" : u"«script " + name + u"»";
        return;
    }
    case ValueKind::Handler:
        out += u"«handler " + value.handler()->name + u"»";
        return;
    case ValueKind::Reference:
        // Must come before DisplayReference: an application's object is also of the Reference kind
        // but has its own way of being written.
        if (IsApplicationObject(value)) {
            out += DisplayApplicationObject(value);
            return;
        }
        DisplayReference(out, *value.reference(), depth + 1, budget);
        return;
    case ValueKind::Alias:
        out += u"alias " + QuoteText(value.file().path);
        return;
    case ValueKind::File:
        out += u"file " + QuoteText(value.file().path);
        return;
    case ValueKind::PosixFile:
        out += u"POSIX file " + QuoteText(value.file().path);
        return;
    // The type code is followed by two uppercase hex digits for each byte, the high half first:
    // the bytes 0x00 0x41 of type utxt give «data utxt0041».
    case ValueKind::Data: {
        static constexpr char16_t kHex[] = u"0123456789ABCDEF";
        out += u"«data " + RawCodeText(value.data().type);
        for (uint8_t byte : value.data().bytes) {
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
        out += u"»";
        return;
    }
    }
}

}  // namespace

// The first source that knows the code wins: classes, constants, the language's own properties,
// then the shared application terms as class, property and enumerator. An empty result lets
// ClassText and ConstantText go on to their next source.
std::u16string KnownTermName(FourCharCode code)
{
    if (auto name = ClassName(code); !name.empty())
        return name;
    if (auto name = ConstantName(code); !name.empty())
        return name;
    for (const auto& term : kLanguageProperties)
        if (term.code == code)
            return std::u16string(term.name);
    const auto& shared = BuiltInApplicationTerms();
    if (const TermClass* term = shared->classFor(code))
        return term->name;
    if (auto name = shared->propertyName(code); !name.empty())
        return name;
    return shared->enumeratorName(code);
}

std::u16string DisplayValue(const Value& value)
{
    return DisplayValue(value, 0);
}

// The budget starts afresh with each call, but depth carries on from the caller's structure: for a
// list passed at depth 99, its items are written at 100 and anything inside those is cut.
std::u16string DisplayValue(const Value& value, int depth)
{
    size_t budget = kMaxDisplayedValues;
    std::u16string text;
    Display(text, value, depth, budget);
    return text;
}

std::u16string FormatInteger(int64_t value)
{
    // The longest 64-bit integer takes 20 characters with its sign. to_chars writes no terminating
    // zero, so the returned end pointer marks the length.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::u16string(digits, end);
}

// Chooses between plain and exponent form by the decimal exponent, and keeps at least one decimal
// so that a real never looks like an integer.
std::u16string FormatReal(double value)
{
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"1.0E+308" : u"-1.0E+308";
    // Negative zero compares equal to 0 as well, so it is written without a sign.
    if (value == 0)
        return u"0.0";
    char buffer[64];
    // The exponent is read from the rounded text rather than computed from the value, so rounding
    // up is taken into account: 9999.9999999999 becomes 1.000000000000e+04 and is written 1.0E+4.
    std::snprintf(buffer, sizeof buffer, "%.12e", value);
    std::string sci(buffer);
    auto ePos = sci.find('e');
    int exponent = std::atoi(sci.c_str() + ePos + 1);
    std::string mantissa = sci.substr(0, ePos);
    // Drops trailing zeros but leaves one digit after the point: "1.500" becomes "1.5" and "3.000"
    // becomes "3.0".
    auto trim = [](std::string s) {
        if (s.find('.') == std::string::npos)
            return s + ".0";
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.push_back('0');
        return s;
    };
    // 10000 is written 1.0E+4 and 0.0001 is written 1.0E-4, while 9999 and 0.001 stay plain. The
    // sign is put in by hand, hence the absolute value.
    if (exponent >= 4 || exponent <= -4)
        return FromUtf8(trim(mantissa) + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent)));
    // Twelve decimals at most, and no more than fifteen significant digits in all.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::min(12, 14 - std::max(exponent, 0)), value);
    // For 1234.5 the exponent is 3, which leaves 11 decimals, and trimming gives "1234.5". The
    // limit also hides binary rounding: 0.1 + 0.2 comes out as "0.3".
    return FromUtf8(trim(buffer));
}

// Only the quote and the backslash get a backslash before them; other characters, line breaks
// included, are copied as they are.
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

namespace {

// Most names are ASCII: which ASCII characters may continue an identifier is looked up here
// for each letter of each name printed.
constexpr auto kAsciiIdentifierPart = [] {
    std::array<bool, 0x80> part{};
    for (char16_t c = 0; c < 0x80; ++c)
        part[c] = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    return part;
}();

}  // namespace

// The first character has to pass the stricter start test, and the others the table or, beyond
// ASCII, IsIdentifierPart. A reserved word fails in any casing, so it is put between bars when
// used as a name; an empty name fails too.
bool IsPlainIdentifier(std::u16string_view name)
{
    if (name.empty() || !IsIdentifierStart(name[0]))
        return false;
    for (char16_t c : name)
        if (!(c < 0x80 ? kAsciiIdentifierPart[c] : IsIdentifierPart(c)))
            return false;
    return !IsReservedWordInAnyCase(name);
}

// Between bars, a bar or backslash in the name is escaped so that it does not end the name early:
// a|b is written |a\|b|. An empty name becomes ||.
std::u16string DisplayIdentifier(std::u16string_view name)
{
    if (IsPlainIdentifier(name))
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
