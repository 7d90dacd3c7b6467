// The source text of script documents driven from another process: characters, words,
// paragraphs and insertion points of a document's text, tests on them ("whose"), the selection
// in the forms a script asks for, breakpoints, and the debugging road from a breakpoint through
// a step to the result.
#include "TellProgram.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

namespace {

class TextScripting : public testsupport::TellProgram {
protected:
    // A new document with the text (AppleScript text expression); its specifier.
    static std::string MakeDocument(const std::string& text)
    {
        return "document id " + TellOk("id of (make new document with properties {text:" + text + "})");
    }
    static void Close(const std::string& document) { TellOk("close " + document + " saving no"); }
};

// Waits in the script until the document's debugger state is the one named.
std::string WaitUntil(const std::string& document, const std::string& state)
{
    return "repeat 300 times\n"
           "if debugger state of " + document + " is " + state + " then exit repeat\n"
           "delay 0.1\n"
           "end repeat\n";
}

TEST_F(TextScripting, PiecesOfTheSourceReadAsTextCountsAndRanges)
{
    const std::string d = MakeDocument("\"set x to 6\" & linefeed & \"set y to x * 7\" & linefeed & \"y\"");
    const std::string text = " of text of " + d;
    struct Case {
        std::string expression;
        const char* expected;
    } cases[] = {
        {"paragraph 2" + text, "set y to x * 7"},
        {"paragraph -1" + text, "y"},
        {"word 3 of paragraph 2" + text, "to"},
        {"every word of paragraph 2" + text, "set, y, to, x, 7"},
        {"character 5" + text, "x"},
        {"characters 1 thru 3" + text, "s, e, t"},
        {"text 5 thru 10" + text, "x to 6"},
        {"insertion point 4" + text, ""},
        {"count paragraphs" + text, "3"},
        {"count insertion points" + text, "28"},
        {"count words of paragraph 2" + text, "5"},
        {"character range of paragraph 2" + text, "12, 14"},
        {"character range of insertion point 28" + text, "28, 0"},
        {"class of word 1" + text + " is word", "true"},
        {"(script document of paragraph 1" + text + ") is " + d, "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;

    // Pieces outside the text, and texts that are not there.
    const std::string outside[] = {"paragraph 4" + text, "character 0" + text, "character 28" + text,
                                   "insertion point 29" + text, "word 6 of paragraph 2" + text};
    for (const std::string& expression : outside)
        ExpectRefused("get " + expression, "(-1719)");
    Close(d);
    ExpectRefused("get paragraph 1" + text, "(-1728)");
}

// Setting a piece replaces its text; one command that sets several insertion points inserts at
// each place of the text as it was before the command.
TEST_F(TextScripting, SettingPiecesReplacesTextAtThePlacesOfTheUnchangedText)
{
    const std::string d = MakeDocument("\"abcdefghij\" & linefeed & \"two words\"");
    const std::string text = " of text of " + d;
    EXPECT_EQ(TellOk("set every insertion point of paragraph 1" + text + " to \"..\"\nparagraph 1" + text),
              "..a..b..c..d..e..f..g..h..i..j..");
    EXPECT_EQ(TellOk("set word 2 of paragraph 2" + text + " to \"lines\"\nparagraph 2" + text), "two lines");
    EXPECT_EQ(TellOk("set insertion point 1" + text + " to \"-- \"\nmodified of " + d), "true");
    EXPECT_EQ(TellOk("paragraph 1" + text), "-- ..a..b..c..d..e..f..g..h..i..j..");
    ExpectRefused("set paragraph 1" + text + " to {1, 2}", "(-1703)");
    ExpectRefused("set insertion point 99" + text + " to \"x\"", "(-1719)");
    EXPECT_EQ(TellOk("paragraph 2" + text), "two lines");
    Close(d);
}

// The selection answers in the form the script asks for with `get … as`; a piece of the
// document's text selects its range, a piece of another document's text is refused.
TEST_F(TextScripting, SelectionAnswersInTheRequestedFormAndTakesPieces)
{
    const std::string d = MakeDocument("\"set x to 6\" & linefeed & \"x * 7\"");
    const std::string other = MakeDocument("\"1\"");
    TellOk("set selection of " + d + " to {5, 6}");
    struct Case {
        std::string expression;
        std::string expected;
    } cases[] = {
        {"get selection of " + d + " as text", "x to 6"},
        {"character range of selection of " + d, "5, 6"},
        {"contents of selection of " + d, "x to 6"},
        {"get selection of " + d + " as reference",
         "characters 5 thru 10 of text of " + d + " of application \"Traceleaf\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;

    // A piece given as a reference selects its range; written plainly it travels as the same
    // reference (the word is selected, not typed in), and a property that takes text gets its
    // text.
    EXPECT_EQ(TellOk("set selection of " + d + " to word 2 of text of " + d + "\n"
                     "{character range of selection of " + d + ", get selection of " + d + " as text, text of " + d
                     + "}"),
              "5, 1, x, set x to 6\nx * 7");
    EXPECT_EQ(TellOk("set text of " + other + " to paragraph 2 of text of " + d + "\ntext of " + other), "x * 7");
    ExpectRefused("set selection of " + d + " to word 1 of text of " + other, "(-10003)");
    EXPECT_EQ(TellOk("set selection of " + d + " to a reference to paragraph 2 of text of " + d + "\n"
                     "{character range of selection of " + d + ", get selection of " + d + " as text}"),
              "12, 5, x * 7");
    EXPECT_EQ(TellOk("set selection of " + d + " to a reference to insertion point 3 of text of " + d + "\n"
                     "get selection of " + d + " as reference"),
              "insertion point 3 of text of " + d + " of application \"Traceleaf\"");
    ExpectRefused("set selection of " + d + " to a reference to paragraph 1 of text of " + other, "(-10003)");
    ExpectRefused("set character range of selection of " + d + " to {3, 40}", "(-1719)");
    EXPECT_EQ(TellOk("set character range of selection of " + d + " to {1, 3}\n"
                     "set contents of selection of " + d + " to \"put\"\n"
                     "paragraph 1 of text of " + d),
              "put x to 6");
    Close(d);
    Close(other);
}

// Where a script gives text, only text is taken: a number, a date or a file has a text form,
// but setting the selection to 3.5 must not type "3.5" into the script. Each refusal leaves the
// source, the selection and the description as they were.
TEST_F(TextScripting, TextPropertiesRefuseValuesOfAnotherKind)
{
    const std::string d = MakeDocument("\"set x to 6\"");
    TellOk("set description of " + d + " to \"kept\"\nset selection of " + d + " to {5, 1}");
    const std::string targets[] = {
        "selection of " + d,
        "contents of selection of " + d,
        "text of " + d,
        "description of " + d,
        "word 2 of text of " + d,
        "insertion point 1 of text of " + d,
        "every character of text of " + d,
    };
    const char* values[] = {"3.5", "42", "current date", "POSIX file \"/tmp/x\"", "true"};
    for (const std::string& target : targets) {
        for (const char* value : values)
            ExpectRefused("set " + target + " to " + value, "(-1703)");
    }
    EXPECT_EQ(TellOk("{text of " + d + ", description of " + d + ", character range of selection of " + d + "}"),
              "set x to 6, kept, 5, 1");
    // A new document's text is checked before the document is made.
    const std::string documents = TellOk("count documents");
    ExpectRefused("make new document with properties {text:3.5}", "(-1703)");
    EXPECT_EQ(TellOk("count documents"), documents);
    Close(d);
}

// From a second process: a breakpoint stops the run at its statement, a step moves to the next
// one, and execute runs to the end.
TEST_F(TextScripting, BreakpointPausesTheRunAndStepsMoveThroughTheScript)
{
    const std::string d = MakeDocument(
        "\"set a to 1\" & linefeed & \"set b to 2\" & linefeed & \"set c to a + b\" & linefeed & "
        "\"set r to c * 10\" & linefeed & \"r\"");
    const std::string third = "paragraph 3 of text of " + d;
    // Debugging off: no breakpoint is read or set, and none is reported as wrong.
    EXPECT_EQ(TellOk("set breakpoint of " + third + " to yes\n{breakpoint of " + third + " is no, can be breakpoint of " +
                     third + "}"),
              "true, false");

    EXPECT_EQ(TellOk("set debugging enabled of " + d + " to true\n"
                     "compile " + d + "\n"
                     "set breakpoint of " + third + " to yes\n"
                     "{breakpoint of " + third + " is yes, breakpoint of paragraph 2 of text of " + d + " is no, can be breakpoint of " +
                     third + "}"),
              "true, true, true");
    EXPECT_EQ(TellOk("execute " + d + "\n" + WaitUntil(d, "paused") +
                     "{debugger state of " + d + " is paused, get selection of " + d + " as text}"),
              "true, set c to a + b\n");
    EXPECT_EQ(TellOk("step over " + d + "\n" + WaitUntil(d, "paused") + "get selection of " + d + " as text"),
              "set r to c * 10\n");
    ExpectRefused("close " + d + " saving no", "(-30002)", "Cannot close a running script.");
    EXPECT_EQ(TellOk("execute " + d + "\n" + WaitUntil(d, "stopped") +
                     "{debugger state of " + d + " is stopped, last result of " + d + "}"),
              "true, 30");
    // A temporary breakpoint reads back as such.
    EXPECT_EQ(TellOk("set breakpoint of " + third + " to temporary\nbreakpoint of " + third + " is temporary"), "true");
    Close(d);
}

// A breakpoint goes only on a line that can hold one, as in the gutter: a comment, a blank
// line or an end line refuses it with the reason, and a command over several pieces changes
// none of them when one refuses. Clearing is never refused.
TEST_F(TextScripting, BreakpointsAreRefusedOnLinesThatCannotHoldOne)
{
    const std::string d = MakeDocument(
        "\"-- count\" & linefeed & \"set a to 1\" & linefeed & \"\" & linefeed & \"repeat 2 times\" & linefeed & "
        "\"set a to a + 1\" & linefeed & \"end repeat\" & linefeed & \"a\"");
    auto paragraph = [&](int n) { return "paragraph " + std::to_string(n) + " of text of " + d; };
    EXPECT_EQ(TellOk("set debugging enabled of " + d + " to true\ncompile " + d + "\n"
                     "{can be breakpoint of " + paragraph(1) + ", can be breakpoint of " + paragraph(3) +
                     ", can be breakpoint of " + paragraph(6) + ", can be breakpoint of " + paragraph(2) + "}"),
              "false, false, false, true");
    for (const int line : {1, 3, 6})
        for (const char* state : {"yes", "temporary"})
            ExpectRefused("set breakpoint of " + paragraph(line) + " to " + state, "(-10003)",
                          "Cannot set a breakpoint on line " + std::to_string(line) +
                              " because it holds no statement that can stop.");
    ExpectRefused("set breakpoint of paragraphs 2 thru 3 of text of " + d + " to yes", "(-10003)");
    EXPECT_EQ(TellOk("breakpoint of " + paragraph(2)), "no");
    EXPECT_EQ(TellOk("set breakpoint of " + paragraph(3) + " to no\nset breakpoint of " + paragraph(5) +
                     " to yes\n{breakpoint of " + paragraph(5) + ", breakpoint of " + paragraph(3) + "}"),
              "yes, no");
    Close(d);
}

// The last error's range in the forms the script asks for.
TEST_F(TextScripting, LastErrorRangeAnswersAsTextRangeOrReference)
{
    const std::string d = MakeDocument("\"1 + 1\" & linefeed & \"error \\\"boom\\\" number 42\"");
    EXPECT_EQ(TellOk("execute " + d + "\n" + WaitUntil(d, "stopped") +
                     "{last error range of " + d + ", get last error range of " + d + " as text}"),
              "error \"boom\" number 42, error \"boom\" number 42");
    EXPECT_EQ(TellOk("get last error range of " + d + " as reference"),
              "characters 7 thru 28 of text of " + d + " of application \"Traceleaf\"");
    Close(d);
}

// Specifiers no script compiler would build, sent straight to the program: each is refused with
// its number and the text stays as it was.
TEST_F(TextScripting, MalformedPieceSpecifiersAreRefused)
{
    const std::string id = TellOk("id of (make new document with properties {text:\"abc\"})");
    auto key = [](DescType type, const void* data, Size size) {
        CAEDesc desc;
        desc.Set(type, data, size);
        return desc;
    };
    // paragraph <key> of text of document id <id>, in the form given.
    auto piece = [&](DescType form, CAEDesc keyData) {
        CAEDesc application, documentKey, document, propertyKey, text, specifier;
        const SInt32 documentID = std::stoi(id);
        documentKey = key(typeSInt32, &documentID, sizeof documentID);
        FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &application, formUniqueID, &documentKey, false, &document));
        const DescType textProperty = FOUR_CHAR_CODE("ctxt");
        propertyKey = key(typeType, &textProperty, sizeof textProperty);
        FailOSErr(CreateObjSpecifier(cProperty, &document, formPropertyID, &propertyKey, false, &text));
        FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("cpar"), &text, form, &keyData, false, &specifier));
        return specifier;
    };
    const SInt32 one = 1;
    const char name[] = "abc";
    CAEDesc notARange;
    FailOSErr(AECreateList(nullptr, 0, true, &notARange));
    struct Case {
        const char* what;
        CAEDesc specifier;
        SInt32 number;
    } cases[] = {
        {"a paragraph by name", piece(formName, key(typeUTF8Text, name, 3)), errAEBadKeyForm},
        {"a range whose key is a number", piece(formRange, key(typeSInt32, &one, sizeof one)), errAEWrongDataType},
        {"a range without its bounds", piece(formRange, std::move(notARange)), errAEWrongDataType},
        {"a paragraph whose index is text", piece(formAbsolutePosition, key(typeUTF8Text, name, 3)), errAEWrongDataType},
    };
    auto& program = sProgram->process();
    for (Case& c : cases) {
        for (const AEEventID eventID : {FOUR_CHAR_CODE("getd"), FOUR_CHAR_CODE("setd")}) {
            CAEDesc event = program.MakeEvent(FOUR_CHAR_CODE("core"), eventID), reply;
            FailOSErr(AEPutParamDesc(&event, keyDirectObject, &c.specifier));
            const CAEDesc value = key(typeUTF8Text, "x", 1);
            FailOSErr(AEPutParamDesc(&event, keyAEData, &value));
            ASSERT_EQ(program.Send(event, reply, 30), noErr) << c.what;
            EXPECT_EQ(programtest::ReplyError(reply), c.number) << c.what;
        }
    }
    EXPECT_EQ(TellOk("text of document id " + id), "abc");
    TellOk("close document id " + id + " saving no");
}

}  // namespace

// A test on the pieces of a document's text keeps those that pass it, as a test on documents
// does: comparisons of the piece or its properties, joined by and, or and not.
TEST_F(TextScripting, WhoseKeepsThePiecesThatPassTheTest)
{
    const std::string d = MakeDocument("\"set x to 1\" & linefeed & \"return x\" & linefeed & \"-- return nothing\"");
    const std::string text = " of text of " + d;
    struct Case {
        std::string expression;
        const char* expected;
    } cases[] = {
        {"paragraphs" + text + " whose it contains \"return\"", "return x, -- return nothing"},
        {"paragraphs" + text + " whose contents starts with \"set\"", "set x to 1"},
        {"count (paragraphs" + text + " whose it contains \"return\")", "2"},
        {"words" + text + " whose it is \"x\"", "x, x"},
        {"paragraphs" + text + " whose it contains \"return\" and it does not contain \"nothing\"", "return x"},
        {"paragraphs" + text + " whose it contains \"zzz\"", ""},
        {"character range of (paragraphs" + text + " whose it ends with \"x\")", "12, 8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;
    Close(d);
}
