// Search ranks by kind, name, description, code and synonym.

#include "SdefTestSupport.h"

#include <gtest/gtest.h>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

class Search : public testing::Test {
protected:
    void SetUp() override
    {
        ParseText(mDictionary,
                  InSuite("<class name='window' code='cwin' description='A frame'>"
                          "<synonym name='pane'/><synonym name='panel'/>"
                          "<property name='bounds' code='pbnd'/></class>"
                          "<class name='document window' code='Cwin' description='window of a doc'/>"
                          "<class name='secret' code='secr' hidden='yes'/>"
                          "<record-type name='spot' code='spot'><property name='x' code='xxxx'/></record-type>"
                          "<event name='opened' code='evntopen'><parameter name='with' code='with'/></event>"
                          "<command name='close' code='coreclos'><parameter name='saving' code='savo'/>"
                          "</command>"));
    }

    // Entry name -> rank.
    std::map<std::string, int> Run(UInt32 options, const TCLString& text)
    {
        Dict::SearchResults results;
        mDictionary.Search(options, text, results);
        std::map<std::string, int> named;
        for (const auto& [entry, rank] : results)
            named[Narrow(entry->mName)] = rank;
        return named;
    }

    Dict mDictionary;
};

constexpr UInt32 kAllKinds = 0x7F;
constexpr UInt32 kNames = Dict::kSearchNames;

struct RankCase {
    UInt32 options;
    const char16_t* text;
    std::map<std::string, int> expected;
};

TEST_F(Search, RanksAsTheModesSay)
{
    const RankCase cases[] = {
        {kNames | Dict::kSearchClasses, u"win", {{"window", 4}, {"document window", 3}}},
        {kNames | Dict::kSearchClasses, u"window", {{"window", 5}, {"document window", 3}}},
        {kNames | Dict::kSearchClasses | Dict::kMatchBeginsWith, u"win", {{"window", 3}}},
        {kNames | Dict::kSearchClasses | Dict::kMatchEndsWith, u"window",
         {{"window", 5}, {"document window", 3}}},
        {kNames | Dict::kSearchClasses | Dict::kMatchEndsWith, u"win", {}},
        {kNames | Dict::kSearchClasses, u"WIN", {{"window", 4}, {"document window", 3}}},
        {kNames | Dict::kSearchClasses | Dict::kMatchExact | Dict::kMatchContains, u"win", {}},
        {Dict::kSearchCodes | Dict::kSearchClasses, u"Cwin", {{"document window", 5}}},
        {Dict::kSearchCodes | Dict::kSearchClasses, u"win", {{"window", 3}, {"document window", 3}}},
        {Dict::kSearchDescriptions | Dict::kSearchClasses, u"a frame", {{"window", 2}}},
        {Dict::kSearchSynonyms | Dict::kSearchClasses, u"pane", {{"window", 3}}},
        {Dict::kSearchSynonyms | Dict::kSearchClasses, u"ane", {{"window", 2}}},
        // The last matching synonym decides, after a code hit.
        {Dict::kSearchSynonyms | Dict::kSearchCodes | Dict::kSearchClasses, u"pan", {{"window", 3}}},
        {kNames | Dict::kSearchCodes | Dict::kSearchClasses, u"cwin", {{"window", 5}}},
        // A name hit stops the rating: the description would otherwise count.
        {kNames | Dict::kSearchDescriptions | Dict::kSearchClasses, u"window",
         {{"window", 5}, {"document window", 3}}},
        {kNames | Dict::kSearchClasses, u"secret", {}},
        {kNames | Dict::kSearchClasses, u"bounds", {{"bounds", 5}}},
        {kNames | Dict::kSearchRecords, u"bounds", {}},
        {kNames | Dict::kSearchRecords, u"x", {{"x", 5}}},
        {kNames | Dict::kSearchEvents, u"with", {{"with", 5}}},
        {kNames | Dict::kSearchCommands, u"with", {}},
        {kNames | Dict::kSearchCommands, u"saving", {{"saving", 5}}},
        {kNames | Dict::kSearchSuites, u"s", {{"S", 5}}},
        {0x117F, u"Window", {{"window", 5}}},
    };
    for (const RankCase& c : cases)
        EXPECT_EQ(Run(c.options, c.text), c.expected) << std::hex << c.options << " " << Narrow(c.text);
}

TEST_F(Search, HiddenEntriesOnlyWhileShown)
{
    EXPECT_TRUE(Run(kNames | kAllKinds, u"secret").empty());
    mDictionary.SetShowHiddenInBrowser(true);
    EXPECT_EQ(Run(kNames | kAllKinds, u"secret").at("secret"), 5);
}

TEST_F(Search, ResultsAccumulate)
{
    Dict::SearchResults results;
    mDictionary.Search(kNames | Dict::kSearchClasses, u"window", results);
    mDictionary.Search(kNames | Dict::kSearchRecords, u"spot", results);
    EXPECT_EQ(results.size(), 3u);
}

}  // namespace
