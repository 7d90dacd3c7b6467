// The sdef reader's rules, each shown on a small document.

#include "SdefTestSupport.h"

#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

// --- Reports made while reading ------------------------------------------------------------

struct ReportCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    std::string document;
    std::vector<SInt32> codes;      // every report, in order
    std::vector<std::string> texts;
};

class ReaderReports : public testing::TestWithParam<ReportCase> {};

TEST_P(ReaderReports, AreMadeAsTheRulesSay)
{
    const ReportCase& c = GetParam();
    Dict dictionary;
    ParseText(dictionary, c.document);
    // The whole lists are compared, so an unexpected report or a changed order fails the case just
    // as a missing one does.
    EXPECT_EQ(Codes(dictionary.GetErrors()), c.codes);
    std::vector<std::string> texts;
    for (const auto& report : dictionary.GetErrors())
        texts.push_back(Narrow(report.mText));
    EXPECT_EQ(texts, c.texts);
}

// A hidden or optional value with the wrong case is reported in lower case: Yes gives yes.
// Accessor styles keep the text as written, and BAR is reported twice, first as 6 for its case and
// then as 5 because bar is no style either. Repeating a superclass as Item after item is accepted;
// only other gives 13. The value no for hidden is accepted on an element but reported on
// responds-to.
const ReportCase kReportCases[] = {
    {"SuiteWithoutName", "<dictionary><suite><class name='c'/></suite></dictionary>", {8}, {"name"}},
    {"HiddenWrongCase", InSuite("<class name='c' code='cccc' hidden='Yes'/>"), {1}, {"yes"}},
    {"HiddenInvalid", InSuite("<class name='c' code='cccc' hidden='true'/>"), {0}, {"true"}},
    {"ExtensionBeforeClass", InSuite("<class-extension extends='c'/><class name='c'/>"), {28}, {"c"}},
    {"ExtensionWithoutExtends", InSuite("<class-extension/>"), {8}, {"extends"}},
    {"TypeForValueType", InSuite("<type name='t' plural='ts'/>"), {7, 7}, {"type", "type"}},
    {"UnexpectedElement", InSuite("<class name='c'><foo/></class>"), {9}, {"foo"}},
    {"SynonymCollision",
     InSuite("<class name='a' code='aaaa'><synonym name='x'/></class>"
             "<class name='b' code='bbbb'><synonym name='X'/></class>"),
     {27}, {"X"}},
    {"RecordPropertyWithoutName", InSuite("<record-type name='r'><property code='pppp'/></record-type>"),
     {8}, {"name"}},
    {"RecordContentsWithoutName", InSuite("<record-type name='r'><contents/></record-type>"), {8}, {"name"}},
    {"ClassContentsWithoutName", InSuite("<class name='c'><contents/></class>"), {}, {}},
    {"EnumeratorWithoutName", InSuite("<enumeration name='e'><enumerator/></enumeration>"), {8}, {"name"}},
    {"SecondSuperclass",
     InSuite("<class name='item'/><class name='c' inherits='item'/>"
             "<class-extension extends='c' inherits='Item'/>"
             "<class-extension extends='c' inherits='other'/>"),
     {13}, {"other"}},
    {"AccessInvalid", InSuite("<class name='c'><property name='p' code='pppp' access='read'/></class>"),
     {4}, {"read"}},
    {"OptionalWrongCase",
     InSuite("<command name='c' code='aaaabbbb'><parameter name='p' code='pppp' optional='Yes'/>"
             "<parameter name='q' code='qqqq' optional='true'/></command>"),
     {3}, {"yes"}},
    {"RespondsToHiddenNo", InSuite("<class name='c'><responds-to command='x' hidden='no'/></class>"),
     {0}, {"no"}},
    {"ElementHiddenNo", InSuite("<class name='c'><element type='x' hidden='no'/></class>"), {}, {}},
    {"ElementHiddenNoUpper", InSuite("<class name='c'><element type='x' hidden='NO'/></class>"),
     {0}, {"no"}},
    {"AccessorStyleCase",
     InSuite("<class name='c'><element type='x'><accessor style='Name | index'/></element></class>"),
     {6}, {"Name"}},
    {"AccessorStyleInvalid",
     InSuite("<class name='c'><element type='x'><accessor style='foo|BAR'/></element></class>"),
     {5, 6, 5}, {"foo", "BAR", "bar"}},
    {"TypeChildWithoutType",
     InSuite("<class name='c'><property name='p' code='pppp'><type list='yes'/></property></class>"),
     {8}, {"type"}},
    {"ParameterWithoutName", InSuite("<command name='c' code='aaaabbbb'><parameter code='x'/></command>"),
     {8}, {"name"}},
    {"CommandWithoutName", InSuite("<command code='aaaabbbb'/>"), {8}, {"name"}},
};

// The lambda makes the test name from the case's name, so a failure names the rule instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Rules, ReaderReports, testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Document, suites and documentation ----------------------------------------------------------

TEST(SdefReader, DictionaryTitleAndExplorerFlag)
{
    Dict off;
    ParseText(off, "<dictionary title='T' tl-explorer='no'/>");
    EXPECT_EQ(off.GetTitle(), u"T");
    EXPECT_FALSE(off.ShouldShowExplorer());
    Dict capital;
    // The value is matched with its case: No is not taken for no, so the explorer stays shown.
    ParseText(capital, "<dictionary tl-explorer='No'/>");
    EXPECT_TRUE(capital.ShouldShowExplorer());
}

TEST(SdefReader, DocumentationIsCopiedAsMarkup)
{
    Dict dictionary;
    ParseText(dictionary, "<dictionary><documentation>one</documentation>"
                          "<documentation><html>a &amp; <![CDATA[b<]]></html></documentation>"
                          "<suite name='S'><class name='c'><documentation>first</documentation>"
                          "<documentation>second</documentation></class></suite></dictionary>");
    // For the dictionary the later documentation replaces the earlier one. The stored text
    // includes its own tags, and the entity and the CDATA section stay as written rather than
    // being resolved.
    EXPECT_EQ(dictionary.GetDocumentation(),
              u"<documentation><html>a &amp; <![CDATA[b<]]></html></documentation>");
    // A class keeps the first documentation it meets instead.
    EXPECT_EQ(dictionary.FindClassByName(u"c")->mDocumentation,
              u"<documentation>first</documentation>");
}

TEST(SdefReader, UnknownWrappersAreLookedThrough)
{
    Dict dictionary;
    ParseText(dictionary, "<wrapper><suite name='S'><class name='c'/></suite></wrapper>");
    EXPECT_NE(dictionary.FindClassByName(u"c"), nullptr);
}

TEST(SdefReader, SuiteWithoutNameReadsNothingInside)
{
    Dict dictionary;
    ParseText(dictionary, "<dictionary><suite><class name='c'/></suite></dictionary>");
    // Without a name no suite entry is made, so the class inside has nowhere to go and the report
    // has no entry to point to.
    EXPECT_TRUE(dictionary.GetClasses().empty());
    EXPECT_EQ(dictionary.GetErrors().at(0).mEntry, nullptr);
}

TEST(SdefReader, HiddenRulesFollowTheDefinedMark)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='a' code='aaaa'/>"
                                  "<class-extension extends='a' hidden='yes'/>"
                                  "<class name='b' code='bbbb' hidden='yes'/>"
                                  "<class-extension extends='b'/>"
                                  "<class name='c' code='cccc' hidden='hidden'/>"));
    EXPECT_FALSE(dictionary.FindClassByName(u"a")->mHidden);   // defined before: stays visible
    EXPECT_FALSE(dictionary.FindClassByName(u"b")->mHidden);   // an extension without it unhides
    // The attribute's own name, hidden, counts as yes.
    EXPECT_TRUE(dictionary.FindClassByName(u"c")->mHidden);
}

TEST(SdefReader, ClassExtensionAddsToTheClass)
{
    Dict dictionary;
    // The extension finds its class without regard to case, as Doc for doc. Its description comes
    // second and is ignored, while its plural fills a field that was still empty.
    ParseText(dictionary, InSuite("<class name='doc' code='docu' description='first'/>"
                                  "<class-extension extends='Doc' description='second' plural='docs'>"
                                  "<property name='p' code='pppp' type='text'/></class-extension>"));
    Dict::ClassEntry* cls = dictionary.FindClassByName(u"doc");
    EXPECT_EQ(cls->mDescription, u"first");
    EXPECT_EQ(cls->mPlural, u"docs");
    ASSERT_EQ(cls->mProperties.size(), 1u);
    EXPECT_EQ(cls->mProperties[0]->mOwner, cls);
    // Extending the class must not list it in the suite a second time.
    EXPECT_EQ(dictionary.FindSuiteByName(u"S")->mClasses.size(), 1u);
}

TEST(SdefReader, CommandsThatScriptsHandleBecomeEvents)
{
    Dict dictionary;
    // The events are opened, forced and e: the first by its code, the second because tl-event says
    // yes, the third by its tag. The commands are kept, which has the same code as opened but
    // tl-event='no', and both entries named dup, of which the look-up by name gives the first.
    ParseText(dictionary, InSuite("<command name='opened' code='facofopn'/>"
                                  "<command name='kept' code='facofopn' tl-event='no'/>"
                                  "<command name='forced' code='abcdefgh' tl-event='yes'/>"
                                  "<event name='e' code='facofclo'/>"
                                  "<command name='dup' code='aaaabbbb'/><command name='dup' code='aaaacccc'/>"));
    EXPECT_EQ(dictionary.GetEvents().size(), 3u);
    EXPECT_EQ(dictionary.GetCommands().size(), 3u);
    auto* opened = dynamic_cast<Dict::EventEntry*>(dictionary.FindCommandByName(u"opened"));
    ASSERT_NE(opened, nullptr);
    // The flag tells a command turned into an event from one written as an event, such as e below.
    EXPECT_TRUE(opened->GetTLWasCommand());
    auto* e = dynamic_cast<Dict::EventEntry*>(dictionary.FindCommandByName(u"e"));
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->GetTLWasCommand());
    EXPECT_EQ(dictionary.FindCommandByName(u"dup")->mAECode, FOUR_CHAR_CODE("bbbb"));
}

TEST(SdefReader, BuiltInTypesSuiteDefersToTheApplication)
{
    Dict dictionary;
    // The suite whose code is QVX and a space yields to types already read. Its color is dropped
    // without a report because App defined one first, while point has no rival and is added.
    ParseText(dictionary, "<dictionary><suite name='App' code='aaaa'>"
                          "<value-type name='color' code='appc'/></suite>"
                          "<suite name='Types' code='QVX '><value-type name='color' code='cRGB'/>"
                          "<value-type name='point' code='QDpt'/></suite></dictionary>");
    EXPECT_EQ(dictionary.FindTypeByName(u"color")->mAECode, FOUR_CHAR_CODE("appc"));
    EXPECT_NE(dictionary.FindTypeByName(u"point"), nullptr);
    EXPECT_TRUE(dictionary.GetErrors().empty());
}

TEST(SdefReader, XIncludeIsReportedAndEndsTheRead)
{
    // Both namespaces must be recognised, and each gets a fresh dictionary so that its reports
    // start empty.
    for (const char* include :
         {"<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' href='x'/>",
          "<xi:include xmlns:xi='http://www.w3.org/2003/XInclude' href='x'/>"}) {
        Dict dictionary;
        const std::string text = std::string("<dictionary><suite name='A'/>") + include
            + "<suite name='B'/></dictionary>";
        std::istringstream stream(text);
        // ParseStream lets the exception out, whereas ParseText below turns it into a false
        // result.
        EXPECT_THROW(dictionary.ParseStream(stream), QVX::XML::AbortedException);
        ASSERT_EQ(Codes(dictionary.GetErrors()), std::vector<SInt32>{11});
        EXPECT_NE(dictionary.FindSuiteByName(u"A"), nullptr);   // what came before stays
        EXPECT_EQ(dictionary.FindSuiteByName(u"B"), nullptr);
    }
    Dict inside;
    EXPECT_FALSE(ParseText(inside, InSuite("<class name='c'><xi:include "
                                           "xmlns:xi='http://www.w3.org/2001/XInclude'/></class>")));
    // An include met inside a class is tied to that class, the entry being read at the time.
    EXPECT_EQ(ReportsWithCode(inside, 11).at(0).mEntry, inside.FindClassByName(u"c"));
}

// --- Data types -------------------------------------------------------------------------------

TEST(SdefReader, PropertiesMergeByCode)
{
    Dict dictionary;
    // The five elements leave three properties. The second repeats name and code, so its type
    // number and its synonym s are dropped. The third shares only the code, so it adds the type
    // integer and its name as a synonym. The two named x have no code to merge by, and both stay.
    ParseText(dictionary, InSuite("<record-type name='r'>"
                                  "<property name='name' code='pnam' type='text'/>"
                                  "<property name='name' code='pnam' type='number'><synonym name='s'/></property>"
                                  "<property name='title' code='pnam' type='integer'/>"
                                  "<property name='x' type='text'/><property name='x' type='text'/>"
                                  "</record-type>"));
    Dict::RecordEntry* record = dictionary.FindRecordByName(u"r");
    ASSERT_EQ(record->mProperties.size(), 3u);
    Dict::PropertyEntry* name = record->mProperties[0];
    EXPECT_EQ(name->mTypeNames, (std::vector<TCLString>{u"text", u"integer"}));
    // The differently named element becomes a synonym: its name with the shared code.
    ASSERT_EQ(name->mSynonyms.size(), 1u);
    EXPECT_EQ(name->mSynonyms[0].mName, u"title");
    EXPECT_EQ(name->mSynonyms[0].mCode, FOUR_CHAR_CODE("pnam"));
    // The added synonym shares a code with its own property, which must not be reported as a
    // collision.
    EXPECT_TRUE(ReportsWithCode(dictionary, 27).empty());
}

TEST(SdefReader, EnumerationInlineCountsAndEnumerators)
{
    Dict dictionary;
    // Leading digits are enough for the count, so 12abc gives 12 and x gives 0; a missing
    // attribute gives -1 and so stays distinct from 0. Enumerators merge by code, even under
    // another name such as y.
    ParseText(dictionary, InSuite("<enumeration name='a' inline='12abc'><enumerator name='x' code='xxxx'/>"
                                  "<enumerator name='x' code='xxxx'/><enumerator name='y' code='xxxx'/>"
                                  "</enumeration><enumeration name='b' inline='x'/><enumeration name='c'/>"));
    EXPECT_EQ(dictionary.FindEnumerationByName(u"a")->GetInlineCount(), 12);
    EXPECT_EQ(dictionary.FindEnumerationByName(u"a")->mEnumerators.size(), 1u);
    EXPECT_EQ(dictionary.FindEnumerationByName(u"b")->GetInlineCount(), 0);
    EXPECT_EQ(dictionary.FindEnumerationByName(u"c")->GetInlineCount(), -1);
}

TEST(SdefReader, SuperclassRules)
{
    Dict dictionary;
    // A class cannot inherit from itself, and C names c since case is ignored. The superclass item
    // is not defined here, yet its name is kept as text.
    ParseText(dictionary, InSuite("<class name='c' inherits='C'/><class name='d' inherits='item'/>"));
    EXPECT_TRUE(dictionary.FindClassByName(u"c")->mInherits.empty());
    EXPECT_EQ(dictionary.FindClassByName(u"d")->mInherits, u"item");
}

TEST(SdefReader, ElementsAndRespondsTo)
{
    Dict dictionary;
    // The element inside b makes no entry of its own. It changes b's type to bb, but its
    // description comes second and is ignored, so three elements remain: a, bb and z.
    ParseText(dictionary,
              InSuite("<class name='c'><tl-element type='a'/><element type='b' description='one' "
                      "access='r'><element type='bb' description='two'/><accessor style='index'/>"
                      "<accessor style='name'/></element><element type='z'><accessor style='foo'/>"
                      "</element><responds-to name='n' command='m' hidden='Yes'/>"
                      "<tl-responds-to name='o'/></class>"));
    Dict::ClassEntry* cls = dictionary.FindClassByName(u"c");
    ASSERT_EQ(cls->mElements.size(), 3u);
    EXPECT_TRUE(cls->mElements[0]->mIsExtension);
    EXPECT_FALSE(cls->mElements[1]->mIsExtension);
    EXPECT_EQ(cls->mElements[1]->mType, u"bb");
    EXPECT_EQ(cls->mElements[1]->mDescription, u"one");
    EXPECT_TRUE(cls->mElements[1]->mReadable);
    EXPECT_FALSE(cls->mElements[1]->mWritable);
    // Index and name together give 3. An unknown style on its own leaves the next element at 63,
    // the low six bits all set.
    EXPECT_EQ(cls->mElements[1]->mAccessorStyles, 3u);
    EXPECT_EQ(cls->mElements[2]->mAccessorStyles, 63u);
    ASSERT_EQ(cls->mRespondsToItems.size(), 2u);
    // With both attributes present, command gives the name and the name attribute is passed over.
    EXPECT_EQ(cls->mRespondsToItems[0]->mName, u"m");
    EXPECT_TRUE(cls->mRespondsToItems[0]->mHidden);
    EXPECT_TRUE(cls->mRespondsToItems[1]->mIsExtension);
    EXPECT_EQ(ReportsWithCode(dictionary, 1).at(0).mRespondsTo, cls->mRespondsToItems[0]);
    EXPECT_EQ(ReportsWithCode(dictionary, 5).at(0).mElement, cls->mElements[2]);
}

// --- Types, parameters and results --------------------------------------------------------------

struct TypeCase {
    const char* name;
    std::string attributes;
    std::vector<TCLString> names;
    // Checked apart from names, because a trailing bar adds an empty key that the name list leaves
    // out.
    std::size_t keys;
    bool list;
};

class TypeExpressions : public testing::TestWithParam<TypeCase> {};

TEST_P(TypeExpressions, AreSplitAsWritten)
{
    const TypeCase& c = GetParam();
    Dict dictionary;
    ParseText(dictionary, InSuite("<record-type name='r'><property name='p' code='pppp' "
                                  + c.attributes + "/></record-type>"));
    Dict::PropertyEntry* property = dictionary.FindRecordByName(u"r")->mProperties.at(0);
    EXPECT_EQ(property->mTypeNames, c.names);
    EXPECT_EQ(property->mTypes.size(), c.keys);
    for (const auto& [name, options] : property->mTypes) {
        // In these cases a key is either list or single, and one value holds for all keys of a
        // case.
        EXPECT_EQ(options.mList, c.list);
        EXPECT_EQ(options.mSingle, !c.list);
    }
}

// The prefix "list of" applies to both alternatives, text and number, but counts only at the very
// start of the value. Duplicates differing in case collapse. A bar at the end leaves an empty
// second key, while a bar at the start is not split off and remains in the name.
const TypeCase kTypeCases[] = {
    {"ListOfAlternatives", "type='list of text | number'", {u"text", u"number"}, 2, true},
    {"CaseBlindDuplicates", "type='text|Text'", {u"text"}, 1, false},
    {"PrefixMustStartTheValue", "type='a list of text'", {u"a list of text"}, 1, false},
    {"TrailingBarLeavesEmptyKey", "type='text | '", {u"text"}, 2, false},
    {"LeadingBarIsTakenWhole", "type='|text'", {u"|text"}, 1, false},
    {"ListAttribute", "type='text' list='YES'", {u"text"}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Rules, TypeExpressions, testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdefReader, TypeChildrenAccessAndContents)
{
    Dict dictionary;
    // RW in capitals is accepted. The list attribute takes its own name as yes, so a is a list and
    // b is single.
    ParseText(dictionary, InSuite("<class name='c'><property name='p' code='pppp' access='RW'>"
                                  "<type type='a' list='list'/><type type='b' list='no'/></property>"
                                  "<property name='q' code='qqqq' access='r'><contents/></property>"
                                  "</class>"));
    Dict::ClassEntry* cls = dictionary.FindClassByName(u"c");
    Dict::PropertyEntry* p = cls->mProperties.at(0);
    EXPECT_TRUE(p->mReadable && p->mWritable);
    EXPECT_TRUE(p->mTypes.at(u"a").mList);
    EXPECT_TRUE(p->mTypes.at(u"b").mSingle);
    Dict::PropertyEntry* q = cls->mProperties.at(1);
    EXPECT_FALSE(q->mWritable);
    EXPECT_TRUE(q->mIsContents);   // a nested "contents" is another own tag
    EXPECT_TRUE(dictionary.GetErrors().empty());
}

TEST(SdefReader, CommandParametersAndResults)
{
    Dict dictionary;
    // The second direct-parameter replaces the first, and the parameter nested in it adds its type
    // number and its optional='yes' to it instead of becoming an entry in the list. An empty
    // optional means no, and optional='optional' means yes.
    ParseText(dictionary,
              InSuite("<command name='c' code='aaaabbbb'>"
                      "<direct-parameter type='file'/><direct-parameter type='text'>"
                      "<parameter optional='yes' type='number'/></direct-parameter>"
                      "<parameter name='p' code='pppp' type='text' optional=''/>"
                      "<parameter name='q' code='qqqq' type='text' optional='optional'/>"
                      "<result type='text' list='yes' description='d'><type type='list' list='yes'/></result>"
                      "</command>"));
    auto* command = dynamic_cast<Dict::CommandEntry*>(dictionary.FindCommandByName(u"c"));
    ASSERT_NE(command->mDirectParameter, nullptr);
    EXPECT_EQ(command->mDirectParameter->mTypeNames, (std::vector<TCLString>{u"text", u"number"}));
    EXPECT_TRUE(command->mDirectParameter->mOptional);
    ASSERT_EQ(command->mParameters.size(), 2u);
    EXPECT_FALSE(command->mParameters[0]->mOptional);
    EXPECT_TRUE(command->mParameters[1]->mOptional);
    EXPECT_EQ(command->mResultTypeNames, (std::vector<TCLString>{u"text", u"list"}));
    // The list='yes' on the result tag leaves text marked single; on the type child it takes
    // effect.
    EXPECT_TRUE(command->mResultTypes.at(u"text").mSingle);
    EXPECT_TRUE(command->mResultTypes.at(u"list").mList);
    EXPECT_EQ(command->mResultDescription, u"d");
    EXPECT_TRUE(command->HasResult());
    // Both direct parameters stay registered (and are deleted with the dictionary).
    std::size_t directs = 0;
    // The comparison adds 1 for a direct parameter and 0 otherwise. The command points to only one
    // of the two, so the registry is where the replaced one must still appear.
    for (auto* entry : dictionary.GetAllEntries())
        directs += dynamic_cast<Dict::DirectParameterEntry*>(entry) != nullptr;
    EXPECT_EQ(directs, 2u);
}

TEST(SdefReader, MalformedXMLPassesToTheCaller)
{
    Dict dictionary;
    // The document stops with both tags open, so the parser fails at the end, after the suite was
    // already made; what was read is kept.
    std::istringstream stream("<dictionary><suite name='S'>");
    EXPECT_THROW(dictionary.ParseStream(stream), QVX::XML::Exception);
    EXPECT_NE(dictionary.FindSuiteByName(u"S"), nullptr);
}

}  // namespace
