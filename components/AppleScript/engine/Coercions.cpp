/*
 * Converts script values from one class to another and raises a script error when no conversion
 * exists. Coerce chooses by target class and hands text, number, boolean and list targets to the
 * CoerceTo functions, which can also be called directly and choose by the kind of the value.
 * CoerceToText and JoinText call each other to flatten nested lists, using the text item
 * delimiters in the context. ParseNumberText and RealToInteger report failure by returning false,
 * and their callers turn that into an error naming the value. Path conversions may consult the
 * file system, so their result can depend on what is on disk.
 */
#include "CarbonCore/FourCharCode.h"
#include "engine/Coercions.h"

#include "engine/DateTime.h"
#include "engine/Display.h"
#include "engine/ScriptError.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"
#include "Files/HFSPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace AppleScript {

namespace {

// An alias to a folder shows the folder's colon-separated path ending with its colon, as the
// alias's text does; a file's path, or an item that is not there, stays as written.
std::u16string AliasPathText(const std::u16string& path)
{
    // The empty test must come first, since back() and front() are undefined on an empty string. A
    // path that already ends with a colon needs no second one, and one that starts with a colon is
    // left alone without a look at the disk.
    if (path.empty() || path.back() == u':' || path.front() == u':')
        return path;
    std::string posix;
    if (Files::HFSPathToPosixPath(ToUtf8(path), posix) != noErr)
        return path;
    struct stat info {};
    if (::stat(posix.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return path + u":";
    return path;
}

// Deepest nesting JoinText will follow. It also ends the recursion for a list that contains
// itself.
constexpr int kMaxCoercionDepth = 100;
// Lists that share their parts can be far larger than they look; joining stops here.
constexpr size_t kMaxJoinedLists = 1000000;

// Appends the text of value to out, depth first, so nested lists come out flat: {1, {2, 3}} with
// the delimiter ", " gives "1, 2, 3". The caller starts depth and lists at zero. The lists counter
// is one variable shared by the whole recursion, while depth belongs to the current branch; whole
// is the outermost list, kept for error reports.
void JoinText(const Value& value, const CoercionContext& context, std::u16string& out, int depth, const Value& whole,
    size_t& lists)
{
    if (depth > kMaxCoercionDepth)
        throw StackOverflowError();
    if (value.kind() != ValueKind::List) {
        out += CoerceToText(value, context);
        // Checked after each item that isn't a list, so a huge join stops early instead of
        // building the full text first.
        if (out.size() > kMaxTextLength)
            throw OutOfMemoryError();
        return;
    }
    // Counts visits, not distinct lists. If each of 20 levels holds the next list twice, the depth
    // stays small but there are 2^20 - 1 = 1,048,575 visits, which is over the limit. Empty lists
    // add no items, so the text length check alone would not stop this.
    if (++lists > kMaxJoinedLists)
        throw StackOverflowError();
    const auto& items = value.list()->items;
    // Only the first delimiter is used for joining; with none set, the items run together.
    const std::u16string delimiter = context.textItemDelimiters.empty() ? std::u16string() : context.textItemDelimiters[0];
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += delimiter;
        const auto kind = items[i].kind();
        // These kinds are refused here so that the error names the whole list rather than the item
        // inside it.
        if (kind == ValueKind::Record || kind == ValueKind::Script || kind == ValueKind::Handler)
            throw CantMakeError(whole, Codes::Text);
        JoinText(items[i], context, out, depth + 1, whole, lists);
    }
}

std::u16string DataAsText(const DataValue& data)
{
    // Each pair of bytes is one UTF-16 unit, high byte first: 0x00 0x41 becomes "A". The loop
    // condition drops an odd last byte, and empty data gives empty text.
    if (data.type == Codes::UnicodeText) {
        std::u16string text;
        for (size_t i = 0; i + 1 < data.bytes.size(); i += 2)
            text.push_back(char16_t((data.bytes[i] << 8) | data.bytes[i + 1]));
        return text;
    }
    if (data.type == Codes::String || data.type == FOUR_CHAR_CODE("utf8")) {
        return FromUtf8(std::string(data.bytes.begin(), data.bytes.end()));
    }
    return {};
}

}  // namespace

// Rounds to the nearest integer, so 2.5 gives 2 and 3.5 gives 4. On failure result is left
// untouched.
bool RealToInteger(double value, int32_t& result)
{
    // NaN has to be caught here: both range comparisons below are false for it, so it would
    // otherwise reach the cast.
    if (!std::isfinite(value))
        return false;
    double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
    // The range is tested after rounding and before the cast, because casting a double that
    // doesn't fit in int32_t is undefined.
    if (rounded < double(kMinInteger) || rounded > double(kMaxInteger))
        return false;
    result = int32_t(rounded);
    return true;
}

// Accepts an optional sign, digits with an optional point, and an optional exponent, with blanks
// and line ends around them. The checked characters are copied to an ASCII string, so strtod never
// sees forms such as "inf" or hexadecimal. The number argument is set only on success.
bool ParseNumberText(std::u16string_view text, Value& number)
{
    size_t start = 0, end = text.size();
    while (start < end && (IsBlank(text[start]) || IsLineEnd(text[start])))
        ++start;
    while (end > start && (IsBlank(text[end - 1]) || IsLineEnd(text[end - 1])))
        --end;
    if (start == end)
        return false;
    std::string ascii;
    bool isReal = false;
    size_t i = start;
    if (text[i] == u'-' || text[i] == u'+')
        ascii.push_back(char(text[i++]));
    size_t digits = 0;
    while (i < end && IsDigit(text[i])) {
        ascii.push_back(char(text[i++]));
        ++digits;
    }
    if (i < end && text[i] == u'.') {
        isReal = true;
        ascii.push_back('.');
        ++i;
        while (i < end && IsDigit(text[i])) {
            ascii.push_back(char(text[i++]));
            ++digits;
        }
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-"
    // fail.
    if (digits == 0)
        return false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        isReal = true;
        ascii.push_back('e');
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            ascii.push_back(char(text[i++]));
        size_t expDigits = 0;
        while (i < end && IsDigit(text[i])) {
            ascii.push_back(char(text[i++]));
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over rejects the whole text: "12abc" is not read as 12.
    if (i != end)
        return false;
    double value = std::strtod(ascii.c_str(), nullptr);
    // An exponent that is too large, as in "1e999", makes strtod return infinity, which counts as
    // a failure.
    if (!std::isfinite(value))
        return false;
    // A point or exponent makes the result a real even when it is whole: "3" is an integer, "3.0"
    // and "3e0" are reals. Plain digits outside the integer range become a real too.
    if (!isReal && value >= double(kMinInteger) && value <= double(kMaxInteger))
        number = Value::Integer(int32_t(value));
    else
        number = Value::Real(value);
    return true;
}

// Months and weekdays are stored as constants but report their own classes, so they are tested
// before the general answer. A missing value reports the class "class", and raw data reports its
// own type code. Coerce relies on these answers for its last check.
FourCharCode ClassOf(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Nothing: return Codes::Anything;
    case ValueKind::Integer: return Codes::Integer;
    case ValueKind::Real: return Codes::Real;
    case ValueKind::Boolean: return Codes::Boolean;
    case ValueKind::Text: return Codes::Text;
    case ValueKind::List: return Codes::List;
    case ValueKind::Record: return Codes::Record;
    case ValueKind::Date: return Codes::Date;
    case ValueKind::Class: return Codes::Class;
    case ValueKind::Constant: {
        FourCharCode code = value.constantCode();
        if (MonthNumber(code))
            return Codes::Month;
        if (WeekdayNumber(code))
            return Codes::Weekday;
        return Codes::Constant;
    }
    case ValueKind::MissingValue: return Codes::Class;
    case ValueKind::Script: return Codes::Script;
    case ValueKind::Handler: return Codes::Handler;
    case ValueKind::Reference: return Codes::Reference;
    case ValueKind::Alias: return Codes::Alias;
    case ValueKind::File: return Codes::File;
    case ValueKind::PosixFile: return Codes::FileURL;
    case ValueKind::Data: return value.data().type;
    }
    return Codes::Anything;
}

// Kinds without a text form, such as records, scripts, handlers and references, end in the error
// at the bottom, as does data whose type isn't one of the three text types.
std::u16string CoerceToText(const Value& value, const CoercionContext& context)
{
    switch (value.kind()) {
    case ValueKind::Text:
        return value.text();
    case ValueKind::Integer:
        return FormatInteger(value.integer());
    case ValueKind::Real:
        return FormatReal(value.real());
    case ValueKind::Boolean:
        return value.boolean() ? u"true" : u"false";
    case ValueKind::List: {
        std::u16string out;
        size_t lists = 0;
        JoinText(value, context, out, 0, value, lists);
        return out;
    }
    case ValueKind::Date:
        return DateText(value.date());
    case ValueKind::Class:
    case ValueKind::Constant:
    case ValueKind::MissingValue:
        return DisplayValue(value);
    case ValueKind::PosixFile: {
        // As text a POSIX file gives the colon-separated path every file's text has.
        std::string hfs;
        const std::string posix = ToUtf8(value.file().path);
        // Only an absolute path is converted. A relative one, or one the conversion rejects, is
        // returned as stored.
        if (!posix.empty() && posix[0] == '/' && Files::PosixPathToHFSPath(posix, hfs) == noErr) {
            // "/tmp/" names a folder: its path ends with the separator in either form.
            if (posix.back() == '/' && !hfs.empty() && hfs.back() != ':')
                hfs.push_back(':');
            return FromUtf8(hfs);
        }
        return value.file().path;
    }
    case ValueKind::Alias:
        return AliasPathText(value.file().path);
    case ValueKind::File:
        return value.file().path;
    case ValueKind::Data:
        if (value.data().type == Codes::UnicodeText || value.data().type == Codes::String || value.data().type == FOUR_CHAR_CODE("utf8"))
            return DataAsText(value.data());
        break;
    default:
        break;
    }
    throw CantMakeError(value, Codes::Text);
}

// Returns an integer or a real, keeping whichever kind the value has. One-item lists are
// unwrapped, so {"42"} gives 42. Booleans are refused here; Coerce handles them before calling.
Value CoerceToNumber(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Integer:
    case ValueKind::Real:
        return value;
    case ValueKind::Text: {
        Value number;
        if (ParseNumberText(value.text(), number))
            return number;
        break;
    }
    case ValueKind::List:
        if (value.list()->items.size() == 1)
            return CoerceToNumber(value.list()->items[0]);
        break;
    case ValueKind::Constant:
        // Zero means the constant is not a month, so the weekday lookup gets its turn.
        if (int month = MonthNumber(value.constantCode()))
            return Value::Integer(month);
        if (int weekday = WeekdayNumber(value.constantCode()))
            return Value::Integer(weekday);
        break;
    default:
        break;
    }
    throw CantMakeError(value, Codes::Number);
}

// The error from CoerceToNumber is replaced by one that names the original value and the class
// real; otherwise a failure inside a one-item list would name the inner item and the class number.
double CoerceToReal(const Value& value)
{
    try {
        return CoerceToNumber(value).number();
    } catch (const ScriptError&) {
        throw CantMakeError(value, Codes::Real);
    }
}

// Goes through CoerceToNumber and then rounds, so the text "2.5" gives 2. Reals outside the
// integer range raise the error instead of being clamped.
int32_t CoerceToInteger(const Value& value)
{
    Value number;
    try {
        number = CoerceToNumber(value);
    } catch (const ScriptError&) {
        throw CantMakeError(value, Codes::Integer);
    }
    if (number.kind() == ValueKind::Integer)
        return number.integer();
    int32_t result = 0;
    if (!RealToInteger(number.real(), result))
        throw CantMakeError(value, Codes::Integer);
    return result;
}

// Besides booleans, takes "true" or "false" in any letter case, the integers 0 and 1, and a
// one-item list holding one of these. Reals are refused, even 1.0.
bool CoerceToBoolean(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Boolean:
        return value.boolean();
    case ValueKind::Text: {
        auto folded = FoldCase(value.text());
        if (folded == u"true")
            return true;
        if (folded == u"false")
            return false;
        break;
    }
    case ValueKind::Integer:
        if (value.integer() == 0 || value.integer() == 1)
            return value.integer() == 1;
        break;
    case ValueKind::List:
        if (value.list()->items.size() == 1)
            return CoerceToBoolean(value.list()->items[0]);
        break;
    default:
        break;
    }
    throw CantMakeError(value, Codes::Boolean);
}

// Has no failing case: a list gives its items, a record gives its field values without their
// labels, and any other value becomes a list of one.
ValueList CoerceToListItems(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::List:
        return value.list()->items;
    case ValueKind::Record: {
        ValueList items;
        for (const auto& field : value.record()->fields)
            items.push_back(field.value);
        return items;
    }
    default:
        return {value};
    }
}

// Cases that return or throw are final. Those that break fall through to the two general attempts
// after the switch, so a break means "not by this rule" rather than failure.
Value Coerce(const Value& value, FourCharCode toClass, const CoercionContext& context)
{
    switch (toClass) {
    case Codes::Anything:
        return value;
    case Codes::Text:
    case Codes::String:
    case Codes::UnicodeText:
        if (value.kind() == ValueKind::Record || value.kind() == ValueKind::Script)
            throw CantMakeError(value, Codes::Text);
        return Value::Text(CoerceToText(value, context));
    case Codes::Integer:
    case Codes::Real:
    case Codes::Number:
        // A boolean is a number only when asked for one with "as": true as integer is 1,
        // false 0; arithmetic on a boolean stays an error.
        if (value.kind() == ValueKind::Boolean) {
            const int one = value.boolean() ? 1 : 0;
            return toClass == Codes::Real ? Value::Real(one) : Value::Integer(one);
        }
        if (toClass == Codes::Integer)
            return Value::Integer(CoerceToInteger(value));
        if (toClass == Codes::Real)
            return Value::Real(CoerceToReal(value));
        return CoerceToNumber(value);
    case Codes::Boolean:
        return Value::Boolean(CoerceToBoolean(value));
    case Codes::List:
        return Value::List(CoerceToListItems(value));
    case Codes::Record:
        if (value.kind() == ValueKind::Record)
            return value;
        break;
    case Codes::Date:
        if (value.kind() == ValueKind::Date)
            return value;
        if (value.kind() == ValueKind::Text) {
            if (auto seconds = ParseDateText(value.text(), CurrentLocalSeconds()))
                return Value::Date(*seconds);
            // Unreadable date text raises its own error, quoting the text and carrying the value,
            // instead of the general one at the end.
            auto e = ScriptError::Make(-30720, u"Invalid date and time date " + QuoteText(value.text()) + u".");
            e.offendingObject = value;
            throw e;
        }
        break;
    case Codes::Class:
        if (value.kind() == ValueKind::Class)
            return value;
        break;
    case Codes::Constant:
        // Tests the kind rather than ClassOf, which answers month or weekday for those constants
        // and would turn them away.
        if (value.kind() == ValueKind::Constant)
            return value;
        break;
    case Codes::Month:
        if (value.kind() == ValueKind::Constant && MonthNumber(value.constantCode()))
            return value;
        // A zero code means the integer is not a month number, and the value moves on to the
        // general attempts.
        if (value.kind() == ValueKind::Integer && MonthCode(value.integer()))
            return Value::Constant(MonthCode(value.integer()));
        break;
    case Codes::Script:
        if (value.kind() == ValueKind::Script)
            return value;
        break;
    case Codes::Handler:
        if (value.kind() == ValueKind::Handler)
            return value;
        break;
    case Codes::Reference:
        if (value.kind() == ValueKind::Reference)
            return value;
        break;
    case Codes::Alias:
    case Codes::File:
    case Codes::FileURL: {
        FileForm form = toClass == Codes::Alias ? FileForm::Alias : toClass == Codes::File ? FileForm::File : FileForm::PosixFile;
        // Text is taken as the path as written, with no check that the item exists; only the alias
        // form may gain a final colon.
        if (value.kind() == ValueKind::Text)
            return Value::File(form, form == FileForm::Alias ? AliasPathText(value.text()) : value.text());
        if (value.kind() == ValueKind::PosixFile && form != FileForm::PosixFile) {
            // An alias or file keeps the colon-separated path of the POSIX file's item.
            std::string hfs;
            const std::string posix = ToUtf8(value.file().path);
            if (!posix.empty() && posix[0] == '/' && Files::PosixPathToHFSPath(posix, hfs) == noErr) {
                if (posix.back() == '/' && !hfs.empty() && hfs.back() != ':')
                    hfs.push_back(':');
                return Value::File(form, form == FileForm::Alias ? AliasPathText(FromUtf8(hfs)) : FromUtf8(hfs));
            }
        }
        // The path carries over unchanged between forms, apart from the alias colon. A POSIX file
        // made from an alias therefore holds a colon-separated path, which CoerceToText returns as
        // is because it doesn't start with a slash. POSIX files whose path could not be converted
        // above end up here as well.
        if (value.kind() == ValueKind::Alias || value.kind() == ValueKind::File || value.kind() == ValueKind::PosixFile)
            return Value::File(form, form == FileForm::Alias ? AliasPathText(value.file().path) : value.file().path);
        break;
    }
    case FOUR_CHAR_CODE("QDpt"):
    case FOUR_CHAR_CODE("qdrt"):
    case FOUR_CHAR_CODE("cRGB"): {
        // Points, rectangles and colours are lists of numbers in the language, as they
        // arrive from applications: such a list already is one.
        const std::size_t count = toClass == FOUR_CHAR_CODE("QDpt") ? 2 : toClass == FOUR_CHAR_CODE("qdrt") ? 4 : 3;
        // The length must match exactly: {10, 20.5} passes as "QDpt", but {1, 2, 3} does not.
        if (value.kind() == ValueKind::List && value.list()->items.size() == count
            && std::all_of(value.list()->items.begin(), value.list()->items.end(), [](const Value& item) {
                   return item.kind() == ValueKind::Integer || item.kind() == ValueKind::Real;
               }))
            return value;
        break;
    }
    default:
        break;
    }
    // Unwraps one level and starts again with the same class, so {{1, 2, 3}} as "cRGB" gives {1,
    // 2, 3}. If the inner value fails too, the error names that value and not the list.
    if (value.kind() == ValueKind::List && value.list()->items.size() == 1)
        return Coerce(value.list()->items[0], toClass, context);
    // Covers classes with no case of their own, such as a weekday constant asked for as weekday,
    // or data asked for by its own type code. It also lets a missing value pass as a class.
    if (ClassOf(value) == toClass)
        return value;
    throw CantMakeError(value, toClass);
}

}  // namespace AppleScript
