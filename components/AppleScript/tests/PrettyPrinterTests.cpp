// The source re-emitted the language's way, and the style runs over it.

#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using namespace AppleScript;

namespace {

// Goes from UTF-8 to the compiler's UTF-16 and back, so the tables below can hold plain literals,
// characters such as ≤ and « included.
std::string Pretty(const std::string& source)
{
    auto program = CompileSource(FromUtf8(source));
    return ToUtf8(PrettyPrint(*program).text);
}

}  // namespace

// Each row compiles on its own, so names and handlers from one row never affect the spelling or
// parsing of another.
TEST(PrettyPrinter, CanonicalForms)
{
    struct Case {
        const char* source;
        const char* printed;
    };
    // Keywords get their standard spelling while a name keeps the spelling of its first
    // appearance: in "SET X TO 1" only the keywords change, and MYVAR after myVar prints as myVar.
    // Bars stay only where the name needs them, so |x| loses them and |set| does not. Blank lines
    // and comments survive, and both CRLF and a lone CR come out as LF. The printed text ends in a
    // line end even when the source has none.
    const Case cases[] = {
        {"set x to 1", "set x to 1\n"},
        {"SET X TO 1", "set X to 1\n"},
        {"set myVar to 1\nMYVAR + myvar", "set myVar to 1\nmyVar + myVar\n"},
        {"on Go(Arg)\nreturn ARG\nend GO\ngo(1)", "on Go(Arg)\n\treturn Arg\nend Go\nGo(1)\n"},
        // A name that needs its bars keeps them wherever it is written, as first spelled.
        {"set |my Var| to 1\n|MY VAR| + 1\nset |x| to |set|", "set |my Var| to 1\n|my Var| + 1\nset x to |set|\n"},
        {"if x then\ny\nend", "if x then\n\ty\nend if\n"},
        {"if x\ny\nelse if z\nw\nelse\nv\nend", "if x then\n\ty\nelse if z then\n\tw\nelse\n\tv\nend if\n"},
        {"if x then y", "if x then y\n"},
        {"repeat 3\nbeep\nend", "repeat 3 times\n\tbeep\nend repeat\n"},
        {"repeat with i from 1 to 3 by 2\nend", "repeat with i from 1 to 3 by 2\nend repeat\n"},
        {"repeat with x in L\nexit\nend", "repeat with x in L\n\texit repeat\nend repeat\n"},
        {"tell s\nfoo()\nend", "tell s\n\tfoo()\nend tell\n"},
        {"tell s to foo()", "tell s to foo()\n"},
        {"try\nx\non error e number n\ny\nend", "try\n\tx\non error e number n\n\ty\nend try\n"},
        {"on f(a,b)\nreturn a+b\nend", "on f(a, b)\n\treturn a + b\nend f\n"},
        {"to f of x given y:z\nend", "on f of x given y:z\nend f\n"},
        {"on open theItems\nend open\nopen {1}", "on open theItems\nend open\nopen {1}\n"},
        {"on run\ncontinue run\nend", "on run\n\tcontinue run\nend run\n"},
        {"on area of s\nend\narea of 3 + 1", "on area of s\nend area\narea of 3 + 1\n"},
        {"on g for a given k:v\nend\ng for 1 given k:2, m:true, n:true, o:true", "on g for a given k:v\nend g\ng for 1 given k:2 with m, n and o\n"},
        {"on f from a onto b\nend\nf from 1 onto 2 with x without y", "on f from a onto b\nend f\nf from 1 onto 2 with x without y\n"},
        {"a <= b", "a ≤ b\n"},
        {"a >= b", "a ≥ b\n"},
        {"a ≠ b", "a ≠ b\n"},
        {"a isn't b", "a is not b\n"},
        {"a doesn't contain b", "a does not contain b\n"},
        {"a begins with b", "a starts with b\n"},
        {"items 1 through 2 of L", "items 1 thru 2 of L\n"},
        {"item 1 in L", "item 1 in L\n"},
        {"(1 + 2) * 3", "(1 + 2) * 3\n"},
        {"1.0e3 + 1e10", "1000.0 + 1.0E+10\n"},
        {"x's item 1", "x's item 1\n"},
        {"my f(1)", "my f(1)\n"},
        {"its x", "its x\n"},
        {"the length of x", "length of x\n"},
        {"every item of L whose name = \"a\"", "every item of L whose name = \"a\"\n"},
        {"items of L where it > 1", "items of L where it > 1\n"},
        {"character id 65 & (character id {72, 105})", "character id 65 & (character id {72, 105})\n"},
        {"on f({a,{b,C}}, d)\nreturn c\nend", "on f({a, {b, C}}, d)\n\treturn C\nend f\n"},
        {"on f({name:n, age:A})\nend", "on f({name:n, age:A})\nend f\n"},
        {"set {name:n} to r", "set {name:n} to r\n"},
        {"{a:1,b:{2,3}}", "{a:1, b:{2, 3}}\n"},
        {"«class abcd»", "«class abcd»\n"},
        {"x as unicode TEXT as posix file as Integer", "x as Unicode text as POSIX file as integer\n"},
        {"considering case but ignoring white space\nend", "considering case but ignoring white space\nend considering\n"},
        {"script S\nproperty p:1\nend", "script S\n\tproperty p : 1\nend script\n"},
        {"set text item delimiters to \",\"", "set text item delimiters to \",\"\n"},
        {"x -- note\n\n\n-- alone\ny", "x -- note\n\n\n-- alone\ny\n"},
        {"-- first\n(* block\ncomment *)\nx", "-- first\n(* block\ncomment *)\nx\n"},
        {"x\n-- last", "x\n-- last\n"},
        {"if x then -- why\ny\nend if", "if x then -- why\n\ty\nend if\n"},
        {"a\r\nb\rc", "a\nb\nc\n"},
        {"error \"e\" number 5", "error \"e\" number 5\n"},
        {"copy {1} to end of L", "copy {1} to end of L\n"},
        {"a reference to x", "a reference to x\n"},
        {"\"q\\\"\"", "\"q\\\"\"\n"},
        {"count items of L", "count items of L\n"},
        {"date \"1/1/2020\"", "date \"1/1/2020\"\n"},
        {"not (a and b) or -x", "not (a and b) or -x\n"},
        {"- -x", "- -x\n"},
        {"1 - -2", "1 - -2\n"},
    };
    for (const auto& c : cases) {
        // Names the source of a failing row, since all rows share the one EXPECT below.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Pretty(c.source), c.printed);
    }
}

TEST(PrettyPrinter, PrintedSourceCompilesToTheSameText)
{
    // The handler and loop bodies are deliberately not indented, so the first printing has to
    // change the text.
    const char* script = "on f(n)\nif n ≤ 1 then return 1\nreturn n * f(n - 1) -- recurse\nend f\n"
                         "set L to {}\nrepeat with i from 1 to 3\nset end of L to f(i)\nend repeat\n";
    auto once = Pretty(script);
    // Compares the second printing with the first, not with the script, which differs by its
    // indentation. A form that printed differently on each pass would fail here.
    EXPECT_EQ(Pretty(once), once);
}

TEST(PrettyPrinter, StyleRunsFollowTheSourceStyles)
{
    auto program = CompileSource(u"set x to \"a\" & 1 -- c");
    auto styled = PrettyPrint(*program);
    // An ASSERT, because the run offsets below are only meaningful against exactly this text.
    ASSERT_EQ(styled.text, u"set x to \"a\" & 1 -- c\n");
    std::string classes;
    int32_t expectedStart = 0;
    for (const auto& run : styled.runs) {
        // Runs must join without gaps or overlaps: "set " has length 4, so the next run starts at
        // 4, and x moves the expected start to 5.
        EXPECT_EQ(run.start, expectedStart);
        expectedStart += run.length;
        // The slice is taken from the UTF-16 text before conversion, because starts and lengths
        // count UTF-16 units and not UTF-8 bytes.
        classes += std::to_string(int(run.style)) + ":" + ToUtf8(styled.text.substr(run.start, run.length)) + "|";
    }
    // The loop only proves that the runs join up. This proves that they also reach the end of the
    // text, the final line end included: 22 units here.
    EXPECT_EQ(expectedStart, int32_t(styled.text.size()));
    // The numbers are the style enum's own values, so renumbering it changes this string. Spaces
    // beside a keyword belong to the keyword's run, as in " to ", while those around & share the
    // operator's style. The text literal and the number both have style 5.
    EXPECT_EQ(classes, "2:set |6:x|2: to |5:\"a\"|1: & |5:1|1: |4:-- c|1:\n|");
}
