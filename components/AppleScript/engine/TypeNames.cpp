/*
 * Translates between the language's class and constant names and their four-character codes, and
 * between month or weekday numbers and codes. Lookups scan small constant tables from the top, so
 * where several entries share a code, their order decides the name that comes back. Month and
 * weekday codes stand both in kConstantTerms, for their names, and in kMonths and kWeekdays, for
 * their numbers; a change to one must be made in the other.
 */
#include "engine/TypeNames.h"

#include "CarbonCore/FourCharCode.h"
#include "engine/UnicodeText.h"

#include <array>

namespace AppleScript {

namespace {

// An empty plural marks a term that has no plural form, such as "data".
struct ClassTerm {
    std::u16string_view name;
    std::u16string_view plural;
    FourCharCode code;
};

// The first entry for a code is the name it displays with.
constexpr std::array kClassTerms = {
    ClassTerm{u"integer", u"integers", Codes::Integer},
    ClassTerm{u"real", u"reals", Codes::Real},
    ClassTerm{u"number", u"numbers", Codes::Number},
    ClassTerm{u"text", u"texts", Codes::Text},
    ClassTerm{u"string", u"strings", Codes::Text},
    ClassTerm{u"unicode text", u"", Codes::Text},
    ClassTerm{u"list", u"lists", Codes::List},
    ClassTerm{u"record", u"records", Codes::Record},
    ClassTerm{u"boolean", u"booleans", Codes::Boolean},
    ClassTerm{u"date", u"dates", Codes::Date},
    ClassTerm{u"class", u"classes", Codes::Class},
    ClassTerm{u"constant", u"constants", Codes::Constant},
    ClassTerm{u"script", u"scripts", Codes::Script},
    ClassTerm{u"handler", u"handlers", Codes::Handler},
    ClassTerm{u"reference", u"references", Codes::Reference},
    ClassTerm{u"alias", u"aliases", Codes::Alias},
    ClassTerm{u"file", u"files", Codes::File},
    ClassTerm{u"data", u"", Codes::Data},
    ClassTerm{u"anything", u"", Codes::Anything},
    ClassTerm{u"item", u"items", Codes::Item},
    ClassTerm{u"character", u"characters", Codes::Character},
    ClassTerm{u"word", u"words", Codes::Word},
    ClassTerm{u"paragraph", u"paragraphs", Codes::Paragraph},
    ClassTerm{u"text item", u"text items", Codes::TextItem},
    ClassTerm{u"month", u"months", Codes::Month},
    ClassTerm{u"weekday", u"weekdays", Codes::Weekday},
    ClassTerm{u"property", u"properties", Codes::Property},
};

struct ConstantTerm {
    std::u16string_view name;
    FourCharCode code;
};

// Names are kept in their display spelling, capitals included, because ConstantName returns them
// as they stand.
constexpr std::array kConstantTerms = {
    ConstantTerm{u"yes", Codes::Yes},
    ConstantTerm{u"no", Codes::No},
    ConstantTerm{u"ask", Codes::Ask},
    ConstantTerm{u"case", Codes::Case},
    ConstantTerm{u"white space", Codes::WhiteSpace},
    ConstantTerm{u"diacriticals", Codes::Diacriticals},
    ConstantTerm{u"hyphens", Codes::Hyphens},
    ConstantTerm{u"punctuation", Codes::Punctuation},
    ConstantTerm{u"numeric strings", Codes::NumericStrings},
    ConstantTerm{u"expansion", Codes::Expansion},
    ConstantTerm{u"application responses", Codes::ApplicationResponses},
    ConstantTerm{u"AppleScript", FOUR_CHAR_CODE("ascr")},
    ConstantTerm{u"January", FOUR_CHAR_CODE("jan ")},
    ConstantTerm{u"February", FOUR_CHAR_CODE("feb ")},
    ConstantTerm{u"March", FOUR_CHAR_CODE("mar ")},
    ConstantTerm{u"April", FOUR_CHAR_CODE("apr ")},
    ConstantTerm{u"May", FOUR_CHAR_CODE("may ")},
    ConstantTerm{u"June", FOUR_CHAR_CODE("jun ")},
    ConstantTerm{u"July", FOUR_CHAR_CODE("jul ")},
    ConstantTerm{u"August", FOUR_CHAR_CODE("aug ")},
    ConstantTerm{u"September", FOUR_CHAR_CODE("sep ")},
    ConstantTerm{u"October", FOUR_CHAR_CODE("oct ")},
    ConstantTerm{u"November", FOUR_CHAR_CODE("nov ")},
    ConstantTerm{u"December", FOUR_CHAR_CODE("dec ")},
    ConstantTerm{u"Sunday", FOUR_CHAR_CODE("sun ")},
    ConstantTerm{u"Monday", FOUR_CHAR_CODE("mon ")},
    ConstantTerm{u"Tuesday", FOUR_CHAR_CODE("tue ")},
    ConstantTerm{u"Wednesday", FOUR_CHAR_CODE("wed ")},
    ConstantTerm{u"Thursday", FOUR_CHAR_CODE("thu ")},
    ConstantTerm{u"Friday", FOUR_CHAR_CODE("fri ")},
    ConstantTerm{u"Saturday", FOUR_CHAR_CODE("sat ")},
};

// Position is meaning here: the index plus 1 is the month number, so the order must stay January
// to December.
constexpr std::array<FourCharCode, 12> kMonths = {FOUR_CHAR_CODE("jan "), FOUR_CHAR_CODE("feb "), FOUR_CHAR_CODE("mar "), FOUR_CHAR_CODE("apr "), FOUR_CHAR_CODE("may "), FOUR_CHAR_CODE("jun "),
    FOUR_CHAR_CODE("jul "), FOUR_CHAR_CODE("aug "), FOUR_CHAR_CODE("sep "), FOUR_CHAR_CODE("oct "), FOUR_CHAR_CODE("nov "), FOUR_CHAR_CODE("dec ")};
// Sunday comes first and is therefore weekday 1; Saturday is 7.
constexpr std::array<FourCharCode, 7> kWeekdays = {FOUR_CHAR_CODE("sun "), FOUR_CHAR_CODE("mon "), FOUR_CHAR_CODE("tue "), FOUR_CHAR_CODE("wed "), FOUR_CHAR_CODE("thu "), FOUR_CHAR_CODE("fri "), FOUR_CHAR_CODE("sat ")};

}  // namespace

// The table's names are compared as they stand, so the argument must already be in lower case.
// *plural is written only when a term is found; on nullopt it keeps its old value.
std::optional<FourCharCode> ClassCodeForName(std::u16string_view foldedName, bool* plural)
{
    for (const auto& term : kClassTerms) {
        if (term.name == foldedName) {
            if (plural)
                *plural = false;
            return term.code;
        }
        // Without the empty test, an empty name would match the first term that has no plural.
        if (!term.plural.empty() && term.plural == foldedName) {
            if (plural)
                *plural = true;
            return term.code;
        }
    }
    return std::nullopt;
}

// Synonyms are not preserved: "string" looks up Codes::Text, which comes back as "text". A code
// unknown to both the table and the switch gives an empty string, which callers must expect.
std::u16string ClassName(FourCharCode code)
{
    for (const auto& term : kClassTerms)
        if (term.code == code)
            return std::u16string(term.name);
    // Reached only by codes that have no table entry; these have a name to display but cannot be
    // looked up from here by ClassCodeForName.
    switch (code) {
    case Codes::String:
    case Codes::UnicodeText:
        return u"text";
    case Codes::MissingValue:
        return u"missing value";
    case FOUR_CHAR_CODE("type"):
        return u"class";
    default:
        return {};
    }
}

// Falls back to the singular when no entry for the code has a plural, so Codes::Data gives "data".
std::u16string PluralClassName(FourCharCode code)
{
    for (const auto& term : kClassTerms)
        if (term.code == code && !term.plural.empty())
            return std::u16string(term.plural);
    return ClassName(code);
}

std::optional<FourCharCode> ConstantCodeForName(std::u16string_view foldedName)
{
    // The table's spelling is folded for the comparison but the argument is not: "january" finds
    // its code, "January" does not.
    for (const auto& term : kConstantTerms)
        if (FoldCase(term.name) == foldedName)
            return term.code;
    return std::nullopt;
}

std::u16string ConstantName(FourCharCode code)
{
    for (const auto& term : kConstantTerms)
        if (term.code == code)
            return std::u16string(term.name);
    return {};
}

// A number outside 1 to 12 gives 0, and MonthNumber answers 0 for a code that is no month, so 0
// means "none" in both directions.
FourCharCode MonthCode(int month)
{
    return (month >= 1 && month <= 12) ? kMonths[month - 1] : 0;
}

int MonthNumber(FourCharCode code)
{
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i] == code)
            return int(i) + 1;
    return 0;
}

FourCharCode WeekdayCode(int weekday)
{
    return (weekday >= 1 && weekday <= 7) ? kWeekdays[weekday - 1] : 0;
}

int WeekdayNumber(FourCharCode code)
{
    for (size_t i = 0; i < kWeekdays.size(); ++i)
        if (kWeekdays[i] == code)
            return int(i) + 1;
    return 0;
}

// Takes the bytes from the highest down, so the code for January gives "jan " with its trailing
// space. The result is always four code units long, even when a byte is zero.
std::u16string RawCodeText(FourCharCode code)
{
    std::u16string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        text.push_back(byte);  // the codes of the language's terms are ASCII
    }
    return text;
}

}  // namespace AppleScript
