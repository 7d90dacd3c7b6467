// The row browsers of the dictionary viewer: the root column, the suites and their kinds, the
// entry columns, index checks, hidden entries and the reset of the cached rows.

#include "SdefTestSupport.h"

#include <gtest/gtest.h>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

// The loop asks GetRowCount for its end, so comparing the returned list checks the number of rows,
// their order and their texts in one step. Rows outside that range need ExpectMissingRow.
std::vector<std::string> Texts(const Dict::IBrowser* browser)
{
    std::vector<std::string> texts;
    for (long row = 0; row < browser->GetRowCount(); ++row)
        texts.push_back(Narrow(browser->GetRowText(row)));
    return texts;
}

// States the one answer a browser gives for a row it doesn't have, be it negative or past the end.
// The checks are EXPECTs, so a failure still lets the others run, and the streamed row number
// tells which call failed.
void ExpectMissingRow(const Dict::IBrowser* browser, long row)
{
    EXPECT_EQ(browser->GetRowText(row), u"XXX") << row;
    EXPECT_EQ(browser->GetRowBrowser(row), nullptr) << row;
    EXPECT_EQ(browser->GetRowEntry(row), nullptr) << row;
    EXPECT_TRUE(browser->GetRowIsLeaf(row)) << row;
    EXPECT_EQ(browser->GetRowIconType(row), Dict::kNoIcon) << row;
}

// Holds at least one entry of each kind but events, so that the Events row has to be missing. The
// command `about` has a result and `close` has none, which decides their icons. The class names
// mix upper and lower case and stand out of order, and `secret` is hidden.
const char* kEverythingButEvents =
    "<command name='close' code='coreclos'/><command name='about' code='coreabou'>"
    "<result type='text'/></command>"
    "<class name='Bounds' code='bnds'/><class name='about' code='abou'/>"
    "<class name='close' code='clos'/><class name='secret' code='secr' hidden='yes'/>"
    "<record-type name='r' code='rrrr'/><value-type name='v' code='vvvv'/>"
    "<enumeration name='e' code='eeee'><enumerator name='one' code='one '/></enumeration>";

TEST(SdefBrowsers, RootRowsAreThePresentKinds)
{
    Dict dictionary;
    ParseText(dictionary, InSuite(kEverythingButEvents));
    const Dict::IBrowser* root = dictionary.GetRootBrowser();
    // The order of the kinds is fixed and doesn't follow the text: the value type is declared
    // before the enumeration, yet Enumerations comes before Types.
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"Suites", "Commands", "Classes", "Records",
                                                     "Enumerations", "Types"}));
    for (long row = 0; row < 6; ++row) {
        EXPECT_FALSE(root->GetRowIsLeaf(row));
        EXPECT_EQ(root->GetRowIconType(row), Dict::kNoIcon);
        EXPECT_NE(root->GetRowBrowser(row), nullptr);
    }
    EXPECT_EQ(root->GetRowEntry(0), nullptr);   // the suites row stands for no entry
    // With six rows, 6 is the first index past the end and -1 the first below the start.
    ExpectMissingRow(root, 6);
    ExpectMissingRow(root, -1);

    // The classes row stands for all classes; its aggregate has no kind text and no suite.
    const Dict::EntryBase* classes = root->GetRowEntry(2);
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(classes->GetKind(), u"");
    EXPECT_EQ(classes->GetSuiteEntry(), nullptr);
    EXPECT_EQ(classes->GetParentBrowser(), root);
    EXPECT_EQ(classes->GetIconType(), Dict::kNoIcon);

    // Without entries even the Suites row is left out, so row 0 is already a missing one.
    Dict empty;
    EXPECT_EQ(empty.GetRootBrowser()->GetRowCount(), 0);
    ExpectMissingRow(empty.GetRootBrowser(), 0);
}

TEST(SdefBrowsers, EntryColumnsListNamesCaseBlindAndCheckTheirIndex)
{
    Dict dictionary;
    ParseText(dictionary, InSuite(kEverythingButEvents));
    // A second parse adds to the dictionary and keeps what the first one read, so suites S and T
    // now each have a command named `close`.
    ParseText(dictionary, "<dictionary><suite name='T' code='TTTT'><command name='close' "
                          "code='tttttttt'/></suite></dictionary>");
    const Dict::IBrowser* classes = dictionary.GetRootBrowser()->GetRowBrowser(2);
    // A comparison by character value would put `Bounds` first, as capitals sort before small
    // letters. The hidden `secret` is not listed.
    EXPECT_EQ(Texts(classes), (std::vector<std::string>{"about", "Bounds", "close"}));
    EXPECT_EQ(classes->GetRowIconType(0), Dict::kClassIcon);
    EXPECT_TRUE(classes->GetRowIsLeaf(0));
    // An existing entry row has no browser either, so a null browser alone doesn't mean that the
    // row is missing.
    EXPECT_EQ(classes->GetRowBrowser(0), nullptr);
    ExpectMissingRow(classes, 3);
    ExpectMissingRow(classes, -5);

    // Two commands of one name both appear, in the order they were added.
    const Dict::IBrowser* commands = dictionary.GetRootBrowser()->GetRowBrowser(1);
    EXPECT_EQ(Texts(commands), (std::vector<std::string>{"about", "close", "close"}));
    // The texts of rows 1 and 2 are equal, so only the suite of the entry shows which command is
    // which.
    EXPECT_EQ(commands->GetRowEntry(1)->GetSuiteEntry()->mName, u"S");
    EXPECT_EQ(commands->GetRowEntry(2)->GetSuiteEntry()->mName, u"T");
    EXPECT_EQ(commands->GetRowIconType(0), Dict::kFunctionIcon);
    EXPECT_EQ(commands->GetRowIconType(1), Dict::kCommandIcon);

    // An entry's parent browser is its suite's column of its kind.
    const Dict::EntryBase* about = classes->GetRowEntry(0);
    const Dict::IBrowser* parent = about->GetParentBrowser();
    ASSERT_NE(parent, nullptr);
    // The entry is compared by address: the column of the suite and the column of all classes list
    // the same object, not two copies.
    EXPECT_EQ(parent->GetRowEntry(0), about);
}

TEST(SdefBrowsers, SuitesOpenOnTheirKinds)
{
    Dict dictionary;
    ParseText(dictionary, InSuite(kEverythingButEvents));
    ParseText(dictionary, "<dictionary><suite name='Events Only' code='EVNT'>"
                          "<event name='opened' code='evntopen'/></suite></dictionary>");
    const Dict::IBrowser* suites = dictionary.GetRootBrowser()->GetRowBrowser(0);
    // Suites are sorted by name too: `Events Only` was parsed last and comes first.
    EXPECT_EQ(Texts(suites), (std::vector<std::string>{"Events Only", "S"}));
    EXPECT_EQ(suites->GetRowIconType(1), Dict::kSuiteIcon);
    EXPECT_FALSE(suites->GetRowIsLeaf(1));
    ExpectMissingRow(suites, 2);

    const Dict::IBrowser* suite = suites->GetRowBrowser(1);
    // A suite entry is itself the browser of its row. The cast turns the entry pointer into its
    // IBrowser base, so that both sides have the same type.
    ASSERT_EQ(suite, static_cast<const Dict::IBrowser*>(dictionary.FindSuiteByName(u"S")));
    // A suite has no Suites row, so each kind sits one row higher than in the root column: classes
    // are row 1 here and row 2 there.
    EXPECT_EQ(Texts(suite), (std::vector<std::string>{"Commands", "Classes", "Records",
                                                      "Enumerations", "Types"}));
    const Dict::EntryBase* suiteClasses = suite->GetRowEntry(1);
    // The aggregate of a suite gives the suite's name as its kind, where the one in the root
    // column gives an empty text.
    EXPECT_EQ(suiteClasses->GetKind(), u"S");
    EXPECT_EQ(suiteClasses->GetSuiteEntry(), dictionary.FindSuiteByName(u"S"));
    EXPECT_EQ(suiteClasses->GetParentBrowser(), dictionary.GetRootBrowser());
    ExpectMissingRow(suite, 5);
    EXPECT_EQ(Texts(suites->GetRowBrowser(0)), std::vector<std::string>{"Events"});
}

TEST(SdefBrowsers, HiddenEntriesAppearOnlyWhileShownAfterAReset)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='shown' code='aaaa'/><class name='secret' code='bbbb' "
                                  "hidden='yes'/><event name='gone' code='evntgone' hidden='yes'/>"));
    const Dict::IBrowser* root = dictionary.GetRootBrowser();
    // The only event is hidden, so the whole Events row is absent, not merely empty.
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"Suites", "Classes"}));
    EXPECT_EQ(Texts(root->GetRowBrowser(1)), std::vector<std::string>{"shown"});

    // Setting an option to its current value keeps the cached rows.
    dictionary.FindClassByName(u"secret")->SetHidden(false);
    // The option is false already, so this call must not drop the rows cached by the check above.
    // Had they been rebuilt, `secret` would be listed, since its flag is cleared at this moment.
    dictionary.SetShowHiddenInBrowser(false);
    EXPECT_EQ(Texts(root->GetRowBrowser(1)), std::vector<std::string>{"shown"});
    // Hidden again, so that the next checks show the effect of the option and not of a cleared
    // flag.
    dictionary.FindClassByName(u"secret")->SetHidden(true);

    // A real change drops the cached rows. The Events row comes in at 1 and moves Classes from row
    // 1 to 2, so row browsers are fetched again by their new index.
    dictionary.SetShowHiddenInBrowser(true);
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"Suites", "Events", "Classes"}));
    EXPECT_EQ(Texts(root->GetRowBrowser(2)), (std::vector<std::string>{"secret", "shown"}));
    EXPECT_EQ(Texts(dictionary.FindSuiteByName(u"S")), (std::vector<std::string>{"Events", "Classes"}));
}

TEST(SdefBrowsers, FullKindsNameTheOwner)
{
    Dict dictionary;
    ParseText(dictionary,
              InSuite("<command name='open' code='aevtodoc'><direct-parameter/>"
                      "<parameter name='using' code='usin'/></command>"
                      "<enumeration name='save options' code='savo'><enumerator name='yes' code='yes '/>"
                      "</enumeration><class name='window' code='cwin'><property name='bounds' "
                      "code='pbnd'/></class><record-type name='point' code='QDpt'><property name='h' "
                      "code='hhhh'/></record-type>"));
    // The look-up returns a more general entry type, and the cast is needed to reach the
    // parameters.
    auto* open = dynamic_cast<Dict::CommandEntry*>(dictionary.FindCommandByName(u"open"));
    EXPECT_EQ(open->mParameters[0]->GetFullKind(), u"parameter to 'open' command");
    // The direct parameter is kept apart from mParameters, which is why `using` has index 0
    // although it comes second in the text.
    EXPECT_EQ(open->mDirectParameter->GetFullKind(), u"direct-parameter to 'open' command");
    EXPECT_EQ(dictionary.FindEnumerationByName(u"save options")->mEnumerators[0]->GetFullKind(),
              u"constant from 'save options' enumeration");
    EXPECT_EQ(dictionary.FindClassByName(u"window")->mProperties[0]->GetFullKind(),
              u"property of 'window' class");
    EXPECT_EQ(dictionary.FindRecordByName(u"point")->mProperties[0]->GetFullKind(),
              u"property of 'point' record");
    // A command sits in a suite, but its full kind doesn't name it; only parts of an entry name
    // their owner.
    EXPECT_EQ(open->GetFullKind(), u"command");
}

}  // namespace
