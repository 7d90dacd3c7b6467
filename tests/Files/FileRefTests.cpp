// File references: made from paths and names, checked on every use, kept good across our own
// renames, moves and atomic saves, and never taken for a new item at the old place.

#include "FilesTestSupport.h"

#include "Files/FSRefCodec.h"
#include "Files/FileHelpers.h"
#include "Files/Forks.h"

#include <cstring>

using namespace filestest;

TEST(FileRefs, PathRoundTripAndBufferTooSmall)
{
    const fs::path folder = testsupport::MakeScratchFolder("refs");
    WriteFile(folder / "a.txt", "x");
    // The flag starts as true so that a call that left it alone would fail the next check.
    Boolean isDirectory = true;
    FSRef ref{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((folder / "a.txt").c_str()), &ref, &isDirectory), noErr);
    EXPECT_FALSE(isDirectory);
    EXPECT_EQ(PathOf(ref), fs::canonical(folder / "a.txt").string());

    // Eight bytes cannot hold the absolute path and its terminator. The call must report
    // pathTooLongErr and not hand back a shortened path, which could name something else.
    UInt8 small[8];
    EXPECT_EQ(FSRefMakePath(&ref, small, sizeof small), pathTooLongErr);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((folder / "missing").c_str()), &ref, nullptr), fnfErr);
}

TEST(FileRefs, AllZeroReferenceNamesNothing)
{
    const FSRef zero{};
    FSCatalogInfo info{};
    // A zeroed reference need only fail, with whatever error, while the garbage below must be
    // recognised as no reference at all and give errFSBadFSRef.
    EXPECT_NE(FSGetCatalogInfo(&zero, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
    EXPECT_FALSE(FSRefValid(&zero));
    FSRef garbage;
    std::memset(garbage.hidden, 0x5A, sizeof garbage.hidden);
    EXPECT_EQ(FSGetCatalogInfo(&garbage, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);
}

TEST(FileRefs, StaleAfterDeleteAndAfterRecreateAtSamePath)
{
    const fs::path folder = testsupport::MakeScratchFolder("stale");
    const FSRef parent = RefFor(folder);
    // Several rounds: a file system that hands the freed inode to the next file must still not
    // make the old reference name the new file.
    for (int round = 0; round < 5; ++round) {
        FSRef file;
        ASSERT_EQ(CreateFile(parent, u"item", &file), noErr);
        const FSRef copy = file;   // references survive being copied bytewise
        // The reference that was passed to the delete is not used again. The checks go through the
        // bytewise copy, so they show that staleness does not depend on the delete altering the
        // caller's variable.
        ASSERT_EQ(FSDeleteObject(&file), noErr);
        EXPECT_EQ(FSGetCatalogInfo(&copy, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
        FSRef again;
        ASSERT_EQ(CreateFile(parent, u"item", &again), noErr);
        // The path exists again, yet the old reference must still fail, so a matching path alone
        // is not enough to accept an item.
        EXPECT_EQ(FSGetCatalogInfo(&copy, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
        // The stale side decides the result: fnfErr, and not errFSRefsDifferent, which is for two
        // items that both exist.
        EXPECT_EQ(FSCompareFSRefs(&copy, &again), fnfErr);
        // Deleting the new file frees the name, and perhaps its inode, for the next round.
        ASSERT_EQ(FSDeleteObject(&again), noErr);
    }
}

TEST(FileRefs, SurviveOurRenamesAndMovesEvenForLongPaths)
{
    const fs::path folder = testsupport::MakeScratchFolder("a-folder-with-a-rather-long-name-to-pass-the-inline-hint");
    fs::create_directories(folder / "inner");
    WriteFile(folder / "inner" / "child.txt", "child");
    const FSRef inner = RefFor(folder / "inner");
    const FSRef child = RefFor(folder / "inner" / "child.txt");
    // This guards the premise of the test: beyond 48 bytes the path no longer fits the hint inside
    // the reference, so the checks below depend on what the process remembers.
    ASSERT_GT(PathOf(child).size(), 48u);

    const std::u16string renamed = u"renamed";
    // Only the parent folder is renamed. The child's reference was made under the old path and
    // must still resolve, so a rename has to carry over to the items inside the folder.
    ASSERT_EQ(FSRenameUnicode(&inner, renamed.size(), reinterpret_cast<const UniChar*>(renamed.data()), 0, nullptr), noErr);
    EXPECT_EQ(PathOf(child), fs::canonical(folder / "renamed" / "child.txt").string());

    fs::create_directories(folder / "elsewhere");
    const FSRef elsewhere = RefFor(folder / "elsewhere");
    // The child moves by a reference whose original path is already out of date, so the two
    // changes have to add up.
    ASSERT_EQ(FSMoveObject(&child, &elsewhere, nullptr), noErr);
    EXPECT_EQ(PathOf(child), fs::canonical(folder / "elsewhere" / "child.txt").string());
}

TEST(FileRefs, ItemMovedBySomeoneElseIsNotFollowed)
{
    const fs::path folder = testsupport::MakeScratchFolder("external");
    WriteFile(folder / "a", "a");
    const FSRef ref = RefFor(folder / "a");
    // This rename bypasses the File Manager calls, so nothing tells the process about the new
    // name. The reference must fail even though the same file still exists as "b".
    fs::rename(folder / "a", folder / "b");
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
}

TEST(FileRefs, AtomicWholeForkWriteKeepsReferencesGood)
{
    const fs::path folder = testsupport::MakeScratchFolder("atomic");
    WriteFile(folder / "doc", "old");
    const FSRef ref = RefFor(folder / "doc");
    ASSERT_EQ(WriteWholeFork(ref, ForkKind::Data, "new bytes"), noErr);
    std::string bytes;
    ASSERT_EQ(ReadWholeFork(ref, ForkKind::Data, bytes), noErr);
    EXPECT_EQ(bytes, "new bytes");
    // Comparing a reference with itself still checks that it names something: the stale one in the
    // delete test gives fnfErr from the same call.
    EXPECT_EQ(FSCompareFSRefs(&ref, &ref), noErr);
}

// Past the inline hint only what the process remembers finds the item: a file deleted and made
// again under one name must leave nothing behind, while a reference to a file our own atomic
// write replaced keeps naming the new one even after the new one was looked up afresh.
TEST(FileRefs, RecreatedFilesAreForgottenReplacedOnesAreNot)
{
    const fs::path folder = testsupport::MakeScratchFolder("a-folder-with-a-rather-long-name-to-pass-the-inline-hint");
    const fs::path path = folder / "document";
    WriteFile(path, "first");
    const FSRef before = RefFor(path);
    ASSERT_GT(PathOf(before).size(), 48u);
    // The write replaces the file after "before" was made, and the fresh lookup that follows must
    // not push the old reference out of the process's memory.
    ASSERT_EQ(WriteWholeFork(before, ForkKind::Data, "second"), noErr);
    const FSRef after = RefFor(path);
    EXPECT_EQ(FSCompareFSRefs(&before, &after), noErr);
    EXPECT_EQ(PathOf(before), fs::canonical(path).string());

    // The count is taken once the replaced file and its references are known, so that only what
    // the loop adds is measured.
    const std::size_t known = Files::KnownItemCount();
    for (int round = 0; round < 200; ++round) {
        // Here the file is removed and made again by plain file system calls. Unlike the atomic
        // write above, that must end the old reference.
        fs::remove(path);
        WriteFile(path, "again");
        const FSRef fresh = RefFor(path);
        EXPECT_EQ(FSGetCatalogInfo(&before, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
        EXPECT_EQ(PathOf(fresh), fs::canonical(path).string());
    }
    // If each round left an entry behind, the count would grow by 200. Room for one more allows
    // for the file that exists now.
    EXPECT_LE(Files::KnownItemCount(), known + 1);
}

TEST(FileRefs, CompareFindsSameItemThroughDifferentPaths)
{
    const fs::path folder = testsupport::MakeScratchFolder("compare");
    WriteFile(folder / "a", "a");
    WriteFile(folder / "b", "b");
    // The link stands beside the scratch folder and leads to it, so "a" can be reached by two
    // paths. Comparing path text would call them different, while the items behind them are the
    // same.
    fs::create_directory_symlink(folder, folder.parent_path() / "compare-link");
    const FSRef a = RefFor(folder / "a");
    const FSRef viaLink = RefFor(folder.parent_path() / "compare-link" / "a");
    const FSRef b = RefFor(folder / "b");
    EXPECT_EQ(FSCompareFSRefs(&a, &viaLink), noErr);
    EXPECT_EQ(FSCompareFSRefs(&a, &b), errFSRefsDifferent);
}

TEST(FileRefs, ChildByName)
{
    const fs::path folder = testsupport::MakeScratchFolder("child");
    WriteFile(folder / "file", "f");
    WriteFile(folder / "._file", "");
    const FSRef parent = RefFor(folder);
    const FSRef file = RefFor(folder / "file");
    // Each row pairs a parent and a name with the one result expected. The sidecar exists on disk
    // and is still reported as missing. An empty name, a dot name or one with a slash is refused,
    // since it would lead to the folder itself, its parent or a deeper level. 256 units is one
    // more than a name may have.
    const struct {
        const FSRef* parent;
        std::u16string name;
        OSErr expected;
    } cases[] = {
        {&parent, u"file", noErr},
        {&parent, u"missing", fnfErr},
        {&parent, u"._file", fnfErr},   // sidecars are no items
        {&file, u"x", errFSNotAFolder},
        {&parent, u"", bdNamErr},
        {&parent, u".", bdNamErr},
        {&parent, u"..", bdNamErr},
        {&parent, u"a/b", bdNamErr},
        {&parent, std::u16string(256, u'x'), errFSNameTooLong},
    };
    for (const auto& c : cases) {
        FSRef made;
        EXPECT_EQ(FSMakeFSRefUnicode(c.parent, c.name.size(), reinterpret_cast<const UniChar*>(c.name.data()), 0, &made),
                  c.expected)
            << std::string(c.name.begin(), c.name.end());
    }
}
