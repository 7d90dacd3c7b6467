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

AttributedString Styled(std::initializer_list<std::pair<QString, QVariant>> runs)
{
    AttributedString styled;
    for (const auto& [text, style] : runs)
        styled.append(text, style.isValid() ? QVariantMap{{PellamTokenAttributeName, style}} : QVariantMap{});
    return styled;
}

}  // namespace

TEST(ASTokenizer, TokensOfStyledRuns)
{
    using T = ASTokenizer;
    struct Case {
        const char* what;
        AttributedString styled;
        std::vector<Token> tokens;
    };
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
    ASTokenizer tokenizer(AttributedString(QStringLiteral("set x to y\nreturn result\nlocal a, a\n")));
    ASParser parser;
    parser.Parse(tokenizer);
    EXPECT_TRUE(parser.errors.empty());
}

namespace {


class CompiledScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
    }
    void SetUp() override
    {
        AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    }
    void TearDown() override { AppKit::Alert::setTestHook(nullptr); }

    // The source as the component shows it compiled, with the model's styled runs.
    AttributedString Compiled(const QString& source)
    {
        ScriptDocument document;
        document.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
        document.setSourceString(source);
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
    int offset = 0;
};

struct CheckCase {
    const char* what;
    const char* source;
    std::vector<Expected> errors;
};

}  // namespace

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
        // After an if statement a name is certainly set when every branch sets it or leaves.
        {"set in both branches of an if and its else, read after it",
         "local c, x\nset c to true\nif c then\nset x to 1\nelse\nset x to 2\nend if\nreturn x", {}},
        {"set in every branch of an if, else if and else",
         "local c, x\nset c to 2\nif c = 1 then\nset x to 1\nelse if c = 2 then\nset x to 2\nelse\nset x to 3\nend if\n"
         "return x", {}},
        {"an else if without an else may set nothing",
         "local c, x\nset c to 2\nif c = 1 then\nset x to 1\nelse if c = 2 then\nset x to 2\nend if\nreturn x",
         {{3, "x", "return x", 7}}},
        {"the other branch returns", "on f(c)\nlocal x\nif c then\nset x to 1\nelse\nreturn 0\nend if\nreturn x\nend f", {}},
        {"set in a nested if and its else, and in the outer else",
         "local b, c, x\nset b to true\nset c to true\nif c then\nif b then\nset x to 1\nelse\nset x to 2\nend if\n"
         "else\nset x to 3\nend if\nreturn x", {}},
        {"set only in a loop of one branch, which may not run",
         "local c, x\nset c to true\nif c then\nrepeat 2 times\nset x to 1\nend repeat\nelse\nset x to 2\nend if\n"
         "return x", {{3, "x", "return x", 7}}},
        {"return then the end line", "on f()\nreturn 1\nend f", {}},
        {"one statement after return", "on f()\nreturn 1\n2\nend f", {{7, "", "end f"}}},
        {"three statements after return", "on f()\nreturn 1\n2\n3\n4\nend f", {{7, "", "3\n"}}},
        {"a one-line if that returns", "on f(a)\nif a then return 1\nreturn 2\nend f", {}},
        {"an unread parameter", "on f(a, b)\nreturn a\nend f", {{5, "b", "b)"}}},
        {"an unread global", "global g", {{4, "g", "global g", 7}}},
        {"a top-level local assigned, never read", "local x\nset x to 1", {{6, "x", "x to"}}},
        {"a handler's local assigned, never read: a local, not a parameter", "on f()\nlocal x\nset x to 1\nend f",
         {{6, "x", "x to"}}},
        {"a handler's local declared, never used", "on f(a)\nlocal x\nreturn a\nend f", {{4, "x", "x\n"}}},
        {"result read", "local x\nset x to result\nreturn x", {{8, "", "result"}}},
        {"loop variable and the end value",
         "local n, s\nset n to 3\nset s to 0\nrepeat with i from 1 to n\nset s to s + i\nend repeat\nreturn s", {}},
        {"names in braces after set are targets", "local a, b\nset {a, b} to {1, 2}\nreturn {a, b}", {}},
        {"names in braces in an expression are reads", "local a, b\nreturn {a, b}",
         {{2, "a", "{a", 1}, {2, "b", "b}"}}},
        {"the variable of an element target is assigned and not read",
         "local r\nset r to {1, 2}\nset item 1 of r to 3\nreturn r", {}},
        {"a property read in a handler", "property p : 1\non f()\nreturn p\nend f", {}},
        {"error parameters are read", "on f(a, b)\nerror a number b\nend f", {}},
        {"the error variable of a try counts as assigned",
         "try\n1\non error m\nreturn m\nend try", {}},
        {"a tell block closes with its own end", "local x\ntell me\nset x to 1\nend tell\nreturn x", {}},
        {"copy, the possessive, comments and continued lines",
         "-- counting\nlocal s, t\ncopy \"ab\" to s\n\n-- long\nset t to s's length + ¬\n1\nreturn t", {}},
        {"a direct parameter", "on open theFiles\nreturn theFiles\nend open", {}},
        {"a one-line tell", "tell me to set y to 1", {{1, "y", "y to"}, {6, "y", "y to"}}},
        {"partial result of an error is no use of result",
         "local x\nset x to 1\nerror \"bad\" number x partial result {}", {}},
        {"a handler call is no variable", "on greet(n)\nreturn n\nend greet\ngreet(\"x\")\ntell me to greet(\"y\")", {}},
        {"a script object's handler called through its name",
         "script Counter\nproperty c : 0\non add(n)\nset c to c + n\nend add\nend script\n"
         "Counter's add(2)\ntell Counter to add(4)\nreturn c of Counter", {}},
        {"a script object made in a handler is its local", "on f()\nscript S\nend script\nreturn S\nend f", {}},
        {"record labels are no reads", "local r\nset r to {name:\"n\", ok:true}\nreturn ok of r", {}},
        {"set reads its value before it assigns: undeclared", "set a to a + 1\nreturn a",
         {{1, "a", "a + 1"}, {2, "a", "a + 1"}}},
        {"set reads its value before it assigns: declared", "local a\nset a to a + 1\nreturn a", {{2, "a", "a + 1"}}},
        {"a list swapped by set reads both first", "local a, b\nset a to 1\nset b to 2\nset {a, b} to {b, a}\nreturn {a, b}",
         {}},
        {"a property set through the object's name",
         "script S\nproperty p : 1\nend script\nset S's p to 2\nset p of S to 3", {}},
        {"a script object's properties are its own",
         "script s\nproperty p : 1\nend script\nglobal g\nset g to 2\nreturn g", {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AttributedString styled = Compiled(QString::fromUtf8(c.source));
        const QString text = styled.string();
        std::vector<ASParser::Error> expected;
        for (const Expected& e : c.errors) {
            const qsizetype at = text.indexOf(QString::fromUtf8(e.at));
            ASSERT_GE(at, 0) << e.at << " in " << text.toStdString();
            expected.push_back({e.kind, QString::fromUtf8(e.name), int32_t(at + e.offset)});
        }
        ASTokenizer tokenizer(styled);
        ASParser parser;
        parser.Parse(tokenizer);
        std::string got;
        for (const auto& e : parser.errors)
            got += std::to_string(e.kind) + " " + e.name.toStdString() + " @" + std::to_string(e.position) + "; ";
        EXPECT_EQ(parser.errors, expected) << text.toStdString() << "\n" << got;
    }
}

TEST_F(CompiledScripts, ASecondParseAppends)
{
    const AttributedString styled = Compiled(QStringLiteral("set x to 1\nreturn x"));
    ASParser parser;
    for (int i = 0; i < 2; ++i) {
        ASTokenizer tokenizer(styled);
        parser.Parse(tokenizer);
    }
    ASSERT_EQ(parser.errors.size(), 2u);
    EXPECT_EQ(parser.errors[0], parser.errors[1]);
}

// A script of many handlers written as people write them (calls between handlers, a script
// object, records, loops, try blocks, tell blocks): the checker reports the few things planted
// in each handler and nothing else, so the count grows with what is wrong, not with the size.
TEST_F(CompiledScripts, ARealisticScriptGetsOnlyItsPlantedDiagnostics)
{
    constexpr int kHandlers = 40;
    QString source = QStringLiteral(
        "property counter : 0\nglobal lastName\nset lastName to missing value\n"
        "script Tally\n\tproperty total : 0\n\ton add(n)\n\t\tset total to total + n\n\t\treturn total\n"
        "\tend add\nend script\n");
    for (int h = 0; h < kHandlers; ++h) {
        const QString n = QString::number(h);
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
    source += QStringLiteral("work0(1, 2, 3)\n");
    const AttributedString styled = Compiled(source);
    ASTokenizer tokenizer(styled);
    ASParser parser;
    parser.Parse(tokenizer);

    std::map<std::string, int> byMessage;
    for (const ASParser::Error& error : parser.errors)
        ++byMessage[ASParser::ErrorText(error).toStdString()];
    std::map<std::string, int> expected{{"Parameter 'unused' is not used", kHandlers}};
    for (int h = 0; h < kHandlers; ++h) {
        const std::string name = "undeclared" + std::to_string(h);
        expected["Variable '" + name + "' has not been declared (local/global/property)"] = 1;
        expected["The value of '" + name + "' has not been initialized"] = 1;
    }
    EXPECT_EQ(byMessage, expected);
}
