// Catalog information, creating, renaming, moving and deleting items with their sidecars,
// and folder iteration.

#include "FilesTestSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/FileHelpers.h"
#include "Files/Forks.h"
#include "Files/HFSPaths.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <cstring>
#include <set>
#include <sys/stat.h>

using namespace filestest;

namespace {

// Runs the catalog calls against real files and checks both what the calls report and what lies on
// disk afterwards. Apart from the test of the root, the tests work in a scratch folder of their
// own, make items through the file layer, and go on using the FSRef they got while the item is
// renamed, moved or deleted. Some write or remove files past the file layer on purpose, to see how
// it treats stray, swapped or damaged "._" sidecars. The helper packs a type and creator into
// catalog information that a create or set call can take.
FSCatalogInfo FileInfoWith(OSType type, OSType creator)
{
    FSCatalogInfo info{};
    FileInfo finder{};
    finder.fileType = type;
    finder.fileCreator = creator;
    // finderInfo is a plain byte array in the catalog record, so the typed record is copied in as
    // bytes. Readers below copy it out the same way.
    std::memcpy(info.finderInfo, &finder, sizeof finder);
    return info;
}

}  // namespace

TEST(Catalog, TypeAndCreatorRoundTripThroughTheSidecar)
{
    const fs::path folder = testsupport::MakeScratchFolder("catalog");
    const FSRef parent = RefFor(folder);
    const FSCatalogInfo wanted = FileInfoWith(FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("ttxt"));
    const std::u16string name = u"notes";
    FSRef file;
    // The length is passed apart from the text and counts UTF-16 units, here 5. Only the Finder
    // information is taken from `wanted`, as the bitmap names nothing else.
    ASSERT_EQ(FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                  kFSCatInfoFinderInfo, &wanted, &file, nullptr),
              noErr);

    FSCatalogInfo read{};
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoGettableInfo, &read, nullptr, nullptr, nullptr), noErr);
    FileInfo finder;
    std::memcpy(&finder, read.finderInfo, sizeof finder);
    EXPECT_EQ(finder.fileType, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(finder.fileCreator, FOUR_CHAR_CODE("ttxt"));
    EXPECT_FALSE(read.nodeFlags & kFSNodeIsDirectoryMask);
    EXPECT_EQ(read.volume, kFSRootVolumeRefNum);
    // The Finder information lives in the sidecar, so the file itself must still be empty.
    EXPECT_EQ(read.dataLogicalSize, 0u);

    // On disk: a version-2 AppleDouble file with the codes big-endian in entry 9.
    const std::string sidecar = ReadFile(folder / "._notes");
    ASSERT_GE(sidecar.size(), 58u);
    // The explicit length 8 is needed because the literal starts with a zero byte: without it the
    // string would end there and be empty.
    EXPECT_EQ(sidecar.substr(0, 8), std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8));
    // Big-endian codes read as text in the file. Written in the byte order of a little-endian
    // machine they would appear as "TXETtxtt", and the search would fail.
    EXPECT_NE(sidecar.find("TEXTttxt"), std::string::npos);
}

// Within a read scope an item's Finder information is read from its sidecar once: bytes put
// there behind the file layer's back are not seen until the scope ends, while a change this
// process makes is seen at once. A sidecar that cannot be read is not kept.
TEST(Catalog, ReadScopeKeepsFinderInformationButSeesOurOwnChanges)
{
    const fs::path folder = testsupport::MakeScratchFolder("catalog-scope");
    const FSRef parent = RefFor(folder);
    const FSCatalogInfo text = FileInfoWith(FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("ttxt"));
    const FSCatalogInfo script = FileInfoWith(FOUR_CHAR_CODE("osas"), FOUR_CHAR_CODE("daDU"));
    FSRef file, other;
    ASSERT_EQ(FSCreateFileUnicode(&parent, 5, reinterpret_cast<const UniChar*>(u"notes"), kFSCatInfoFinderInfo, &text,
                                  &file, nullptr),
              noErr);
    ASSERT_EQ(FSCreateFileUnicode(&parent, 5, reinterpret_cast<const UniChar*>(u"other"), kFSCatInfoFinderInfo,
                                  &script, &other, nullptr),
              noErr);
    // Both sidecars are kept as raw bytes, so that one can later be put in the other's place: the
    // first says 'TEXT', the second 'osas'.
    const std::string textSidecar = ReadFile(folder / "._notes");
    const std::string scriptSidecar = ReadFile(folder / "._other");
    // Asks for the file's type afresh on each call. A failed call gives 0, which equals none of
    // the expected codes, so it shows up as a mismatch. The return type is spelled out because 0
    // and fileType would otherwise deduce different types.
    const auto type = [&file]() -> OSType {
        FSCatalogInfo info{};
        if (FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr)
            return 0;
        FileInfo finder;
        std::memcpy(&finder, info.finderInfo, sizeof finder);
        return finder.fileType;
    };

    {
        // The scope lasts as long as this object, so the inner block decides when it ends. The
        // first question below is the one that reads the sidecar.
        const Files::SidecarSummaryScope load;
        EXPECT_EQ(type(), FOUR_CHAR_CODE("TEXT"));
        WriteFile(folder / "._notes", scriptSidecar);
        // The disk now says 'osas'; the old answer shows that the sidecar was not read a second
        // time.
        EXPECT_EQ(type(), FOUR_CHAR_CODE("TEXT"));
        {
            // A nested scope goes on with what the outer one has kept. Had it started afresh, it
            // would have read 'osas' from the disk.
            const Files::SidecarSummaryScope nested;
            EXPECT_EQ(type(), FOUR_CHAR_CODE("TEXT"));
        }
        // Our own change: written through the file layer, seen at once.
        FSCatalogInfo changed = FileInfoWith(FOUR_CHAR_CODE("APPL"), FOUR_CHAR_CODE("ttxt"));
        // This goes through the file layer, which both writes the sidecar and gives up the 'TEXT'
        // it had kept.
        ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &changed), noErr);
        EXPECT_EQ(type(), FOUR_CHAR_CODE("APPL"));

        // A damaged sidecar is refused, and refused again rather than remembered.
        WriteFile(folder / "._notes", "not a sidecar");
        FSCatalogInfo info{};
        // The change is made to the other item, yet it also drops what was kept for `file`.
        // Without it the next call could still answer 'APPL' from memory and not meet the damaged
        // sidecar.
        ASSERT_EQ(FSSetCatalogInfo(&other, kFSCatInfoFinderInfo, &text), noErr);  // any change of ours
        EXPECT_NE(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
        WriteFile(folder / "._notes", textSidecar);
        // Nothing was changed through the file layer since the failure, so the good sidecar is
        // seen only if that failure was not kept. Otherwise the answer would be 0.
        EXPECT_EQ(type(), FOUR_CHAR_CODE("TEXT"));
    }
    // After the load the sidecar is read afresh.
    WriteFile(folder / "._notes", scriptSidecar);
    // The same swap that went unnoticed inside the scope shows at once now that the scope has
    // ended.
    EXPECT_EQ(type(), FOUR_CHAR_CODE("osas"));
}

// What a folder reports about itself and its contents, how its ID ties in with its child's, and
// which names are refused for new items.
TEST(Catalog, FolderInformation)
{
    const fs::path folder = testsupport::MakeScratchFolder("folderinfo");
    const FSRef parent = RefFor(folder);
    FSRef sub;
    ASSERT_EQ(CreateFolder(parent, u"Sub", &sub), noErr);
    FSRef inside;
    ASSERT_EQ(CreateFile(sub, u"one", &inside), noErr);
    ASSERT_EQ(FSChangeFinderFlags(&inside, true, kIsInvisible), noErr);   // makes a sidecar
    // The folder now holds two entries on disk, "one" and "._one", which gives the valence check
    // below something to leave out.
    ASSERT_TRUE(fs::exists(folder / "Sub" / "._one"));

    FSCatalogInfo info{};
    HFSUniStr255 name{};
    FSRef parentOfSub;
    ASSERT_EQ(FSGetCatalogInfo(&sub, kFSCatInfoNodeFlags | kFSCatInfoValence | kFSCatInfoNodeID | kFSCatInfoParentDirID,
                               &info, &name, nullptr, &parentOfSub),
              noErr);
    EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);
    EXPECT_EQ(info.valence, 1u);   // the sidecar is not counted
    // An HFSUniStr255 carries its length and need not end in a zero, so the string is built from
    // both parts.
    EXPECT_EQ(std::u16string(name.unicode, name.length), u"Sub");
    // References are compared through the call, which tells whether they name the same item,
    // rather than byte by byte.
    EXPECT_EQ(FSCompareFSRefs(&parentOfSub, &parent), noErr);

    FSCatalogInfo childInfo{};
    ASSERT_EQ(FSGetCatalogInfo(&inside, kFSCatInfoParentDirID, &childInfo, nullptr, nullptr, nullptr), noErr);
    // The two IDs come from separate calls on different items. A caller walking up the tree relies
    // on their being equal.
    EXPECT_EQ(childInfo.parentDirID, info.nodeID);

    EXPECT_EQ(CreateFolder(parent, u"Sub"), dupFNErr);
    // Names that start with "._" belong to sidecars. An item of this name would be taken for the
    // sidecar of one called "sneaky".
    EXPECT_EQ(CreateFile(parent, u"._sneaky"), bdNamErr);
}

// The root has no folder above it, so its name, IDs and parent follow rules of their own.
TEST(Catalog, RootIsTheVolume)
{
    const FSRef root = RefFor("/");
    HFSUniStr255 name{};
    FSRef parent;
    // Filled with ones first, so that the zero found below proves the call cleared the parent
    // reference rather than leaving it alone.
    std::memset(&parent, 0xFF, sizeof parent);
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID | kFSCatInfoParentDirID, &info, &name, nullptr, &parent), noErr);
    // The root is reported under the volume's name, not as "/".
    EXPECT_EQ(Files::Utf16ToUtf8(std::u16string(name.unicode, name.length)), Files::RootVolumeName());
    EXPECT_EQ(info.nodeID, fsRtDirID);
    EXPECT_EQ(info.parentDirID, fsRtParID);
    EXPECT_EQ(parent.hidden[0], 0);
    EXPECT_FALSE(FSRefValid(&parent));
}

TEST(Catalog, DatesPermissionsAndLock)
{
    const fs::path folder = testsupport::MakeScratchFolder("dates");
    const FSRef parent = RefFor(folder);
    FSRef file;
    ASSERT_EQ(CreateFile(parent, u"f", &file), noErr);

    // 2001-01-01 00:00:00 UTC is 3061152000 seconds after 1904.
    FSCatalogInfo set{};
    // The fields are high seconds, low seconds and a fraction in 1/65536 of a second, so 0x8000 is
    // half a second. The seconds exceed the largest signed 32-bit number, 2147483647, and fit only
    // because the field is unsigned.
    set.contentModDate = UTCDateTime{0, 3061152000u, 0x8000};
    set.permissions.mode = 0640;
    // Only the fields named in the bitmap are applied; the other members of `set` are zero and
    // must not reach the file.
    ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod | kFSCatInfoPermissions, &set), noErr);
    FSCatalogInfo read{};
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoContentMod | kFSCatInfoPermissions, &read, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(read.contentModDate.lowSeconds, 3061152000u);
    EXPECT_EQ(read.contentModDate.highSeconds, 0);
    EXPECT_EQ(read.contentModDate.fraction, 0x8000);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "f").c_str(), &st), 0);
    // The two epochs lie 2082844800 seconds apart: 3061152000 - 2082844800 = 978307200.
    EXPECT_EQ(st.st_mtime, 978307200);   // the same moment in Unix time
    // Only the permission bits were set, but the mode read back also holds the file type, as
    // st_mode does.
    EXPECT_EQ(read.permissions.mode, S_IFREG | 0640);

    set.nodeFlags = kFSNodeLockedMask;
    // `set` still holds the date and mode from above; the bitmap keeps them from being applied
    // again.
    ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoNodeFlags, &set), noErr);
    EXPECT_EQ(FSCheckLock(&file), fLckdErr);
    EXPECT_EQ(FSDeleteObject(&file), fLckdErr);
    const std::u16string other = u"g";
    EXPECT_EQ(FSRenameUnicode(&file, 1, reinterpret_cast<const UniChar*>(other.data()), 0, nullptr), fLckdErr);
    FSIORefNum fork = 0;
    // Opening a locked file for writing fails with permErr, while deleting and renaming it report
    // fLckdErr.
    EXPECT_EQ(FSOpenFork(&file, 0, nullptr, fsRdWrPerm, &fork), permErr);

    set.nodeFlags = 0;
    ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoNodeFlags, &set), noErr);
    EXPECT_EQ(FSCheckLock(&file), noErr);
    // The valence is counted from a folder's contents, so it can be read but not set. Asking to
    // set it is refused as a bad bitmap.
    EXPECT_EQ(FSSetCatalogInfo(&file, kFSCatInfoValence, &set), errFSBadInfoBitmap);
}

TEST(Catalog, RenameMoveCopyDeleteKeepTheSidecarInStep)
{
    const fs::path folder = testsupport::MakeScratchFolder("instep");
    fs::create_directories(folder / "dest");
    const FSRef parent = RefFor(folder);
    const FSRef dest = RefFor(folder / "dest");
    FSRef file;
    ASSERT_EQ(CreateFile(parent, u"a", &file), noErr);
    // The resource fork is kept in the sidecar, so writing it is what brings "._a" into being.
    ASSERT_EQ(WriteWholeFork(file, ForkKind::Resource, "resource bytes"), noErr);
    ASSERT_TRUE(fs::exists(folder / "._a"));

    const std::u16string b = u"b";
    // No new reference is asked for here or in the move below. `file` is used again after each
    // step, so it must still lead to the item under its new name and place.
    ASSERT_EQ(FSRenameUnicode(&file, 1, reinterpret_cast<const UniChar*>(b.data()), 0, nullptr), noErr);
    EXPECT_FALSE(fs::exists(folder / "._a"));
    EXPECT_TRUE(fs::exists(folder / "._b"));

    ASSERT_EQ(FSMoveObject(&file, &dest, nullptr), noErr);
    EXPECT_FALSE(fs::exists(folder / "._b"));
    EXPECT_TRUE(fs::exists(folder / "dest" / "._b"));

    FSRef copy;
    // The copy goes back into the first folder, where "b" is free again since the move. Reading
    // the copy's resource fork shows that the sidecar's content came along.
    ASSERT_EQ(FSCopyObject(&file, &parent, 0, kFSCatInfoNone, kDupeActionStandard, nullptr, false, &copy), noErr);
    std::string bytes;
    ASSERT_EQ(ReadWholeFork(copy, ForkKind::Resource, bytes), noErr);
    EXPECT_EQ(bytes, "resource bytes");

    // The original goes together with its sidecar; a "._b" left behind would be a stray one, as in
    // the next test.
    ASSERT_EQ(FSDeleteObject(&file), noErr);
    EXPECT_FALSE(fs::exists(folder / "dest" / "b"));
    EXPECT_FALSE(fs::exists(folder / "dest" / "._b"));
}

// A sidecar whose file is gone must not pass its forks on to a new item that happens to take the
// same name.
TEST(Catalog, StraySidecarNeverLendsItsForksToANewItem)
{
    const fs::path folder = testsupport::MakeScratchFolder("stray");
    const FSRef parent = RefFor(folder);
    FSRef first;
    ASSERT_EQ(CreateFile(parent, u"x", &first), noErr);
    ASSERT_EQ(WriteWholeFork(first, ForkKind::Resource, "old"), noErr);
    fs::remove(folder / "x");   // deleted behind our back: the sidecar stays
    ASSERT_TRUE(fs::exists(folder / "._x"));

    FSRef second;
    ASSERT_EQ(CreateFile(parent, u"x", &second), noErr);
    // A non-empty start value, so that the empty result shows the read replaced it.
    std::string bytes = "?";
    ASSERT_EQ(ReadWholeFork(second, ForkKind::Resource, bytes), noErr);
    EXPECT_EQ(bytes, "");

    // The same when an item without a sidecar is renamed onto a stray sidecar's name.
    ASSERT_EQ(WriteWholeFork(second, ForkKind::Resource, "r"), noErr);
    // Makes a sidecar for "y", holding the fork "r", without there being any file "y".
    fs::copy_file(folder / "._x", folder / "._y");
    FSRef other;
    ASSERT_EQ(CreateFile(parent, u"z", &other), noErr);
    const std::u16string y = u"y";
    // "z" has no sidecar to put in place of "._y", so the rename has to get rid of the stray one
    // itself. Otherwise the renamed item would show "r" as its resource fork.
    ASSERT_EQ(FSRenameUnicode(&other, 1, reinterpret_cast<const UniChar*>(y.data()), 0, nullptr), noErr);
    ASSERT_EQ(ReadWholeFork(other, ForkKind::Resource, bytes), noErr);
    EXPECT_EQ(bytes, "");
}

TEST(Catalog, DeletingFolders)
{
    const fs::path folder = testsupport::MakeScratchFolder("delete");
    fs::create_directories(folder / "full");
    WriteFile(folder / "full" / "item", "i");
    fs::create_directories(folder / "strays");
    // To the disk this folder is not empty, but to the file layer it is, since a sidecar without
    // its item does not count. Deleting the folder has to clear the stray away first.
    WriteFile(folder / "strays" / "._gone", "stale sidecar");
    fs::create_directories(folder / "full" / "sub");

    const FSRef full = RefFor(folder / "full");
    EXPECT_EQ(FSDeleteObject(&full), fBsyErr);
    const FSRef strays = RefFor(folder / "strays");
    EXPECT_EQ(FSDeleteObject(&strays), noErr);
    EXPECT_FALSE(fs::exists(folder / "strays"));

    const FSRef sub = RefFor(folder / "full" / "sub");
    // A folder moved into itself or into a folder below it would be cut off from the tree, so both
    // moves are refused.
    EXPECT_EQ(FSMoveObject(&full, &sub, nullptr), badMovErr);
    EXPECT_EQ(FSMoveObject(&full, &full, nullptr), badMovErr);
}

TEST(Catalog, IteratorListsItemsButNotSidecars)
{
    const fs::path folder = testsupport::MakeScratchFolder("iterate");
    const FSRef parent = RefFor(folder);
    for (const char16_t* name : {u"one", u"two", u"three"}) {
        FSRef item;
        ASSERT_EQ(CreateFile(parent, name, &item), noErr);
        // Setting a flag gives each item a sidecar: six entries lie on disk, and three may be
        // listed.
        ASSERT_EQ(FSChangeFinderFlags(&item, true, kHasBeenInited), noErr);
    }
    ASSERT_TRUE(fs::exists(folder / "._one"));

    // One at a time, as a folder walk asks.
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&parent, kFSIterateFlat, &iterator), noErr);
    // A set, because the order in which a folder lists its items is not fixed.
    std::set<std::u16string> names;
    for (;;) {
        FSRef ref;
        HFSUniStr255 name;
        ItemCount count = 0;
        const OSErr status = FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &ref, nullptr, &name);
        // The count is looked at before the status, so an item that arrives together with the end
        // status is still taken.
        if (count == 1) {
            names.insert(std::u16string(name.unicode, name.length));
            EXPECT_EQ(NameOf(ref), std::u16string(name.unicode, name.length));
        }
        if (status != noErr) {
            EXPECT_EQ(status, errFSNoMoreItems);
            break;
        }
    }
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
    EXPECT_EQ(names, (std::set<std::u16string>{u"one", u"two", u"three"}));

    // In bulk: the last short batch comes with errFSNoMoreItems.
    ASSERT_EQ(FSOpenIterator(&parent, kFSIterateFlat, &iterator), noErr);
    FSCatalogInfo infos[10];
    ItemCount count = 0;
    // Ten places for three items: one call fills three of them and reports the end at the same
    // time, so this status does not mean that nothing was returned.
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 10, &count, nullptr, kFSCatInfoFinderInfo, infos, nullptr, nullptr, nullptr),
              errFSNoMoreItems);
    EXPECT_EQ(count, 3u);
    FileInfo finder;
    std::memcpy(&finder, infos[0].finderInfo, sizeof finder);
    // Whichever item comes first, its flags are the same, as all three were given just this one.
    EXPECT_EQ(finder.finderFlags, kHasBeenInited);
    FSCloseIterator(iterator);

    const FSRef file = RefFor(folder / "one");
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &iterator), errFSNotAFolder);
}

TEST(Catalog, MoveAcrossFileSystemsCopiesThenDeletes)
{
    const fs::path folder = testsupport::MakeScratchFolder("crossdevice");
    // The process ID keeps test runs going on at the same time out of each other's folder.
    const fs::path other = fs::path("/dev/shm") / ("traceleaf-files-test-" + std::to_string(::getpid()));
    struct stat here {}, there {};
    // A plain rename works only within one file system, so the copying path is reached only if the
    // two device numbers differ. Where they are equal, or the folder is missing, the test is
    // skipped before it creates anything.
    if (!fs::is_directory("/dev/shm") || ::stat(folder.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0
        || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    fs::create_directories(other);
    // A failed ASSERT returns from the test at once. The destructor still removes the folder then,
    // which lies outside the scratch folder.
    struct RemoveAtEnd {
        fs::path path;
        ~RemoveAtEnd() { fs::remove_all(path); }
    } cleanup{other};
    const FSRef parent = RefFor(folder);
    FSRef file;
    ASSERT_EQ(CreateFile(parent, u"mover", &file), noErr);
    ASSERT_EQ(WriteWholeFork(file, ForkKind::Resource, "travels along"), noErr);
    const FSRef destination = RefFor(other);
    ASSERT_EQ(FSMoveObject(&file, &destination, nullptr), noErr);
    EXPECT_FALSE(fs::exists(folder / "mover"));
    EXPECT_FALSE(fs::exists(folder / "._mover"));
    // The file was copied and the original deleted, yet `file` must lead to the new place. The
    // expected path is made canonical first, as the folder may be reached through a link.
    EXPECT_EQ(PathOf(file), (fs::canonical(other) / "mover").string());
    std::string bytes;
    EXPECT_EQ(ReadWholeFork(file, ForkKind::Resource, bytes), noErr);
    EXPECT_EQ(bytes, "travels along");
}
