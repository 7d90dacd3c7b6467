// Calls and event handlers generated from the commands of a dictionary.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptCodeGeneration.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace sourcetests;
using AppleScriptSource::CamelCaseName;

namespace {

// Each command covers another shape of signature: beep has no parameters, open a direct list, make
// a result without a direct parameter, count both, choose several labelled parameters, and idle
// parameters that carry no value. The types "record" and "widget" are used but not declared on
// purpose of the tables below, where they yield the general "Value" suffix.
const char* const kDictionary = R"(<dictionary><suite name="S" code="SUIT">
  <value-type name="file" code="file"/>
  <value-type name="alias" code="alis"/>
  <value-type name="specifier" code="obj "/>
  <value-type name="type class" code="type"/>
  <value-type name="text" code="TEXT"/>
  <value-type name="integer" code="long"/>
  <value-type name="real" code="doub"/>
  <value-type name="boolean" code="bool"/>
  <value-type name="date" code="ldt "/>
  <value-type name="location specifier" code="insl"/>
  <value-type name="enumerator" code="enum"/>
  <value-type name="nothing" code="null"/>
  <enumeration name="save options" code="savo"/>
  <command name="beep" code="sysobeep"/>
  <command name="open" code="aevtodoc">
    <direct-parameter><type type="file" list="yes"/></direct-parameter>
  </command>
  <command name="make" code="corecrel">
    <parameter name="new" code="kocl" type="type class"/>
    <parameter name="with properties" code="prdt" type="record"/>
    <result type="specifier"/>
  </command>
  <command name="count" code="corecnte">
    <direct-parameter type="specifier"/>
    <parameter name="each" code="kocl" type="type class"/>
    <result type="integer"/>
  </command>
  <command name="choose" code="sysostdf">
    <parameter name="with prompt" code="prmp" type="text"/>
    <parameter name="multiple_selections" code="mlsl" type="boolean"/>
    <parameter name="mixed" code="mixd"><type type="text"/><type type="integer"/></parameter>
    <parameter name="things" code="thng"><type type="widget" list="yes"/></parameter>
    <parameter name="saving" code="savo" type="save options"/>
  </command>
  <command name="idle" code="miscidle">
    <direct-parameter type="nothing"/>
    <parameter name="quietly" code="quie" type="nothing"/>
  </command>
</suite></dictionary>)";

// googletest builds a new fixture object for each test, so the dictionary is parsed afresh and no
// test sees another's changes.
class CodeGeneration : public testing::Test {
protected:
    void SetUp() override
    {
        std::istringstream stream(kDictionary);
        mDictionary.ParseStream(stream);
    }

    // Gives null when the name is unknown or belongs to something other than a command.
    // GenerateCode writes nothing for null, so a misspelt name shows up as empty output.
    const SDEFDictionary::CommandEntry* Command(const char16_t* name)
    {
        return dynamic_cast<const SDEFDictionary::CommandEntry*>(mDictionary.FindCommandByName(name));
    }

    // The generator writes UTF-16; the result is turned into UTF-8 so that the expected texts, ¬
    // included, can be plain literals.
    std::string Generate(const char16_t* name, long flags, const char* indent = "")
    {
        UTF16OutputStream out;
        AppleScriptSource::GenerateCode(Command(name), flags, indent, out);
        return U8(out.str());
    }

    SDEFDictionary mDictionary;
};

// The flag asks for a call; without it the same function writes an event handler.
constexpr long kCall = AppleScriptSource::kGenerateCommandCall;
constexpr long kHandler = 0;

TEST_F(CodeGeneration, Calls)
{
    struct Case {
        const char16_t* command;
        const char* call;
    };
    // A placeholder joins the parameter's name in camel case with the suffix of its type: "each"
    // of "type class" gives eachTypeClass. For count, the integer result leads with "set … to",
    // the direct parameter stays on the command's line, and the labelled one moves to a line of
    // its own after ¬. The label itself is written as in the dictionary, so multiple_selections
    // keeps its underscore while its placeholder becomes multipleSelectionsBoolean.
    const Case cases[] = {
        {u"beep", "beep\n"},
        {u"open", "open [[select:directParamFilesList]]\n"},
        // The result takes the one selected placeholder; the later ones are plain words.
        {u"make", "set [[select:resultObject]] to make new newTypeClass ¬\n"
                  "\twith properties withPropertiesValue\n"},
        {u"count", "set [[select:resultNumber]] to count directParamObject ¬\n\teach eachTypeClass\n"},
        {u"choose", "choose with prompt [[select:withPromptText]] ¬\n"
                    "\tmultiple_selections multipleSelectionsBoolean ¬\n"
                    "\tmixed mixedValue ¬\n"
                    "\tthings thingsValueList ¬\n"
                    "\tsaving savingSaveOptions\n"},
        // A type of no value gets no placeholder; its parameter still starts a line.
        {u"idle", "idle ¬\n\tquietly\n"},
    };
    for (const Case& c : cases) {
        // Stops here with the command's name, rather than letting a failed lookup appear as a
        // wrong text.
        ASSERT_NE(Command(c.command), nullptr) << U8(c.command);
        EXPECT_EQ(Generate(c.command, kCall), c.call) << U8(c.command);
    }
}

TEST_F(CodeGeneration, Handlers)
{
    struct Case {
        const char16_t* command;
        const char* handler;
    };
    // Variables get "the" before the capitalized name, so "with properties" becomes
    // theWithPropertiesValue. A blank line follows the header only where it is continued over
    // several lines, as for make and idle. Only make declares a result, which brings in the local
    // eventResult, its return and the other wording of the comment.
    const Case cases[] = {
        {u"beep", "on beep\n\t[[selection:-- respond to the event]]\nend beep\n"},
        {u"open", "on open theFilesList\n\t[[selection:-- respond to the event]]\nend open\n"},
        {u"make", "on make ¬\n"
                  "\tnew theNewTypeClass ¬\n"
                  "\twith properties theWithPropertiesValue\n"
                  "\n"
                  "\tlocal eventResult\n"
                  "\n"
                  "\t[[selection:-- respond to event and set eventResult]]\n"
                  "\treturn eventResult\n"
                  "end make\n"},
        {u"idle", "on idle ¬\n\tquietly\n\n\t[[selection:-- respond to the event]]\nend idle\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Generate(c.command, kHandler), c.handler) << U8(c.command);
}

TEST_F(CodeGeneration, IndentStartsEveryLineAndFlagSixteenChangesNothing)
{
    // The indent comes before the generator's own tab, so a continuation line starts with two
    // spaces and then the tab.
    EXPECT_EQ(Generate(u"count", kCall | 0x10, "  "),
              "  set [[select:resultNumber]] to count directParamObject ¬\n  \teach eachTypeClass\n");
    // 0x10 alone does not include the call flag, so a handler comes out, the same as with no
    // flags.
    EXPECT_EQ(Generate(u"open", 0x10, "\t"), "\ton open theFilesList\n\t\t[[selection:-- respond to the event]]\n\tend open\n");
    // A null command is accepted and leaves the stream empty.
    UTF16OutputStream out;
    AppleScriptSource::GenerateCode(nullptr, kCall, "", out);
    EXPECT_TRUE(out.str().empty());
}

TEST_F(CodeGeneration, TypeSuffixes)
{
    using AppleScriptSource::TypeMap;
    // Each pair is a type's name and whether it is a list. Several pairs describe a parameter that
    // takes more than one type.
    struct Case {
        std::vector<std::pair<const char16_t*, bool>> types;
        const char* suffix;
    };
    // Related types share a suffix: file and alias give "File", integer and real "Number". Two
    // different types together fall back to "Value", though text and integer each have a suffix of
    // their own. "save options" is an enumeration of the dictionary and lends its own name, while
    // "gadget" is unknown there and gets "Value". No types, or only "nothing", give an empty
    // suffix.
    const Case cases[] = {
        {{}, ""},
        {{{u"file", false}}, "File"}, {{{u"alias", true}}, "FilesList"},
        {{{u"integer", false}}, "Number"}, {{{u"real", true}}, "NumberList"},
        {{{u"text", true}}, "TextList"}, {{{u"boolean", true}}, "BooleanList"},
        {{{u"enumerator", true}}, "EnumList"}, {{{u"date", false}}, "Date"},
        {{{u"location specifier", false}}, "InsertionLoc"}, {{{u"location specifier", true}}, "insertionLocList"},
        {{{u"specifier", false}}, "Object"}, {{{u"specifier", true}}, "specifierList"},
        {{{u"nothing", true}}, ""},
        {{{u"save options", false}}, "SaveOptions"}, {{{u"save options", true}}, "SaveOptionsList"},
        {{{u"gadget", false}}, "Value"}, {{{u"gadget", true}}, "ValueList"},
        {{{u"text", false}, {u"integer", false}}, "Value"},
    };
    for (const Case& c : cases) {
        TypeMap types;
        for (const auto& [name, list] : c.types)
            types[name].mList = list;
        // The message names the first type of the failing row; the row without types has no first
        // element to read, hence the check.
        EXPECT_EQ(U8(AppleScriptSource::TypeSuffix(&mDictionary, types)), c.suffix)
            << (c.types.empty() ? "none" : U8(c.types[0].first));
    }
}

// Spaces, tabs and underscores separate words and are dropped, and the letter after them is
// capitalized. A run of separators counts once, so "a\tb  c" becomes "aBC".
TEST(CamelCaseName, TermsBecomeOneWord)
{
    struct Case {
        const char* term;
        bool capitalizeFirst;
        const char* word;
    };
    // The flag touches the first character alone, and false leaves it as it is instead of lowering
    // it: "Already Upper" stays "AlreadyUpper". A leading digit does not pass the capital on to
    // the next letter ("2ndTry"), and a leading "é" is left unchanged.
    const Case cases[] = {
        {"with properties", true, "WithProperties"}, {"with properties", false, "withProperties"},
        {"file_name", true, "FileName"}, {"file_name", false, "fileName"},
        {"a\tb  c", false, "aBC"}, {"", true, ""}, {"Already Upper", false, "AlreadyUpper"},
        {"2nd try", true, "2ndTry"}, {"é b", true, "éB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(CamelCaseName(U16(c.term), c.capitalizeFirst)), c.word) << c.term;
}

}  // namespace
