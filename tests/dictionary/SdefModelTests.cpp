// The dictionary model: name ordering, code texts, first-value-wins setters, options,
// icons, and ownership of entries.

#include "SdefTestSupport.h"

#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

using namespace sdeftest;

namespace {

// Names that differ only in case must compare as not less, since a strict ordering treats two keys
// as one when neither is less than the other.
TEST(SdefModel, CaseBlindOrdering)
{
    const SDEFDictionary::CaseBlindLess less;
    EXPECT_FALSE(less(u"Window", u"window"));
    EXPECT_FALSE(less(u"window", u"WINDOW"));
    EXPECT_TRUE(less(u"win", u"window"));
    // By raw character value B (0x42) comes before a (0x61), so this pair and the next hold only
    // if case is folded before comparing.
    EXPECT_TRUE(less(u"a", u"B"));
    EXPECT_FALSE(less(u"B", u"a"));
    // Accented letters are not folded.
    EXPECT_TRUE(less(u"\u00e9", u"\u00c9") || less(u"\u00c9", u"\u00e9"));
}

struct CodeCase {
    std::u16string text;
    FourCharCode code;
};

TEST(SdefModel, StringToCode)
{
    // Hex digits follow 0x or 0X, and the g in 0X1g2 is skipped, which gives 0x12. The prefix
    // alone is ordinary text, hence 0x3078. Nine hex digits keep the low 32 bits. Plain text packs
    // at most four characters, without padding, so ab gives 0x6162. An accented e becomes its Mac
    // Roman byte 0x8E, and a character with no such byte becomes a question mark, 0x3F.
    const CodeCase cases[] = {
        {u"0x6361", 0x6361},    {u"0X1g2", 0x12},         {u"0x", 0x3078},
        {u"capp", FOUR_CHAR_CODE("capp")},      {u"ab", 0x6162},          {u"abcdef", FOUR_CHAR_CODE("abcd")},
        {u"\u00e9abc", 0x8E616263},                        {u"\u4e2dabc", 0x3F616263},
        {u"0x123456789", 0x23456789},
    };
    SDEFDictionary dictionary;
    for (const CodeCase& c : cases)
        EXPECT_EQ(dictionary.StringToCode(c.text), c.code) << Narrow(c.text);
}

TEST(SdefModel, EmptyCodeTextsAreNumberedPerDictionary)
{
    // Both dictionaries live at once, so a counter shared between them would give 3 for the last
    // call instead of 0.
    SDEFDictionary first, second;
    EXPECT_EQ(first.StringToCode(u""), 0u);
    EXPECT_EQ(first.StringToCode(u""), 1u);
    EXPECT_EQ(first.StringToCode(u""), 2u);
    // Another dictionary starts afresh, so reads are reproducible.
    EXPECT_EQ(second.StringToCode(u""), 0u);
}

TEST(SdefModel, CommandCodesSplitIntoClassAndID)
{
    SDEFDictionary dictionary;
    // The same eight letters serve a command and a class: the command splits them into event class
    // aevt and ID odoc, the class keeps only the first four.
    ParseText(dictionary, InSuite("<command name='open' code='aevtodoc'/>"
                                  "<class name='c' code='aevtodoc'/>"));
    // Commands and events share this look-up, which returns their base type. The cast gives null
    // for a missing name as well as for an event, so the assertion covers both.
    auto* command = dynamic_cast<SDEFDictionary::CommandEntry*>(dictionary.FindCommandByName(u"open"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mEventClass, FOUR_CHAR_CODE("aevt"));
    EXPECT_EQ(command->mAECode, FOUR_CHAR_CODE("odoc"));
    EXPECT_EQ(dictionary.FindClassByName(u"c")->mAECode, FOUR_CHAR_CODE("aevt"));
}

TEST(SdefModel, ShortCommandCodeIsReportedAndTheReadGoesOn)
{
    SDEFDictionary dictionary;
    EXPECT_TRUE(ParseText(dictionary, InSuite("<command name='x' code='ab' hidden='yes'/>"
                                              "<command name='y' code='abcdefgh'/>")));
    auto* command = dynamic_cast<SDEFDictionary::CommandEntry*>(dictionary.FindCommandByName(u"x"));
    ASSERT_NE(command, nullptr);
    // The two letters fill the event class, 0x61 then 0x62, and nothing is left for the ID, which
    // becomes 0.
    EXPECT_EQ(command->mEventClass, 0x6162u);
    EXPECT_EQ(command->mAECode, 0u);
    EXPECT_TRUE(command->mHidden);   // the rest of the tag was still read
    ASSERT_EQ(ReportsWithCode(dictionary, 10).size(), 1u);
    EXPECT_EQ(ReportsWithCode(dictionary, 10)[0].mText, u"ab");
    EXPECT_NE(dictionary.FindCommandByName(u"y"), nullptr);
}

TEST(SdefModel, FirstDescriptionAndDocumentationWin)
{
    SDEFDictionary dictionary;
    SDEFDictionary::SuiteEntry* suite = dictionary.FindOrCreateSuite(u"S");
    suite->SetDescription(u"one");
    suite->SetDescription(u"two");
    suite->SetDocumentation(u"d1");
    suite->SetDocumentation(u"d2");
    EXPECT_EQ(suite->mDescription, u"one");
    EXPECT_EQ(suite->mDocumentation, u"d1");
    // The dictionary's own documentation goes the other way from a suite's: the later text
    // replaces the earlier one.
    dictionary.SetDocumentation(u"a");
    dictionary.SetDocumentation(u"b");
    EXPECT_EQ(dictionary.GetDocumentation(), u"b");

    // See-also names are compared without case and kept once, while synonyms are added even when
    // name and code repeat.
    suite->AddSeeAlso(u"Window");
    suite->AddSeeAlso(u"window");
    EXPECT_EQ(suite->GetSeeAlsos().size(), 1u);
    suite->AddSynonym(u"s", 0);
    suite->AddSynonym(u"s", 0);
    EXPECT_EQ(suite->GetSynonyms().size(), 2u);
}

TEST(SdefModel, OptionSettersInvalidateOnlyOnChange)
{
    SDEFDictionary dictionary;
    ParseText(dictionary, InSuite("<class name='c' code='cccc' hidden='Yes'/>"));
    const std::size_t before = dictionary.Validate()->size();
    dictionary.SetStrictSDEFInterpretation(false);   // unchanged: same list
    EXPECT_EQ(dictionary.Validate()->size(), before);
    // Changing the option has to discard the list made before, or the count would stay the same;
    // strict reading adds one report for this document.
    dictionary.SetStrictSDEFInterpretation(true);
    EXPECT_EQ(dictionary.Validate()->size(), before + 1);
}

TEST(SdefModel, IconsAndKinds)
{
    SDEFDictionary dictionary;
    ParseText(dictionary, InSuite("<command name='c' code='aaaabbbb'/>"
                                  "<command name='f' code='aaaacccc'><result type='text'/></command>"
                                  "<enumeration name='e' code='eeee'><enumerator name='n' code='nnnn'/>"
                                  "</enumeration><value-type name='v' code='vvvv'/>"
                                  "<record-type name='r' code='rrrr'/>"));
    EXPECT_EQ(dictionary.FindCommandByName(u"c")->GetIconType(), SDEFDictionary::kCommandIcon);
    // Having a result is what gives a command the function icon.
    EXPECT_EQ(dictionary.FindCommandByName(u"f")->GetIconType(), SDEFDictionary::kFunctionIcon);
    auto* enumeration = dictionary.FindEnumerationByName(u"e");
    EXPECT_EQ(enumeration->mEnumerators.at(0)->GetKind(), u"constant");
    EXPECT_EQ(enumeration->mEnumerators.at(0)->GetXMLElement(0), u"enumerator");
    EXPECT_EQ(enumeration->mEnumerators.at(0)->GetParentEntry(), enumeration);
    EXPECT_EQ(dictionary.FindTypeByName(u"v")->GetXMLElement(0), u"value-type");
    EXPECT_EQ(dictionary.FindRecordByName(u"r")->GetXMLElement(0), u"record-type");
    EXPECT_EQ(dictionary.FindSuiteByName(u"s")->GetParentEntry(), nullptr);
}

TEST(SdefModel, DestructionDeletesEveryEntryOnce)
{
    // Run under the sanitizers, this catches double deletes and leaks of elements, responds-to
    // items, copied contents properties and documentation copiers.
    auto dictionary = std::make_unique<SDEFDictionary>();
    // Classes a and b name each other through elements and types, so deletion that followed those
    // references could reach an entry twice.
    ParseText(*dictionary,
              InSuite("<class name='a' code='aaaa'><documentation>x</documentation>"
                      "<element type='b'/><responds-to command='c'/>"
                      "<contents name='k' code='kkkk' type='b'/></class>"
                      "<class name='b' code='bbbb'><element type='a'/>"
                      "<property name='p' code='pppp' type='a'/></class>"));
    dictionary->FindClassByName(u"a")->ExpandContents();
    // Class a has its own element b and gains b's element a through the contents property.
    EXPECT_EQ(dictionary->FindClassByName(u"a")->mElements.size(), 2u);
    dictionary.reset();
}

// A dictionary whose registry refuses the next entry, as when memory runs out.
class RefusingDictionary : public SDEFDictionary {
public:
    void AddEntry(EntryBase* entry) override
    {
        // The flag is cleared before the throw, so one setting refuses one entry and the next call
        // reaches the base class again.
        if (mRefuse) {
            mRefuse = false;
            throw std::bad_alloc();
        }
        SDEFDictionary::AddEntry(entry);
    }
    bool mRefuse = false;
};

TEST(SdefModel, FailedCreationLeavesNoNameWithoutEntry)
{
    RefusingDictionary dictionary;
    SDEFDictionary::SuiteEntry* suite = dictionary.FindOrCreateSuite(u"S");
    dictionary.mRefuse = true;
    EXPECT_THROW(dictionary.FindOrCreateClass(u"window", suite), std::bad_alloc);
    // A look-up can give null both for a missing name and for a name stored with a null entry, so
    // the map itself must be empty too.
    EXPECT_TRUE(dictionary.GetClasses().empty());
    EXPECT_EQ(dictionary.FindClassByName(u"window"), nullptr);
    dictionary.mRefuse = true;
    EXPECT_THROW(dictionary.FindOrCreateSuite(u"T"), std::bad_alloc);
    EXPECT_EQ(dictionary.GetSuites().size(), 1u);
    // The next try makes the entry as if nothing had happened.
    SDEFDictionary::ClassEntry* window = dictionary.FindOrCreateClass(u"window", suite);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dictionary.FindClassByName(u"Window"), window);
}

}  // namespace
