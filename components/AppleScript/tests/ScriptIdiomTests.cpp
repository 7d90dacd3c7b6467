// Idioms of scripts written over many years: a command's direct parameter after "of", handler
// labels that are prepositions ("to" among them), range bounds that are elements of the
// range's own container, continuation lines, calls of handlers named like terms, boolean and
// code-point coercions, "run" told to a script object, the beginning and end of a list as
// values, ranges written "from … to …", "run script" beside an explicit run handler, indexes
// that are handler calls, classes of two words after "each" and "every", and command
// parameters named "in". Each form compiles, runs, and prints back to source that compiles to
// the same text and gives the same outcome.

#include "FakeApplications.h"
#include "ScriptRunner.h"

#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using namespace AppleScript;
using AppleScriptTests::FakeApplications;
using AppleScriptTests::RunScript;

namespace {

std::string Printed(const std::string& source)
{
    auto program = CompileSource(FromUtf8(source));
    return ToUtf8(PrettyPrint(*program).text);
}

struct FormCase {
    const char* source;
    const char* outcome;
    const char* printed;  // null: the source itself, with its line end
};

// Runs each form, prints it, and checks that the printed source compiles to itself and runs
// the same.
void ExpectForms(const std::vector<FormCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(RunScript(c.source).text, c.outcome);
        const std::string printed = Printed(c.source);
        EXPECT_EQ(printed, c.printed ? std::string(c.printed) : std::string(c.source) + "\n");
        EXPECT_EQ(Printed(printed), printed);
        EXPECT_EQ(RunScript(printed).text, c.outcome);
    }
}

}  // namespace

TEST(ScriptIdioms, HandlerLabelsArePrepositionsIncludingTo)
{
    ExpectForms({
        {"on retrieveText of s from a to b\n\treturn text a thru b of s\nend retrieveText\n"
         "retrieveText of \"hello world\" from 1 to 5",
            "\"hello\"", nullptr},
        {"on moveIt from a to b\n\treturn {a, b}\nend moveIt\nset r to moveIt from 1 to 2\nr", "{1, 2}", nullptr},
        // Labels in any order; "through" reads as "thru".
        {"to span of x thru y to z\nreturn {x, y, z}\nend span\nspan of 1 to 3 through 2",
            "{1, 2, 3}", "on span of x thru y to z\n\treturn {x, y, z}\nend span\nspan of 1 to 3 thru 2\n"},
        // Without a "to" label, a handler's call leaves "to" to the statement around it.
        {"on pick from a\n\treturn a\nend pick\nset x to pick from 7\nx", "7", nullptr},
        {"on pick from a\n\treturn a\nend pick\ncopy (pick from 7) to x\nx", "7", nullptr},
    });
    EXPECT_EQ(RunScript("on f from a to b to c\nend f").text,
        "compile error -2750: The to parameter is specified more than once. @17-19");
}

TEST(ScriptIdioms, RangeBoundsAreElementsOfTheRangesContainer)
{
    ExpectForms({
        {"set p to \"a,b,c\"\nset AppleScript's text item delimiters to \",\"\n"
         "set r to text 1 thru text item -2 of p\nset AppleScript's text item delimiters to \"\"\nr",
            "\"a,b\"", nullptr},
        {"text 1 thru word 2 of \"one two, three\"", "\"one two\"", nullptr},
        {"text word 2 thru -1 of \"one two, three\"", "\"two, three\"", nullptr},
        {"text 2 thru last word of \"(one two) end\"", "\"one two) end\"", nullptr},
        {"text first word thru word 2 of \"--one two three\"", "\"one two\"", nullptr},
        {"characters 2 thru word 1 of \"abc def\"", "{\"b\", \"c\"}", nullptr},
        {"text word 2 thru 1 of \"ab cd\"", "\"ab cd\"", nullptr},
        {"words 1 thru paragraph 1 of \"one two\nthree\"", "{\"one\", \"two\"}", nullptr},
        {"items 2 thru item 3 of {1, 2, 3, 4}", "{2, 3}", nullptr},
        // An index among a range's own elements counts those elements.
        {"words 2 thru word 3 of \"one two three four\"", "{\"two\", \"three\"}", nullptr},
        {"set AppleScript's text item delimiters to \", \"\nset r to text items 2 thru text item 3 of \"a, b, c\"\n"
         "set AppleScript's text item delimiters to \"\"\nr",
            "{\"b\", \"c\"}", nullptr},
        // A bound in parentheses is a value, even with "of" inside.
        {"set t to \"f(x) + g(y)\"\nset s to 2\ntext (s + 1) thru (length of t) of t", "\"x) + g(y)\"", nullptr},
        {"set t to \"abcdef\"\nt's text 2 thru (count of t)", "\"bcdef\"", "set t to \"abcdef\"\nt's text 2 thru (count t)\n"},
        // An element after the class is no range, and a bound that is not there fails.
        {"text 1 thru word 9 of \"a b\"", "error -1728: Can’t get text 1 thru word 9 of \"a b\".", nullptr},
    });
}

// An application's object is asked for such a range as one event, the element bound being an
// element of the range's own container.
TEST(ScriptIdioms, RangeBoundsOfAnApplicationsObjectGoInOneEvent)
{
    FakeApplications applications;
    const std::string source = "tell application \"TextPad\" to get text 1 thru word 2 of document 1";
    AppleScriptTests::RunWithApplications(source, applications);
    ASSERT_EQ(applications.sent.size(), 1u);
    EXPECT_EQ(applications.sent[0], "TextPad core/getd ----:texts 1 thru word 2 of document 1 of application \"TextPad\"");
    EXPECT_EQ(AppleScriptTests::Recompiled(source, applications), source + "\n");
}

// In a command's parameter, "of" inside parentheses belongs to the expression, not to the
// command; and a scripting addition's command may take its direct parameter after "of".
TEST(ScriptIdioms, CommandsTakeOfBeforeTheirDirectParameterAndKeepItInsideParentheses)
{
    struct Case {
        const char* source;
        const char* sent;
        const char* printed;
    };
    const Case cases[] = {
        {"set t to \"f(x) + g(y)\"\nset s to 2\noffset of \")\" in (text (s + 1) thru (length of t) of t)",
            "current application syso/offs psof:\")\" psin:\"x) + g(y)\"", nullptr},
        {"set c to \"A\"\nASCII number of c", "current application syso/cton ----:\"A\"", nullptr},
        {"ASCII character of 65", "current application syso/ntoc ----:65", nullptr},
        {"ASCII character of (64 + 1)", "current application syso/ntoc ----:65", nullptr},
        {"ASCII number \"A\"", "current application syso/cton ----:\"A\"", nullptr},
        {"offset of \"b\" ¬\n\tin \"abc\"", "current application syso/offs psof:\"b\" psin:\"abc\"",
            "offset of \"b\" in \"abc\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        FakeApplications applications;
        AppleScriptTests::RunWithApplications(c.source, applications);
        ASSERT_FALSE(applications.sent.empty());
        EXPECT_EQ(applications.sent.back(), c.sent);
        const std::string printed = AppleScriptTests::Recompiled(c.source, applications);
        EXPECT_EQ(printed, c.printed ? std::string(c.printed) : std::string(c.source) + "\n");
        EXPECT_EQ(AppleScriptTests::Recompiled(printed, applications), printed);
    }
}

TEST(ScriptIdioms, ContinuationLinesBreakListsRecordsAndCalls)
{
    ExpectForms({
        {"set r to {a:1, ¬\n\tb:{¬\n\t\t{x:1, ¬\n\t\t\ty:2}, ¬\n\t\t{x:3, y:4} ¬\n\t\t}}\nr",
            "{a:1, b:{{x:1, y:2}, {x:3, y:4}}}", "set r to {a:1, b:{{x:1, y:2}, {x:3, y:4}}}\nr\n"},
        {"set l to {1, ¬\n\t2, ¬\t\n\t{3, ¬\r\n\t\t4}}\nl", "{1, 2, {3, 4}}", "set l to {1, 2, {3, 4}}\nl\n"},
        {"on f of a from b to c\nreturn {a, b, c}\nend f\nf of 1 ¬\n\tfrom 2 ¬\n\tto 3", "{1, 2, 3}",
            "on f of a from b to c\n\treturn {a, b, c}\nend f\nf of 1 from 2 to 3\n"},
        {"set l to {¬\n{name:\"a\", v:1}, ¬\n{name:\"b\", v:2}¬\n}\nl's item 2's v", "2",
            "set l to {{name:\"a\", v:1}, {name:\"b\", v:2}}\nl's item 2's v\n"},
    });
    // Comments may follow the continuation on its line; nothing else may.
    EXPECT_EQ(RunScript("{1, ¬ -- one\n2, ¬ (* two *)\n3}").text, "{1, 2, 3}");
    EXPECT_EQ(RunScript("{1, ¬ 2}").text, "compile error -2741: Expected end of line but found “¬”. @4-5");
}

TEST(ScriptIdioms, PossessivesOfLiteralsIndexedByCalls)
{
    ExpectForms({
        // A handler named like a term is called as the script defines it.
        {"on weekday(d)\n\treturn d mod 2 + 1\nend weekday\n{\"Mon\", \"Tue\"}'s item (weekday(3))", "\"Tue\"",
            nullptr},
        {"on |%u|(d)\n\treturn d\nend |%u|\nset theDate to 1\n{\"Mon\", \"Tue\"}'s item (|%u|(theDate))", "\"Mon\"",
            nullptr},
        {"on n()\n\treturn 2\nend n\n{{1, 2}, {3, 4}}'s item (n())'s item 1", "3", nullptr},
        // Without a handler of that name the term keeps its meaning.
        {"weekday of date \"Monday, 5 January 2026 at 00:00:00\"", "Monday", nullptr},
    });
}

TEST(ScriptIdioms, BooleansAndNumbersCoerceAsTheLanguageLists)
{
    ExpectForms({
        {"{true as integer, false as integer, true as number, false as real}", "{1, 0, 1, 0.0}", nullptr},
        {"{1 as boolean, 0 as boolean, \"true\" as boolean, \"FALSE\" as boolean, {1} as boolean}",
            "{true, false, true, false, true}", nullptr},
        {"{true as text, false as string}", "{\"true\", \"false\"}", nullptr},
        {"2 as boolean", "error -1700: Can’t make 2 into type boolean.", nullptr},
        {"1.0 as boolean", "error -1700: Can’t make 1.0 into type boolean.", nullptr},
        // Arithmetic does not take a boolean for a number.
        {"true + 1", "error -1700: Can’t make true into type number.", nullptr},
    });
}

TEST(ScriptIdioms, TextFromCodePointsAndBack)
{
    ExpectForms({
        {"string id {72, 105}", "\"Hi\"", nullptr},
        {"{character id 65, text id 66, string id 67}", "{\"A\", \"B\", \"C\"}", nullptr},
        {"id of \"Hi\"", "{72, 105}", nullptr},
        {"id of \"H\"", "72", nullptr},
        {"string id (id of \"héllo\")", "\"héllo\"", nullptr},
        {"string id {}", "\"\"", nullptr},
        {"string id -1", "error -1728: Can’t get character id -1.", nullptr},
    });
}

TEST(ScriptIdioms, RunToldToAScriptObjectRunsThatObject)
{
    ExpectForms({
        {"script helper\n\ton run\n\t\treturn \"helper ran\"\n\tend run\nend script\n"
         "script wrapper\n\tproperty inner : helper\n\ton run\n\t\ttell inner to return run\n\tend run\nend script\n"
         "run wrapper",
            "\"helper ran\"", nullptr},
        {"script helper\n\treturn 5\nend script\nscript wrapper\n\ton go()\n\t\ttell helper\n\t\t\treturn run\n"
         "\t\tend tell\n\tend go\nend script\nwrapper's go()",
            "5", nullptr},
        // Outside a tell, run still runs the script it is written in.
        {"script s\n\ton go()\n\t\treturn run\n\tend go\n\ton run\n\t\treturn 8\n\tend run\nend script\ns's go()",
            "8", nullptr},
    });
}

// A script object's run handler, explicit or made of its statements, is that object's own:
// it never counts as a second run handler of the script that holds it.
TEST(ScriptIdioms, AScriptObjectsRunHandlerBelongsToThatObject)
{
    ExpectForms({
        {"script helper\n\ton run\n\t\treturn \"helper ran\"\n\tend run\nend script\n"
         "on run\n\treturn run helper\nend run",
            "\"helper ran\"", nullptr},
        {"on run\n\treturn run helper\nend run\n"
         "script helper\n\tproperty p : 2\n\ton run\n\t\treturn p\n\tend run\nend script",
            "2", nullptr},
        {"script helper\n\treturn 3\nend script\non run\n\treturn run helper\nend run", "3", nullptr},
        {"on run\n\tscript helper\n\t\ton run\n\t\t\treturn 4\n\t\tend run\n\tend script\n"
         "\treturn run helper\nend run",
            "4", nullptr},
        {"script outer\n\tscript inner\n\t\ton run\n\t\t\treturn 5\n\t\tend run\n\tend script\n"
         "\ton run\n\t\treturn run inner\n\tend run\nend script\non run\n\treturn run outer\nend run",
            "5", nullptr},
        // Within one object, statements and an explicit run handler are still two run handlers.
        {"script helper\n\tlog 1\n\ton run\n\t\treturn 2\n\tend run\nend script\non run\n\treturn 0\nend run",
            "error -2752: The run handler is specified more than once.", nullptr},
    });
}

// A local declared at the top level belongs to the run handler, the one written out as much as
// the one made of statements; a declaration alone makes no second run handler.
TEST(ScriptIdioms, TopLevelLocalsBelongToAnExplicitRunHandler)
{
    ExpectForms({
        {"local x\non run\n\tset x to 5\n\treturn x\nend run", "5", nullptr},
        {"local a, b\nglobal g\non run\n\tset {a, b, g} to {1, 2, 3}\n\treturn a + b + g\nend run", "6", nullptr},
        // The local hides a property of the same name inside the run handler, as it does
        // among the statements of an implicit one.
        {"property x : 1\nlocal x\non run\n\tset x to 5\n\treturn {x, my x}\nend run", "{5, 1}", nullptr},
        {"property x : 1\nlocal x\nset x to 5\nreturn {x, my x}", "{5, 1}", nullptr},
        // Other handlers do not see it.
        {"local x\non run\n\tset x to 5\n\treturn f()\nend run\non f()\n\treturn x\nend f",
            "error -2753: The variable x is not defined.", nullptr},
        {"script s\n\tlocal y\n\ton run\n\t\tset y to 2\n\t\treturn y\n\tend run\nend script\nrun s", "2", nullptr},
        // A statement beside the declaration still makes a second run handler.
        {"local x\nset x to 1\non run\n\treturn 0\nend run",
            "error -2752: The run handler is specified more than once.", nullptr},
    });
}

TEST(ScriptIdioms, TheBeginningAndEndOfAListAreItsFirstAndLastItems)
{
    ExpectForms({
        {"set aList to {1, 2, 3}\n{beginning of aList, end of aList}", "{1, 3}", nullptr},
        {"{beginning of \"abc\", end of \"abc\"}", "{\"a\", \"c\"}", nullptr},
        {"set aList to {}\nend of aList", "error -1728: Can’t get end of {}.", nullptr},
        // As an insertion point, the end still grows the list.
        {"set aList to {1}\nset end of aList to 2\ncopy 0 to beginning of aList\naList", "{0, 1, 2}", nullptr},
    });
}

TEST(ScriptIdioms, RangesWrittenFromTo)
{
    ExpectForms({
        {"set s to \"a,b,c,d\"\nset AppleScript's text item delimiters to \",\"\n"
         "set r to text from text item 2 to text item 3 of s\nset AppleScript's text item delimiters to \"\"\nr",
            "\"b,c\"", nullptr},
        {"text from character 2 to character 4 of \"abcdef\"", "\"bcd\"", nullptr},
        {"characters from character 2 to character 3 of \"abcd\"", "{\"b\", \"c\"}", nullptr},
        {"items from item 2 to item 3 of {1, 2, 3, 4}", "{2, 3}", nullptr},
        {"items from 2 to 3 of {1, 2, 3, 4}", "{2, 3}", nullptr},
        {"words from word 2 to word 3 of \"one two three four\"", "{\"two\", \"three\"}", nullptr},
        {"text from word 2 to word 3 of \"one two, three four\"", "\"two, three\"", nullptr},
        {"paragraphs from paragraph 2 to paragraph 3 of \"a\nb\nc\nd\"", "{\"b\", \"c\"}", nullptr},
        {"set L to {1, 2, 3}\ntext from character 1 to last character of \"xyz\"", "\"xyz\"", nullptr},
        // "from" that no bound and "to" follow is left to what is around it.
        {"on pick from a\n\treturn a\nend pick\nset x to pick from 7\nx", "7", nullptr},
        {"set n to 0\nrepeat with i from 1 to count items of {1, 2}\n\tset n to n + i\nend repeat\nn", "3", nullptr},
        {"text from character 2 to character 9 of \"abc\"", "error -1728: Can’t get text character 2 thru character 9 of \"abc\".",
            nullptr},
    });
}

TEST(ScriptIdioms, IndexesThatAreHandlerCalls)
{
    ExpectForms({
        {"on |%u|(d)\n\treturn d\nend |%u|\n{\"a\", \"b\"}'s item |%u|(2)", "\"b\"", nullptr},
        {"on f(n)\n\treturn n + 1\nend f\nset L to {10, 20, 30}\nitem f(1) of L", "20", nullptr},
        {"on f(n)\n\treturn n\nend f\nset L to {10, 20, 30}\nitems f(1) thru f(2) of L", "{10, 20}", nullptr},
        {"on f(n)\n\treturn n\nend f\ncharacter f(3) of \"abc\"", "\"c\"", nullptr},
    });
}

TEST(ScriptIdioms, ClassesOfTwoWordsAfterEachAndEvery)
{
    ExpectForms({
        {"set L to {\"a\", 1, \"b\"}\ncount L each Unicode text", "2", nullptr},
        {"set L to {\"a\", 1, \"b\"}\nevery Unicode text of L", "{\"a\", \"b\"}", nullptr},
        {"set L to {\"a\", 1, \"b\"}\nL's every Unicode text", "{\"a\", \"b\"}", nullptr},
        {"set L to {\"a\", 1}\nfirst Unicode text of L", "\"a\"", nullptr},
        {"set AppleScript's text item delimiters to \",\"\nset r to count \"a,b\" each text item\n"
         "set AppleScript's text item delimiters to \"\"\nr",
            "2", nullptr},
        // As a class of its own it is still the class.
        {"class of \"a\" is Unicode text", "true", nullptr},
    });
}

// A command's elements counted in a tell block go to the told application as one count event
// with the class.
TEST(ScriptIdioms, CountEachClassOfTheToldApplication)
{
    FakeApplications applications;
    applications.answer = [](const EventRequest&) { return Value::Integer(2); };
    const std::string source = "tell application \"TextPad\"\n\tcount each document\nend tell";
    EXPECT_EQ(AppleScriptTests::RunWithApplications(source, applications), "2");
    ASSERT_EQ(applications.sent.size(), 1u);
    EXPECT_EQ(applications.sent[0], "TextPad core/cnte ----:every document of application \"TextPad\" kocl:document");
    EXPECT_EQ(AppleScriptTests::Recompiled(source, applications), source + "\n");
}

// Forms that reach a scripting addition or an application, checked by the event they send: "run
// script" beside an explicit run handler (which the run command alone still calls), an
// addition's command as an index, and "in" after a command's direct parameter, which is the
// command's parameter of that name when it has one rather than the object's container.
TEST(ScriptIdioms, CommandsBesideRunHandlersIndexesAndParametersNamedIn)
{
    struct Case {
        const char* source;
        const char* sent;
        const char* printed;
    };
    const Case cases[] = {
        {"on run\n\treturn run script \"1 + 1\"\nend run", "current application syso/dsct ----:\"1 + 1\"", nullptr},
        {"on run argv\n\trun script \"3\" with parameters {1}\nend run",
            "current application syso/dsct ----:\"3\" plst:{1}", nullptr},
        {"set L to {\"a\", \"b\"}\nset x to item round(1.6) of L",
            "current application syso/rond ----:1.6", "set L to {\"a\", \"b\"}\nset x to item round (1.6) of L\n"},
        {"tell application \"Traceleaf\" to save document 1 in POSIX file \"/tmp/a.scpt\"",
            "Traceleaf core/save ----:document 1 of application \"Traceleaf\" kfil:POSIX file \"/tmp/a.scpt\"", nullptr},
        {"tell application \"Traceleaf\" to flatten document \"x\" in POSIX file \"/tmp/b.scpt\"",
            "Traceleaf TrLf/flat ----:document \"x\" of application \"Traceleaf\" kfil:POSIX file \"/tmp/b.scpt\"", nullptr},
        {"tell application \"Traceleaf\" to save paragraph 1 of document 1 in POSIX file \"/tmp/c.scpt\"",
            "Traceleaf core/save ----:paragraph 1 of document 1 of application \"Traceleaf\" kfil:POSIX file \"/tmp/c.scpt\"",
            nullptr},
        {"tell application \"Traceleaf\" to save (document 1 in window 1) in POSIX file \"/tmp/d.scpt\"",
            "Traceleaf core/save ----:document 1 of window 1 of application \"Traceleaf\" kfil:POSIX file \"/tmp/d.scpt\"",
            "tell application \"Traceleaf\" to save (document 1 in window 1) in POSIX file \"/tmp/d.scpt\"\n"},
        // Without such a parameter, "in" still gives the container.
        {"tell application \"Traceleaf\" to get name of document 1 in window 1",
            "Traceleaf core/getd ----:name of document 1 of window 1 of application \"Traceleaf\"", nullptr},
        {"offset of \"b\" in character 2 of \"abc\"", "current application syso/offs psof:\"b\" psin:\"b\"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        FakeApplications applications;
        AppleScriptTests::RunWithApplications(c.source, applications);
        ASSERT_FALSE(applications.sent.empty());
        EXPECT_EQ(applications.sent.back(), c.sent);
        const std::string printed = AppleScriptTests::Recompiled(c.source, applications);
        EXPECT_EQ(printed, c.printed ? std::string(c.printed) : std::string(c.source) + "\n");
        EXPECT_EQ(AppleScriptTests::Recompiled(printed, applications), printed);
    }
}
