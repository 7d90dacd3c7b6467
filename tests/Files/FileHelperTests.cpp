// The everyday helpers: Finder information, parents, validity, folder-tree deletion and
// copying items with all their forks.

#include "FilesTestSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/FileHelpers.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/Forks.h"
#include "Files/Sidecars.h"

#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace filestest;

// Each Finder call is checked by writing a record, reading it back and comparing, first for a file
// and then for a folder, since the two share one union but lay out its bytes differently.
TEST(FileHelpers, FinderInformationOfFilesAndFolders)
{
    const fs::path folder = testsupport::MakeScratchFolder("finder");
    const FSRef parent = RefFor(folder);
    FSRef file, sub;
    ASSERT_EQ(CreateFile(parent, u"file", &file), noErr);
    ASSERT_EQ(CreateFolder(parent, u"sub", &sub), noErr);

    FinderInfo info{};
    info.file.fileType = FOUR_CHAR_CODE("osas");
    info.file.fileCreator = FOUR_CHAR_CODE("ToyS");
    info.file.finderFlags = kHasBeenInited;
    // The negative coordinate puts a signed 16-bit value through the round trip, so a sign lost on
    // the way to disk and back would show in the byte comparison below.
    info.file.location = {12, -34};
    ExtendedFinderInfo extended{};
    extended.file.putAwayFolderID = 0x01020304;
    ASSERT_EQ(FSSetFinderInfo(&file, &info, &extended), noErr);

    FinderInfo read{};
    ExtendedFinderInfo readExtended{};
    // Starting from true makes the later EXPECT_FALSE meaningful: it can pass only if the call
    // really wrote the flag.
    Boolean isDirectory = true;
    ASSERT_EQ(FSGetFinderInfo(&file, &read, &readExtended, &isDirectory), noErr);
    // The record began zeroed, so comparing all its bytes also checks that fields the test never
    // set come back as zero.
    EXPECT_EQ(std::memcmp(&read, &info, sizeof info), 0);
    EXPECT_EQ(readExtended.file.putAwayFolderID, 0x01020304);
    EXPECT_FALSE(isDirectory);
    // Stored big-endian: 'osas' then 'ToyS' at the start of entry 9.
    EXPECT_NE(ReadFile(folder / "._file").find("osasToyS\x01\x00\x00\x0c\xff\xde", 0), std::string::npos);

    FinderInfo folderInfo{};
    // A Rect lists top, left, bottom, right, so 300 is the bottom and 400 the right edge in the
    // checks further down.
    folderInfo.folder.windowBounds = {10, 20, 300, 400};
    folderInfo.folder.finderFlags = kIsInvisible;
    // The extended record is optional in both directions: passing null here and in the read below
    // must not make either call fail.
    ASSERT_EQ(FSSetFinderInfo(&sub, &folderInfo, nullptr), noErr);
    ASSERT_EQ(FSGetFinderInfo(&sub, &read, nullptr, &isDirectory), noErr);
    EXPECT_TRUE(isDirectory);
    EXPECT_EQ(read.folder.windowBounds.bottom, 300);
    EXPECT_EQ(read.folder.finderFlags, kIsInvisible);

    // The two flag calls build on each other. The exact comparison with kHasCustomIcon shows both
    // that the invisible bit went and that the new bit was added, and the right edge of 400 shows
    // that changing flags leaves the rest of the record alone.
    ASSERT_EQ(FSClearInvisible(&sub), noErr);
    ASSERT_EQ(FSChangeFinderFlags(&sub, true, kHasCustomIcon), noErr);
    ASSERT_EQ(FSGetFinderInfo(&sub, &read, nullptr, nullptr), noErr);
    EXPECT_EQ(read.folder.finderFlags, kHasCustomIcon);
    EXPECT_EQ(read.folder.windowBounds.right, 400);
}

TEST(FileHelpers, ParentsVolumesAndValidity)
{
    const fs::path folder = testsupport::MakeScratchFolder("parents");
    WriteFile(folder / "f", "");
    const FSRef file = RefFor(folder / "f");
    FSRef parent;
    ASSERT_EQ(FSGetParentRef(&file, &parent), noErr);
    EXPECT_EQ(PathOf(parent), fs::canonical(folder).string());
    const FSRef root = RefFor("/");
    // Asking for the parent of the root is not an error: the call returns noErr and hands back a
    // reference that names nothing. Code that climbs towards the root must therefore test the
    // result with FSRefValid and not rely on the status.
    ASSERT_EQ(FSGetParentRef(&root, &parent), noErr);
    EXPECT_FALSE(FSRefValid(&parent));
    FSVolumeRefNum volume = 0;
    ASSERT_EQ(FSGetVRefNum(&file, &volume), noErr);
    EXPECT_EQ(volume, kFSRootVolumeRefNum);
    EXPECT_TRUE(FSRefValid(&file));
    // The file is removed behind the File Manager's back, so the same unchanged reference has to
    // turn from valid to invalid on its next check.
    fs::remove(folder / "f");
    EXPECT_FALSE(FSRefValid(&file));
}

// The tree holds what can stop a recursive delete: nested folders, an item with a resource fork, a
// locked item and a sidecar without an owner.
TEST(FileHelpers, DeleteContainerRemovesTheTreeWithLockedItemsAndSidecars)
{
    const fs::path folder = testsupport::MakeScratchFolder("tree");
    fs::create_directories(folder / "top" / "a" / "b");
    WriteFile(folder / "top" / "a" / "b" / "leaf", "x");
    const FSRef leaf = RefFor(folder / "top" / "a" / "b" / "leaf");
    ASSERT_EQ(WriteWholeFork(leaf, ForkKind::Resource, "r"), noErr);
    FSCatalogInfo lock{};
    lock.nodeFlags = kFSNodeLockedMask;
    // Only the node flags are selected, so the other, zeroed fields of the record are not applied
    // to the leaf.
    ASSERT_EQ(FSSetCatalogInfo(&leaf, kFSCatInfoNodeFlags, &lock), noErr);
    // No item called "stray" exists, so a walk over items alone would miss this sidecar, and a
    // folder that still holds it cannot be removed as an empty one.
    WriteFile(folder / "top" / "._stray", "x");

    const FSRef top = RefFor(folder / "top");
    ASSERT_EQ(FSDeleteContainer(&top), noErr);
    EXPECT_FALSE(fs::exists(folder / "top"));
    // An empty scratch folder also rules out a sidecar of "top" itself left beside the place where
    // it stood.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(FileHelpers, CopyObjectCopiesTreesWithForks)
{
    const fs::path folder = testsupport::MakeScratchFolder("copy");
    fs::create_directories(folder / "src" / "inner");
    fs::create_directories(folder / "dst");
    WriteFile(folder / "src" / "inner" / "doc.txt", "data");
    // The document sits one folder down and carries a data fork, a resource fork and a Finder
    // flag, so the copy has to take all three along while it recurses.
    const FSRef doc = RefFor(folder / "src" / "inner" / "doc.txt");
    ASSERT_EQ(WriteWholeFork(doc, ForkKind::Resource, "rsrc"), noErr);
    ASSERT_EQ(FSChangeFinderFlags(&doc, true, kIsStationery), noErr);
    const FSRef src = RefFor(folder / "src");
    const FSRef dst = RefFor(folder / "dst");

    FSRef copy;
    // The null name keeps the source's own name, which is why the copy is looked for at dst/src.
    ASSERT_EQ(FSCopyObject(&src, &dst, 0, kFSCatInfoAllDates, kDupeActionStandard, nullptr, false, &copy), noErr);
    const FSRef copiedDoc = RefFor(folder / "dst" / "src" / "inner" / "doc.txt");
    std::string bytes;
    ASSERT_EQ(ReadWholeFork(copiedDoc, ForkKind::Resource, bytes), noErr);
    EXPECT_EQ(bytes, "rsrc");
    EXPECT_EQ(ReadFile(folder / "dst" / "src" / "inner" / "doc.txt"), "data");
    FinderInfo info;
    ASSERT_EQ(FSGetFinderInfo(&copiedDoc, &info, nullptr, nullptr), noErr);
    EXPECT_EQ(info.file.finderFlags, kIsStationery);

    // The rows run in order against one folder, and each depends on what the earlier ones left.
    // With doc.txt already there, the standard action refuses, the first rename makes "doc
    // copy.txt", the second finds that taken and makes "doc copy 2.txt", and replacing keeps the
    // plain name. The number goes before the extension.
    const struct {
        DupeAction action;
        OSErr status;
        const char* resultName;
    } duplicates[] = {
        {kDupeActionStandard, dupFNErr, nullptr},
        {kDupeActionRename, noErr, "doc copy.txt"},
        {kDupeActionRename, noErr, "doc copy 2.txt"},
        {kDupeActionReplace, noErr, "doc.txt"},
    };
    const FSRef inner = RefFor(folder / "dst" / "src" / "inner");
    // Different bytes are put in the existing file first, so that finding "data" in it after the
    // loop proves the replacing row took effect.
    WriteFile(folder / "dst" / "src" / "inner" / "doc.txt", "to be replaced");
    for (const auto& d : duplicates) {
        FSRef made;
        EXPECT_EQ(FSCopyObject(&doc, &inner, 0, kFSCatInfoNone, d.action, nullptr, false, &made), d.status);
        // The refused row has no result name because a failed copy gives no reference to look at.
        if (d.resultName) {
            EXPECT_EQ(fs::path(PathOf(made)).filename(), d.resultName);
        }
    }
    EXPECT_EQ(ReadFile(folder / "dst" / "src" / "inner" / "doc.txt"), "data");
    // The destination lies inside the source. Copying there would keep meeting its own output, so
    // the call has to refuse with badMovErr. The null last argument shows that the caller need not
    // ask for the new reference.
    const FSRef ownInner = RefFor(folder / "src" / "inner");
    EXPECT_EQ(FSCopyObject(&src, &ownInner, 0, kFSCatInfoNone, kDupeActionStandard, nullptr, false, nullptr), badMovErr);
}

TEST(FileHelpers, CopyObjectFollowingLinksStopsAtALoop)
{
    const fs::path folder = testsupport::MakeScratchFolder("copyloop");
    fs::create_directories(folder / "src");
    fs::create_directories(folder / "dst");
    // The link "back" leads to the folder that contains it, so following it gives src/back/back
    // and so on without end.
    fs::create_directory_symlink(folder / "src", folder / "src" / "back");
    const FSRef src = RefFor(folder / "src");
    const FSRef dst = RefFor(folder / "dst");
    // The argument before the last selects whether links are followed: true here, false in the
    // second call.
    EXPECT_EQ(FSCopyObject(&src, &dst, 0, kFSCatInfoNone, kDupeActionStandard, nullptr, true, nullptr), badMovErr);
    EXPECT_FALSE(fs::exists(folder / "dst" / "src"));   // the partial copy is gone
    // This call also relies on the cleanup after the failed one: the standard action refuses an
    // existing name, so a leftover dst/src would give dupFNErr. Without following, the link is
    // copied as a link and the loop never opens up.
    ASSERT_EQ(FSCopyObject(&src, &dst, 0, kFSCatInfoNone, kDupeActionStandard, nullptr, false, nullptr), noErr);
    EXPECT_TRUE(fs::is_symlink(folder / "dst" / "src" / "back"));
}

TEST(FileHelpers, CopyForkThroughATransferBuffer)
{
    const fs::path folder = testsupport::MakeScratchFolder("copyfork");
    WriteFile(folder / "from", std::string(100000, 'z'));
    // The destination starts out twice as long as the source, so the copy must also cut it down.
    // Otherwise 100000 old bytes would remain after the new ones.
    WriteFile(folder / "to", std::string(200000, 'q'));
    const FSRef from = RefFor(folder / "from");
    const FSRef to = RefFor(folder / "to");
    FSIORefNum source = 0, dest = 0;
    ASSERT_EQ(FSOpenFork(&from, 0, nullptr, fsRdPerm, &source), noErr);
    // The destination is opened for writing only, so the copy must manage without reading from it.
    ASSERT_EQ(FSOpenFork(&to, 0, nullptr, fsWrPerm, &dest), noErr);
    ByteCount size = 0;
    // The buffer is smaller than the fork, which forces several passes. With the full 32768 bytes,
    // three passes move 98304 and a short last one moves the remaining 1696. The size actually
    // granted comes back in size, and that is what the copy is given.
    Ptr buffer = GetTempBuffer(32768, &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(FSCopyFork(source, dest, buffer, size), noErr);
    DisposePtr(buffer);
    // Both forks are closed before the file is read back by path, so the check sees the finished
    // file.
    FSCloseFork(dest);
    FSCloseFork(source);
    EXPECT_EQ(ReadFile(folder / "to"), std::string(100000, 'z'));
}

TEST(FileHelpers, NamesAndSpecifications)
{
    // A Pascal string: the first byte is the length, 5, and the single byte 0x8E must become the
    // one UTF-16 unit U+00E9.
    const unsigned char roman[] = {5, 'C', 'a', 'f', 0x8E, '!'};   // "Café!" in Mac OS Roman
    HFSUniStr255 name{};
    ASSERT_EQ(HFSNameGetUnicodeName(roman, kTextEncodingMacRoman, &name), noErr);
    EXPECT_EQ(std::u16string(name.unicode, name.length), u"Caf\u00e9!");

    const fs::path folder = testsupport::MakeScratchFolder("specs");
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so the same name is now on disk in the host's
    // encoding.
    WriteFile(folder / "Caf\xC3\xA9!", "");
    const FSRef file = RefFor(folder / "Caf\xC3\xA9!");
    FSSpec spec{};
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    // Six bytes are compared, the length byte and the five characters, so the specification must
    // carry the name converted back to Mac OS Roman.
    EXPECT_EQ(std::memcmp(spec.name, roman, sizeof roman), 0);
    FSRef back;
    // The way back starts from the Roman name alone and must still find the file whose name is
    // stored as UTF-8.
    ASSERT_EQ(FSpMakeFSRef(&spec, &back), noErr);
    EXPECT_EQ(FSCompareFSRefs(&back, &file), noErr);

    long nodeID = 0;
    Boolean isDirectory = true;
    ASSERT_EQ(FSGetNodeID(&file, &nodeID, &isDirectory), noErr);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "Caf\xC3\xA9!").c_str(), &st), 0);
    // Both sides are cut to 32 bits, so an inode number too large for a 32-bit node ID still
    // compares equal by its low half.
    EXPECT_EQ(UInt32(nodeID), UInt32(st.st_ino));
    EXPECT_FALSE(isDirectory);
    EXPECT_EQ(FSBumpDate(&file), noErr);
}

// A save builds its new item with syncing put off for that item and its sidecar only: every
// other file written meanwhile is synced as always, and the item is synced whole at the end.
TEST(FileHelpers, SyncDeferralCoversTheNewItemAndItsSidecarOnly)
{
    const fs::path folder = testsupport::MakeScratchFolder("deferral");
    const std::string item = (folder / ".Saving").string();
    EXPECT_FALSE(Files::DeferringSyncs());
    {
        // The deferral lasts as long as this object, so the surrounding braces mark exactly the
        // span in which syncs are put off.
        const Files::SyncDeferral deferred(item);
        EXPECT_TRUE(Files::DeferringSyncs());
        EXPECT_TRUE(Files::SyncDeferredFor(item));
        EXPECT_TRUE(Files::SyncDeferredFor((folder / "._.Saving").string()));
        // These names lie close to the item's: one lacks the dot, one merely begins with the same
        // text, and one is another item's sidecar. They fail unless whole paths are compared.
        for (const fs::path& other : {folder / "Saving", folder / ".Saving2", folder / "._Other", folder / "Other"})
            EXPECT_FALSE(Files::SyncDeferredFor(other.string())) << other;
        // The folder the item is put in, and folders inside it, are synced once with the item.
        for (const fs::path& beside : {folder / "Other", folder / ".Saving/Contents/Info.plist"})
            EXPECT_TRUE(Files::FolderSyncDeferredFor(beside.string())) << beside;
        // A folder beside the item and a folder that only shares the item's name as a prefix both
        // keep their usual syncing.
        for (const fs::path& elsewhere : {folder / "Sub/Other", folder / ".Saving2/Contents/Info.plist"})
            EXPECT_FALSE(Files::FolderSyncDeferredFor(elsewhere.string())) << elsewhere;
        {
            // Deferrals nest. The inner one takes the place of the outer while it lives, and its
            // end must bring the outer one back, as the check after the block shows.
            const Files::SyncDeferral inner((folder / "Inner").string());
            EXPECT_FALSE(Files::SyncDeferredFor(item));
        }
        EXPECT_TRUE(Files::SyncDeferredFor(item));

        // Each write leaves exactly its bytes, also after a longer one, and a new file gets
        // the usual permissions whatever the process's mask.
        const mode_t mask = ::umask(077);
        ASSERT_EQ(Files::WriteFileAtomically(item, "data written first"), noErr);
        // The first write left 18 bytes and this one has 4. As both begin with "data", a write
        // that did not shorten the file would leave the old text looking untouched.
        ASSERT_EQ(Files::WriteFileAtomically(item, "data"), noErr);
        ::umask(mask);
        ASSERT_EQ(Files::WriteFileAtomically(Files::SidecarPath(item), "sidecar"), noErr);
    }
    EXPECT_FALSE(Files::DeferringSyncs());
    EXPECT_FALSE(Files::SyncDeferredFor(item));
    EXPECT_EQ(testsupport::ReadFileBytes(item), "data");
    struct stat info {};
    ASSERT_EQ(::stat(item.c_str(), &info), 0);
    // The mask of 077 in force during the writes would have reduced 0644 to 0600, so the mode must
    // have been set explicitly.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // With the deferral over, the caller syncs the finished item itself. A path with nothing there
    // is reported as fnfErr, not passed over.
    EXPECT_EQ(Files::SyncItem(item), noErr);
    EXPECT_EQ(Files::SyncItem((folder / "Missing").string()), fnfErr);
}

// A file written over keeps its permission bits and group, set before its bytes are written.
TEST(FileHelpers, AnAtomicWriteKeepsTheReplacedFilesPermissionsAndGroup)
{
    const fs::path folder = testsupport::MakeScratchFolder("atomic-permissions");
    const std::string item = (folder / "Shared").string();
    ASSERT_EQ(Files::WriteFileAtomically(item, "first"), noErr);
    // Mode 0460 lets the owner read and the group read and write. It differs from the 0644 of a
    // new file, so it can only have been carried over. The owner has no write permission either,
    // so an ordinary user's second write must succeed without opening the old file for writing.
    ASSERT_EQ(::chmod(item.c_str(), 0460), 0);
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        // Handing a file to an arbitrary group takes superuser rights, so the group is checked
        // only then. The neighbouring group number differs from the process's own group, and
        // uid_t(-1) leaves the owner as it is.
        ASSERT_EQ(::chown(item.c_str(), uid_t(-1), ::getegid() + 1), 0);
    }
    ASSERT_EQ(Files::WriteFileAtomically(item, "second"), noErr);
    struct stat info {};
    ASSERT_EQ(::stat(item.c_str(), &info), 0);
    // The mask 07777 keeps the set-ID and sticky bits in the comparison, so none of them may
    // appear through the replacement.
    EXPECT_EQ(info.st_mode & 07777, 0460u);
    if (superuser) {
        EXPECT_EQ(info.st_gid, ::getegid() + 1);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(item), "second");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The new item's files are written where they are, but never into another file that a name of
// the item leads to: a second name or a symbolic link is replaced, and the other file keeps
// its bytes.
TEST(FileHelpers, ADeferredWriteNeverWritesIntoAnotherFile)
{
    for (const bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "second name");
        // Both passes use the same folder name, so the second needs a fresh folder: creating the
        // link would fail if the first pass's sidecar were still there.
        const fs::path folder = testsupport::MakeScratchFolder("deferral-links");
        const fs::path other = folder / "Other";
        testsupport::WriteFileBytes(other, "someone else's bytes");
        const std::string item = (folder / ".Saving").string();
        const std::string sidecar = Files::SidecarPath(item);
        if (symbolic)
            fs::create_symlink(other, sidecar);
        else
            fs::create_hard_link(other, sidecar);
        {
            // The link stands at the sidecar's path, which the deferral covers too. The item
            // itself need not exist for that.
            const Files::SyncDeferral deferred(item);
            ASSERT_EQ(Files::WriteFileAtomically(sidecar, "sidecar"), noErr);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(other), "someone else's bytes");
        EXPECT_EQ(testsupport::ReadFileBytes(sidecar), "sidecar");
        // Reading through a symbolic link would give the right bytes as well, so this confirms
        // that a plain file now stands in the link's place.
        EXPECT_FALSE(fs::is_symlink(sidecar));
    }
}

// Whole files come back byte for byte whatever their size; a pipe is refused at once.
TEST(FileHelpers, ReadRegularFileReadsEveryByte)
{
    const fs::path folder = testsupport::MakeScratchFolder("whole-files");
    // The sizes take in an empty file, a single byte, exactly 65536 bytes and a larger length that
    // is no multiple of that.
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(300001)}) {
        std::string written(size, '\0');
        // The pattern runs 0, 131, 11 and repeats only every 251 bytes. As 65536 leaves a
        // remainder of 25 on division by 251, a block of that size that was dropped, repeated or
        // swapped would not match.
        for (std::size_t i = 0; i < size; ++i)
            written[i] = char(i * 131 % 251);
        const std::string item = (folder / ("file-" + std::to_string(size))).string();
        ASSERT_EQ(Files::WriteFileAtomically(item, written), noErr);
        // The string starts out filled, so the read has to replace its contents and not append to
        // them. For the empty file it must come back empty.
        std::string bytes = "left over";
        ASSERT_EQ(Files::ReadRegularFile(item, Files::BundleFileLimits::kDocument, bytes), noErr) << size;
        EXPECT_EQ(bytes, written) << size;
    }

    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string refused = "kept";
    // Nobody holds the pipe open for writing, so an ordinary blocking open for reading would wait
    // forever. The caller's string must also stay as it was when the read is refused.
    EXPECT_EQ(Files::ReadRegularFile(pipe.string(), Files::BundleFileLimits::kDocument, refused), notAFileErr);
    EXPECT_EQ(refused, "kept");

    std::string untouched = "kept";
    EXPECT_EQ(Files::ReadRegularFile((folder / "Missing").string(), Files::BundleFileLimits::kDocument, untouched), fnfErr);
    EXPECT_EQ(untouched, "kept");
}
