// Syntax errors: the language's wording and the exact range of the offending token.

#include "ScriptRunner.h"

#include <gtest/gtest.h>

using AppleScriptTests::ExpectOutcomes;

// The numbers after the @ sign are a zero-based range with an exclusive end, counted in characters
// rather than bytes. In "set x to 1 2" the stray 2 is character 11, so its range is 11-12. An
// error at the end of the script has an empty range at the script's length, such as 8-8 for "set x
// to", while an error at a line break covers the break, 8-9. "«event abcd»" ends at 12 although
// its guillemets take two bytes each in UTF-8.
TEST(CompileErrors, WordingAndRanges)
{
    // A repeated parameter is error -2750 at its second label, not a syntax error: in "on f for a
    // for b" that is the second "for", 11-14. A mismatched end is marked with both of its words,
    // so "end g" on the line after "on f()" spans 7-12.
    ExpectOutcomes({
        {"set x to 1 2", "compile error -2741: Expected end of line but found number. @11-12"},
        {"set x to 1 y", "compile error -2741: Expected end of line but found identifier. @11-12"},
        {"set x to", "compile error -2741: Expected expression but found end of script. @8-8"},
        {"set x to\ny", "compile error -2741: Expected expression but found end of line. @8-9"},
        {"set x 1", "compile error -2741: Expected “to” but found number. @6-7"},
        {"{1, 2", "compile error -2741: Expected “,” or “}” but found end of script. @5-5"},
        {"{1, 2\n}", "compile error -2741: Expected “,” or “}” but found end of line. @5-6"},
        {"f(1, 2", "compile error -2741: Expected “,” or “)” but found end of script. @6-6"},
        {"on f({a, 1})\nend f", "compile error -2741: Expected variable name but found number. @9-10"},
        {"on f({a:1})\nend f", "compile error -2741: Expected variable name but found number. @8-9"},
        {"on f for a given p:b for c\nend f", "compile error -2741: Expected end of line but found “for”. @21-24"},
        {"on f for a for b\nend f", "compile error -2750: The for parameter is specified more than once. @11-14"},
        {"on f given p:a, p:b\nend f", "compile error -2750: The p parameter is specified more than once. @16-17"},
        {"on f for a given p:b\nend f\nf for 1 given p:2 for 3", "compile error -2741: Expected end of line but found “for”. @45-48"},
        {"every item of L whose", "compile error -2741: Expected expression but found end of script. @21-21"},
        {"(1 + 2", "compile error -2741: Expected “)” but found end of script. @6-6"},
        {"if true then\n1", "compile error -2741: Expected “end” but found end of script. @14-14"},
        {"if true then\n1\nend repeat", "compile error -2741: Expected “end” or “end if” but found “end repeat”. @15-25"},
        {"repeat\nend tell", "compile error -2741: Expected “end” or “end repeat” but found “end tell”. @7-15"},
        {"on f()\nend g", "compile error -2741: Expected “end” or “end f” but found “end g”. @7-12"},
        {"on f()\non g()\nend g\nend f", "compile error -2741: Expected “end” but found “on”. @7-9"},
        {"1 +", "compile error -2741: Expected expression but found end of script. @3-3"},
        {"end", "compile error -2741: Expected expression but found “end”. @0-3"},
        {"repeat with 1 from 1 to 2\nend", "compile error -2741: Expected variable name but found number. @12-13"},
        {"repeat with i at 1\nend", "compile error -2741: Expected “from” or “in” but found “at”. @14-16"},
        {"considering colour\nend", "compile error -2741: Expected attribute but found identifier. @12-18"},
        {"item 1 of", "compile error -2741: Expected expression but found end of script. @9-9"},
        {"every of x", "compile error -2741: Expected class name but found “of”. @6-8"},
        {"«thing abcdefgh»", "compile error -2741: Expected expression but found “«”. @0-16"},
        {"«event abcd»", "compile error -2741: Expected event name but found “«”. @0-12"},
        {"set x to «class ab»", "compile error -2741: Expected class name but found “«”. @9-19"},
    });
}

TEST(CompileErrors, DeepNestingIsRefusedNotCrashed)
{
    // Balanced and valid apart from its depth, so a refusal can come from the nesting limit alone.
    std::string deep(5000, '(');
    deep += "1";
    deep += std::string(5000, ')');
    auto outcome = AppleScriptTests::RunScript(deep);
    // rfind with position 0 can match only at the start of the text, so the range after the
    // message is left unchecked.
    EXPECT_EQ(outcome.text.rfind("compile error -2740: This script is nested too deeply to compile.", 0), 0u) << outcome.text;
    // These braces are never closed: the depth has to be refused before the missing end is
    // noticed, which would give -2741.
    std::string list;
    for (int i = 0; i < 5000; ++i)
        list += "{";
    EXPECT_EQ(AppleScriptTests::RunScript(list).text.rfind("compile error -2740", 0), 0u);
}
