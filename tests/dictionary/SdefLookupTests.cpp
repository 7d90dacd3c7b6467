// Look-ups by name, synonym and code, inheritance, the contents take-over, the class of a
// descriptor, referrers and the hiding of unused built-in types.

#include "SdefTestSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"

#include <gtest/gtest.h>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

// The test framework builds a new fixture for each test, so every look-up starts from a freshly
// parsed dictionary. The two suites clash on purpose: both have a command `close`, and the
// enumeration `capp` bears the code of the class `application` as its name.
class Lookups : public testing::Test {
protected:
    void SetUp() override
    {
        // The backslashes in the code of the first suite keep the question marks from being read
        // as a trigraph together with the closing quote. The parsed code is four plain question
        // marks.
        ParseText(mDictionary,
                  "<dictionary><suite name='Standard' code='?\?\?\?'>"
                  "<class name='Window' code='cwin'><synonym name='pane'/></class>"
                  "<class name='application' code='capp'/>"
                  "<record-type name='spot' code='spot'><synonym name='place'/></record-type>"
                  "<enumeration name='saving' code='savo'/>"
                  "<value-type name='color' code='cRGB'/>"
                  "<command name='close' code='coreclos'/>"
                  "</suite><suite name='Other' code='othr'>"
                  "<command name='close' code='othrclos'><synonym name='shut'/></command>"
                  "<enumeration name='capp' code='xxxx'/>"
                  "</suite></dictionary>");
    }
    Dict mDictionary;
};

TEST_F(Lookups, ByNameAndSynonym)
{
    // Names and synonyms match without regard to case: `window` finds `Window`, and `Pane` finds
    // it through the synonym `pane`.
    EXPECT_EQ(mDictionary.FindClassByName(u"window")->mName, u"Window");
    EXPECT_EQ(mDictionary.FindClassByName(u"Pane")->mName, u"Window");
    EXPECT_EQ(mDictionary.FindRecordByName(u"pane")->mName, u"Window");   // a class is a record
    EXPECT_EQ(mDictionary.FindRecordByName(u"place")->mName, u"spot");
    // The reverse doesn't hold: `place` belongs to a plain record, so the class look-up returns
    // null.
    EXPECT_EQ(mDictionary.FindClassByName(u"place"), nullptr);
    EXPECT_EQ(mDictionary.FindTypeByName(u"COLOR")->mName, u"color");
    EXPECT_EQ(mDictionary.FindSuiteByName(u"other")->mName, u"Other");
    EXPECT_EQ(mDictionary.FindCommandByName(u"nothing"), nullptr);
}

TEST_F(Lookups, CodeTextsAsLastResort)
{
    // The data types come first: an enumeration named capp wins over the code text.
    EXPECT_EQ(mDictionary.FindTypeByName(u"capp")->mName, u"capp");
    // The digits 63 61 70 70 are the characters c, a, p, p. No entry has this text as its name, so
    // it is read as a code and leads to the class with code capp.
    EXPECT_EQ(mDictionary.FindTypeByName(u"0x63617070")->mName, u"application");
    // The class look-up by name doesn't take the hexadecimal form, unlike the look-up over all
    // types.
    EXPECT_EQ(mDictionary.FindClassByName(u"0x63617070"), nullptr);
    EXPECT_EQ(mDictionary.FindEnumerationByName(u"savo")->mName, u"saving");
}

TEST_F(Lookups, ByCode)
{
    EXPECT_EQ(mDictionary.FindClassByCode(FOUR_CHAR_CODE("cwin"))->mName, u"Window");
    EXPECT_EQ(mDictionary.FindSuiteByCode(FOUR_CHAR_CODE("othr"))->mName, u"Other");
    EXPECT_EQ(mDictionary.FindTypeByCode(FOUR_CHAR_CODE("cRGB"))->mName, u"color");
    // By code, classes and records are kept apart: cwin belongs to a class and isn't found as a
    // record, although the look-up by name would return that class.
    EXPECT_EQ(mDictionary.FindRecordByCode(FOUR_CHAR_CODE("cwin")), nullptr);
    EXPECT_EQ(mDictionary.FindRecordByCode(FOUR_CHAR_CODE("spot"))->mName, u"spot");
}

TEST_F(Lookups, CommandsWithEqualNames)
{
    // With no suite given, the command of the suite that was read first wins.
    EXPECT_EQ(mDictionary.FindCommandByName(u"close")->GetSuiteEntry()->mName, u"Standard");
    // The suite name is matched without regard to case as well.
    EXPECT_EQ(mDictionary.FindCommandInSuite(u"close", u"other")->GetSuiteEntry()->mName, u"Other");
    EXPECT_EQ(mDictionary.FindCommandInSuite(u"shut", u"Other")->mName, u"close");
    // The synonym belongs to the command in Other. A look-up limited to a suite doesn't fall back
    // on the rest of the dictionary, and an unknown suite gives null too.
    EXPECT_EQ(mDictionary.FindCommandInSuite(u"shut", u"Standard"), nullptr);
    EXPECT_EQ(mDictionary.FindCommandInSuite(u"close", u"missing"), nullptr);
}

TEST(SdefLookups, TypeByCodePrefersClassesAndFirstNames)
{
    Dict dictionary;
    // All three entries share one code. The enumeration `a` is first both in the text and by name,
    // yet a class goes before it. Between the classes, `m` beats `z` by name although `z` was
    // declared first.
    ParseText(dictionary, InSuite("<enumeration name='a' code='same'/><class name='z' code='same'/>"
                                  "<class name='m' code='same'/>"));
    EXPECT_EQ(dictionary.FindTypeByCode(FOUR_CHAR_CODE("same"))->mName, u"m");
}

TEST(SdefLookups, ApplicationClass)
{
    Dict byCode;
    ParseText(byCode, InSuite("<class name='application' code='zzzz'/><class name='app' code='capp'/>"));
    // The code capp decides before the name does, so the class that is merely named `application`
    // loses.
    EXPECT_EQ(byCode.GetApplicationClass()->mName, u"app");
    Dict hex;
    ParseText(hex, InSuite("<class name='application' code='zzzz'/><class name='app' code='0x63617070'/>"));
    // A code written in hexadecimal doesn't count as capp here, so the name `application` is what
    // remains to go by.
    EXPECT_EQ(hex.GetApplicationClass()->mName, u"application");
    Dict none;
    EXPECT_EQ(none.GetApplicationClass(), nullptr);
}

// --- Inheritance ------------------------------------------------------------------------------

TEST(SdefInheritance, CyclesEndTheWalks)
{
    Dict dictionary;
    // A inherits from B and B from A. A walk up the parents has to stop at a class it has already
    // met, or the question for a code that neither class has would never end.
    ParseText(dictionary, InSuite("<class name='A' code='aaaa' inherits='B'>"
                                  "<property name='pa' code='pa  '/></class>"
                                  "<class name='B' code='bbbb' inherits='A'>"
                                  "<property name='pb' code='pb  '/></class>"));
    Dict::ClassEntry* a = dictionary.FindClassByName(u"A");
    EXPECT_TRUE(a->InheritsFrom(FOUR_CHAR_CODE("bbbb")));
    EXPECT_FALSE(a->InheritsFrom(FOUR_CHAR_CODE("none")));
    // One property from each class: coming round to A again adds nothing.
    EXPECT_EQ(a->GetAllProperties().size(), 2u);
}

TEST(SdefInheritance, NearestPropertyWinsAndElementsAreUnique)
{
    Dict dictionary;
    // The property `title` has the same code as the inherited `name`, and both classes have an
    // element of the class `window`, spelled once with a capital. These pairs must each collapse
    // into one item.
    ParseText(dictionary,
              InSuite("<class name='item' code='cobj'><property name='name' code='pnam' type='text'/>"
                      "<property name='zeta' code='aaaa' type='text'/><element type='window'/>"
                      "<responds-to command='close'/></class>"
                      "<class name='window' code='cwin' inherits='item'>"
                      "<property name='title' code='pnam' type='text'/><element type='Window'/>"
                      "<responds-to command='print'/></class>"
                      "<class name='doc window' code='dwin' inherits='window'/>"));
    Dict::ClassEntry* window = dictionary.FindClassByName(u"window");
    const auto& properties = window->GetAllProperties();
    ASSERT_EQ(properties.size(), 2u);
    // The map is ordered by code, so aaaa comes before pnam, though `zeta` is inherited and
    // `title` is the class's own.
    EXPECT_EQ(properties.begin()->second->mName, u"zeta");   // code order
    EXPECT_EQ(properties.at(FOUR_CHAR_CODE("pnam"))->mName, u"title");
    ASSERT_EQ(window->GetAllElements().size(), 1u);
    // The element kept is the one declared by `window` itself, not the equal one from `item`.
    EXPECT_EQ((*window->GetAllElements().begin())->mClass, window);
    ASSERT_EQ(window->GetAllRespondsTo().size(), 2u);
    // Commands are collected from the class upwards: its own `print` first, then `close` from
    // `item`.
    EXPECT_EQ(window->GetAllRespondsTo()[0]->mName, u"print");
    // Only direct subclasses are named. `doc window` is two steps below `item` and doesn't appear,
    // while InheritsFrom does follow both steps.
    EXPECT_EQ(dictionary.FindClassByName(u"item")->GetSubclassNames(),
              Dict::NameSet{u"window"});
    EXPECT_TRUE(dictionary.FindClassByName(u"doc window")->InheritsFrom(FOUR_CHAR_CODE("cobj")));
}

TEST(SdefInheritance, PluralOrDefault)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='window'/><class name='person' plural='people'/>"));
    // A class without a plural gets its name with an s added, and mPlural then holds that text. A
    // plural given in the dictionary wins, so `person` yields `people`.
    EXPECT_EQ(dictionary.FindClassByName(u"window")->GetPluralOrDefault(), u"windows");
    EXPECT_EQ(dictionary.FindClassByName(u"window")->mPlural, u"windows");
    EXPECT_EQ(dictionary.FindClassByName(u"person")->GetPluralOrDefault(), u"people");
}

TEST(SdefInheritance, ContentsAreTakenOverOnce)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='list' code='list'><element type='row'/>"
                                  "<property name='count' code='ncnt' type='integer'/></class>"
                                  "<class name='table' code='tabl'><contents name='rows' code='rows' "
                                  "type='list'/></class><class name='row' code='crow'/>"));
    Dict::ClassEntry* table = dictionary.FindClassByName(u"table");
    // The type of the contents property is `list`, so `table` receives the element and the
    // property of that class. It had no element of its own before.
    ASSERT_EQ(table->ExpandContents().size(), 1u);
    // What is taken over belongs to the new class: mClass of the element and mOwner of the
    // property point to `table`, not to `list`.
    EXPECT_EQ(table->mElements[0]->mClass, table);
    // Index 0 is the contents property `rows` itself, index 1 the `count` taken over from `list`.
    ASSERT_EQ(table->mProperties.size(), 2u);
    EXPECT_EQ(table->mProperties[1]->mOwner, table);
    EXPECT_FALSE(table->mProperties[1]->mIsContents);
    // Dropping the cached results must not undo or repeat the take-over. A second one would leave
    // two elements and three properties.
    table->InvalidateCache();
    EXPECT_EQ(table->ExpandContents().size(), 1u);
    EXPECT_EQ(table->GetAllElements().size(), 1u);
}

TEST(SdefInheritance, ClassHoldingItselfTakesNothingOver)
{
    Dict dictionary;
    // A folder that took over its own items would double its file element. In the pair below it,
    // `a` ends with three elements: its own x, the y of `b`, and the x that `b` took from `a`.
    ParseText(dictionary, InSuite("<class name='folder' code='cfol'><element type='file'/>"
                                  "<contents name='items' code='itms' type='folder'/></class>"
                                  "<class name='a' code='aaaa'><element type='x'/><contents name='k' "
                                  "code='kkkk' type='b'/></class><class name='b' code='bbbb'>"
                                  "<element type='y'/><contents name='k' code='kkkk' type='a'/></class>"));
    Dict::ClassEntry* folder = dictionary.FindClassByName(u"folder");
    EXPECT_EQ(folder->ExpandContents().size(), 1u);
    // The one property is the contents property itself.
    EXPECT_EQ(folder->mProperties.size(), 1u);
    // Two classes holding each other end after one take-over each.
    EXPECT_EQ(dictionary.FindClassByName(u"a")->ExpandContents().size(), 3u);
}

TEST(SdefInheritance, ElementClassAndRespondsToCommand)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='w' code='cwin'><element type='cwin'/>"
                                  "<element type='nothing'/><responds-to command='quit'/>"
                                  "<responds-to command='opened'/></class>"
                                  "<command name='quit' code='aevtquit'/><event name='opened' code='evntopen'/>"));
    Dict::ClassEntry* w = dictionary.FindClassByName(u"w");
    // No class is named `cwin`, so the element type is matched against the codes and leads back to
    // the class that holds the element.
    EXPECT_EQ(w->mElements[0]->GetClassEntry(), w);   // by code text
    // An element whose type can't be resolved stays in the list and has a null class, so callers
    // have to check for it.
    EXPECT_EQ(w->mElements[1]->GetClassEntry(), nullptr);
    EXPECT_TRUE(w->mRespondsToItems[0]->IsCommand());
    // The name `opened` does exist in the dictionary, but as an event, which doesn't count as a
    // command.
    EXPECT_FALSE(w->mRespondsToItems[1]->IsCommand());
    auto* quit = dynamic_cast<Dict::CommandEntry*>(dictionary.FindCommandByName(u"quit"));
    // The link is followed the other way here: the command finds the classes that declare a
    // response to it.
    EXPECT_EQ(quit->GetRespondingClasses(), Dict::EntrySet{w});
}

// --- Descriptors ------------------------------------------------------------------------------

TEST(SdefDescClassCode, DescriptorsGiveTheirClass)
{
    Dict dictionary;
    // The order of the alternatives in a type matters below: `name` lists text before number, and
    // `sel` lists the specifier before text.
    ParseText(dictionary,
              InSuite("<class name='application' code='capp'><property name='name' code='pnam' "
                      "type='text | number'/><property name='front' code='pfrn' type='window'/>"
                      "<property name='sel' code='psel' type='specifier | text'/></class>"
                      "<value-type name='specifier' code='obj '/><class name='window' code='cwin'/><value-type name='text' code='ctxt'/>"
                      "<value-type name='number' code='nmbr'/>"));
    // An empty descriptor stands for the application itself, so the answer is the code of its
    // class.
    EXPECT_EQ(dictionary.GetDescClassCode(CAEDesc::sEmpty), FOUR_CHAR_CODE("capp"));

    CAEDesc type;
    const DescType cwin = FOUR_CHAR_CODE("cwin");
    type.Set(FOUR_CHAR_CODE("type"), &cwin, sizeof cwin);
    // A descriptor that holds a type gives the type stored in it, here cwin, and not its own
    // descriptor type.
    EXPECT_EQ(dictionary.GetDescClassCode(type), cwin);

    CAEDesc number;
    const SInt32 value = 3;
    number.Set(FOUR_CHAR_CODE("long"), &value, sizeof value);
    // Plain data gives its own descriptor type, even though no entry of this dictionary has the
    // code long.
    EXPECT_EQ(dictionary.GetDescClassCode(number), FOUR_CHAR_CODE("long"));

    // Builds an object specifier for a property of the application: the wanted class, the form,
    // the property code, and an empty descriptor as the container. The four keys are set while it
    // is still a record, and the coercion to a specifier comes last.
    auto specifier = [](DescType want, DescType property) {
        CAEDesc record;
        record.MakeRecord();
        record.SetProperty(FOUR_CHAR_CODE("want"), FOUR_CHAR_CODE("type"), &want, sizeof want);
        record.SetProperty(FOUR_CHAR_CODE("form"), FOUR_CHAR_CODE("enum"), "prop", 4);
        record.SetProperty(FOUR_CHAR_CODE("seld"), FOUR_CHAR_CODE("type"), &property,
                           sizeof property);
        record.SetProperty(FOUR_CHAR_CODE("from"), CAEDesc::sEmpty);
        record.CoerceTo(FOUR_CHAR_CODE("obj "));
        return record;
    };
    // The wanted class is a real one, so it is the answer and the property code doesn't matter.
    EXPECT_EQ(dictionary.GetDescClassCode(specifier(cwin, FOUR_CHAR_CODE("pnam"))), cwin);
    // When the wanted class is only the general `prop`, the property is looked up in the class of
    // the container. There pnam has the type `text | number`, and the first alternative gives
    // ctxt.
    EXPECT_EQ(dictionary.GetDescClassCode(specifier(FOUR_CHAR_CODE("prop"), FOUR_CHAR_CODE("pnam"))),
              FOUR_CHAR_CODE("ctxt"));
    EXPECT_EQ(dictionary.GetDescClassCode(specifier(FOUR_CHAR_CODE("prop"), FOUR_CHAR_CODE("pfrn"))),
              cwin);
    // The first alternative of `sel` is the specifier, whose code is the result; the text after it
    // isn't considered.
    EXPECT_EQ(dictionary.GetDescClassCode(specifier(FOUR_CHAR_CODE("prop"), FOUR_CHAR_CODE("psel"))),
              FOUR_CHAR_CODE("obj "));
    // No property has this code, so the descriptor's own type is returned.
    EXPECT_EQ(dictionary.GetDescClassCode(specifier(FOUR_CHAR_CODE("prop"), FOUR_CHAR_CODE("none"))),
              FOUR_CHAR_CODE("obj "));

    CAEDesc broken;
    // Two bytes can't hold the keys of a specifier. The descriptor is then answered with its own
    // type, without a failure.
    broken.Set(FOUR_CHAR_CODE("obj "), "xx", 2);
    EXPECT_EQ(dictionary.GetDescClassCode(broken), FOUR_CHAR_CODE("obj "));
}

// --- Referrers and unused built-in types ------------------------------------------------------

TEST(SdefReferrers, ExpandingContentsWhileCollectingReferrers)
{
    // Collecting the referrers of `row` takes the elements of `table`, whose contents are
    // expanded then: the new property copies join the registry during the walk.
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='row' code='crow'/>"
                                  "<class name='list' code='list'><element type='row'/>"
                                  "<property name='a' code='aaaa' type='row'/><property name='b' "
                                  "code='bbbb' type='row'/><property name='c' code='cccc' type='row'/>"
                                  "</class><class name='table' code='tabl'><contents name='rows' "
                                  "code='rows' type='list'/></class>"));
    // Counted after parsing and before the referrers are asked for, so that the growth checked
    // below can only come from the expansion during that call.
    const std::size_t before = dictionary.GetAllEntries().size();
    const Dict::EntrySet& referrers = dictionary.FindClassByName(u"row")->GetReferrers();
    EXPECT_GT(dictionary.GetAllEntries().size(), before);
    // The text of `table` names only `list`. It refers to `row` solely through the element it
    // takes over, so it is found only if its contents are expanded.
    EXPECT_EQ(referrers.count(dictionary.FindClassByName(u"table")), 1u);
    EXPECT_EQ(referrers.count(dictionary.FindClassByName(u"list")), 1u);
}

TEST(SdefReferrers, HideUnusedBuiltInTypes)
{
    Dict dictionary;
    // Two suites share the code that HideUnusedTypes acts on, so the test finds them by name.
    // `point` is used only inside a hidden class, `rect` by a visible command, and `unused` and
    // `lonely` by nothing.
    ParseText(dictionary,
              "<dictionary><suite name='App' code='aaaa'>"
              "<class name='secret' code='sect' hidden='yes'><property name='p' code='pppp' type='point'/></class>"
              "<command name='go' code='aaaago  '><parameter name='to' code='to  ' type='rect'/></command>"
              "</suite><suite name='Types' code='QVX '><value-type name='point' code='QDpt'/>"
              "<value-type name='rect' code='qdrt'/><value-type name='unused' code='unus'/>"
              "</suite><suite name='Hidden' code='QVX '>"
              "<value-type name='lonely' code='lone'/></suite></dictionary>");
    Dict::SuiteEntry* types = dictionary.FindSuiteByName(u"Types");
    EXPECT_EQ(dictionary.FindTypeByName(u"rect")->GetReferrers().size(), 1u);
    types->HideUnusedTypes();
    // A reference from a hidden class doesn't count as use, so `point` is hidden just like
    // `unused`.
    EXPECT_TRUE(dictionary.FindTypeByName(u"point")->mHidden);
    EXPECT_FALSE(dictionary.FindTypeByName(u"rect")->mHidden);
    EXPECT_TRUE(dictionary.FindTypeByName(u"unused")->mHidden);
    // `rect` is still visible, so the suite stays visible as well.
    EXPECT_FALSE(types->mHidden);
    Dict::SuiteEntry* hidden = dictionary.FindSuiteByName(u"Hidden");
    hidden->HideUnusedTypes();
    // Its only type is unused, and once no visible type is left the suite itself is hidden.
    EXPECT_TRUE(hidden->mHidden);
    Dict::SuiteEntry* app = dictionary.FindSuiteByName(u"App");
    app->HideUnusedTypes();   // another code: left alone
    EXPECT_FALSE(app->mHidden);
}

}  // namespace
