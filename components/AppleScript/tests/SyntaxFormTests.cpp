// Forms of the language's syntax beyond the basic ones: negated comparisons, the parameters of
// error handlers, pattern and interleaved parameters, continue as a value, count … each,
// handlers among an application's terms, and raw codes shown with their terms. Each form runs,
// and prints back to source that compiles to the same text.

#include "FakeApplications.h"
#include "ScriptRunner.h"

#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using namespace AppleScript;
using AppleScriptTests::ExpectOutcomes;
using AppleScriptTests::FakeApplications;
using AppleScriptTests::RunWithApplications;

namespace {

// Compiles with no applications passed in, so sources given here can use only terms known without
// an application's dictionary. A source that does not compile throws instead of returning text,
// which ends the test that called it.
std::string PrettySource(const std::string& source)
{
    auto program = CompileSource(FromUtf8(source));
    return ToUtf8(PrettyPrint(*program).text);
}

struct PrintCase {
    const char* source;
    // Includes the newline the printer puts after the last line, even where the source has none.
    const char* printed;
};

// The printed form, and that it compiles back to itself.
void ExpectPrinted(const std::vector<PrintCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Kept for a second pass: comparing with the table alone would accept printed text that no
        // longer compiles or that changes again. For "a isn't in b" the first pass gives "a is not
        // in b" and a newline, and the second must leave that alone.
        const std::string once = PrettySource(c.source);
        EXPECT_EQ(once, c.printed);
        EXPECT_EQ(PrettySource(once), once);
    }
}

}  // namespace

// Each pair is a script and its result as displayed. Text comparison ignores case unless told
// otherwise, so "hello" fails "does not begin with "HE"" while the considering block turns the
// answer to true. The negation covers the whole comparison: "5 isn't greater than or equal to 5"
// is not (5 ≥ 5), false, where negating only "greater than" would give true. A list may be tested
// against a single item or a run of items.
TEST(SyntaxForms, NegatedComparisons)
{
    ExpectOutcomes({
        {"\"hello\" does not start with \"he\"", "false"},
        {"\"hello\" doesn't start with \"x\"", "true"},
        {"\"hello\" does not begin with \"HE\"", "false"},
        {"\"hello\" doesn't begin with \"lo\"", "true"},
        {"\"hello\" does not end with \"lo\"", "false"},
        {"\"hello\" doesn't end with \"he\"", "true"},
        {"{1, 2, 3} does not start with 1", "false"},
        {"{1, 2, 3} doesn't end with {2, 3}", "false"},
        {"considering case\n\"Hello\" does not start with \"he\"\nend considering", "true"},
        {"\"abc\" doesn't contain \"d\"", "true"},
        {"{1, 2} does not contain 2", "false"},
        {"1 isn't 2", "true"},
        {"1 isn't equal to 1", "false"},
        {"1 is not equal 2", "true"},
        {"1 isn't equal 1", "false"},
        {"3 is equal 3", "true"},
        {"2 doesn't equal 2", "false"},
        {"3 is not in {1, 2}", "true"},
        {"\"b\" isn't in \"abc\"", "false"},
        {"3 isn't contained by {3}", "false"},
        {"4 is not greater than or equal to 5", "true"},
        {"5 isn't greater than or equal to 5", "false"},
        {"6 is not less than or equal to 5", "true"},
        {"5 isn't less than or equal to 5", "false"},
        {"5 is greater than or equal 5", "true"},
        {"4 is less than or equal 3", "false"},
        {"\"a\" doesn't come before \"b\"", "false"},
        {"\"a\" does not come after \"b\"", "true"},
    });
}

// Contractions, "begin" for "start" and a left-out "to" all fold into one spelling. An explicit
// "not (…)" stays as written and is not merged into the comparison, which keeps the two forms
// distinct in source. The variables have no values, which is harmless because these sources are
// compiled and never run.
TEST(SyntaxForms, NegatedComparisonsPrintInTheirCanonicalWords)
{
    ExpectPrinted({
        {"a doesn't start with b", "a does not start with b\n"},
        {"a does not begin with b", "a does not start with b\n"},
        {"a doesn't begin with b", "a does not start with b\n"},
        {"a doesn't end with b", "a does not end with b\n"},
        {"a isn't equal b", "a is not equal to b\n"},
        {"a isn't in b", "a is not in b\n"},
        {"a isn't greater than or equal to b", "a is not greater than or equal to b\n"},
        {"a is not less than or equal b", "a is not less than or equal to b\n"},
        {"not (a does not start with b)", "not (a does not start with b)\n"},
    });
}

// Parameters are matched by their labels, not their positions: in the second case the error gives
// to, partial result, from, number, the handler names them in another order, and {t, p, o, n}
// still yields {real, {2}, 6, 9}. In a compile error the figures after @ are character offsets
// from zero with the end excluded, so @21-22 is the line break that follows "number".
TEST(SyntaxForms, ErrorHandlersTakeEveryParameterInAnyOrderAndLiterals)
{
    ExpectOutcomes({
        {"try\nerror \"x\" number -1700 from 5 partial result {1} to integer\n"
         "on error errMsg number errNum from obj partial result pr to expectedType\n"
         "{errMsg, errNum, obj, pr, expectedType}\nend try",
            "{\"x\", -1700, 5, {1}, integer}"},
        {"try\nerror \"x\" to real partial result {2} from 6 number 9\n"
         "on error to t partial result p from o number n\n{t, p, o, n}\nend try",
            "{real, {2}, 6, 9}"},
        // A literal takes the place of a variable and receives nothing; every error is caught.
        {"try\nerror \"x\" number -1700\non error number -1700\n\"caught\"\nend try", "\"caught\""},
        {"try\nerror \"x\" number 5\non error number -128\n\"any\"\nend try", "\"any\""},
        {"try\nerror \"x\"\non error m number 42\nm\nend try", "\"x\""},
        {"try\n1 / 0\non error \"ignored\" number n\nn\nend try", "-2701"},
        {"try\nerror number -1700 from 3\non error from 2.5\n\"r\"\nend try", "\"r\""},
        {"error \"x\" number -1700 from {1} partial result {2} to integer", "error -1700: x"},
        {"try\nx\non error number\nend try", "compile error -2741: Expected variable name but found end of line. @21-22"},
    });
    // Whatever order was typed, the printer writes message, number, from, partial result, to, for
    // the error statement as well as for its handler. The gap in "- 128" closes up, since the sign
    // is part of the literal.
    ExpectPrinted({
        {"try\nx\non error number -1700\nend try", "try\n\tx\non error number -1700\nend try\n"},
        {"try\nx\non error number - 128\nend try", "try\n\tx\non error number -128\nend try\n"},
        {"try\nx\non error \"m\" number n from 1.5\nend try", "try\n\tx\non error \"m\" number n from 1.5\nend try\n"},
        {"try\nx\non error to t number n from o partial result p\nend try",
            "try\n\tx\non error number n from o partial result p to t\nend try\n"},
        {"error \"x\" to integer number -1700 partial result r from o",
            "error \"x\" number -1700 from o partial result r to integer\n"},
    });
}

// In "on error -1713 number n" the literal stands in the message's place and must end before
// "number"; n then receives -1 from the error. In the seventh case the inner handler has an empty
// body, so -128 is swallowed, the script goes on to "error number -2", and the outer n is -2.
TEST(SyntaxForms, NegativeLiteralsInErrorHandlersEverywhere)
{
    // Every parameter form with a negative literal, inside handlers, tell blocks and nested
    // try blocks: each compiles, catches and prints back as written.
    ExpectOutcomes({
        {"on f()\ntry\nerror number -1713\non error number -1713\nreturn \"h\"\nend try\nend f\nf()", "\"h\""},
        {"on f()\ntry\nerror \"x\" number -1713\non error m number -1713 from -1 partial result -2 to -3\nreturn m\nend try\nend f\nf()",
            "\"x\""},
        {"on f given x:y\ntry\nerror number -1\non error -1713 number n\nreturn n\nend try\nend f\nf given x:1", "-1"},
        {"tell {1, 2}\ntry\nerror number -1713\non error number -1713\nset r to \"t\"\nend try\nend tell\nr", "\"t\""},
        {"tell application \"TextPad\"\ntry\nerror number -1713\non error number -1713 from -2.5\nset r to \"app\"\nend try\nend tell\nr",
            "\"app\""},
        {"try\ntry\nerror number -1713\non error number -1713\nerror \"inner\" number -10\nend try\n"
         "on error m number -10\nm\nend try",
            "\"inner\""},
        {"try\ntry\nerror number -128\non error number -1713\nend try\nerror number -2\non error number n\nn\nend try", "-2"},
        {"script S\non f()\ntry\nerror number -1713\non error number -1713\nreturn \"s\"\nend try\nend f\nend script\nS's f()",
            "\"s\""},
    });
    // The nesting shows in the tabs: the try inside a handler or tell block is one level in, its
    // body two, and "on error" lines up with "try".
    ExpectPrinted({
        {"on f()\ntry\nx\non error number -1713 from -1 partial result -2 to -3\nend try\nend f",
            "on f()\n\ttry\n\t\tx\n\ton error number -1713 from -1 partial result -2 to -3\n\tend try\nend f\n"},
        {"tell {1}\ntry\nx\non error -1713 number - 5\nend try\nend tell",
            "tell {1}\n\ttry\n\t\tx\n\ton error -1713 number -5\n\tend try\nend tell\n"},
    });
}

// A pattern is unpacked completely before the body runs: "on open {a, b}" given {1} fails on item
// 2 although the body only returns a. List patterns go by position and may nest, record patterns
// by label, so {size:3, name:"f"} still gives n "f" and s 3. An empty pattern asks for nothing and
// accepts even 5. Running a script without arguments is like passing {}, hence the error about
// item 1.
TEST(SyntaxForms, PatternParametersOfHandlers)
{
    ExpectOutcomes({
        {"on run {}\n\"ran\"\nend run", "\"ran\""},
        {"on run {input, parameters}\nreturn input\nend run", "error -1728: Can’t get item 1 of {}."},
        {"on open {a, b}\nreturn b\nend open\nopen {1, 2}", "2"},
        {"on open {a, {b, c}}\nreturn c\nend open\nopen {1, {2, 3}}", "3"},
        {"on open {name:n, size:s}\nreturn n & s\nend open\nopen {size:3, name:\"f\"}", "\"f3\""},
        {"on area of {w, h}\nreturn w * h\nend area\narea of {3, 4}", "12"},
        {"on place of x at {l, t}\nreturn x + l + t\nend place\nplace of 1 at {2, 3}", "6"},
        {"on open {a, b}\nreturn a\nend open\nopen {1}", "error -1728: Can’t get item 2 of {1}."},
        {"on idle {}\nreturn 1\nend idle\nidle {}", "1"},
        {"on open {}\nreturn 1\nend open\nopen 5", "1"},
    });
    // A bare "end" gains the handler's name when printed, as "end run" or "end place", and list
    // patterns get a space after each comma.
    ExpectPrinted({
        {"on run {}\nend run", "on run {}\nend run\n"},
        {"on run {input,parameters}\nreturn input\nend", "on run {input, parameters}\n\treturn input\nend run\n"},
        {"on open {a, {b, c}}\nend open", "on open {a, {b, c}}\nend open\n"},
        {"on open {name:n}\nend open", "on open {name:n}\nend open\n"},
        {"on place of x at {l, t}\nend", "on place of x at {l, t}\nend place\n"},
    });
}

// A handler's name is all its labels joined, so "my fill:1" looks for "fill:" and does not find
// "fill:withValue:", and an extra label misses it too. Each argument is a whole expression:
// "fill:1 + 2 withValue:"a" & "b"" passes 3 and "ab". The closing line may shorten the name to
// "end fill", but a different first label is a compile error covering the whole end line,
// characters 22 to 42.
TEST(SyntaxForms, InterleavedParameters)
{
    ExpectOutcomes({
        {"on fill:x withValue:y\nreturn x + y\nend fill:withValue:\nmy fill:1 withValue:2", "3"},
        {"on fill:x withValue:y\nreturn x * y\nend fill\ntell me to fill:3 withValue:4", "12"},
        {"on fill:x withValue:y\nreturn x - y\nend fill:withValue:\nits fill:10 withValue:4", "6"},
        {"on fill:x withValue:y\nreturn {x, y}\nend fill:withValue:\nfill:1 + 2 withValue:\"a\" & \"b\"", "{3, \"ab\"}"},
        {"on half:x\nreturn x / 2\nend half:\nmy half:9", "4.5"},
        {"script S\non fill:x withValue:y\nreturn x & y\nend fill:withValue:\nend script\ntell S to fill:\"a\" withValue:\"b\"",
            "\"ab\""},
        {"on fill:x withValue:y\nend fill:withValue:\nmy fill:1", "error -1708: «script» doesn’t understand the “fill:” message."},
        {"on fill:x withValue:y\nend fill:withValue:\nmy fill:1 withValue:2 extra:3",
            "error -1708: «script» doesn’t understand the “fill:withValue:extra:” message."},
        {"on fill:x withValue:y\nend other:withValue:",
            "compile error -2741: Expected “end” or “end fill:withValue:” but found “end other:withvalue:”. @22-42"},
        // A label alone, like a record's, is not a call.
        {"{fill:1, withValue:2}", "{fill:1, withValue:2}"},
    });
    // Labels keep the case they were typed in, and parentheses around an argument stay. The "my",
    // "its" and "tell me to" spellings of a call are kept apart rather than folded into one.
    ExpectPrinted({
        {"on fill:x withValue:y\nreturn x\nend fill:withValue:",
            "on fill:x withValue:y\n\treturn x\nend fill:withValue:\n"},
        {"my fill:1 withValue:(2 + 3)", "my fill:1 withValue:(2 + 3)\n"},
        {"tell me to fill:a withValue:b", "tell me to fill:a withValue:b\n"},
        {"its fill:a withValue:b", "its fill:a withValue:b\n"},
    });
}

// The value of continue is what the parent's handler returns: with B's parent A, f(5) doubles to
// 10, and adding 1 to the parenthesised form gives 11. Without a parent that has f, the error
// names the script that continued, B.
TEST(SyntaxForms, ContinueAsAValue)
{
    const char* parent = "script A\non f(x)\nreturn x * 2\nend f\nend script\n";
    // The strings behind the c_str() calls are temporaries that last until this whole call ends,
    // so the table has to stay inside the call.
    ExpectOutcomes({
        {(std::string(parent) + "script B\nproperty parent : A\non f(x)\nreturn continue f(x)\nend f\nend script\nB's f(5)").c_str(),
            "10"},
        {(std::string(parent) + "script B\nproperty parent : A\non f(x)\nset r to (continue f(x)) + 1\nreturn r\nend f\nend script\nB's f(5)").c_str(),
            "11"},
        {"on quit\nreturn continue quit\nend quit\nquit", ""},
        {"script B\non f()\nreturn continue f()\nend f\nend script\nB's f()",
            "error -1708: «script B» doesn’t understand the “f” message."},
        {"set x to continue 5", "compile error -2741: Expected handler call but found number. @18-19"},
    });
    // The parentheses around "continue f()" must survive printing: without them "+ 1" would follow
    // the call's own text, and the sum would no longer be clearly outside it.
    ExpectPrinted({
        {"on f(x)\nreturn continue f(x)\nend f", "on f(x)\n\treturn continue f(x)\nend f\n"},
        {"on quit\nset r to continue quit\nend quit", "on quit\n\tset r to continue quit\nend quit\n"},
        {"on f()\n(continue f()) + 1\nend f", "on f()\n\t(continue f()) + 1\nend f\n"},
    });
}

// "each" counts only the items of the given class, and number takes in both integers and reals:
// {1, "a", 2.5, 3} holds three numbers but two integers. With text as the container the class
// names its elements, so "a b c" has three words. "nothing" is read as an ordinary identifier, not
// a class, so it is refused while compiling, at characters 15 to 22.
TEST(SyntaxForms, CountEachAndNumberOf)
{
    ExpectOutcomes({
        {"count {1, \"a\", 2.5, 3} each number", "3"},
        {"count {1, \"a\", 2.5, 3} each integer", "2"},
        {"set theList to {\"a\", {1}, \"b\"}\ncount theList each text", "2"},
        {"count \"a b c\" each word", "3"},
        {"number of items in {1, 2, 3}", "3"},
        {"number of characters of \"abcd\"", "4"},
        {"number of words in \"one two\"", "2"},
        {"count of {1, 2}", "2"},
        {"count {1} each nothing", "compile error -2741: Expected class name but found identifier. @15-22"},
    });
    // "count of L" loses its "of", while "number of items" keeps its own wording and its choice of
    // "in" or "of". A leading "the" is dropped.
    ExpectPrinted({
        {"count L each number", "count L each number\n"},
        {"count of L", "count L\n"},
        {"number of items in L", "number of items in L\n"},
        {"the number of items of L", "number of items of L\n"},
    });
}

// Codes are four characters, so the space after "yes" belongs to the code. These are results as
// displayed, where a property's code does show as its term, also as a record label: «class pnam»
// becomes name. A code without a term, such as zzzz, stays raw.
TEST(SyntaxForms, RawCodesShowWithTheirTerms)
{
    ExpectOutcomes({
        {"«constant ****yes »", "yes"},
        {"«class pnam»", "name"},
        {"{«class pnam», «class leng», «class long», «class ctxt»}", "{name, length, integer, text}"},
        {"{«class pnam»:\"x\"}", "{name:\"x\"}"},
        {"«class zzzz»", "«class zzzz»"},
    });
    // In source a class or constant code becomes its term where the term reads back as the same
    // value; a property's code keeps its raw form, since its name would read back as a property.
    ExpectPrinted({
        {"«class long»", "integer\n"},
        {"«constant ****yes »", "yes\n"},
        {"«class pnam»", "«class pnam»\n"},
        {"«class zzzz»", "«class zzzz»\n"},
    });
}

TEST(SyntaxForms, HandlersInsideUsingTermsFrom)
{
    FakeApplications applications;
    // The call after the block finds both the handler and the property declared in it, so p is 2
    // and the result "opened 2": the block lends terms and opens no scope of its own.
    EXPECT_EQ(RunWithApplications("using terms from application \"TextPad\"\n"
                                  "on opened(d)\nreturn \"opened \" & d\nend opened\n"
                                  "property p : 2\n"
                                  "end using terms from\n"
                                  "opened(p)",
                  applications),
        "\"opened 2\"");
    // For the same reason an f inside the block and another outside it are two handlers of one
    // script, and clash.
    EXPECT_EQ(RunWithApplications("using terms from application \"TextPad\"\n"
                                  "on f()\nend f\n"
                                  "end using terms from\n"
                                  "on f()\nend f",
                  applications),
        "error -2752: The f handler is specified more than once.");
    // Inside a handler the block takes statements only.
    EXPECT_EQ(RunWithApplications("on g()\nusing terms from application \"TextPad\"\non f()\nend f\nend using terms from\nend g",
                  applications),
        "compile error -2741: Expected “end” but found “on”.");
    // The block's contents are indented one level and the handler's body one more, and the
    // labelled end lines are written out in full.
    EXPECT_EQ(AppleScriptTests::Recompiled("using terms from application \"TextPad\"\non f(x)\nreturn x\nend f\nend using terms from",
                  applications),
        "using terms from application \"TextPad\"\n\ton f(x)\n\t\treturn x\n\tend f\nend using terms from\n");
    // A handler for one of the application's events is written in its terms.
    const char* eventHandler = "using terms from application \"TextPad\"\n"
                               "\ton make new theClass with properties props\n\t\treturn props\n\tend make\n"
                               "\ton close theDocument\n\tend close\n"
                               "end using terms from\n";
    // The text is already in printed form, so it has to come back unchanged, including "new" and
    // "with properties" in the handler's first line.
    EXPECT_EQ(AppleScriptTests::Recompiled(eventHandler, applications), eventHandler);
    // rfind from position 0 matches only at the very start, so this asks just that the result does
    // not begin with "error". The value of the call is left open.
    EXPECT_EQ(RunWithApplications(std::string(eventHandler) + "close \"x\"", applications).rfind("error", 0), std::string::npos);
    // "for" is not accepted after the class in this handler's first line, so the parser wants the
    // line to end there.
    EXPECT_EQ(AppleScriptTests::Recompiled("using terms from application \"TextPad\"\non make new c for p\nend make\nend using terms from",
                  applications),
        "compile error -2741: Expected end of line but found “for”.");
    // An event handler's end line must name the same command as its first line, just as a plain
    // handler's must.
    EXPECT_EQ(AppleScriptTests::Recompiled("using terms from application \"TextPad\"\non close d\nend make\nend using terms from",
                  applications),
        "compile error -2741: Expected “end” or “end close” but found “end make”.");
}

TEST(SyntaxForms, PlainCallsInsideATellGoToTheApplication)
{
    FakeApplications applications;
    // Fails the subroutine event with a message that can only have come from the application, and
    // answers any other event with an empty value. A result of 2 therefore proves that the
    // script's own foo ran.
    applications.answer = [](const EventRequest& request) -> Value {
        if (request.eventClass == FOUR_CHAR_CODE("ascr") && request.eventID == FOUR_CHAR_CODE("psbr"))
            throw ScriptError::Make(-1708, u"TextPad got an error: Can’t continue foo.");
        return {};
    };
    const char* handler = "on foo(x)\nreturn x + 1\nend foo\n";
    // The script has a foo that would return 2, but inside the tell it is not tried, not even
    // after the application has refused the call.
    EXPECT_EQ(RunWithApplications(std::string(handler) + "tell application \"TextPad\"\nfoo(1)\nend tell", applications),
        "error -1708: TextPad got an error: Can’t continue foo.");
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(applications.sent.size(), 1u);
    // The event carries the handler's name under snam and the positional arguments as one list in
    // the direct parameter.
    EXPECT_EQ(applications.sent[0], "TextPad ascr/psbr snam:\"foo\" ----:{1}");
    // Four ways to aim the call back at the script from inside the application's tell. Each has to
    // give 1 + 1 = 2 and leave the application without a single event.
    for (const char* call : {"my foo(1)", "foo(1) of me", "tell me to foo(1)", "tell me\nfoo(1)\nend tell"}) {
        SCOPED_TRACE(call);
        // The same fake serves every pass and keeps its record of events, so it is emptied before
        // each run.
        applications.sent.clear();
        EXPECT_EQ(RunWithApplications(std::string(handler) + "tell application \"TextPad\"\n" + call + "\nend tell",
                      applications),
            "2");
        EXPECT_TRUE(applications.sent.empty());
    }
    // Interleaved calls go the same way.
    applications.sent.clear();
    // The result is ignored, since the answer above makes this run end in an error. What matters
    // is the event it sent, with the joined labels as the name and both arguments in one list.
    RunWithApplications("tell application \"TextPad\" to fill:1 withValue:2", applications);
    ASSERT_EQ(applications.sent.size(), 1u);
    EXPECT_EQ(applications.sent[0], "TextPad ascr/psbr snam:\"fill:withValue:\" ----:{1, 2}");
    // Outside a tell, and inside a tell to the current application, the script's own handler.
    applications.sent.clear();
    EXPECT_EQ(RunWithApplications(std::string(handler) + "tell current application to foo(1)", applications), "2");
    // The list was emptied just before, so this shows that telling the current application stays
    // within the script.
    EXPECT_TRUE(applications.sent.empty());
}

TEST(SyntaxForms, AnAdditionsLabelAfterAVariableBelongsToTheCommand)
{
    // "of type" after "with prompt p" is the command's parameter, not p's container.
    FakeApplications applications;
    // Only compiled, never run: the test looks at the tree. The applications are passed because
    // the command and its labels come from their terms.
    auto program = CompileSource(u"set p to \"Pick\"\nset t to {\"txt\"}\nchoose file with prompt p of type t", &applications);
    // The third statement's expression. This refers into the tree held by program, so it must not
    // be used once program is assigned again further down.
    const Node& command = *program->root->child(2)->child(0);
    ASSERT_EQ(command.kind, NodeKind::AppCommand);
    // Were "of type t" read as the container of p, there would be one child fewer and the prompt
    // would not be a plain variable.
    ASSERT_EQ(command.children.size(), 3u);
    EXPECT_EQ(command.child(1)->kind, NodeKind::Variable);
    EXPECT_EQ(command.child(2)->kind, NodeKind::Variable);
    // The labels go in the order of the children from the second on: "with prompt" for p, "of
    // type" for t.
    EXPECT_EQ(command.labels2(), (std::vector<std::u16string>{u"with prompt", u"of type"}));
    // The same choice after a longer expression and after "name of r", where the first "of" does
    // belong to the expression and "with title" begins the next parameter.
    for (const char* source : {"choose file with prompt p of type t\n",
             "choose file with prompt \"a\" & p of type {\"txt\"} default location d\n",
             "display dialog name of r with title t\n"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(AppleScriptTests::Recompiled(source, applications), source);
    }
    // Where no label follows, "x of y" stays a property of y.
    program = CompileSource(u"display dialog name of r", &applications);
    // Goes from the statement to its command to the command's first parameter, which would be a
    // bare variable if "of r" had been split from "name".
    EXPECT_NE(program->root->child(0)->child(0)->child(0)->kind, NodeKind::Variable);
}
