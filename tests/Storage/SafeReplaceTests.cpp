// Exchanging a finished new item with the old one: sidecars travel with their items, and
// the old item is gone only once the new one is in place.
#include "storage/SafeReplace.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// All cases share one folder, so each uses its own name for target and sidecar, and a leftover
// from one case cannot pass for the result of another. The scan after the loop then covers them
// all at once.
TEST(SafeReplaceTest, TheNewItemTakesThePlaceOfWhatWasThere)
{
    const fs::path folder = testsupport::MakeScratchFolder("replace");
    struct Case {
        const char* name;
        bool oldIsFolder, oldHasSidecar, newHasSidecar;
    };
    for (const Case& c : {Case{"file over file", false, true, true}, Case{"file over nothing", false, false, true},
                          Case{"file over folder", true, false, true}, Case{"no sidecar over sidecar", false, true, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / c.name;
        // A sidecar sits beside its item under the item's name with "._" in front: "file over
        // file" has "._file over file".
        const fs::path sidecar = folder / ("._" + std::string(c.name));
        if (c.oldIsFolder) {
            fs::create_directories(target / "Contents");
            WriteFileBytes(target / "Contents/file", "old");
        } else if (std::string(c.name) != "file over nothing") {
            WriteFileBytes(target, "old");
        }
        if (c.oldHasSidecar)
            WriteFileBytes(sidecar, "old sidecar");
        // Declared inside the loop, so its destructor has run for each case before the folder is
        // scanned for ".saving-" names.
        const ScriptStorage::ReplacementFolder building(target.string());
        const std::string& fresh = building.itemPath();
        WriteFileBytes(fresh, "new");
        if (c.newHasSidecar)
            WriteFileBytes(fs::path(fresh).parent_path() / ("._" + fs::path(fresh).filename().string()), "new sidecar");

        ScriptStorage::CommitReplacement(fresh, target.string());
        EXPECT_EQ(ReadFileBytes(target), "new");
        // The sidecar must follow the new item, not the old one. In "no sidecar over sidecar" the
        // old file has to disappear, or its data would be attached to an item it never belonged
        // to.
        EXPECT_EQ(fs::exists(sidecar), c.newHasSidecar);
        if (c.newHasSidecar) {
            EXPECT_EQ(ReadFileBytes(sidecar), "new sidecar");
        }
        EXPECT_FALSE(fs::exists(fresh));
    }
    // Nothing but the targets and their sidecars is left.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
}

// Two building folders for the same target are alive together, so their paths cannot be derived
// from the target's name alone. The inner block ends their lives before the checks on what
// remains.
TEST(SafeReplaceTest, TheBuildingFolderIsPrivateAndGoesWithWhatIsInIt)
{
    const fs::path folder = testsupport::MakeScratchFolder("replace-folder");
    const std::string target = (folder / "Script.scpt").string();
    std::string first;
    {
        const ScriptStorage::ReplacementFolder one(target);
        const ScriptStorage::ReplacementFolder two(target);
        first = one.folderPath();
        EXPECT_NE(one.folderPath(), two.folderPath());
        EXPECT_EQ(fs::path(one.itemPath()).filename(), "Script.scpt");
        // The mask drops the set-id and sticky bits, leaving the nine permission bits to compare
        // with 0700: full access for the owner, none for group or others.
        EXPECT_EQ(fs::status(one.folderPath()).permissions() & fs::perms::all, fs::perms::owner_all);
        WriteFileBytes(one.itemPath(), "half written");
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Failures arrive as thrown long status codes. Both refusals must come before anything is moved or
// deleted, sidecar included.
TEST(SafeReplaceTest, AFailedMoveLeavesBothItems)
{
    const fs::path folder = testsupport::MakeScratchFolder("replace-fails");
    const fs::path target = folder / "Script";
    WriteFileBytes(target, "old");
    WriteFileBytes(folder / "._Script", "old sidecar");
    // The new item is missing: the exchange fails and the old item stays.
    EXPECT_THROW(ScriptStorage::CommitReplacement((folder / ".missing").string(), target.string()), long);
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(ReadFileBytes(folder / "._Script"), "old sidecar");
    // A folder that is no package is the user's: it is never replaced.
    const fs::path documents = folder / "Documents";
    fs::create_directories(documents);
    WriteFileBytes(documents / "letter", "kept");
    const ScriptStorage::ReplacementFolder building(documents.string());
    const std::string& fresh = building.itemPath();
    WriteFileBytes(fresh, "new");
    EXPECT_THROW(ScriptStorage::CommitReplacement(fresh, documents.string()), long);
    EXPECT_EQ(ReadFileBytes(documents / "letter"), "kept");
    // The finished item survives the refusal, but only while `building` lives, so it is checked
    // within that scope.
    EXPECT_EQ(ReadFileBytes(fresh), "new");
}

// The link inside the package must be removed as a link. A removal that descended through it would
// delete "keep", which lies outside the package.
TEST(SafeReplaceTest, RemovingNeverFollowsLinks)
{
    const fs::path folder = testsupport::MakeScratchFolder("replace-links");
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    WriteFileBytes(outside / "keep", "mine");
    const fs::path package = folder / "Package";
    fs::create_directories(package);
    fs::create_directory_symlink(outside, package / "link");
    ScriptStorage::RemoveItemQuietly(package.string());
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(ReadFileBytes(outside / "keep"), "mine");
}

}  // namespace
