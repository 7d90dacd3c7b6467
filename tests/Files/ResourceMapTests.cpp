/*
 * Checks the parser and writer of resource maps against each other, against sidecars from a
 * desktop system and against forks broken on purpose. Fixtures are unwrapped from AppleDouble,
 * parsed, listed as text and written again, while a small sample built in memory serves the
 * remaining round trips. The damage tests change a few bytes of that written sample at fixed
 * offsets, so the sample, the offset constants and the damage table have to change together. A
 * refused parse or write must leave its output as it was.
 */
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/AppleDouble.h"
#include "Files/ResourceMap.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace Files;
using CarbonCore::LoadBigEndian16;
using CarbonCore::LoadBigEndian32;
using CarbonCore::StoreBigEndian16;
using CarbonCore::StoreBigEndian32;

namespace {

// The resource fork (entry 2) of an AppleDouble fixture.
std::string ResourceForkOfFixture(const std::string& name)
{
    // The result is built as a string of its own because the sidecar it is taken from ends with
    // this function.
    const std::string file
        = testsupport::ReadFileBytes(std::string(TRACELEAF_TEST_DATA) + "/appledouble/" + name);
    AppleDouble sidecar;
    EXPECT_EQ(AppleDouble::Parse(file, sidecar), noErr) << name;
    EXPECT_TRUE(sidecar.HasResourceFork()) << name;
    return std::string(sidecar.ResourceFork());
}

// One line per resource: type, ID, name in quotes, data size.
std::string Listing(const ResourceMapContents& contents)
{
    // Types and resources keep the order of the map, so a listing also pins down that order. A
    // type is printed as its four bytes, which is why "STR " is followed by two spaces in the
    // expected text.
    std::string out;
    for (const ResourceMapType& type : contents.types)
        for (const ResourceMapEntry& resource : type.resources)
            out += CarbonCore::FourCharCodeToBytes(type.type) + " " + std::to_string(resource.id)
                + " \"" + resource.name + "\" " + std::to_string(resource.data.size()) + "\n";
    return out;
}

ResourceMapContents Sample()
{
    // Small, but with the edge cases in it: a negative ID, an empty name and a resource without
    // data. The lengths of the names and data fix the offsets used by the damage tests, so
    // changing one here moves them.
    ResourceMapContents contents;
    contents.fileAttributes = 0x0040;
    contents.types = {
        {FOUR_CHAR_CODE("TEXT"), {{128, "one", 0x20, "hello"}, {129, "", 0x00, "world!"}}},
        {FOUR_CHAR_CODE("icns"), {{-5, "neg", 0x18, ""}}},
    };
    return contents;
}

std::string Written(const ResourceMapContents& contents)
{
    std::string fork;
    EXPECT_EQ(WriteResourceMap(contents, fork), noErr);
    return fork;
}

}  // namespace

struct FixtureMap {
    const char* file;
    OSErr status;
    const char* listing;
};

class ResourceMapFixtures : public testing::TestWithParam<FixtureMap> {};

TEST_P(ResourceMapFixtures, ListsWhatTheDesktopSystemWrote)
{
    const std::string fork = ResourceForkOfFixture(GetParam().file);
    ResourceMapContents contents;
    ASSERT_EQ(ParseResourceMap(fork, contents), GetParam().status);
    // Compared after a failed parse too, where the listing must be empty because nothing may have
    // been added to contents.
    EXPECT_EQ(Listing(contents), GetParam().listing);
    if (GetParam().status != noErr)
        return;
    // Rewritten in the canonical layout, the map still holds the same resources.
    ResourceMapContents again;
    // The listing shows sizes but not bytes or attributes, so the second parse is compared with
    // the whole contents.
    ASSERT_EQ(ParseResourceMap(Written(contents), again), noErr);
    EXPECT_EQ(again, contents);
}

// IDs are expected in file order, not sorted: PJPF 10000 comes before 9999. A sound map without
// types parses with noErr and lists nothing, while the last two fixtures give eofErr, the status
// of an empty fork.
INSTANTIATE_TEST_SUITE_P(
    Resource, ResourceMapFixtures,
    testing::Values(
        FixtureMap{"nsbasic-demoPackTest.appledouble", noErr, "styl 128 \"\" 22\n"},
        FixtureMap{"nsbasic-NSBasic.pi.appledouble", noErr,
                   "STR  -16396 \"\" 15\n"
                   "PRNT 1 \"\" 120\n"
                   "PJPF 10000 \"\" 1121\n"
                   "PJPF 9999 \"\" 686\n"
                   "PJST 9999 \"Window Settings\" 16\n"},
        FixtureMap{"nsbasic-Resource.rsrc.appledouble", noErr,
                   "PICT 131 \"Info\" 79\n"
                   "PICT 132 \"smallFace\" 4387\n"
                   "PICT 133 \"icon\" 257\n"
                   "PICT 128 \"bigMountains\" 81\n"
                   "PICT 134 \"smallMountains\" 81\n"
                   "PICT 130 \"bigIcon\" 877\n"
                   "PICT 135 \"stopSign\" 145\n"
                   "PICT 129 \"downArrow\" 75\n"
                   "PICT 136 \"upArrow\" 75\n"},
        FixtureMap{"cuba-configure.appledouble", noErr, ""},
        FixtureMap{"dashboard-README.md.appledouble", eofErr, ""},
        FixtureMap{"ctags-main.c.appledouble", eofErr, ""}));

TEST(ResourceMap, WriteThenParseGivesBackTypesNamesAttributesAndData)
{
    const ResourceMapContents contents = Sample();
    const std::string fork = Written(contents);
    // The header holds the data offset, map offset, data length and map length as four 32-bit
    // numbers. Data start at 256, the map follows them directly, and the fork ends where the map
    // ends.
    EXPECT_EQ(LoadBigEndian32(fork.data()), 256u);
    EXPECT_EQ(LoadBigEndian32(fork.data() + 4), 256u + LoadBigEndian32(fork.data() + 8));
    EXPECT_EQ(fork.size(), LoadBigEndian32(fork.data() + 4) + LoadBigEndian32(fork.data() + 12));

    ResourceMapContents parsed;
    ASSERT_EQ(ParseResourceMap(fork, parsed), noErr);
    EXPECT_EQ(parsed, contents);
    EXPECT_EQ(Written(parsed), fork);
}

TEST(ResourceMap, EmptyMapIsTheClassicEmptyFork)
{
    // 286 bytes are the 256 before the data, no data, a 28-byte map header and the 2-byte type
    // count.
    const std::string fork = Written({});
    EXPECT_EQ(fork.size(), 286u);
    EXPECT_EQ(LoadBigEndian16(fork.data() + 256 + 28), 0xFFFF);  // no types: count - 1 = -1
    // Filled beforehand, so a successful parse has to replace old contents and not add to them.
    ResourceMapContents parsed = Sample();
    ASSERT_EQ(ParseResourceMap(fork, parsed), noErr);
    EXPECT_EQ(parsed, ResourceMapContents{});
}

TEST(ResourceMap, RefusesToWriteWhatTheFormatCannotHold)
{
    // Three limits are tried: an ID used twice within a type, a name of 256 characters where the
    // length byte stops at 255, and a data offset above 0xFFFFFF. In the last, the first block
    // takes 0x1000000 bytes and its 4-byte length, so the second would start at 0x1000004.
    ResourceMapContents duplicateID = Sample();
    duplicateID.types[0].resources[1].id = 128;
    ResourceMapContents longName = Sample();
    longName.types[0].resources[0].name.assign(256, 'x');
    ResourceMapContents farData;
    farData.types = {{FOUR_CHAR_CODE("DATA"), {{1, "", 0, std::string(0x1000000, 'a')},
                                               {2, "", 0, "past the 24-bit offsets"}}}};
    for (const ResourceMapContents* contents : {&duplicateID, &longName, &farData}) {
        std::string fork = "untouched";
        EXPECT_EQ(WriteResourceMap(*contents, fork), addResFailed);
        EXPECT_EQ(fork, "untouched");
    }
}

// Offsets inside the sample fork: map at 279, type list at map + 28, reference lists for
// 'TEXT' at map + 46 and for 'icns' at map + 70, names at map + 82.
struct Damage {
    // Also becomes the test's name once blanks are replaced, so it must be unique and made of
    // letters, digits and blanks.
    const char* what;
    std::function<void(std::string&)> apply;
};

class ResourceMapDamage : public testing::TestWithParam<Damage> {};

namespace {

// The three data blocks take 4 + 5, 4 + 6 and 4 + 0 bytes, 23 together, and 256 + 23 = 279. The
// type list is a 2-byte count and two 8-byte entries, which puts the first reference list at 28 +
// 18 = 46; its two 12-byte entries put the next at 70.
constexpr std::size_t kMap = 279;
constexpr std::size_t kTypes = kMap + 28;
constexpr std::size_t kTextRefs = kMap + 46;
constexpr std::size_t kIcnsRefs = kMap + 70;

// Neither helper checks the range, so the 2 or 4 bytes at `at` must lie inside the fork.
void Put16(std::string& fork, std::size_t at, UInt16 value) { StoreBigEndian16(value, fork.data() + at); }
void Put32(std::string& fork, std::size_t at, UInt32 value) { StoreBigEndian32(value, fork.data() + at); }

}  // namespace

TEST(ResourceMap, SampleLayoutIsTheOneTheDamageTableAssumes)
{
    const std::string fork = Written(Sample());
    ASSERT_EQ(LoadBigEndian32(fork.data() + 4), kMap);
    // Reference list offsets count from the type list, not from the map: 18 for 'TEXT' and 42 for
    // 'icns'.
    EXPECT_EQ(LoadBigEndian16(fork.data() + kTypes + 2 + 6), kTextRefs - kTypes);
    EXPECT_EQ(LoadBigEndian16(fork.data() + kTypes + 10 + 6), kIcnsRefs - kTypes);
    EXPECT_EQ(LoadBigEndian16(fork.data() + kMap + 26), 82);
}

TEST_P(ResourceMapDamage, FailsWithMapReadErr)
{
    std::string fork = Written(Sample());
    GetParam().apply(fork);
    // Starts out filled, so a parser that cleared or partly filled its output before failing would
    // be noticed.
    ResourceMapContents contents = Sample();
    EXPECT_EQ(ParseResourceMap(fork, contents), mapReadErr) << GetParam().what;
    EXPECT_EQ(contents, Sample()) << "left untouched";
}

// Many values sit just past a limit. The map is 90 bytes long, so a length of 91 is one too many,
// and a type list at 89 has no room for its 2-byte count. The data length 0xFFFFFFF0 added to 256
// would wrap to 240 in 32 bits and look harmless. In the last row the first block claims 9 bytes
// instead of 5, so it ends at 13 while the second block starts at 9, though both still lie within
// the 23 bytes of data.
INSTANTIATE_TEST_SUITE_P(
    Resource, ResourceMapDamage,
    testing::Values(
        Damage{"truncated header", [](std::string& f) { f.resize(10); }},
        Damage{"truncated map", [](std::string& f) { f.pop_back(); }},
        Damage{"data past the end", [](std::string& f) { Put32(f, 8, 0xFFFFFFF0); }},
        Damage{"map offset past the end", [](std::string& f) { Put32(f, 4, 0x7FFFFFFF); }},
        Damage{"map length past the end", [](std::string& f) { Put32(f, 12, 91); }},
        Damage{"map overlapping the data", [](std::string& f) { Put32(f, 0, kMap - 8); }},
        Damage{"data over the header", [](std::string& f) { Put32(f, 0, 0); }},
        Damage{"map shorter than its header", [](std::string& f) { Put32(f, 12, 20); }},
        Damage{"type list past the map", [](std::string& f) { Put16(f, kMap + 24, 89); }},
        Damage{"type list over the map header", [](std::string& f) { Put16(f, kMap + 24, 20); }},
        Damage{"name list past the map", [](std::string& f) { Put16(f, kMap + 26, 91); }},
        Damage{"type count too big", [](std::string& f) { Put16(f, kTypes, 500); }},
        Damage{"resource count too big", [](std::string& f) { Put16(f, kTypes + 2 + 4, 40); }},
        Damage{"reference list past the map", [](std::string& f) { Put16(f, kTypes + 2 + 6, 0x7000); }},
        Damage{"reference lists overlapping",
               [](std::string& f) { Put16(f, kTypes + 10 + 6, UInt16(kTextRefs + 12 - kTypes)); }},
        Damage{"reference list over the type list", [](std::string& f) { Put16(f, kTypes + 2 + 6, 4); }},
        Damage{"the same type twice", [](std::string& f) { f.replace(kTypes + 10, 4, "TEXT"); }},
        Damage{"the same ID twice", [](std::string& f) { Put16(f, kTextRefs + 12, 128); }},
        Damage{"name past the map", [](std::string& f) { Put16(f, kTextRefs + 2, 200); }},
        Damage{"name longer than the map", [](std::string& f) { f[kMap + 82] = char(200); }},
        Damage{"data block past the data", [](std::string& f) { f[kTextRefs + 5] = 1; }},
        Damage{"data length past the data", [](std::string& f) { Put32(f, 256, 1000); }},
        Damage{"two resources sharing a block", [](std::string& f) { f[kTextRefs + 12 + 7] = 0; }},
        Damage{"blocks overlapping", [](std::string& f) { Put32(f, 256, 9); }}),
    [](const testing::TestParamInfo<Damage>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ResourceMap, EmptyForkIsNoMapAtAll)
{
    ResourceMapContents contents;
    // An empty fork gets eofErr, apart from the mapReadErr of a damaged map, so a caller can tell
    // the two cases apart.
    EXPECT_EQ(ParseResourceMap({}, contents), eofErr);
}
