// Alias records held through SAliasHandle (the operations of SAliasHandleBase): made, resolved after moves and re-creation,
// named, and compared.

#include "MacToolboxLib/SAliasHandle.h"

#include "FileSpecTestSupport.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace filespecs;
namespace fs = std::filesystem;

namespace {

class AliasTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("aliases");
        fs::create_directory(mFolder / "Elsewhere");
        testsupport::WriteFileBytes(mFolder / "target.txt", "one");
        mTarget = SpecOf(mFolder / "target.txt");
    }

    fs::path mFolder;
    CFileSpec mTarget;
};

TEST_F(AliasTest, ResolvesToTheItemItWasMadeFor)
{
    SAliasHandle alias;
    alias.Make(mTarget);
    CFileSpec found;
    bool changed = true;
    alias.Resolve(found, &changed);
    EXPECT_TRUE(SameItem(found, mTarget));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(alias == mTarget);
    EXPECT_EQ(alias.GetName(), u"target.txt");
    EXPECT_EQ(alias.GetAliasName(), u"target.txt");

    CFileSpec fast;
    alias.ResolveFast(fast, nullptr);
    EXPECT_TRUE(SameItem(fast, mTarget));
    CFileSpec followed;
    alias.FollowFinderAlias(followed, false, nullptr);
    EXPECT_TRUE(SameItem(followed, mTarget));
}

TEST_F(AliasTest, FollowsAMoveByIdentity)
{
    SAliasHandle alias;
    alias.Make(mTarget);
    const CFileSpec elsewhere = SpecOf(mFolder / "Elsewhere");
    CFileSpec moved;
    ASSERT_EQ(FSMoveObject(&mTarget, &elsewhere, &moved), noErr);

    CFileSpec found;
    bool changed = false;
    alias.Resolve(found, &changed);
    EXPECT_TRUE(SameItem(found, moved));
    EXPECT_EQ(found.GetPath(), (mFolder / "Elsewhere" / "target.txt").string());
    EXPECT_TRUE(changed);

    alias.Update(moved);
    alias.Resolve(found, &changed);
    EXPECT_FALSE(changed);
}

TEST_F(AliasTest, FindsAnItemMadeAgainAtTheRecordedPath)
{
    SAliasHandle alias;
    alias.Make(mTarget);
    fs::remove(mFolder / "target.txt");
    testsupport::WriteFileBytes(mFolder / "target.txt", "two");

    CFileSpec found;
    bool changed = false;
    ASSERT_EQ(alias.ResolveNoThrow(found, &changed), noErr);
    EXPECT_TRUE(SameItem(found, SpecOf(mFolder / "target.txt")));
    EXPECT_TRUE(changed);
}

TEST_F(AliasTest, AGoneTargetFailsWithoutTouchingTheOutputs)
{
    SAliasHandle alias;
    alias.Make(mTarget);
    fs::remove(mFolder / "target.txt");

    CFileSpec found = SpecOf(mFolder);
    bool changed = true;
    EXPECT_EQ(alias.ResolveNoThrow(found, &changed), fnfErr);
    EXPECT_EQ(alias.ResolveFastNoThrow(found, &changed), fnfErr);
    EXPECT_EQ(alias.FollowFinderAliasNoThrow(found, true, &changed), fnfErr);
    EXPECT_TRUE(SameItem(found, SpecOf(mFolder)));
    EXPECT_TRUE(changed);
    EXPECT_EQ(Thrown([&] { alias.Resolve(found, nullptr); }), fnfErr);
    EXPECT_EQ(Thrown([&] { alias.GetResolvedName(); }), fnfErr);
    EXPECT_EQ(alias.GetName(), u"target.txt");
    EXPECT_FALSE(alias == SpecOf(mFolder));
}

TEST_F(AliasTest, ResolvesRelativeToAnAnchor)
{
    SAliasHandle alias;
    const CFileSpec anchor = SpecOf(mFolder / "Elsewhere");
    alias.Make(anchor, mTarget);
    CFileSpec found;
    alias.Resolve(anchor, found, nullptr);
    EXPECT_TRUE(SameItem(found, mTarget));

    const CFileSpec other = SpecOf(mFolder / "Elsewhere");
    alias.Update(anchor, other);
    EXPECT_TRUE(alias == other);
}

TEST_F(AliasTest, RecordsComeBackFromStoredBytes)
{
    SAliasHandle original;
    original.Make(mTarget);
    const AliasHandle handle = original.GetAliasHandle();
    SAliasHandle stored;
    stored.Make(*handle, GetHandleSize(reinterpret_cast<Handle>(handle)));
    EXPECT_TRUE(stored == mTarget);
    EXPECT_TRUE(stored == original);

    SAliasHandle empty;
    empty.Make(nullptr, 0);
    ASSERT_NE(empty.GetAliasHandle(), nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(empty.GetAliasHandle())), 0);
    EXPECT_EQ(Thrown([&] { empty.GetName(); }), paramErr);
    EXPECT_EQ(Thrown([&] { empty.Make(nullptr, -1); }), paramErr);
}

TEST_F(AliasTest, OrderingIsAStrictWeakOrderOverResolvedAndGoneRecords)
{
    // Two resolvable items, the same item twice, and three gone ones whose names test the
    // code-unit order ("ab" before "abc" before "b").
    for (const char* name : {"ab", "abc", "b", "x", "y"})
        testsupport::WriteFileBytes(mFolder / name, name);
    std::vector<std::unique_ptr<SAliasHandle>> aliases;
    for (const char* name : {"x", "y", "x", "b", "abc", "ab"}) {
        aliases.push_back(std::make_unique<SAliasHandle>());
        aliases.back()->Make(SpecOf(mFolder / name));
    }
    for (const char* name : {"ab", "abc", "b"})
        fs::remove(mFolder / name);

    const auto less = [](const auto& a, const auto& b) { return *a < *b; };
    for (const auto& a : aliases) {
        EXPECT_FALSE(*a < *a);
        for (const auto& b : aliases) {
            const bool equivalent = !less(a, b) && !less(b, a);
            EXPECT_EQ(equivalent, *a == *b);
            for (const auto& c : aliases) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
            }
        }
    }
    EXPECT_TRUE(*aliases[0] == *aliases[2]);
    EXPECT_FALSE(*aliases[0] == *aliases[1]);

    std::sort(aliases.begin(), aliases.end(), less);
    std::vector<TCLString> goneNames;
    for (std::size_t i = 3; i < aliases.size(); ++i)
        goneNames.push_back(aliases[i]->GetName());
    EXPECT_EQ(goneNames, (std::vector<TCLString>{u"ab", u"abc", u"b"}));
}

}  // namespace
