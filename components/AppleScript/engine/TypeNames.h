#pragma once
// The language's built-in class and constant terms and their four-character codes: what
// "as integer", "class of x", "considering case" and the display of such values use.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace AppleScript {

namespace Codes {
constexpr FourCharCode Integer = FOUR_CHAR_CODE("long");
constexpr FourCharCode Real = FOUR_CHAR_CODE("doub");
constexpr FourCharCode Number = FOUR_CHAR_CODE("nmbr");
constexpr FourCharCode Text = FOUR_CHAR_CODE("ctxt");
constexpr FourCharCode String = FOUR_CHAR_CODE("TEXT");
constexpr FourCharCode UnicodeText = FOUR_CHAR_CODE("utxt");
constexpr FourCharCode List = FOUR_CHAR_CODE("list");
constexpr FourCharCode Record = FOUR_CHAR_CODE("reco");
constexpr FourCharCode Boolean = FOUR_CHAR_CODE("bool");
constexpr FourCharCode Date = FOUR_CHAR_CODE("ldt ");
constexpr FourCharCode Class = FOUR_CHAR_CODE("pcls");
constexpr FourCharCode Constant = FOUR_CHAR_CODE("enum");
constexpr FourCharCode Script = FOUR_CHAR_CODE("scpt");
constexpr FourCharCode Handler = FOUR_CHAR_CODE("hand");
constexpr FourCharCode Reference = FOUR_CHAR_CODE("obj ");
constexpr FourCharCode Alias = FOUR_CHAR_CODE("alis");
constexpr FourCharCode File = FOUR_CHAR_CODE("file");
constexpr FourCharCode FileURL = FOUR_CHAR_CODE("furl");
constexpr FourCharCode Data = FOUR_CHAR_CODE("rdat");
constexpr FourCharCode Anything = FOUR_CHAR_CODE("****");
constexpr FourCharCode Item = FOUR_CHAR_CODE("cobj");
constexpr FourCharCode Character = FOUR_CHAR_CODE("cha ");
constexpr FourCharCode Word = FOUR_CHAR_CODE("cwor");
constexpr FourCharCode Paragraph = FOUR_CHAR_CODE("cpar");
constexpr FourCharCode TextItem = FOUR_CHAR_CODE("citm");
constexpr FourCharCode MissingValue = FOUR_CHAR_CODE("msng");
constexpr FourCharCode Month = FOUR_CHAR_CODE("mnth");
constexpr FourCharCode Weekday = FOUR_CHAR_CODE("wkdy");
constexpr FourCharCode Property = FOUR_CHAR_CODE("prop");
constexpr FourCharCode Variable = FOUR_CHAR_CODE("vars");
// Ordinals and insertion positions used as key data of references.
constexpr FourCharCode First = FOUR_CHAR_CODE("firs");
constexpr FourCharCode Last = FOUR_CHAR_CODE("last");
constexpr FourCharCode Middle = FOUR_CHAR_CODE("midd");
constexpr FourCharCode Some = FOUR_CHAR_CODE("any ");
constexpr FourCharCode Beginning = FOUR_CHAR_CODE("bgng");
constexpr FourCharCode End = FOUR_CHAR_CODE("end ");
// Considering/ignoring attributes.
constexpr FourCharCode Case = FOUR_CHAR_CODE("case");
constexpr FourCharCode WhiteSpace = FOUR_CHAR_CODE("whit");
constexpr FourCharCode Diacriticals = FOUR_CHAR_CODE("diac");
constexpr FourCharCode Hyphens = FOUR_CHAR_CODE("hyph");
constexpr FourCharCode Punctuation = FOUR_CHAR_CODE("punc");
constexpr FourCharCode NumericStrings = FOUR_CHAR_CODE("nume");
constexpr FourCharCode Expansion = FOUR_CHAR_CODE("expa");
constexpr FourCharCode ApplicationResponses = FOUR_CHAR_CODE("rmte");
constexpr FourCharCode Yes = FOUR_CHAR_CODE("yes ");
constexpr FourCharCode No = FOUR_CHAR_CODE("no  ");
constexpr FourCharCode Ask = FOUR_CHAR_CODE("ask ");
}  // namespace Codes

// Class terms by their (case-folded) name, singular or plural ("integer", "items",
// "text item"); plural tells which one was matched.
std::optional<FourCharCode> ClassCodeForName(std::u16string_view foldedName, bool* plural = nullptr);
// The name a class value displays with; empty for a code without a term.
std::u16string ClassName(FourCharCode code);
std::u16string PluralClassName(FourCharCode code);

std::optional<FourCharCode> ConstantCodeForName(std::u16string_view foldedName);
std::u16string ConstantName(FourCharCode code);

// Months are constants FOUR_CHAR_CODE("jan ")…FOUR_CHAR_CODE("dec "), weekdays FOUR_CHAR_CODE("mon ")…FOUR_CHAR_CODE("sun "); numbered from 1.
FourCharCode MonthCode(int month);
int MonthNumber(FourCharCode code);  // 0 when not a month
FourCharCode WeekdayCode(int weekday);  // 1 Sunday … 7 Saturday
int WeekdayNumber(FourCharCode code);

// «class abcd»: the raw form for codes without a term.
std::u16string RawCodeText(FourCharCode code);

}  // namespace AppleScript
