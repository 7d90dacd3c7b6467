// The language's documented behaviour, one table per construct area: script text and the
// displayed result, or the error number and message it must produce.

#include "ScriptRunner.h"

#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using AppleScriptTests::ExpectOutcomes;
using AppleScriptTests::RunScript;

// A literal is a complete script here, so each row exercises the parser and the display together.
// Display picks one spelling for several inputs: `1e20` comes back as `1.0E+20`, `string` as
// `text`, and the slash, ISO and long date forms all come back in the long form with a 24-hour
// clock, so 4:00 PM reads 16:00:00.
TEST(Literals, DisplayInLiteralSyntax)
{
    // Both columns are C++ literals, so a quote inside the script's own text needs two levels of
    // escaping. Display escapes quotes and backslashes but writes control characters raw, which is
    // why the row with return and tab expects the bare characters. Reals show at most twelve
    // decimals with trailing zeros dropped: `pi` would end in ...653590, so it shows
    // 3.14159265359. An empty script has an empty result.
    ExpectOutcomes({
        {"42", "42"},
        {"-7", "-7"},
        {"3.0", "3.0"},
        {"0.5", "0.5"},
        {"1.0E+9", "1.0E+9"},
        {"1e20", "1.0E+20"},
        {"12345.678", "1.2345678E+4"},
        {"\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
        {"{1, 2, \"a\"}", "{1, 2, \"a\"}"},
        {"{a:1, b:\"x\"}", "{a:1, b:\"x\"}"},
        {"{}", "{}"},
        {"{|my key|:1}", "{|my key|:1}"},
        {"true", "true"},
        {"missing value", "missing value"},
        {"«data utxt0041»", "«data utxt0041»"},
        {"«class abcd»", "«class abcd»"},
        {"integer", "integer"},
        {"string", "text"},
        {"date \"Saturday, December 12, 2026 at 16:00:00\"", "date \"Saturday, December 12, 2026 at 16:00:00\""},
        {"date \"12/12/2026 4:00 PM\"", "date \"Saturday, December 12, 2026 at 16:00:00\""},
        {"date \"2024-02-29\"", "date \"Thursday, February 29, 2024 at 00:00:00\""},
        {"POSIX file \"/tmp/x\"", "POSIX file \"/tmp/x\""},
        {"pi", "3.14159265359"},
        {"\"a\" & return & tab", "\"a\r\t\""},
        {"case", "case"},
        {"December", "December"},
        {"", ""},
    });
}

// Integers and reals stay distinct. Adding, subtracting and multiplying integers gives an integer
// until the result passes 536870911 in size, where it becomes a real instead of wrapping:
// 536870911 + 1 shows as 5.36870912E+8. Both `/` and `^` give reals even for whole results, so 6 /
// 2 is 3.0. `div` truncates toward zero (-7 div 2 is -3, not -4) and `mod` takes the sign of its
// left operand, so 7 mod -2 is 1.
TEST(Arithmetic, FollowsTheLanguagesRules)
{
    // Precedence shows in two rows: `^` groups to the right, so 2 ^ 3 ^ 2 is 2 ^ 9 = 512.0, and
    // the unary minus binds tighter than `^`, so -2 ^ 2 is 4.0. The zero-division messages quote
    // the operand as the operator sees it, 1.0 for `/` and 1 for `div`. Numeric text and one-item
    // lists coerce to numbers, while a two-item list raises -1700. 9999.5 and 0.001 display
    // plainly, but 0.0001 takes an exponent.
    ExpectOutcomes({
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 / 2", "3.5"},
        {"6 / 2", "3.0"},
        {"7 div 2", "3"},
        {"-7 div 2", "-3"},
        {"-7 mod 2", "-1"},
        {"7 mod -2", "1"},
        {"7.5 mod 2", "1.5"},
        {"2 ^ 3", "8.0"},
        {"2 ^ 3 ^ 2", "512.0"},
        {"-2 ^ 2", "4.0"},
        {"536870911 + 1", "5.36870912E+8"},
        {"-536870911 - 1", "-5.36870912E+8"},
        {"100000 * 100000", "1.0E+10"},
        {"1 / 3", "0.333333333333"},
        {"1000 / 3", "333.333333333333"},
        {"2 ^ 0.5", "1.414213562373"},
        {"9999.5", "9999.5"},
        {"0.0001", "1.0E-4"},
        {"0.001", "0.001"},
        {"\"2\" + 3", "5"},
        {"{4} * 2", "8"},
        {"1 / 0", "error -2701: Can’t divide 1.0 by zero."},
        {"1 div 0", "error -2701: Can’t divide 1 by zero."},
        {"\"abc\" + 1", "error -1700: Can’t make \"abc\" into type number."},
        {"{1, 2} + 1", "error -1700: Can’t make {1, 2} into type number."},
        {"missing value + 1", "error -1700: Can’t make missing value into type number."},
        {"- \"5\"", "-5"},
        {"10 ^ 400", "error -2702: The result of a numeric operation was too large."},
    });
}

// Equality does not coerce between text and number, so 1 = "1" is false, though 1 = 1.0 is true.
// Ordering does coerce, and the left operand decides how: "10" > "9" compares texts and is false
// because "1" sorts before "9", while 10 > "9" compares numbers and is true. Text comparison
// ignores case by default.
TEST(Comparison, EnglishAndSymbolicForms)
{
    // `and` and `or` must stop once the left operand decides; otherwise `false and (1 / 0)` would
    // raise -2701. `contains` on lists looks for a consecutive run, so {1, 2, 3} contains {2, 3}
    // but not {3, 2}, and a bare value counts as a one-item list. Records compare by label,
    // whatever the order of their fields. `not` binds looser than `=`: `not 1 = 2` is not (1 = 2),
    // which is true, whereas (not 1) = 2 could not be.
    ExpectOutcomes({
        {"1 = 1.0", "true"},
        {"\"abc\" = \"ABC\"", "true"},
        {"1 = \"1\"", "false"},
        {"1 is not 2", "true"},
        {"1 isn't 1", "false"},
        {"1 ≠ 2", "true"},
        {"3 is equal to 3", "true"},
        {"3 equals 4", "false"},
        {"2 does not equal 2", "false"},
        {"1 < 2", "true"},
        {"2 <= 2", "true"},
        {"3 ≥ 4", "false"},
        {"5 is greater than 4", "true"},
        {"5 is less than or equal to 4", "false"},
        {"5 is greater than or equal to 5", "true"},
        {"4 is not greater than 5", "true"},
        {"\"apple\" comes before \"banana\"", "true"},
        {"\"b\" comes after \"a\"", "true"},
        {"\"10\" > \"9\"", "false"},
        {"10 > \"9\"", "true"},
        {"\"abc\" contains \"b\"", "true"},
        {"\"abc\" does not contain \"d\"", "true"},
        {"{1, 2, 3} contains 2", "true"},
        {"{1, 2, 3} contains {2, 3}", "true"},
        {"{1, 2, 3} contains {3, 2}", "false"},
        {"2 is in {1, 2}", "true"},
        {"\"z\" is not in \"abc\"", "true"},
        {"\"hello\" starts with \"he\"", "true"},
        {"\"hello\" begins with \"HE\"", "true"},
        {"\"hello\" ends with \"lo\"", "true"},
        {"{1, 2, 3} starts with 1", "true"},
        {"{1, 2, 3} ends with {2, 3}", "true"},
        {"{a:1, b:2} contains {b:2}", "true"},
        {"{1, {2}} = {1, {2}}", "true"},
        {"{a:1, b:2} = {b:2, a:1}", "true"},
        {"true and false", "false"},
        {"true or false", "true"},
        {"not true", "false"},
        {"false and (1 / 0)", "false"},
        {"true or (1 / 0)", "true"},
        {"1 < 2 and 3 > 2", "true"},
        {"not 1 = 2", "true"},
        {"{1} < {2}", "true"},
        {"\"a\" < 1", "false"},
    });
}

// Text on the left turns the right operand into text, a record on the left needs a record on the
// right, and a number or list on the left gives a list. Swapping the operands can therefore change
// the class of the result: "a" & 1 is "a1", while 1 & "a" is {1, "a"}.
TEST(Concatenation, ByTheClassOfTheLeftOperand)
{
    // A list on the right is spliced in one level deep, so {1} & {{2}} gains the inner {2} as a
    // single item. When both records have a label, the left value wins: {a:1} & {a:2, c:3} keeps
    // a:1 and takes over only c.
    ExpectOutcomes({
        {"\"a\" & \"b\"", "\"ab\""},
        {"\"a\" & 1", "\"a1\""},
        {"\"x\" & 1.5", "\"x1.5\""},
        {"1 & 2", "{1, 2}"},
        {"1 & \"a\"", "{1, \"a\"}"},
        {"{1} & {2, 3}", "{1, 2, 3}"},
        {"{1} & 2", "{1, 2}"},
        {"{1} & {{2}}", "{1, {2}}"},
        {"{a:1} & {b:2}", "{a:1, b:2}"},
        {"{a:1} & {a:2, c:3}", "{a:1, c:3}"},
        {"\"n=\" & {1, 2}", "\"n=12\""},
        {"{a:1} & 2", "error -1700: Can’t make 2 into type record."},
    });
}

TEST(Coercions, BetweenTheLanguagesClasses)
{
    // Lists become text by flattening, so {1, {2, 3}} gives "123". If a nested item cannot be
    // converted, the message quotes the whole outer list and not the inner record. Text that is no
    // valid date has its own number, -30720, but a value of the wrong class, as in `1 as date`,
    // gives -1700. In `1 as 2` it is the right operand that fails, because it has to be a class.
    ExpectOutcomes({
        {"\"12\" as integer", "12"},
        {"\"3.7\" as integer", "4"},
        {"2.5 as integer", "2"},
        {"3.5 as integer", "4"},
        {"\" 42 \" as number", "42"},
        {"\"1e3\" as number", "1000.0"},
        {"\"abc\" as integer", "error -1700: Can’t make \"abc\" into type integer."},
        {"\"\" as number", "error -1700: Can’t make \"\" into type number."},
        {"1.0E+10 as integer", "error -1700: Can’t make 1.0E+10 into type integer."},
        {"5 as real", "5.0"},
        {"5 as text", "\"5\""},
        {"1.0E+9 as text", "\"1.0E+9\""},
        {"3.0 as string", "\"3.0\""},
        {"0.5 as Unicode text", "\"0.5\""},
        {"true as text", "\"true\""},
        {"\"true\" as boolean", "true"},
        {"0 as boolean", "false"},
        {"{5} as integer", "5"},
        {"{\"a\", \"b\"} as text", "\"ab\""},
        {"{1, {2, 3}} as text", "\"123\""},
        {"{a:1, b:2} as list", "{1, 2}"},
        {"\"abc\" as list", "{\"abc\"}"},
        {"3 as list", "{3}"},
        {"{a:1} as text", "error -1700: Can’t make {a:1} into type text."},
        {"{1, {a:1}} as text", "error -1700: Can’t make {1, {a:1}} into type text."},
        {"integer as text", "\"integer\""},
        {"missing value as text", "\"missing value\""},
        {"«data utxt00410042» as text", "\"AB\""},
        {"\"/tmp\" as POSIX file", "POSIX file \"/tmp\""},
        {"December as integer", "12"},
        {"12 as month", "December"},
        {"{1, 2} as integer", "error -1700: Can’t make {1, 2} into type integer."},
        {"1 as date", "error -1700: Can’t make 1 into type date."},
        {"\"garbage\" as date", "error -30720: Invalid date and time date \"garbage\"."},
        {"1 as 2", "error -1700: Can’t make 2 into type class."},
    });
}

// `class of` looks through a reference: for `a reference to x` it reports the class of the value
// in x, integer, and not a reference class. Months have a class of their own, while a word such as
// `case` is a constant.
TEST(ClassOf, ReportsTheLanguagesClasses)
{
    // The handler row writes f without parentheses, which yields the handler itself as a value
    // instead of calling it.
    ExpectOutcomes({
        {"class of 1", "integer"},
        {"class of 1.5", "real"},
        {"class of \"a\"", "text"},
        {"class of {}", "list"},
        {"class of {a:1}", "record"},
        {"class of true", "boolean"},
        {"class of integer", "class"},
        {"class of (date \"1/1/2020\")", "date"},
        {"class of me", "script"},
        {"class of case", "constant"},
        {"class of December", "month"},
        {"class of «data rdat00»", "data"},
        {"on f()\nend f\nclass of f", "handler"},
        {"set x to 1\nclass of (a reference to x)", "integer"},
    });
}

// Positions count from 1, and negative ones from the end. Zero and positions past the end raise
// -1728, and the message quotes the element as the script wrote it, so `first item of {}` is not
// reworded as item 1. The bounds of a range may come in either order: items 3 thru 2 gives the
// same {2, 3} as items 2 thru 3.
TEST(Elements, OfListsAndTexts)
{
    // With an even count `middle` takes the lower of the two central items, so item 2 of four. A
    // class name filters: `number` accepts integers and reals, `integers` leaves 2.5 out. Words
    // keep an inner apostrophe or decimal point, as in It's and 3.5. A record's own field hides a
    // built-in property, so class of {class:1} is 1. The row with i = 3 takes positions from a
    // variable and an expression: item 3 is 6 and item i - 1 is 5.
    ExpectOutcomes({
        {"item 2 of {1, 2, 3}", "2"},
        {"set i to 3\nset L to {4, 5, 6}\n{item i of L, item (i - 1) of L, items 1 thru i of L, character i of \"abc\"}", "{6, 5, {4, 5, 6}, \"c\"}"},
        {"item -1 of {1, 2, 3}", "3"},
        {"items 2 thru 3 of {1, 2, 3, 4}", "{2, 3}"},
        {"items 3 thru 2 of {1, 2, 3, 4}", "{2, 3}"},
        {"items -2 thru -1 of {1, 2, 3}", "{2, 3}"},
        {"every item of {1, 2}", "{1, 2}"},
        {"first item of {7, 8, 9}", "7"},
        {"last item of {7, 8, 9}", "9"},
        {"middle item of {1, 2, 3, 4}", "2"},
        {"third item of {7, 8, 9}", "9"},
        {"rest of {1, 2, 3}", "{2, 3}"},
        {"reverse of {1, 2, 3}", "{3, 2, 1}"},
        {"length of {1, 2, 3}", "3"},
        {"count {1, 2, 3}", "3"},
        {"count of \"hello\"", "5"},
        {"count items of {1, 2}", "2"},
        {"number of items in {1, 2, 3}", "3"},
        {"integers of {1, \"a\", 2.5, 3}", "{1, 3}"},
        {"strings of {1, \"a\", 2.5, \"b\"}", "{\"a\", \"b\"}"},
        {"every number of {1, \"a\", 2.5}", "{1, 2.5}"},
        {"some item of {5}", "5"},
        {"item 1 of item 2 of {1, {2, 3}}", "2"},
        {"{1, {2, 3}}'s item 2's item 2", "3"},
        {"item 5 of {1, 2}", "error -1728: Can’t get item 5 of {1, 2}."},
        {"item 0 of {1, 2}", "error -1728: Can’t get item 0 of {1, 2}."},
        {"first item of {}", "error -1728: Can’t get first item of {}."},
        {"rest of {}", "error -1728: Can’t get rest of {}."},
        {"character 2 of \"hello\"", "\"e\""},
        {"characters of \"abc\"", "{\"a\", \"b\", \"c\"}"},
        {"characters 2 thru 3 of \"abcd\"", "{\"b\", \"c\"}"},
        {"text 2 thru 4 of \"abcdef\"", "\"bcd\""},
        {"text -3 thru -1 of \"abcdef\"", "\"def\""},
        {"last character of \"xyz\"", "\"z\""},
        {"words of \"Hello, world! It's 3.5 now\"", "{\"Hello\", \"world\", \"It's\", \"3.5\", \"now\"}"},
        {"word 2 of \"one two three\"", "\"two\""},
        {"paragraphs of (\"a\" & return & \"b\" & linefeed & \"c\")", "{\"a\", \"b\", \"c\"}"},
        {"count paragraphs of \"\"", "0"},
        {"length of \"héllo\"", "5"},
        {"id of \"A\"", "65"},
        {"character 9 of \"abc\"", "error -1728: Can’t get character 9 of \"abc\"."},
        {"item 2 of \"abc\"", "\"b\""},
        {"a of {a:1, b:2}", "1"},
        {"c of {a:1, b:2}", "error -1728: Can’t get c of {a:1, b:2}."},
        {"length of {a:1, b:2}", "2"},
        {"class of {class:1}", "1"},
    });
}

// One setting drives both directions: it splits a text into its text items and goes between the
// items when a list becomes text. With nothing set, a text splits into its single characters.
TEST(TextItems, SplitAndJoinWithTheDelimiters)
{
    // Whatever is assigned, the setting reads back as a list of texts: "/" becomes {"/"} and {1,
    // 2} becomes {"1", "2"}. With several delimiters each one splits, so "1-2+3" gives three
    // items. Two neighbouring delimiters enclose an empty item, which is why "a,b,,c" gives four.
    // A range of text items comes back as a list, not as a rejoined text.
    ExpectOutcomes({
        {"text items of \"a,b\"", "{\"a\", \",\", \"b\"}"},
        {"AppleScript's text item delimiters", "{\"\"}"},
        {"set AppleScript's text item delimiters to \",\"\ntext items of \"a,b,,c\"", "{\"a\", \"b\", \"\", \"c\"}"},
        {"set text item delimiters to \", \"\n{1, 2, 3} as text", "\"1, 2, 3\""},
        {"set text item delimiters to {\"-\", \"+\"}\ntext items of \"1-2+3\"", "{\"1\", \"2\", \"3\"}"},
        {"set text item delimiters to \":\"\ntext item 2 of \"a:b:c\"", "\"b\""},
        {"set text item delimiters to \":\"\ntext items 2 thru 3 of \"a:b:c\"", "{\"b\", \"c\"}"},
        {"set text item delimiters to \"/\"\ntext item delimiters", "{\"/\"}"},
        {"set text item delimiters to {1, 2}\ntext item delimiters", "{\"1\", \"2\"}"},
    });
}

// `set` gives a second name to the same list or record, so a change made through b shows in a.
// `copy` duplicates at depth: in the {1, {2}} row the inner list must be separate too. Variable
// names ignore case, and bars allow names with spaces.
TEST(Variables, SetCopyAndSharing)
{
    // Assignment replaces what exists but creates nothing: item 3 of a two-item list or a new
    // label in a record raises -10006. Lists grow through `end of` and `beginning of`. A reference
    // keeps the place and not the value, so it displays as `x of «script»` and writing its
    // contents changes x or the list item. `result` holds the previous statement's value: after 1
    // + 1, result * 10 is 20. A pattern longer than its list fails on the missing item with -1728.
    ExpectOutcomes({
        {"set x to 5\nx", "5"},
        {"set x to 5", "5"},
        {"set X to 5\nx", "5"},
        {"set |my var| to 2\n|my var| + 1", "3"},
        {"x", "error -2753: The variable x is not defined."},
        {"local x\nx", "error -2753: The variable x is not defined."},
        {"set {a, b} to {1, 2}\n{b, a}", "{2, 1}"},
        {"set {a, {b, c}} to {1, {2, 3}}\nc", "3"},
        {"set {a, b} to {1}", "error -1728: Can’t get item 2 of {1}."},
        {"set a to {1, 2}\nset b to a\nset item 1 of b to 9\na", "{9, 2}"},
        {"set a to {1, 2}\ncopy a to b\nset item 1 of b to 9\na", "{1, 2}"},
        {"set a to {1, {2}}\ncopy a to b\nset item 1 of item 2 of b to 9\na", "{1, {2}}"},
        {"set L to {1}\nset end of L to 2\nset beginning of L to 0\nL", "{0, 1, 2}"},
        {"set L to {1, 2, 3}\nset item -1 of L to 9\nL", "{1, 2, 9}"},
        {"set L to {1, 2, 3}\nset last item of L to 0\nL", "{1, 2, 0}"},
        {"set L to {1, 2}\nset item 3 of L to 0", "error -10006: Can’t set item 3 of {1, 2} to 0."},
        {"set s to \"abc\"\nset character 1 of s to \"x\"", "error -10006: Can’t set character 1 of \"abc\" to \"x\"."},
        {"set r to {a:1}\nset a of r to 2\nr", "{a:2}"},
        {"set r to {a:1}\nset b of r to 2", "error -10006: Can’t set b of {a:1} to 2."},
        {"set r to {a:1}\nset r2 to r\nset a of r2 to 5\nr", "{a:5}"},
        {"1 + 1\nresult * 10", "20"},
        {"get 3\nresult", "3"},
        {"set x to 1\nset y to a reference to x\nset contents of y to 7\nx", "7"},
        {"set x to 1\nset y to a reference to x\ncontents of y", "1"},
        {"set x to 1\nset y to a reference to x\ny", "x of «script»"},
        {"set L to {1, 2}\nset r to a reference to item 2 of L\nset contents of r to 5\nL", "{1, 5}"},
        {"set L to {1, 2}\na reference to item 2 of L", "item 2 of {1, 2}"},
        {"set d to date \"1/31/2026\"\nset day of d to 15\nd", "date \"Thursday, January 15, 2026 at 00:00:00\""},
        {"set 1 to 2", "error -10006: Can’t set 1 to 2."},
    });
}

// Lists large enough that their items live in buffers kept for reuse: a list built after
// another was dropped, one grown while a copy and a shared name hold it, and one grown at both
// ends, each keep exactly their own items.
TEST(Variables, LargeListsKeepTheirItems)
{
    // In the first script L is rebuilt three times and M is then filled with negatives; if M took
    // over a buffer L still uses, item 1 of L would read -1 instead of 1. In the second, the copy
    // stays at 30000 items while the shared name sees all 60000, with item 30000 unchanged. In the
    // third, prepending puts -6000 first and -1 at 6000, so 1 follows at 6001. Reversed, the list
    // starts 6000, 5999, 5998, and items 2 thru 3 are the last two of these.
    ExpectOutcomes({
        {"repeat 3 times\nset L to {}\nrepeat with i from 1 to 20000\nset end of L to i\nend repeat\nend repeat\n"
         "set M to {}\nrepeat with i from 1 to 20000\nset end of M to -i\nend repeat\n"
         "{count M, item 1 of M, item 20000 of M, item 1 of L, item -1 of L}",
            "{20000, -1, -20000, 1, 20000}"},
        {"set L to {}\nrepeat with i from 1 to 30000\nset end of L to i\nend repeat\n"
         "copy L to kept\nset shared to L\n"
         "repeat with i from 1 to 30000\nset end of L to 0\nend repeat\n"
         "{count kept, item -1 of kept, count shared, item 30000 of shared, item -1 of shared}",
            "{30000, 30000, 60000, 30000, 0}"},
        {"set L to {}\nrepeat with i from 1 to 6000\nset end of L to i\nset beginning of L to -i\nend repeat\n"
         "{count L, item 1 of L, item 6000 of L, item 6001 of L, item -1 of L, (items 2 thru 3 of reverse of L)}",
            "{12000, -6000, -1, 1, 6000, {5999, 5998}}"},
    });
}

// Date arithmetic works in seconds: one day's difference is 86400, and adding 2 * days to December
// 12 gives December 14. `time of` counts seconds since midnight, so 01:02:03 is 3600 + 120 + 3 =
// 3723. Dates with slashes are read month first.
TEST(Dates, FieldsAndArithmetic)
{
    // `hours` alone is the constant 3600, but `hours of d` reads the field. Weekdays number from
    // Sunday as 1, so a Friday gives 6. Setting the month keeps the day and rolls over: January 31
    // becomes February 31, and since February 2024 has 29 days the result is March 2. For the
    // current date only the class can be checked, since its value changes between runs.
    ExpectOutcomes({
        {"year of date \"December 12, 2026\"", "2026"},
        {"month of date \"December 12, 2026\"", "December"},
        {"weekday of date \"December 12, 2026\"", "Saturday"},
        {"time of date \"12/12/2026 01:02:03\"", "3723"},
        {"date string of date \"12/12/2026\"", "\"Saturday, December 12, 2026\""},
        {"time string of date \"12/12/2026 16:05:00\"", "\"16:05:00\""},
        {"(date \"12/12/2026\") + 2 * days", "date \"Monday, December 14, 2026 at 00:00:00\""},
        {"(date \"12/13/2026\") - (date \"12/12/2026\")", "86400"},
        {"(date \"1/1/2026\") < (date \"1/2/2026\")", "true"},
        {"class of (current date)", "date"},
        {"hours", "3600"},
        {"set d to date \"March 15, 2024 10:30:05\"\n{day of d, hours of d, minutes of d, seconds of d, weekday of d as integer}", "{15, 10, 30, 5, 6}"},
        {"set d to date \"January 31, 2024\"\nset month of d to February\nd", "date \"Saturday, March 2, 2024 at 00:00:00\""},
        {"(date \"March 15, 2024\") - 1 * weeks", "date \"Friday, March 8, 2024 at 00:00:00\""},
    });
}

// The value of the branch taken becomes the script's result. A condition is coerced to boolean, so
// 1 counts as true, while the text "x" raises -1700 instead of counting as false.
TEST(Conditionals, BlockOneLineAndElseIf)
{
    // The row that closes with a plain `end` shows that the word `if` after it is optional. The
    // one-line form takes no `end if`, so the x on the next line runs whatever the condition was.
    ExpectOutcomes({
        {"if 1 < 2 then\n\"yes\"\nelse\n\"no\"\nend if", "\"yes\""},
        {"if 1 > 2 then\n\"a\"\nelse if 2 > 1 then\n\"b\"\nelse\n\"c\"\nend if", "\"b\""},
        {"if false then\n1\nelse if false then\n2\nelse\n3\nend", "3"},
        {"set x to 0\nif true then set x to 5\nx", "5"},
        {"if 1 then\n2\nend if", "2"},
        {"if \"x\" then\n2\nend if", "error -1700: Can’t make \"x\" into type boolean."},
    });
}

// Integers held in locals take the interpreter's shortest paths (comparisons decided in an
// if, operators worked on the numbers, arguments bound straight into a handler's slots); each
// must give what the general path gives.
TEST(Conditionals, IntegerLocalsDecideAsValuesDo)
{
    // A local holding text must not slip into integer comparison: "10" < 9 compares as text and is
    // true, because "1" sorts before "9". Results past the integer range must still turn into
    // reals, and a zero divisor in `div` or `mod` must still raise -2701. Binding arguments
    // straight into slots must keep the count check, hence two(1) failing with -1721. In the last
    // row the called name is a local variable holding a handler, so h(1) has to call its value.
    ExpectOutcomes({
        {"set a to 3\nset b to 5\n{a < b, a ≤ b, a > b, a ≥ b, a = b, a ≠ b, a = 3, 5 ≠ b}",
            "{true, true, false, false, false, true, true, false}"},
        {"set r to {}\nrepeat with i from 1 to 4\nif i < 2 then\nset end of r to \"a\"\nelse if i = 2 then\nset end of r to \"b\"\n"
         "else if i ≥ 4 then\nset end of r to \"d\"\nelse\nset end of r to \"c\"\nend if\nend repeat\nr",
            "{\"a\", \"b\", \"c\", \"d\"}"},
        {"set x to 1.5\nif x < 2 then\n\"real\"\nend if", "\"real\""},
        {"set x to \"10\"\nif x < 9 then\n\"as text\"\nelse\n\"as number\"\nend if", "\"as text\""},
        {"set n to 0\nset m to 7\nm div n", "error -2701: Can’t divide 7 by zero."},
        {"set n to 0\nset m to 7\nm mod n", "error -2701: Can’t divide 7 by zero."},
        {"set m to 536870911\nset n to 1\nm + n", "5.36870912E+8"},
        {"set m to 100000\nm * m", "1.0E+10"},
        {"set a to 7\nset b to 2\na / b", "3.5"},
        {"on fib(n)\nif n < 2 then return n\nreturn fib(n - 1) + fib(n - 2)\nend fib\nfib(15)", "610"},
        {"on sum6(a, b, c, d, e, f)\nreturn a + b + c + d + e + f\nend sum6\nsum6(1, 2, 3, 4, 5, 6)", "21"},
        {"on two(a, b)\nreturn a\nend two\ntwo(1)", "error -1721: {1} doesn’t match the parameters {a, b} for two."},
        {"on keep(x)\nset y to x\nreturn y\nend keep\n{keep(1), keep(\"t\"), keep({2})}", "{1, \"t\", {2}}"},
        // Calls with no target that the script's own handlers do not answer look further.
        {"script A\non f(n)\nreturn \"A\" & n\nend f\nend script\nscript B\nproperty parent : A\non g()\nreturn f(1)\nend g\nend script\nB's g()",
            "\"A1\""},
        {"on outer(x)\nreturn x * 2\nend outer\nscript S\non f(y)\nreturn outer(y) + 1\nend f\nend script\nS's f(3)", "7"},
        {"on g(x)\nreturn x + 1\nend g\non f()\nset h to g\nreturn h(1)\nend f\nf()", "2"},
    });
}

// `repeat with x in` binds x to a reference to the item, not to its value. So x = "a" is false
// while contents of x = "a" is true, writing to contents changes the list itself, and x still
// displays as `item 1 of {1, 2, 3}` after the loop. Arithmetic and concatenation do use the value.
TEST(Repeats, EveryForm)
{
    // The end value is included, so 10 to 1 by -3 gives 10, 7, 4, 1. Without a negative step, a
    // loop from 3 to 1 runs zero times; it does not count down by itself. A fractional step makes
    // the whole sequence real, starting at 1.0. `while` and `until` test before the body: n goes
    // 0, 2, 4 and stops there. A `return` inside a loop leaves the handler too.
    ExpectOutcomes({
        {"set n to 0\nrepeat 3 times\nset n to n + 1\nend repeat\nn", "3"},
        {"set n to 0\nrepeat\nset n to n + 1\nif n = 5 then exit repeat\nend repeat\nn", "5"},
        {"set n to 0\nrepeat while n < 4\nset n to n + 1\nend repeat\nn", "4"},
        {"set n to 0\nrepeat until n ≥ 4\nset n to n + 2\nend repeat\nn", "4"},
        {"set s to 0\nrepeat with i from 1 to 10\nset s to s + i\nend repeat\ns", "55"},
        {"set L to {}\nrepeat with i from 10 to 1 by -3\nset end of L to i\nend repeat\nL", "{10, 7, 4, 1}"},
        {"set L to {}\nrepeat with i from 1 to 2 by 0.5\nset end of L to i\nend repeat\nL", "{1.0, 1.5, 2.0}"},
        {"set L to {}\nrepeat with i from 3 to 1\nset end of L to i\nend repeat\nL", "{}"},
        {"set s to 0\nrepeat with x in {1, 2, 3}\nset s to s + x\nend repeat\ns", "6"},
        {"repeat with x in {1, 2, 3}\nexit repeat\nend repeat\nx", "item 1 of {1, 2, 3}"},
        {"set found to false\nrepeat with x in {\"a\", \"b\"}\nif x = \"a\" then set found to true\nend repeat\nfound", "false"},
        {"set found to false\nrepeat with x in {\"a\", \"b\"}\nif contents of x = \"a\" then set found to true\nend repeat\nfound", "true"},
        {"set L to {1, 2}\nrepeat with x in L\nset contents of x to x * 10\nend repeat\nL", "{10, 20}"},
        {"set s to \"\"\nrepeat with c in \"abc\"\nset s to c & s\nend repeat\ns", "\"cba\""},
        {"on f()\nrepeat with i from 1 to 10\nif i = 3 then return i\nend repeat\nend f\nf()", "3"},
        {"repeat \"x\" times\nend repeat", "error -1700: Can’t make \"x\" into type integer."},
    });
}

// An `error` without a number gets -2700. One with a number but no text gets a generic message
// naming the number, except -128, which has its own wording, "User canceled." The from, partial
// result and to values travel with the error and are handed to the matching labels of `on error`.
TEST(Errors, TryErrorAndTheirLabels)
{
    // Errors raised by the interpreter fill the same labels: a failed `item 3 of {1}` hands the
    // specifier itself to `from`, and a failed coercion hands the wanted class to `to`. A `try`
    // without `on error` swallows the error, so "after" is reached, while an error raised inside
    // an `on error` block leaves that `try`. Endless recursion has to end as error -2706, which a
    // script can be told about, and not as a crash of the process.
    ExpectOutcomes({
        {"try\nerror \"boom\"\non error msg\nmsg\nend try", "\"boom\""},
        {"try\nerror \"boom\" number 42\non error msg number n\n{msg, n}\nend try", "{\"boom\", 42}"},
        {"try\nerror number 42\non error msg\nmsg\nend try", "\"An error of type 42 has occurred.\""},
        {"try\nerror \"x\" from {1} partial result {2} to integer\non error m number n from o partial result p to t\n{o, p, t}\nend try",
            "{{1}, {2}, integer}"},
        {"try\nitem 3 of {1}\non error msg number n from o\n{n, msg, o}\nend try",
            "{-1728, \"Can’t get item 3 of {1}.\", item 3 of {1}}"},
        {"try\n\"a\" as integer\non error number n to t\n{n, t}\nend try", "{-1700, integer}"},
        {"try\n1 / 0\nend try\n\"ok\"", "\"ok\""},
        {"error \"plain\"", "error -2700: plain"},
        {"error \"user\" number -128", "error -128: user"},
        {"error number -128", "error -128: User canceled."},
        {"try\nerror \"a\"\non error\nerror \"b\"\nend try", "error -2700: b"},
        {"try\ntry\nerror \"inner\" number 5\nend try\n\"after\"\non error\n\"outer\"\nend try", "\"after\""},
        {"try\nerror 3\non error e\nclass of e\nend error", "text"},
        {"foo()", "error -1708: «script» doesn’t understand the “foo” message."},
        {"on f(a, b)\nend f\nf(1)", "error -1721: {1} doesn’t match the parameters {a, b} for f."},
        {"on f()\nf()\nend f\nf()", "error -2706: Stack overflow."},
    });
}

// By default only case is ignored among the attributes tried here: "a b" = "ab" and "résumé" =
// "resume" are both false until a block says otherwise. The attributes last as long as the block,
// so after `end considering` "a" = "A" is true again.
TEST(Considering, AttributesChangeTextComparison)
{
    // `considering numeric strings` compares digits by value, making "10" > "9" true where plain
    // text order makes it false. `but ignoring` sets both kinds in one block: the space is skipped
    // while case still counts, hence {true, false}. `contains` follows the attributes just as `=`
    // does.
    ExpectOutcomes({
        {"considering case\n\"a\" = \"A\"\nend considering", "false"},
        {"ignoring white space\n\"a b\" = \"ab\"\nend ignoring", "true"},
        {"\"a b\" = \"ab\"", "false"},
        {"ignoring punctuation\n\"a.b!\" = \"ab\"\nend ignoring", "true"},
        {"ignoring hyphens\n\"a-b\" = \"ab\"\nend ignoring", "true"},
        {"ignoring diacriticals\n\"résumé\" = \"resume\"\nend ignoring", "true"},
        {"\"résumé\" = \"resume\"", "false"},
        {"considering numeric strings\n\"10\" > \"9\"\nend considering", "true"},
        {"considering case but ignoring white space\n{\"A b\" = \"Ab\", \"a\" = \"A\"}\nend considering", "{true, false}"},
        {"considering case\n\"ABC\" contains \"b\"\nend considering", "false"},
        {"considering case\nset x to 1\nend considering\n\"a\" = \"A\"", "true"},
        {"ignoring application responses\n1\nend ignoring", "1"},
    });
}

// Handlers are known before the first statement runs, so a call may stand above its definition. A
// variable set at the top level is not visible inside a handler and gives -2753 there, unless it
// is declared global or is a property. The same holds the other way: a handler's local is unknown
// outside. Without a `return` the last statement's value is the result, while a bare `return`
// gives none, shown as empty text.
TEST(Handlers, PositionalLabeledAndGiven)
{
    // `with reversed` passes true to the label and `without reversed` passes false, hence {2, 1}.
    // Arguments are shared and not copied, so appending to x inside show changes the caller's L to
    // {1, 3}. `continue quit` and `continue run` must return quietly when no parent handler
    // answers, or "quitting" would never be reached. Two handlers of one name are refused with
    // -2752; the later one does not silently win. Properties keep their value between calls: bump
    // twice takes 10 to 12.
    ExpectOutcomes({
        {"on add(a, b)\nreturn a + b\nend add\nadd(2, 3)", "5"},
        {"add(2, 3)\non add(a, b)\na + b\nend add", "5"},
        {"on f()\n\"implicit\"\nend f\nf()", "\"implicit\""},
        {"to greet(name)\nreturn \"hi \" & name\nend greet\ngreet(\"bo\")", "\"hi bo\""},
        {"on fact(n)\nif n ≤ 1 then return 1\nreturn n * fact(n - 1)\nend fact\nfact(10)", "3628800"},
        {"on area of s\nreturn s * s\nend area\narea of 3", "9"},
        {"on span from a to b\nreturn b - a\nend span\nspan from 2 to 10", "8"},
        {"on distance from a onto b\nreturn b - a\nend distance\ndistance from 2 onto 10", "8"},
        {"on wrap for t given prefix:p, suffix:s\nreturn p & t & s\nend wrap\nwrap for \"x\" given prefix:\"<\", suffix:\">\"", "\"<x>\""},
        {"on pick from L given reversed:r\nif r then return last item of L\nreturn first item of L\nend pick\n{(pick from {1, 2} with reversed), (pick from {1, 2} without reversed)}", "{2, 1}"},
        {"on show(x)\nset end of x to 3\nend show\nset L to {1}\nshow(L)\nL", "{1, 3}"},
        {"property p : 10\non getP()\nreturn p\nend getP\ngetP()", "10"},
        {"property p : 10\non bump()\nset p to p + 1\nend bump\nbump()\nbump()\np", "12"},
        {"set x to 1\non f()\nreturn x\nend f\nf()", "error -2753: The variable x is not defined."},
        {"global g\nset g to 4\non f()\nreturn g * 2\nend f\nf()", "8"},
        {"on f()\nglobal h\nset h to 3\nend f\nf()\non g()\nglobal h\nreturn h\nend g\ng()", "3"},
        {"on f()\nset y to 2\nend f\nf()\ny", "error -2753: The variable y is not defined."},
        {"on f(x)\nreturn my g(x)\nend f\non g(x)\nreturn x + 1\nend g\nf(1)", "2"},
        {"on run\n\"explicit run\"\nend run", "\"explicit run\""},
        {"on run argv\nreturn argv\nend run", "{}"},
        {"on quit\ncontinue quit\nreturn \"quitting\"\nend quit\nquit", "\"quitting\""},
        {"on open theItems\nreturn count theItems\nend open\nopen {1, 2}", "2"},
        {"on idle\nreturn 5\nend idle\nidle", "5"},
        {"script A\non run\nreturn \"A ran\"\nend run\nend script\nscript B\nproperty parent : A\non run\ncontinue run\nreturn \"B after \" & result\nend run\nend script\nrun B",
            "\"B after A ran\""},
        {"script B\non run\ncontinue run\nend run\nend script\nrun B", ""},
        {"on f()\nend f\non f()\nend f", "error -2752: The f handler is specified more than once."},
        {"on f()\nreturn\nend f\nf()", ""},
        {"log 1\n2", "2"},
    });
}

// A script's own top-level statements are its run handler; only a script without a run handler
// of its own runs its parent's, explicit or made of statements.
TEST(Handlers, AScriptsOwnStatementsAreItsRunHandlerBeforeItsParents)
{
    // Both parents return the same text and differ only in form, one with an `on run` handler and
    // one with a bare statement, so the cases can show that either form is inherited alike.
    const std::string explicitParent = "script P\non run\nreturn \"parent\"\nend run\nend script\n";
    const std::string implicitParent = "script P\nreturn \"parent\"\nend script\n";
    // `script` is a std::string because each case is joined from pieces at run time, while
    // `expected` can stay a pointer since it refers to literals. In the third and fourth cases the
    // child has only a property or a handler; neither counts as a statement to run, so the
    // parent's result comes through.
    const struct {
        std::string script;
        const char* expected;
    } cases[] = {
        {explicitParent + "script C\nproperty parent : P\nreturn \"child\"\nend script\nrun C", "\"child\""},
        {explicitParent + "script C\nproperty parent : P\nreturn \"child\"\nend script\ntell C to run", "\"child\""},
        {explicitParent + "script C\nproperty parent : P\nproperty x : 1\nend script\nrun C", "\"parent\""},
        {implicitParent + "script C\nproperty parent : P\non f()\nend f\nend script\nrun C", "\"parent\""},
        // Two generations: the middle one's statements come before the grandparent's handler.
        {explicitParent + "script M\nproperty parent : P\nreturn \"middle\"\nend script\n"
            "script C\nproperty parent : M\nend script\nrun C", "\"middle\""},
        // continue run reaches the parent's statements, not a grandparent's handler.
        {explicitParent + "script M\nproperty parent : P\nreturn \"middle\"\nend script\n"
            "script C\nproperty parent : M\non run\ncontinue run\nreturn \"child after \" & result\nend run\n"
            "end script\nrun C", "\"child after middle\""},
    };
    for (const auto& c : cases) {
        // The trace adds the script to a failure message. Without it a mismatch would name only
        // the line of the check, which is the same for each case.
        SCOPED_TRACE(c.script);
        // EXPECT_EQ records a mismatch and carries on, so one failing case does not hide those
        // after it.
        EXPECT_EQ(AppleScriptTests::RunScript(c.script).text, c.expected);
    }
}

// A tree without slot layouts (one made by other means than the parser and the storage
// reader) finds every local by name: handlers' frames then keep their locals in a map of
// their own, made when the first local comes. The results must be those of the slots.
namespace {

// Works in place and recursively, so the tree passed in is changed for good. Call it on a freshly
// compiled tree, before the interpreter loads it.
void StripSlotLayouts(AppleScript::Node& node)
{
    // The condition guards only the slotScope line. A real literal keeps that field, but its slot
    // is still reset and its children are still visited.
    if (node.kind != AppleScript::NodeKind::RealLiteral)
        node.slotScope = nullptr;
    node.slot = -1;
    // Child pointers may be null, so each is tested before it is followed.
    for (auto& child : node.children)
        if (child)
            StripSlotLayouts(*child);
}

}  // namespace

// A handler's locals live in its frame until something needs the variable itself: a
// reference to it, a script object's initialisers, a recursion that keeps one per call.
TEST(Handlers, LocalsAreSharedWhenSomethingHoldsThem)
{
    // In the recursive row each call needs its own n for its reference to hold: f(0) returns {},
    // then 1, 2 and 3 are appended as the calls unwind. One shared n could not give {1, 2, 3}. The
    // script object row reads a parameter and a local: 2 + 4 = 6. A parameter named like a
    // property hides it, so f(1) gives 2 while the property stays 5. A declared local without a
    // value still raises -2753.
    ExpectOutcomes({
        {"on f(x)\nset r to a reference to x\nset x to 5\nreturn contents of r\nend f\nf(1)", "5"},
        {"on f(x)\nset r to a reference to x\nset contents of r to 9\nreturn x\nend f\nf(1)", "9"},
        {"on f(n)\nif n = 0 then return {}\nset r to a reference to n\nset L to f(n - 1)\nreturn L & (contents of r)\nend f\nf(3)",
            "{1, 2, 3}"},
        {"on f(n)\nset m to n * 2\nscript s\nproperty p : n + m\nend script\nreturn p of s\nend f\nf(2)", "6"},
        {"on f(n)\nset L to {n}\nset end of L to 2\nset M to L\nset end of M to 3\nreturn L\nend f\nf(1)", "{1, 2, 3}"},
        {"on f()\nlocal x\nreturn x\nend f\nf()", "error -2753: The variable x is not defined."},
        {"property n : 5\non f(n)\nset n to n + 1\nreturn n\nend f\n{f(1), n}", "{2, 5}"},
        {"property p : 1\non f()\nset p to 2\nend f\nf()\np", "2"},
        {"global g\nset g to 1\non f()\nset g to 2\nend f\nf()\ng", "2"},
        {"on f(t)\nrepeat 3 times\nset t to t & \"x\"\nend repeat\nreturn t\nend f\nf(\"a\")", "\"axxx\""},
    });
}

// Each script runs twice, once in the ordinary way and once from a tree whose layouts were
// stripped. The first outcome is the expectation for the second, so this test shows that the two
// agree, not that either is right; the tables elsewhere check the values.
TEST(Handlers, RunTheSameWithoutSlotLayouts)
{
    using namespace AppleScript;
    // Between them the scripts cover the ways a name enters a handler's frame: plain and pattern
    // parameters, declared and undeclared locals, a loop variable, a global, and a local reached
    // through a reference. The undefined y checks that a failed search by name gives the same
    // error, and the last script that a handler's x stays apart from the top-level x.
    const char* scripts[] = {
        "on fib(n)\nif n < 2 then return n\nreturn fib(n - 1) + fib(n - 2)\nend fib\nfib(12)",
        "on f(a, b)\nset c to a & b\nlocal d\nset d to c & c\nreturn {c, d}\nend f\nf(\"x\", \"y\")",
        "on f({a, b}, {name:n})\nreturn {b, a, n}\nend f\nf({1, 2}, {name:3})",
        "on f()\nglobal h\nset h to 3\nend f\nf()\non g()\nglobal h\nreturn h\nend g\ng()",
        "on f()\nset x to 1\nset r to a reference to x\nset contents of r to 5\nreturn x\nend f\nf()",
        "on f(n)\nset s to 0\nrepeat with i from 1 to n\nset s to s + i\nend repeat\nreturn s\nend f\nf(10)",
        "on f()\nreturn y\nend f\nf()",
        "set x to 2\non f()\nset x to 7\nreturn x\nend f\n{f(), x}",
    };
    for (const char* source : scripts) {
        SCOPED_TRACE(source);
        // An error comes back as text too, so a script that is meant to fail compares in the same
        // way as one that succeeds.
        const std::string expected = RunScript(source).text;
        auto program = CompileSource(FromUtf8(source));
        // This has to come between compiling and loading, so that the run sees no layouts at all.
        StripSlotLayouts(*program->root);
        // A new interpreter for each script keeps globals such as h, and other state, from
        // reaching the next one.
        Interpreter interpreter;
        std::string outcome;
        try {
            outcome = ToUtf8(DisplayValue(interpreter.run(interpreter.load(program))));
        } catch (const ScriptError& e) {
            // The text must have the same shape RunScript gives a failed script, "error number:
            // message", or the script with the undefined y would differ for no real reason.
            outcome = "error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
        }
        EXPECT_EQ(outcome, expected);
    }
}

// The search for a handler starts at the object that received the message, even from inside an
// inherited handler: who() belongs to A, but told to B it finds B's hello, with or without `my`.
// `continue hello()` starts at the parent instead and leaves the answer in `result`, which gives
// "B+A".
TEST(ScriptObjects, PropertiesInheritanceAndTell)
{
    // Running a `script` statement makes a new object each time, so the two from make() keep
    // separate v values, {1, 0}. `copy` duplicates an object with its properties while `set`
    // shares it: 2 goes to the copy T, 3 reaches S through U, giving {{1, 3}, {1, 2}}. Inside a
    // `tell`, bare elements, properties and commands such as `count` apply to the target. An
    // object that names no parent has AppleScript as its parent.
    ExpectOutcomes({
        {"script Counter\nproperty n : 0\non bump()\nset n to n + 1\nreturn n\nend bump\nend script\nCounter's bump()\nCounter's bump()", "2"},
        {"script S\nproperty x : 5\nend script\nx of S", "5"},
        {"script S\nproperty x : 5\nend script\nset x of S to 6\nS's x", "6"},
        {"script S\nend script\nS", "«script S»"},
        {"script S\nend script\nS's nope", "error -1728: Can’t get nope of «script S»."},
        {"script S\nend script\ntell S to foo()", "error -1708: «script S» doesn’t understand the “foo” message."},
        {"script A\non hello()\nreturn \"A\"\nend hello\non who()\nreturn hello()\nend who\nend script\nscript B\nproperty parent : A\non hello()\nreturn \"B\"\nend hello\nend script\ntell B to who()",
            "\"B\""},
        {"script A\non hello()\nreturn \"A\"\nend hello\non who()\nreturn my hello()\nend who\nend script\nscript B\nproperty parent : A\non hello()\nreturn \"B\"\nend hello\nend script\ntell B to who()",
            "\"B\""},
        {"script A\non hello()\nreturn \"A\"\nend hello\nend script\nscript B\nproperty parent : A\non hello()\ncontinue hello()\nreturn \"B+\" & result\nend hello\nend script\nB's hello()",
            "\"B+A\""},
        {"script A\nproperty v : 1\nend script\nscript B\nproperty parent : A\nend script\nv of B", "1"},
        {"script A\nend script\n{parent of A, A's class}", "{AppleScript, script}"},
        {"script S\non run\nreturn \"ran\"\nend run\nend script\nrun S", "\"ran\""},
        {"script S\n\"implicit\"\nend script\nrun S", "\"implicit\""},
        {"on make()\nscript K\nproperty v : 0\nend script\nreturn K\nend make\nset a to make()\nset b to make()\nset v of a to 1\n{v of a, v of b}", "{1, 0}"},
        {"script S\nproperty L : {1}\nend script\ntell S\nset end of its L to 2\nend tell\nL of S", "{1, 2}"},
        {"set L to {1, 2, 3}\ntell L\nget item 2\nend tell", "2"},
        {"tell {4, 5} to get last item", "5"},
        {"tell \"abc\" to get length", "3"},
        {"tell {1, 2} to count", "2"},
        {"me", "«script»"},
        {"script S\nproperty v : {1}\nend script\ncopy S to T\nset end of v of T to 2\nset U to S\nset end of v of U to 3\n{v of S, v of T}", "{{1, 3}, {1, 2}}"},
        {"script S\nproperty p : 1\non q()\nreturn p\nend q\nend script\ntell S\nq()\nend tell", "1"},
    });
}

// Initialisers are evaluated when the `script` statement runs, not when the script is compiled, so
// they can read the handler's parameters and locals as they stand at that moment.
TEST(ScriptObjects, PropertyInitialisersRunInTheEnclosingHandlersScope)
{
    // In the first script make(3) sets twice to 6, so w is 7, and make(10) gives 10 and 21; the
    // first object must keep its values after the second is made. In the loop K is made anew on
    // each pass, so the last one, with i = 2, supplies "x2". For Box the area is 2 * 3 = 6.
    ExpectOutcomes({
        // A parameter and a local of the handler, read when the script statement runs.
        {"on make(n)\nset twice to n * 2\nscript K\nproperty v : n\nproperty w : twice + 1\nend script\nreturn K\nend make\n"
         "set a to make(3)\nset b to make(10)\n{v of a, w of a, v of b, w of b}",
            "{3, 7, 10, 21}"},
        {"on make(n)\nrepeat with i from 1 to 2\nscript K\nproperty v : n & i\nend script\nend repeat\nreturn K's v\nend make\n"
         "make(\"x\")",
            "\"x2\""},
        // Labeled and pattern parameters, and a script object nested in the new one.
        {"on make for nm given size:{w, h}\nscript Box\nproperty label : nm\nproperty area : w * h\n"
         "script Inner\nproperty tag : nm & \"!\"\nend script\nend script\nreturn Box\nend make\n"
         "set b to make for \"b\" given size:{2, 3}\n{b's label, b's area, b's Inner's tag}",
            "{\"b\", 6, \"b!\"}"},
        // The object's own properties keep their names; a later change of the handler's
        // variable does not reach a property already made.
        {"on make(v)\nscript K\nproperty v : 5\nproperty w : v\nend script\nset v to 0\nreturn {K's v, K's w}\nend make\nmake(1)",
            "{5, 5}"},
        {"on make(n)\nscript K\nproperty v : n\nend script\nset n to 99\nreturn K's v\nend make\nmake(1)", "1"},
        // Its handlers still see only its own and the script's names.
        {"on make(n)\nscript K\non f()\nreturn n\nend f\nend script\nreturn K's f()\nend make\nmake(1)",
            "error -2753: The variable n is not defined."},
        {"on make()\nscript K\nproperty v : missing\nend script\nend make\nmake()",
            "error -2753: The variable missing is not defined."},
    });
}

// A failed coercion, a missing element, an undefined variable and a message nobody answers each
// have a number of their own, which scripts test for in `on error`, so a change of number breaks
// them even if the wording stays.
TEST(RuntimeErrors, CarryTheLanguagesNumbersAndWording)
{
    // The expected messages use curly apostrophes and quotation marks, so plain ASCII ones would
    // not match. `count 5` counts as a message the number does not understand, -1708, and not as a
    // failed coercion.
    ExpectOutcomes({
        {"\"abc\" as integer", "error -1700: Can’t make \"abc\" into type integer."},
        {"item 5 of {1, 2}", "error -1728: Can’t get item 5 of {1, 2}."},
        {"set y to x", "error -2753: The variable x is not defined."},
        {"1 div 0", "error -2701: Can’t divide 1 by zero."},
        {"script S\nend script\nS's foo()", "error -1708: «script S» doesn’t understand the “foo” message."},
        {"count 5", "error -1708: 5 doesn’t understand the “count” message."},
    });
}

// Leaving a block early must undo what the block set up, whether by `exit repeat` from inside a
// `try` or `tell`, or by `return` from inside a `try` or `considering`. Thus f() compares with
// case and gives false, and the same comparison after the call gives true.
TEST(Statements, ScopesBlocksAndControlFlow)
{
    // In the second row p is the property until `global p` runs, so s is 1 + 1 + 1 = 3; afterwards
    // p is the global, set to 10, and `my p` still finds the property's 1. In the third the parent
    // changes in mid-handler, so v must be looked up afresh and not taken from an earlier search,
    // giving {"A", "B"}. `return` at the top level ends the script, so 6 is not evaluated.
    ExpectOutcomes({
        {"property p : 1\non f()\nlocal p\nset p to 5\nreturn p\nend f\n{f(), p}", "{5, 1}"},
        {"property p : 1\non f()\nset s to 0\nrepeat 3 times\nset s to s + p\nend repeat\nglobal p\nset p to 10\nreturn {s, p, my p}\nend f\nf()", "{3, 10, 1}"},
        {"script A\nproperty v : \"A\"\nend script\nscript B\nproperty v : \"B\"\nend script\nscript C\nproperty parent : A\non f()\nset r to {v}\nset parent of me to B\nset end of r to v\nreturn r\nend f\nend script\ntell C to f()", "{\"A\", \"B\"}"},
        {"property n : 0\non bump()\nrepeat 5 times\nset n to n + 1\nend repeat\nend bump\nbump()\nbump()\nn", "10"},
        {"with timeout of 5 seconds\n\"done\"\nend timeout", "\"done\""},
        {"set n to 0\nrepeat 5 times\ntry\nset n to n + 1\nif n = 2 then exit repeat\nend try\nend repeat\nn", "2"},
        {"set n to 0\nrepeat with i from 1 to 3\ntell me\nif i = 2 then exit repeat\nend tell\nset n to i\nend repeat\nn", "1"},
        {"on f()\ntry\nreturn 1\non error\nreturn 2\nend try\nend f\nf()", "1"},
        {"on f()\nconsidering case\nreturn \"a\" = \"A\"\nend considering\nend f\n{f(), \"a\" = \"A\"}", "{false, true}"},
        {"set x to 1\nif x = 1 then\nset y to \"one\"\nend if\ny", "\"one\""},
        {"return 5\n6", "5"},
        {"get {1, 2}'s item 2", "2"},
        {"script S\nproperty items_ : {}\non add(x)\nset end of my items_ to x\nend add\nend script\ntell S\nadd(1)\nadd(2)\nend tell\nS's items_", "{1, 2}"},
        {"set L to {1, 2, 3}\nset {x, y} to {item 1 of L, rest of L}\ny", "{2, 3}"},
        {"set s to \"\"\nrepeat with w in words of \"a bc d\"\nset s to s & (length of w)\nend repeat\ns", "\"121\""},
    });
}

// Lists match by position and records by label. In a record pattern the word before the colon is
// looked up and the one after it is assigned, so {b:y, a:x} gives x the value of a. Fields the
// pattern does not mention, such as c, are ignored.
TEST(Patterns, DestructureListsAndRecords)
{
    // The number of arguments is checked before any pattern is taken apart: f(1, 2) against one
    // pattern is -1721, while a single list that is too short gives -1728 for its missing item.
    // Names bound by a parameter pattern are locals, so a becomes 6 inside f and the outer a stays
    // 0.
    ExpectOutcomes({
        {"set {name:n} to {name:\"x\"}\nn", "\"x\""},
        {"set {b:y, a:x} to {a:1, b:2, c:3}\n{x, y}", "{1, 2}"},
        {"set {a:{p, q}} to {a:{1, 2}}\nq", "2"},
        {"set {z:x} to {a:1}", "error -1728: Can’t get z of {a:1}."},
        {"set {a:x} to 5", "error -1728: Can’t get a of 5."},
        {"on f({a, b}, c)\nreturn a + b + c\nend f\nf({1, 2}, 3)", "6"},
        {"on f({name:n, age:a})\nreturn n & a\nend f\nf({age:3, name:\"x\"})", "\"x3\""},
        {"on f({a, {b, c}})\nreturn c\nend f\nf({1, {2, 3}})", "3"},
        {"on f({a, b})\nreturn a\nend f\nf({1})", "error -1728: Can’t get item 2 of {1}."},
        {"on f({a, b})\nend f\nf(1, 2)", "error -1721: {1, 2} doesn’t match the parameters {{a, b}} for f."},
        {"set a to 0\non f({a})\nset a to a + 1\nreturn a\nend f\n{f({5}), a}", "{6, 0}"},
    });
}

// A filter on a plain list fails with -1728 even when some items would satisfy it; it gives
// neither the matches nor an empty list.
TEST(Filters, NeedAnApplicationsObjects)
{
    // The message puts the specifier into a uniform form, so `items of ... where` is reported as
    // `every item of ... where`. The last row shows that a script can trap the error like any
    // other.
    ExpectOutcomes({
        {"set L to {{name:\"a\"}, {name:\"b\"}}\nevery item of L whose name is \"a\"",
            "error -1728: Can’t get every item of {{name:\"a\"}, {name:\"b\"}} whose name is \"a\"."},
        {"items of {1, 2, 3} where it > 1", "error -1728: Can’t get every item of {1, 2, 3} where it > 1."},
        {"try\nfirst item of {1, 2} whose it > 1\non error m number n\nn\nend try", "-1728"},
    });
}

// Ids are whole code points and not UTF-16 units: 128512 lies above 65535 and still makes one
// character whose id is one number. The id of a single character is a number, and that of a longer
// text is a list.
TEST(CharacterIds, BetweenTextAndCodePoints)
{
    // In the last row `of` follows `id`, so id is an ordinary variable holding a position, and
    // character 2 of "abc" is "b". The parser has to tell this from `character id n`, where a
    // value follows. A negative id raises -1728.
    ExpectOutcomes({
        {"character id 65", "\"A\""},
        {"character id {72, 105}", "\"Hi\""},
        {"set n to 233\ncharacter id n", "\"é\""},
        {"id of (character id 128512)", "128512"},
        {"character id 128512 = \"😀\"", "true"},
        {"id of \"ab\"", "{97, 98}"},
        {"character id -1", "error -1728: Can’t get character id -1."},
        {"set id to 2\ncharacter id of \"abc\"", "\"b\""},
    });
}

// A date behaves like a list under assignment: a change to one of its fields shows through another
// name and inside a list that holds it. Both `copy` and arithmetic, even d + 0, make a separate
// date.
TEST(Dates, AreSharedObjects)
{
    // The weekday is worked out anew after a field changes: moving January 31 from 2026 to 2027
    // turns Saturday into Sunday. An hour of 25 in date text is refused with -30720 and does not
    // roll over into the next day.
    ExpectOutcomes({
        {"set d to date \"1/31/2026\"\nset e to d\nset day of e to 15\nd", "date \"Thursday, January 15, 2026 at 00:00:00\""},
        {"set d to date \"1/31/2026\"\ncopy d to e\nset day of e to 15\nd", "date \"Saturday, January 31, 2026 at 00:00:00\""},
        {"set d to date \"1/31/2026\"\nset L to {d}\nset year of d to 2027\nitem 1 of L", "date \"Sunday, January 31, 2027 at 00:00:00\""},
        {"set d to date \"1/31/2026\"\nset e to d + 0\nset day of e to 1\nd", "date \"Saturday, January 31, 2026 at 00:00:00\""},
        {"date \"2026-12-12T10:00:00\"", "date \"Saturday, December 12, 2026 at 10:00:00\""},
        {"\"2026-12-12T23:59:59\" as date", "date \"Saturday, December 12, 2026 at 23:59:59\""},
        {"date \"2026-12-12T25:00:00\"", "error -30720: Invalid date and time date \"2026-12-12T25:00:00\"."},
    });
}

// Steps that look one level down, such as `count`, work on a list that contains itself, while a
// full walk such as `copy` must end in -2706 and not hang. Forty doublings make few real lists, so
// copying and comparing L with itself must profit from the sharing. The copy keeps it: items 1 and
// 2 of M are one list, so setting item 1 of item 2 to 0 also shows in item 1 of item 1. Conversion
// to text would need each part, so it fails.
TEST(Cycles, ListsAndRecordsThatContainThemselves)
{
    // Run under the address sanitizer these also show that the interpreter frees them.
    ExpectOutcomes({
        {"set L to {1}\nset end of L to L\ncount L", "2"},
        {"set r to {a:1}\nset a of r to r\nclass of a of r", "record"},
        {"set L to {1}\nset item 1 of L to L\ncount item 1 of item 1 of L", "1"},
        {"set x to 1\nset x to a reference to x\nclass of x", "error -2706: Stack overflow."},
        {"on f()\nset L to {}\nset end of L to L\nreturn count L\nend f\nf()", "1"},
        // Shared parts make a list far larger than it looks: 2^40 items here.
        {"set L to {1}\nrepeat 40 times\nset L to {L, L}\nend repeat\ncopy L to M\nset item 1 of item 2 of M to 0\n{M = L, item 1 of item 1 of M}", "{false, 0}"},
        {"set L to {1}\nset end of L to L\ncopy L to M", "error -2706: Stack overflow."},
        {"set L to {1}\nrepeat 40 times\nset L to {L, L}\nend repeat\nL as text", "error -2706: Stack overflow."},
        {"set L to {1}\nrepeat 40 times\nset L to {L, L}\nend repeat\n{L = L, L contains {1}}", "{true, false}"},
        // An error message shows such a list cut short, not in 2^40 parts.
        {"set L to {\"some text\"}\nrepeat 40 times\nset L to {L, L}\nend repeat\ntry\nitem 3 of L\non error m\n{length of m > 1000, length of m < 5000000}\nend try", "{true, true}"},
    });
}

// When S is its own parent, the search for foo must notice the loop and finish with -1708 instead
// of going round for ever. In the A and B row, other of A is B and other of B is A, so the message
// arrives back at A. The handler f returns itself as a value, and the list r then holds it twice.
TEST(Cycles, ScriptObjectsAndHandlersThatReferToEachOther)
{
    // As above: under the address sanitizer these show that nothing is left behind.
    ExpectOutcomes({
        {"script S\nproperty self : missing value\nend script\nset self of S to S\nclass of self of self of S", "script"},
        {"set x to me\nset L to {me, x}\nclass of item 1 of L", "script"},
        {"script A\nproperty other : missing value\non hi()\nreturn \"A\"\nend hi\nend script\nscript B\nproperty other : A\nend script\nset other of A to B\ntell other of other of A to hi()", "\"A\""},
        {"on f()\nreturn f\nend f\nset h to f\nset r to {h, f()}\nclass of item 2 of r", "handler"},
        {"on make()\nscript K\nproperty mine : {}\nend script\nset end of mine of K to K\nreturn K\nend make\nset k to make()\ncount mine of k", "1"},
        {"script S\nend script\nset parent of S to S\nS's foo()", "error -1708: «script S» doesn’t understand the “foo” message."},
        {"set r to {a:me}\nset b of r to r", "error -10006: Can’t set b of {a:«script»} to {a:«script»}."},
        {"set x to 1\nset y to a reference to y\nset z to a reference to x", "x of «script»"},
    });
}

// "é" equals "e" followed by the combining accent 769 even while diacriticals count, since the two
// are spellings of one character. Ignoring diacriticals must also cover letters with more than one
// mark, such as the one in "Việt", and not just the common Western ones.
TEST(Considering, ReachesTextItemDelimitersAndEveryAccent)
{
    // Splitting compares delimiters under the attributes in force: "x" also splits at "X" by
    // default, but not while case is considered. With hyphens ignored, the delimiter "a-b" matches
    // both "ab" and "a-b", leaving 1, 2 and 3. In the last row the block surrounds only the call;
    // the split happens inside f, which works with the default attributes, so "X" splits there
    // again.
    ExpectOutcomes({
        {"ignoring diacriticals\n{\"Dvořák\" = \"Dvorak\", \"Việt\" = \"Viet\", \"Łódź\" contains \"od\"}\nend ignoring", "{true, true, true}"},
        {"\"Dvořák\" = \"Dvorak\"", "false"},
        {"\"é\" = (\"e\" & character id 769)", "true"},
        {"ignoring diacriticals\n\"cafe\" = (\"cafe\" & character id 769)\nend ignoring", "true"},
        {"set text item delimiters to \"x\"\ntext items of \"aXbxc\"", "{\"a\", \"b\", \"c\"}"},
        {"set text item delimiters to \"x\"\nconsidering case\ntext items of \"aXbxc\"\nend considering", "{\"aXb\", \"c\"}"},
        {"set text item delimiters to \"e\"\ntext items of \"café\"", "{\"caf\u00e9\"}"},
        {"set text item delimiters to \"e\"\nignoring diacriticals\ntext items of \"cafébet\"\nend ignoring", "{\"caf\", \"b\", \"t\"}"},
        {"set text item delimiters to \"a-b\"\nignoring hyphens\ntext items of \"1ab2a-b3\"\nend ignoring", "{\"1\", \"2\", \"3\"}"},
        {"on f(t)\nreturn text items of t\nend f\nset text item delimiters to \"x\"\nconsidering case\nf(\"aXbxc\")\nend considering", "{\"a\", \"b\", \"c\"}"},
    });
}

// A character is what a reader sees as one, whatever its storage takes: the emoji counts once, and
// a return followed by a linefeed is a single character, so character -1 yields both. Finding a
// position by counting storage units would go wrong after the emoji.
TEST(Elements, CharactersByPositionInAnyText)
{
    // In the loop `character i of "héllo" & s` groups as (character i of "héllo") & s, so each
    // character goes in front of those already gathered and the word comes out reversed. The error
    // row asks for position 4, one past the three characters, and must fail although the text
    // takes more than three units to store.
    ExpectOutcomes({
        {"character 3 of \"a😀b\"", "\"b\""},
        {"character 2 of \"a😀b\"", "\"😀\""},
        {"length of \"a😀b\"", "3"},
        {"character -1 of (\"a\" & return & linefeed)", "\"\r\n\""},
        {"character 4 of \"a😀b\"", "error -1728: Can’t get character 4 of \"a😀b\"."},
        {"middle character of \"abcde\"", "\"c\""},
        {"set s to \"\"\nrepeat with i from 1 to length of \"héllo\"\nset s to character i of \"héllo\" & s\nend repeat\ns", "\"olléh\""},
    });
}
