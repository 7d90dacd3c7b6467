// Dictionaries of real applications load with the entries and reports they should, and a
// very large generated dictionary loads in one piece.

#include "SdefTestSupport.h"

#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

struct Shape {
    const char* file;
    // The columns of kShapes follow this order; as all are numbers, two swapped ones would still
    // compile.
    std::size_t suites, classes, commands, events, records, types, enumerations;
};

class RealDictionaries : public testing::TestWithParam<Shape> {};

TEST_P(RealDictionaries, LoadWithTheirCounts)
{
    const Shape& s = GetParam();
    Dict dictionary;
    dictionary.Read((FixturePath("sdef/") + s.file).c_str());
    EXPECT_EQ(dictionary.GetSuites().size(), s.suites);
    EXPECT_EQ(dictionary.GetClasses().size(), s.classes);
    EXPECT_EQ(dictionary.GetCommands().size(), s.commands);
    EXPECT_EQ(dictionary.GetEvents().size(), s.events);
    EXPECT_EQ(dictionary.GetRecords().size(), s.records);
    EXPECT_EQ(dictionary.GetTypes().size(), s.types);
    EXPECT_EQ(dictionary.GetEnumerations().size(), s.enumerations);
    EXPECT_FALSE(dictionary.IsOutOfDate());
    // Validation runs over every real shape without throwing.
    EXPECT_NE(dictionary.Validate(), nullptr);
}

// A class extension on its own adds no class: the ExtendedText file has one for rich text and
// still counts 0 classes.
const Shape kShapes[] = {
    {"hammerspoon-Hammerspoon.sdef", 2, 1, 2, 0, 0, 0, 0},
    {"omnigroup-ExtendedText.sdef", 1, 0, 7, 0, 0, 0, 1},
    {"omnigroup-OmniQuartz.sdef", 1, 0, 0, 0, 1, 0, 0},
    {"netnewswire-NetNewsWire.sdef", 3, 6, 5, 0, 0, 0, 1},
    {"ghostty-Ghostty.sdef", 2, 4, 19, 0, 1, 0, 4},
    {"vienna-Vienna.sdef", 2, 4, 21, 0, 1, 0, 2},
    {"bibdesk-BibDesk.sdef", 3, 31, 25, 0, 4, 2, 5},
    {"skim-Skim.sdef", 3, 16, 27, 0, 9, 5, 14},
};

INSTANTIATE_TEST_SUITE_P(Files, RealDictionaries, testing::ValuesIn(kShapes),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // Test names may hold no dots or dashes, so vienna-Vienna.sdef is cut
                             // at the dot and becomes vienna_Vienna.
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

Dict* Load(Dict& dictionary, const char* file)
{
    // The joined path is a temporary that lives until Read returns, which keeps the pointer from
    // c_str valid during the call. Exceptions from Read pass to the caller, as the XInclude test
    // needs.
    dictionary.Read((FixturePath("sdef/") + file).c_str());
    return &dictionary;
}

TEST(RealDictionaryEntries, StandardSuiteWithQuestionMarks)
{
    Dict dictionary;
    Load(dictionary, "hammerspoon-Hammerspoon.sdef");
    Dict::SuiteEntry* standard = dictionary.FindSuiteByCode(FOUR_CHAR_CODE("????"));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->mName, u"Standard Suite");
    Dict::ClassEntry* application = dictionary.GetApplicationClass();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->mAECode, FOUR_CHAR_CODE("capp"));
}

TEST(RealDictionaryEntries, ClassExtensionOfAnUndefinedClass)
{
    Dict dictionary;
    Load(dictionary, "omnigroup-ExtendedText.sdef");
    const auto reports = ReportsWithCode(dictionary, 28);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mText, u"rich text");
}

TEST(RealDictionaryEntries, RecordOnly)
{
    Dict dictionary;
    Load(dictionary, "omnigroup-OmniQuartz.sdef");
    Dict::RecordEntry* color = dictionary.FindRecordByName(u"generic color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->mProperties.size(), 17u);
}

TEST(RealDictionaryEntries, SynonymsAndInheritance)
{
    Dict dictionary;
    Load(dictionary, "netnewswire-NetNewsWire.sdef");
    // The name asked for is not the entry's own: webfeed leads to the class named feed, so the
    // look-up goes through synonyms.
    Dict::ClassEntry* feed = dictionary.FindClassByName(u"webfeed");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->mName, u"feed");
    EXPECT_EQ(feed->GetPluralOrDefault(), u"feeds");
    EXPECT_TRUE(ReportsWithCode(dictionary, 27).empty());
}

TEST(RealDictionaryEntries, HiddenEntries)
{
    Dict dictionary;
    Load(dictionary, "vienna-Vienna.sdef");
    std::size_t hidden = 0;
    // The flag adds 1 for a hidden entry. The sum runs over the whole registry, not just one kind
    // of entry.
    for (auto* entry : dictionary.GetAllEntries())
        hidden += entry->mHidden;
    EXPECT_EQ(hidden, 6u);
}

TEST(RealDictionaryEntries, ClassExtensionsAddToTheirClasses)
{
    Dict dictionary;
    Load(dictionary, "bibdesk-BibDesk.sdef");
    Dict::ClassEntry* application = dictionary.FindClassByName(u"application");
    ASSERT_NE(application, nullptr);
    bool found = false;
    for (auto* property : application->mProperties)
        found = found || property->mName == u"papers folder";
    EXPECT_TRUE(found);
    // Report 28 marks an extension whose class is not defined before it, so none may appear here.
    EXPECT_TRUE(ReportsWithCode(dictionary, 28).empty());
}

TEST(RealDictionaryEntries, CommandSynonymsAndEnumerations)
{
    Dict dictionary;
    Load(dictionary, "skim-Skim.sdef");
    Dict::EntryBase* bounds = dictionary.FindCommandByName(u"bounds for");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->mName, u"get bounds for");
    std::size_t enumerators = 0;
    for (const auto& [name, enumeration] : dictionary.GetEnumerations())
        enumerators += enumeration->mEnumerators.size();
    EXPECT_EQ(enumerators, 98u);
    Dict::SearchResults results;
    // The text is matched without case, and the command turns up once in spite of its synonym.
    dictionary.Search(0x117F, u"Get Bounds For", results);
    EXPECT_EQ(results.size(), 1u);
}

TEST(RealDictionaryEntries, XIncludeEndsTheRead)
{
    Dict dictionary;
    EXPECT_THROW(Load(dictionary, "coteditor-CotEditor.sdef"), QVX::XML::AbortedException);
    const auto reports = ReportsWithCode(dictionary, 11);
    ASSERT_EQ(reports.size(), 1u);
    // The text joins the element's namespace and its local name with a colon. The entry is null
    // because the include was not met inside one.
    EXPECT_EQ(reports[0].mText, u"http://www.w3.org/2003/XInclude:include");
    EXPECT_EQ(reports[0].mEntry, nullptr);
}

TEST(RealDictionaryEntries, MissingFileIsSkippedOrThrown)
{
    Dict dictionary;
    // A missing file makes Read throw a plain long, not an exception class, so callers must catch
    // that type. Nothing has been registered by then.
    EXPECT_THROW(dictionary.Read((FixturePath("sdef/") + "absent.sdef").c_str()), long);
    EXPECT_TRUE(dictionary.GetAllEntries().empty());
}

// About 10 MB: every class refers to the next, so look-ups by name are exercised too.
TEST(LargeDictionary, LoadsInOnePiece)
{
    // Spread over 10 suites by the step of 10 below, this gives each suite 1200 classes.
    constexpr int kClasses = 12000;
    std::string text = "<?xml version='1.0' encoding='UTF-8'?><dictionary title='big'>";
    text.reserve(11 * 1024 * 1024);
    for (int suite = 0; suite < 10; ++suite) {
        text += "<suite name='Suite " + std::to_string(suite) + "' code='st" + std::to_string(10 + suite)
            + "' description='A generated suite.'>";
        // Class i goes to suite i % 10, so the class it refers to lies in another suite, often one
        // not yet read: thing 3 names thing 4, in the next suite.
        for (int i = suite; i < kClasses; i += 10) {
            const std::string n = std::to_string(i);
            // The last class, 11999, wraps round to thing 0, so no reference is left without a
            // target.
            const std::string next = std::to_string((i + 1) % kClasses);
            // The decimal digits are read as hex: class 0 gets 0x10000000 and class 11999 gets
            // 0x10011999. The codes have eight digits, which fit in 32 bits, and stay distinct.
            text += "<class name='thing " + n + "' code='0x" + std::to_string(10000000 + i)
                + "' plural='things " + n + "' description='Generated class number " + n
                + " with a description long enough to look like a real one.'>"
                + "<element type='thing " + next + "'><accessor style='index'/></element>"
                + "<responds-to command='do " + n + "'/>";
            // The codes pr10 to pr17 differ, since properties with one code would be merged and
            // the count of 8 checked below would fail.
            for (int p = 0; p < 8; ++p)
                text += "<property name='prop " + std::to_string(p) + "' code='pr" + std::to_string(10 + p)
                    + "' type='thing " + next + "' access='r' description='A generated property.'/>";
            // The two parts make an eight-character code, as a command needs. The number runs from
            // 1000 to 9999, so commands 0 and 9000 share a code, and both must still be counted
            // below.
            text += "</class><command name='do " + n + "' code='gen " + std::to_string(1000 + i % 9000)
                + "' description='Generated command.'><direct-parameter type='thing " + n
                + "'/><parameter name='with' code='with' type='thing " + next
                + "' optional='yes'/><result type='list of thing " + n + "'/></command>";
        }
        text += "</suite>";
    }
    text += "</dictionary>";
    ASSERT_GT(text.size(), 10u * 1000 * 1000);

    Dict dictionary;
    std::istringstream stream(text);
    dictionary.ParseStream(stream);
    EXPECT_EQ(dictionary.GetSuites().size(), 10u);
    EXPECT_EQ(dictionary.GetClasses().size(), std::size_t(kClasses));
    EXPECT_EQ(dictionary.GetCommands().size(), std::size_t(kClasses));
    EXPECT_EQ(dictionary.FindClassByName(u"THING 11999")->mProperties.size(), 8u);
    // Forward references and repeated command codes must give no report.
    EXPECT_TRUE(dictionary.GetErrors().empty());
}

}  // namespace
