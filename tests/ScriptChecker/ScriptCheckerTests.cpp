// The static checker: the tokenizer on styled text (the styles a compiled script's source
// carries), and the checker on scripts compiled by the real AppleScript component, read
// from the script model's styled text.

#include "ScriptEditor/ASParser.h"
#include "support/ProgramObjects.h"
#include "ScriptEditor/ASTokenizer.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "OSA/OSA.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

using Token = std::tuple<int, QString, qsizetype>;

// The tokenizer stands on its first token as soon as it is built, so each token is recorded before
// moving on. The end token is recorded too, with an empty text, which checks the final position.
// The guard stops a tokenizer that never reaches the end; the list then lacks its end token and
// the comparison fails instead of the test hanging.
std::vector<Token> Tokens(const AttributedString& styled)
{
    std::vector<Token> tokens;
    ASTokenizer tokenizer(styled);
    for (int guard = 0; guard < 10000; ++guard) {
        tokens.emplace_back(tokenizer.kind(), tokenizer.kind() == ASTokenizer::kEndOfText ? QString() : tokenizer.text(),
                            tokenizer.start());
        if (tokenizer.kind() == ASTokenizer::kEndOfText)
            break;
        tokenizer.NextToken();
    }
    return tokens;
}

// Joins the runs in order, each with its style as the token attribute. An invalid variant gives a
// run without the attribute, while out of range numbers and strings go through as they are, which
// the cases on odd styles depend on.
AttributedString Styled(std::initializer_list<std::pair<QString, QVariant>> runs)
{
    AttributedString styled;
    for (const auto& [text, style] : runs)
        styled.append(text, style.isValid() ? QVariantMap{{PellamTokenAttributeName, style}} : QVariantMap{});
    return styled;
}

}  // namespace

// Compares kind, text and start of each token, the start being an index into the joined text of
// all runs. Blanks yield no token but still count: in the keyword case the 8 characters of the
// comment run begin at 10, so "beep" starts at 18.
TEST(ASTokenizer, TokensOfStyledRuns)
{
    using T = ASTokenizer;
    struct Case {
        const char* what;
        AttributedString styled;
        std::vector<Token> tokens;
    };
    // The style number decides how a run is cut. Styles 2, 3, 5 and 6 give one token for a word,
    // of the keyword, application keyword, value and name kinds, and 4 is skipped as a comment. In
    // the last case the runs styled 7 and 99 give no token at all, while -4 and "six" are read
    // character by character like text without a style.
    const std::vector<Case> cases{
        {"empty text", AttributedString(), {{T::kEndOfText, "", 0}}},
        {"no styles: characters and line ends only",
         AttributedString(QStringLiteral("set x\nx")),
         {{T::kOtherToken, "s", 0}, {T::kOtherToken, "e", 1}, {T::kOtherToken, "t", 2}, {T::kOtherToken, "x", 4},
          {T::kEndOfLine, "\n", 5}, {T::kOtherToken, "x", 6}, {T::kEndOfText, "", 7}}},
        {"keyword, name, value; a comment run swallows its line break",
         Styled({{"set", 2}, {" ", 1}, {"x", 6}, {" ", 1}, {"to", 2}, {" ", 1}, {"1", 5}, {" -- one\n", 4}, {"beep", 3}}),
         {{T::kKeywordToken, "set", 0}, {T::kNameToken, "x", 4}, {T::kKeywordToken, "to", 6},
          {T::kValueToken, "1", 9}, {T::kAppKeywordToken, "beep", 18}, {T::kEndOfText, "", 22}}},
        {"possessive after a name",
         Styled({{"x", 6}, {"'s y\n", 1}}),
         {{T::kNameToken, "x", 0}, {T::kOtherToken, "'s", 1}, {T::kOtherToken, "y", 4}, {T::kEndOfLine, "\n", 5},
          {T::kEndOfText, "", 6}}},
        {"a continued line has no line end",
         Styled({{"1", 5}, {" + ¬\n\t", 1}, {"2", 5}, {"\n", 1}}),
         {{T::kValueToken, "1", 0}, {T::kOtherToken, "+", 2}, {T::kValueToken, "2", 7}, {T::kEndOfLine, "\n", 8},
          {T::kEndOfText, "", 9}}},
        {"two hyphens end uncompiled text, one does not; quotes are passed over",
         Styled({{"a-\"b\" -- c\n", 0}, {"d", 6}}),
         {{T::kOtherToken, "a", 0}, {T::kOtherToken, "-", 1}, {T::kOtherToken, "b", 3}, {T::kNameToken, "d", 11},
          {T::kEndOfText, "", 12}}},
        {"styles past the table, negative or not numbers",
         Styled({{"obj", 7}, {"x", -4}, {"y", "six"}, {"z", 99}}),
         {{T::kOtherToken, "x", 3}, {T::kOtherToken, "y", 4}, {T::kEndOfText, "", 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tokens(c.styled), c.tokens);
    }
}

// Each error is its kind, name and position; the position never shows in the message. Kinds 7 and
// 8 have fixed texts without a name, and a kind outside 0 to 8, on either side, falls back to the
// unknown error.
TEST(ASParser, Messages)
{
    const std::vector<std::pair<ASParser::Error, QString>> table{
        {{0, "x", 0}, "Variable 'x' declared more than once"},
        {{1, "x", 0}, "Variable 'x' has not been declared (local/global/property)"},
        {{2, "x", 0}, "The value of 'x' has not been initialized"},
        {{3, "x", 0}, "The value of 'x' may not have been initialized"},
        {{4, "x", 0}, "Variable 'x' is not used"},
        {{5, "x", 0}, "Parameter 'x' is not used"},
        {{6, "x", 0}, "The value assigned to 'x' is never used"},
        {{7, "", 0}, "Unreachable code"},
        {{8, "", 0}, "AppleScript's result property has been used"},
        {{9, "", 0}, "Unknown static analysis error"},
        {{-1, "", 0}, "Unknown static analysis error"},
    };
    for (const auto& [error, text] : table)
        EXPECT_EQ(ASParser::ErrorText(error), text) << error.kind;
}

TEST(ASParser, UncompiledTextHasNoDiagnostics)
{
    // The same words, once compiled, would offer an undeclared name, a use of result and a double
    // declaration. Without styles they come as single characters of the other kind, so the parser
    // sees no names or keywords to judge.
    ASTokenizer tokenizer(AttributedString(QStringLiteral("set x to y\nreturn result\nlocal a, a\n")));
    ASParser parser;
    parser.Parse(tokenizer);
    EXPECT_TRUE(parser.errors.empty());
}

namespace {


// Supplies scripts whose styles come from the real compiler rather than being set by hand as in
// the tokenizer cases.
class CompiledScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once, ahead of the first test of the suite, since Compiled looks up its language in
        // the program's shared application model.
        testsupport::StartProgramObjects();
    }
    void SetUp() override
    {
        // Answers an alert at once with a fixed value, so a script that fails to compile ends in a
        // failed expectation and not in a wait for a click.
        AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    }
    // The hook is global to the alert class, so it is removed after each test and doesn't reach
    // tests outside this fixture.
    void TearDown() override { AppKit::Alert::setTestHook(nullptr); }

    // The source as the component shows it compiled, with the model's styled runs.
    AttributedString Compiled(const QString& source)
    {
        // The language is set before the source, and the source is compiled before the model
        // displays it. The document is declared before the model, which holds a pointer to it, and
        // is therefore destroyed after it.
        ScriptDocument document;
        document.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
        document.setSourceString(source);
        // Non-fatal, as the function has to return a value; the source is printed to show which
        // script was refused.
        EXPECT_TRUE(document.ensureCompiled(false, false)) << source.toStdString();
        XTLOSAScriptModel model(&document);
        model.setLanguage(document.language());
        model.displayScriptSource();
        return ASTokenizer::StyledSource(model);
    }
};

// An expected diagnostic: its kind and name, and where: the start of the first `at` in the
// compiled source plus `offset`.
struct Expected {
    int kind;
    const char* name;
    const char* at;
    // Lets a longer, unambiguous phrase locate a short name: "return x" with offset 7 points at
    // the x after "return ".
    int offset = 0;
};

struct CheckCase {
    const char* what;
    const char* source;
    // In the order the parser reports them, which need not be the order of the text: an expected
    // kind 3 at the final return stands before a kind 6 at an earlier set.
    std::vector<Expected> errors;
};

}  // namespace

// Each source is compiled, tokenized and parsed on its own, and the diagnostics must agree in
// kind, name, position and order. An empty list is as strict as a full one: it demands that the
// checker stays silent.
TEST_F(CompiledScripts, DiagnosticsOfTheChecker)
{
    const std::vector<CheckCase> cases{
        {"declared, assigned and read", "local x\nset x to 1\nreturn x", {}},
        {"assigned without a declaration: reported once", "set x to 1\nreturn x", {{1, "x", "x to"}}},
        {"read before any assignment", "local x\nreturn x", {{2, "x", "return x", 7}}},
        {"declared twice in one statement", "local x, x\nset x to 1\nreturn x", {{0, "x", "x, x", 3}}},
        {"assigned only in an if body, read after it",
         "local c, x\nset c to true\nif c then\nset x to 1\nend if\nreturn x", {{3, "x", "return x", 7}}},
        {"read inside the same if body", "local c, x\nset c to true\nif c then\nset x to 1\nreturn x\nend if", {}},
        // A body's certainty is half its statement's whatever the other branches do.
        {"set in both branches of an if and its else, read after it",
         "local c, x\nset c to true\nif c then\nset x to 1\nelse\nset x to 2\nend if\nreturn x",
         {{3, "x", "return x", 7}}},
        {"set only in a loop", "local x\nrepeat 2 times\nset x to 1\nend repeat\nreturn x", {{3, "x", "return x", 7}}},
        // The targets of a set are assigned before its value is read.
        {"set of an undeclared name from itself", "set a to a + 1\nreturn a", {{1, "a", "a to"}}},
        {"set of a declared name from itself", "local a\nset a to a + 1\nreturn a", {}},
        {"a list swapped by set", "local a, b\nset {a, b} to {b, a}\nreturn {a, b}", {}},
        {"return then the end line", "on f()\nreturn 1\nend f", {}},
        {"one statement after return", "on f()\nreturn 1\n2\nend f", {{7, "", "end f"}}},
        {"three statements after return", "on f()\nreturn 1\n2\n3\n4\nend f", {{7, "", "3\n"}}},
        {"a blank line after return is the statement after it", "on f()\nreturn 1\n\n2\nend f", {{7, "", "2\n"}}},
        {"a one-line if that returns", "on f(a)\nif a then return 1\nreturn 2\nend f", {}},
        {"an unread parameter", "on f(a, b)\nreturn a\nend f", {{5, "b", "b)"}}},
        {"an unread global", "global g", {{4, "g", "global g", 7}}},
        {"a top-level local assigned, never read", "local x\nset x to 1", {{6, "x", "x to"}}},
        {"a handler's local assigned, never read", "on f()\nlocal x\nset x to 1\nend f", {{5, "x", "x to"}}},
        {"a handler's local declared, never used", "on f(a)\nlocal x\nreturn a\nend f", {{5, "x", "x\n"}}},
        {"result read", "local x\nset x to result\nreturn x", {{8, "", "result"}}},
        {"loop variable and the end value",
         "local n, s\nset n to 3\nset s to 0\nrepeat with i from 1 to n\nset s to s + i\nend repeat\nreturn s", {}},
        {"names in braces after set are targets", "local a, b\nset {a, b} to {1, 2}\nreturn {a, b}", {}},
        {"names in braces in an expression are reads", "local a, b\nreturn {a, b}",
         {{2, "a", "{a", 1}, {2, "b", "b}"}}},
        {"the variable of an element target is assigned and not read",
         "local r\nset r to {1, 2}\nset item 1 of r to 3\nreturn r", {}},
        {"the owner before the possessive is the target, the property after it is read",
         "local r\nset r's p to 1\nreturn r", {{1, "p", "p to"}}},
        {"a property read in a handler", "property p : 1\non f()\nreturn p\nend f", {}},
        {"a script object's properties are its own",
         "script s\nproperty p : 1\nend script\nglobal g\nset g to 2\nreturn g", {}},
        {"error parameters are read", "on f(a, b)\nerror a number b\nend f", {}},
        {"partial result of an error is no use of result",
         "local x\nset x to 1\nerror \"bad\" number x partial result {}", {}},
        {"the error variable of a try counts as assigned", "try\n1\non error m\nreturn m\nend try", {}},
        {"a tell block closes with its own end", "local x\ntell me\nset x to 1\nend tell\nreturn x", {}},
        {"a one-line tell is passed over", "tell me to set y to 1", {}},
        {"copy, the possessive, comments and continued lines",
         "-- counting\nlocal s, t\ncopy \"ab\" to s\n\n-- long\nset t to s's length + ¬\n1\nreturn t", {}},
        // Every name in an expression is a variable read, and a handler's header declares only
        // the parameters in its brackets.
        {"a handler call reads the handler's name", "on greet(n)\nreturn n\nend greet\ngreet(\"x\")",
         {{1, "greet", "greet(\"x"}}},
        {"a direct parameter is no declaration", "on open theFiles\nreturn theFiles\nend open",
         {{1, "theFiles", "theFiles\nend"}}},
        // A condition with a keyword the expression does not take still finds its "then": the
        // body below stays the if's, and its end line closes no more than the if.
        {"an if whose condition holds a keyword",
         "local a, b, x\nset a to true\nset b to true\nif a and b then\nset x to 1\nend if\nreturn x",
         {{3, "x", "return x", 7}, {6, "b", "b to"}}},
        {"an else if whose condition holds a keyword",
         "local a, x\nset a to 1\nif a = 0 then\nset x to 0\nelse if a is greater than 0 then\nset x to 1\nend if\n"
         "return x",
         {{3, "x", "return x", 7}}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AttributedString styled = Compiled(QString::fromUtf8(c.source));
        // Positions are searched for in the compiled text, because the component may lay the
        // source out differently from what was typed.
        const QString text = styled.string();
        std::vector<ASParser::Error> expected;
        for (const Expected& e : c.errors) {
            // Finds the first occurrence only, so the phrase has to be chosen with care: in "local
            // x, set x to 1, return x" a plain "x" would hit the declaration, while "x to" hits
            // the assignment.
            const qsizetype at = text.indexOf(QString::fromUtf8(e.at));
            // A phrase that isn't found gives -1, and adding the offset could turn that into a
            // position that looks valid. Being fatal, this ends the whole test and leaves the
            // later cases unrun.
            ASSERT_GE(at, 0) << e.at << " in " << text.toStdString();
            expected.push_back({e.kind, QString::fromUtf8(e.name), int32_t(at + e.offset)});
        }
        ASTokenizer tokenizer(styled);
        // A new parser for each case, as its error list is not emptied between parses.
        ASParser parser;
        parser.Parse(tokenizer);
        // Used only in the failure message, where it lists what was reported as kind, name and
        // position.
        std::string got;
        for (const auto& e : parser.errors)
            got += std::to_string(e.kind) + " " + e.name.toStdString() + " @" + std::to_string(e.position) + "; ";
        EXPECT_EQ(parser.errors, expected) << text.toStdString() << "\n" << got;
    }
}

// The error list grows with each call of Parse, so a caller that reuses a parser must clear the
// list or expect repeats. Knowledge of names does not carry over: x is reported once within a
// parse, yet the second parse reports it again at the same place.
TEST_F(CompiledScripts, ASecondParseAppends)
{
    const AttributedString styled = Compiled(QStringLiteral("set x to 1\nreturn x"));
    ASParser parser;
    for (int i = 0; i < 2; ++i) {
        // The first parse runs its tokenizer to the end, so the second needs a new one over the
        // same text.
        ASTokenizer tokenizer(styled);
        parser.Parse(tokenizer);
    }
    // Fatal, since the comparison below indexes both entries.
    ASSERT_EQ(parser.errors.size(), 2u);
    EXPECT_EQ(parser.errors[0], parser.errors[1]);
}

// A script of many handlers written as people write them (calls between handlers, a script
// object, records, loops, try blocks, tell blocks): the checker keeps its place through every
// block, so each handler gets the same diagnostics of what is written in it, and the lines
// after the handlers are checked at the top level.
TEST_F(CompiledScripts, ARealisticScriptGetsTheSameDiagnosticsInEveryHandler)
{
    // Sets both the number of generated handlers and the expected counts, so it can be changed in
    // one place.
    constexpr int kHandlers = 40;
    // The script object has a property called total and each handler below has a local of that
    // name; the two must not be mixed up. The names counter and lastName are declared here at the
    // top and used from inside the handlers.
    QString source = QStringLiteral(
        "property counter : 0\nglobal lastName\nset lastName to missing value\n"
        "script Tally\n\tproperty total : 0\n\ton add(n)\n\t\tset total to total + n\n\t\treturn total\n"
        "\tend add\nend script\n");
    for (int h = 0; h < kHandlers; ++h) {
        const QString n = QString::number(h);
        // The single arg call replaces every %1 in the template, so the round for 3 produces
        // work3, which calls helper3 and reads undeclared3. The local names are the same in every
        // handler, so a declaration leaking from one into the next would change the counts.
        source += QStringLiteral(
                      "on work%1(x, y, unused)\n"
                      "\tlocal total, names, info, t, i, j\n"
                      "\tset total to x + y * %1\n"
                      "\tset names to {\"alpha\", \"beta\", \"gamma %1\"}\n"
                      "\trepeat with i from 1 to 3\n"
                      "\t\tset total to total + (i mod 2)\n"
                      "\tend repeat\n"
                      "\tset j to total\n"
                      "\tif total > 50 then\n\t\tset j to total div 2\n\telse\n\t\tset j to total - 1\n\tend if\n"
                      "\tset {t, info} to {j, {name:\"item %1\", size:total, ok:true}}\n"
                      "\ttell me to set counter to counter + 1\n"
                      "\ttry\n\t\tset t to (total as text) & \" units\"\n\ton error msg number num\n\t\tlog msg & num\n\tend try\n"
                      "\tif lastName is not missing value then set names to names & lastName\n"
                      "\tset lastName to item 1 of names\n"
                      "\tTally's add(total)\n"
                      "\treturn {total, t, ok of info, helper%1(j), undeclared%1}\n"
                      "end work%1\n"
                      "on helper%1(v)\n\treturn v * 2\nend helper%1\n")
                      .arg(n);
    }
    // A top-level line after all the handlers: it is judged correctly only if every block before
    // it was closed.
    source += QStringLiteral("work0(1, 2, 3)\n");
    const AttributedString styled = Compiled(source);
    ASTokenizer tokenizer(styled);
    ASParser parser;
    parser.Parse(tokenizer);

    // Counts by message text and drops positions. Names common to all handlers add up under one
    // message, while numbered names keep an entry each.
    std::map<std::string, int> byMessage;
    for (const ASParser::Error& error : parser.errors)
        ++byMessage[ASParser::ErrorText(error).toStdString()];
    // Must build the same wording as ErrorText gives for kind 1, or the map keys won't meet.
    const auto undeclared = [](const std::string& name) {
        return "Variable '" + name + "' has not been declared (local/global/property)";
    };
    // In each handler: the unread parameter, the handler called through the script object's
    // name and the labels of a record, read as variables, and a label read again though
    // nothing set it; the handler that follows and the name planted in each.
    std::map<std::string, int> expected{{"Parameter 'unused' is not used", kHandlers},
                                        {undeclared("Tally"), kHandlers},
                                        {undeclared("add"), kHandlers},
                                        {undeclared("name"), kHandlers},
                                        {undeclared("size"), kHandlers},
                                        {undeclared("ok"), kHandlers},
                                        {"The value of 'ok' has not been initialized", kHandlers},
                                        // The last line calls the first handler; the
                                        // property is only changed on a tell line.
                                        {undeclared("work0"), 1},
                                        {"The value assigned to 'counter' is never used", 1}};
    // Adds 80 entries of one to the nine above, 89 messages in all. With seven of the nine
    // occurring 40 times and two once, the script yields 280 + 2 + 80 = 362 diagnostics.
    for (int h = 0; h < kHandlers; ++h) {
        expected[undeclared("helper" + std::to_string(h))] = 1;
        expected[undeclared("undeclared" + std::to_string(h))] = 1;
    }
    // The whole maps are compared, so an extra message fails the test just as a missing one or a
    // wrong count does.
    EXPECT_EQ(byMessage, expected);
}
