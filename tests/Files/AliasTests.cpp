// Alias records and alias files: resolution after moves, renames and re-creation, failure
// when the target is gone, malformed records, and chains and cycles of alias files.

#include "FilesTestSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/FileHelpers.h"
#include "Files/Forks.h"

#include <cstdlib>
#include <cstring>

using namespace filestest;

namespace {

// Owns an alias handle for the length of a test.
struct OwnedAlias {
    // Null until a create call fills it through &alias.handle. Because the destructor disposes it,
    // an ASSERT that leaves the test early still releases the record.
    AliasHandle handle = nullptr;
    ~OwnedAlias()
    {
        if (handle)
            DisposeHandle(reinterpret_cast<Handle>(handle));
    }
};

// Copies the whole record out as raw bytes. The handle's size is passed along because a record
// holds zero bytes, which would end a plain C string early. The alias must not be null, since it
// is dereferenced straight away.
std::string Bytes(AliasHandle alias)
{
    return std::string(reinterpret_cast<const char*>(*alias), std::size_t(GetHandleSize(reinterpret_cast<Handle>(alias))));
}

// An alias file: kIsAlias set and the record in the data fork.
FSRef MakeAliasFile(const fs::path& path, const FSRef& target)
{
    // The file has to exist before RefFor can give a ref to it, and that ref is needed twice: as
    // the item the record is relative to, and as the place the record is written.
    WriteFile(path, "");
    const FSRef file = RefFor(path);
    OwnedAlias alias;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(FSNewAlias(&file, &target, &alias.handle), noErr);
    EXPECT_EQ(WriteWholeFork(file, ForkKind::Data, Bytes(alias.handle)), noErr);
    EXPECT_EQ(FSChangeFinderFlags(&file, true, kIsAlias), noErr);
    return file;
}

}  // namespace

// One record is kept through the whole test and is not updated in between, so each step is
// measured against the original location a/target, not against where the previous step left the
// item.
TEST(Aliases, ResolveUnchangedMovedRecreatedAndGone)
{
    const fs::path folder = testsupport::MakeScratchFolder("aliases");
    fs::create_directories(folder / "a" / "deep");
    fs::create_directories(folder / "b");
    WriteFile(folder / "a" / "target", "t");
    const FSRef target = RefFor(folder / "a" / "target");
    OwnedAlias alias;
    ASSERT_EQ(FSNewAliasMinimal(&target, &alias.handle), noErr);

    FSRef found;
    // Starts as the opposite of the expected result, so the check below also proves that the call
    // wrote it.
    Boolean changed = true;
    ASSERT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), noErr);
    EXPECT_EQ(FSCompareFSRefs(&found, &target), noErr);
    EXPECT_FALSE(changed);

    // Moved with our own call: followed by identity.
    const FSRef b = RefFor(folder / "b");
    ASSERT_EQ(FSMoveObject(&target, &b, nullptr), noErr);
    ASSERT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), noErr);
    // PathOf is compared with a canonical path, so a scratch folder reached through a symbolic
    // link doesn't make equal places look different.
    EXPECT_EQ(PathOf(found), fs::canonical(folder / "b" / "target").string());
    EXPECT_TRUE(changed);

    // Moved behind our back: found again by identity near where it was.
    fs::rename(folder / "b" / "target", folder / "a" / "deep" / "moved");
    // The record still names a/target, so the folder to search around is "a". The item now has
    // another name, "moved", one level deeper in a/deep, so neither the old path nor the old name
    // can lead to it.
    ASSERT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), noErr);
    EXPECT_EQ(PathOf(found), fs::canonical(folder / "a" / "deep" / "moved").string());

    // Deleted and made again at the recorded path: found by path.
    fs::remove(folder / "a" / "deep" / "moved");
    WriteFile(folder / "a" / "target", "new");
    ASSERT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), noErr);
    EXPECT_EQ(PathOf(found), fs::canonical(folder / "a" / "target").string());
    // The path is the recorded one again, yet a change is reported, because the item there is a
    // different file from the one the record was made for.
    EXPECT_TRUE(changed);

    // Now neither the identity nor the recorded path leads anywhere, so the call gives a status
    // instead of a ref.
    fs::remove(folder / "a" / "target");
    EXPECT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), fnfErr);
}

TEST(Aliases, AMovedItemIsLookedForOnlyBelowItsRecordedFoldersParent)
{
    // The record is made for p/q/target, so the recorded folder is q and its parent, where the
    // search may start, is p.
    const fs::path folder = testsupport::MakeScratchFolder("aliases-near");
    fs::create_directories(folder / "p" / "q");
    WriteFile(folder / "p" / "q" / "target", "t");
    OwnedAlias alias;
    {
        const FSRef target = RefFor(folder / "p" / "q" / "target");
        ASSERT_EQ(FSNewAliasMinimal(&target, &alias.handle), noErr);
    }
    FSRef found;
    Boolean changed = false;

    // Moved to a sibling of its folder: found below the recorded folder's parent.
    fs::create_directories(folder / "p" / "r");
    // The folder r was made after the record, so nothing in the record can name it. Walking down
    // from p is what reaches p/r/target.
    fs::rename(folder / "p" / "q" / "target", folder / "p" / "r" / "target");
    ASSERT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), noErr);
    EXPECT_EQ(PathOf(found), fs::canonical(folder / "p" / "r" / "target").string());

    // Its whole neighbourhood gone: the search does not climb to some folder that still
    // exists and walk it.
    fs::rename(folder / "p" / "r" / "target", folder / "target");
    fs::remove_all(folder / "p");
    EXPECT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), fnfErr);
}

// The Trash is the one distant folder a moved item is looked for in: a file moved there by
// another program, or inside a folder moved there, is found again.
TEST(Aliases, AnItemMovedToTheTrashIsFoundThere)
{
    // Two records are tested: one for a file that is itself moved to the Trash, and one for a file
    // whose enclosing folder is moved there.
    const fs::path folder = testsupport::MakeScratchFolder("aliases-trash");
    fs::create_directories(folder / "p" / "q" / "kept");
    WriteFile(folder / "p" / "q" / "target", "t");
    WriteFile(folder / "p" / "q" / "kept" / "inner", "i");
    OwnedAlias alias, innerAlias;
    {
        const FSRef target = RefFor(folder / "p" / "q" / "target");
        ASSERT_EQ(FSNewAliasMinimal(&target, &alias.handle), noErr);
        const FSRef inner = RefFor(folder / "p" / "q" / "kept" / "inner");
        ASSERT_EQ(FSNewAliasMinimal(&inner, &innerAlias.handle), noErr);
    }
    // The Trash is located through XDG_DATA_HOME, so the test environment has to set it. The check
    // stops the test before a null pointer is turned into a path.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    const fs::path trash = fs::path(dataHome) / "Trash" / "files";
    fs::create_directories(trash);
    // A rename keeps the file's identity, where a copy would make a new file. Both moved items get
    // new names, so a match by name at the top of the Trash can't succeed. The scratch folder and
    // the data home must be on one file system, or the rename throws.
    fs::rename(folder / "p" / "q" / "target", trash / "target-trashed");
    fs::rename(folder / "p" / "q" / "kept", trash / "kept-trashed");
    // With p gone, the nearby search has nothing left to walk, and a hit can come from the Trash
    // alone.
    fs::remove_all(folder / "p");

    FSRef found;
    Boolean changed = false;
    ASSERT_EQ(FSResolveAlias(nullptr, alias.handle, &found, &changed), noErr);
    EXPECT_EQ(PathOf(found), fs::canonical(trash / "target-trashed").string());
    EXPECT_TRUE(changed);
    ASSERT_EQ(FSResolveAlias(nullptr, innerAlias.handle, &found, &changed), noErr);
    EXPECT_EQ(PathOf(found), fs::canonical(trash / "kept-trashed" / "inner").string());
    // The Trash belongs to the data home and not to this test's scratch folder, so the items put
    // there are taken out again.
    fs::remove_all(trash / "kept-trashed");
    fs::remove(trash / "target-trashed");
}

// A record made with an anchor also knows the way from the anchor to the target, here from
// project/main.scpt to lib/helper. The test makes that route the one that works.
TEST(Aliases, RelativeToTheAnchor)
{
    const fs::path folder = testsupport::MakeScratchFolder("relative");
    fs::create_directories(folder / "project" / "lib");
    WriteFile(folder / "project" / "main.scpt", "");
    WriteFile(folder / "project" / "lib" / "helper", "");
    OwnedAlias alias;
    {
        const FSRef anchor = RefFor(folder / "project" / "main.scpt");
        const FSRef target = RefFor(folder / "project" / "lib" / "helper");
        ASSERT_EQ(FSNewAlias(&anchor, &target, &alias.handle), noErr);
    }
    // The whole project is copied elsewhere: the copy's anchor finds the copy's helper.
    fs::copy(folder / "project", folder / "copy", fs::copy_options::recursive);
    const FSRef copiedAnchor = RefFor(folder / "copy" / "main.scpt");
    // The original has to go before resolving. Otherwise its helper would still be there under the
    // recorded identity and absolute path, and the result would not show that the relative route
    // was used.
    fs::remove_all(folder / "project");
    FSRef found;
    Boolean changed = false;
    ASSERT_EQ(FSResolveAlias(&copiedAnchor, alias.handle, &found, &changed), noErr);
    EXPECT_EQ(PathOf(found), fs::canonical(folder / "copy" / "lib" / "helper").string());
    EXPECT_TRUE(changed);

    // Updating the record makes it describe the item found.
    ASSERT_EQ(FSUpdateAlias(&copiedAnchor, &found, alias.handle, &changed), noErr);
    EXPECT_TRUE(changed);
    ASSERT_EQ(FSUpdateAlias(&copiedAnchor, &found, alias.handle, &changed), noErr);
    EXPECT_FALSE(changed);
    // After the update, resolving reaches the copy's helper as the recorded item itself, so the
    // flag that was true before is now false.
    ASSERT_EQ(FSResolveAlias(&copiedAnchor, alias.handle, &found, &changed), noErr);
    EXPECT_FALSE(changed);
}

TEST(Aliases, RecordInformation)
{
    const fs::path folder = testsupport::MakeScratchFolder("info");
    fs::create_directories(folder / "Stuff");
    const FSRef stuff = RefFor(folder / "Stuff");
    OwnedAlias alias;
    ASSERT_EQ(FSNewAliasMinimal(&stuff, &alias.handle), noErr);
    // A new record fills its handle exactly, with no spare bytes at the end.
    EXPECT_EQ(GetAliasSize(alias.handle), GetHandleSize(reinterpret_cast<Handle>(alias.handle)));
    // The user type is the caller's own value inside the record. It is set before the information
    // is read, so the checks below also show that storing it leaves the name and path intact.
    SetAliasUserType(alias.handle, FOUR_CHAR_CODE("docu"));
    EXPECT_EQ(GetAliasUserType(alias.handle), FOUR_CHAR_CODE("docu"));

    HFSUniStr255 name{};
    std::string path;
    FSAliasInfo info{};
    // Null is passed for the parts not wanted, and the call still succeeds.
    ASSERT_EQ(FSCopyAliasInfo(alias.handle, &name, nullptr, &path, nullptr, &info), noErr);
    // The name is a counted string without a terminator, so its length has to be given.
    EXPECT_EQ(std::u16string(name.unicode, name.length), u"Stuff");
    EXPECT_EQ(path, fs::canonical(folder / "Stuff").string());
    EXPECT_TRUE(info.isDirectory);

    // The stored name stays readable after the target is gone.
    fs::remove(folder / "Stuff");
    ASSERT_EQ(FSCopyAliasInfo(alias.handle, &name, nullptr, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(name.length, 5);
}

TEST(Aliases, MalformedRecordsAreRefused)
{
    const fs::path folder = testsupport::MakeScratchFolder("badalias");
    WriteFile(folder / "t", "");
    const FSRef target = RefFor(folder / "t");
    OwnedAlias alias;
    ASSERT_EQ(FSNewAliasMinimal(&target, &alias.handle), noErr);
    const std::string good = Bytes(alias.handle);
    // Overwrites bytes in a copy of the good record without changing its length, so a case differs
    // from a valid record in just the patched field.
    auto patched = [&](std::size_t offset, std::string bytes) {
        std::string copy = good;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    // The fields touched are the size at 4, signature at 6, version at 10, flags at 12, path
    // length at 46 and the path itself from 48. A size of 0x0034 is 52, which ends four bytes into
    // the path, while 0xFFFF claims 65535 bytes the handle doesn't have. Patches containing a zero
    // byte give their length explicitly, since a plain literal would stop at it.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"too short", good.substr(0, 20)},
        {"size beyond the bytes", patched(4, "\xFF\xFF")},
        {"size cuts the fields", patched(4, std::string("\x00\x34", 2))},
        {"wrong signature", patched(6, "XXXX")},
        {"newer version", patched(10, std::string("\x00\x02", 2))},
        {"unknown flag", patched(12, std::string("\x80\x00", 2))},
        {"path length past the end", patched(46, "\xFF\xFF")},
        {"relative absolute path", patched(48, "x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The raw bytes go into a handle of exactly their size, because the parser has to compare
        // the size field with the real handle size. EXPECT below doesn't leave the loop, so the
        // handle is always disposed.
        Handle handle = NewHandle(Size(c.bytes.size()));
        std::memcpy(*handle, c.bytes.data(), c.bytes.size());
        FSRef found;
        EXPECT_EQ(FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &found, nullptr), paramErr);
        DisposeHandle(handle);
    }
    // A null alias is refused with the same status as a damaged one.
    EXPECT_EQ(FSResolveAlias(nullptr, nullptr, nullptr, nullptr), paramErr);
}

TEST(AliasFiles, LinksRecordsChainsAndCycles)
{
    const fs::path folder = testsupport::MakeScratchFolder("aliasfiles");
    fs::create_directories(folder / "Target Folder");
    WriteFile(folder / "file", "f");
    const FSRef file = RefFor(folder / "file");
    fs::create_symlink(folder / "file", folder / "link");

    // A record file pointing at a symbolic link pointing at the file.
    const FSRef linkRef = LinkRefFor(folder / "link");
    const FSRef recordFile = MakeAliasFile(folder / "alias to link", linkRef);
    Boolean isAlias = false, isFolder = true;
    ASSERT_EQ(FSIsAliasFile(&recordFile, &isAlias, &isFolder), noErr);
    EXPECT_TRUE(isAlias);

    // The call replaces the ref it is given with the result, so it works on a copy and recordFile
    // stays usable for the next call.
    FSRef ref = recordFile;
    Boolean targetIsFolder = true, wasAliased = false;
    ASSERT_EQ(FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased), noErr);
    EXPECT_EQ(FSCompareFSRefs(&ref, &file), noErr);
    EXPECT_FALSE(targetIsFolder);
    EXPECT_TRUE(wasAliased);

    ref = recordFile;   // without chains: one step, to the link
    ASSERT_EQ(FSResolveAliasFile(&ref, false, &targetIsFolder, &wasAliased), noErr);
    EXPECT_EQ(FSCompareFSRefs(&ref, &linkRef), noErr);

    const FSRef targetFolder = RefFor(folder / "Target Folder");
    ref = MakeAliasFile(folder / "alias to folder", targetFolder);
    ASSERT_EQ(FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased), noErr);
    EXPECT_TRUE(targetIsFolder);

    // The flag is set to false even though the call succeeds, which is how a caller tells an
    // ordinary file from a resolved alias.
    ref = file;   // not an alias: left as it is
    ASSERT_EQ(FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased), noErr);
    EXPECT_FALSE(wasAliased);
    EXPECT_EQ(FSCompareFSRefs(&ref, &file), noErr);

    // Two alias files naming each other, and two links naming each other.
    const FSRef first = MakeAliasFile(folder / "first", file);
    const FSRef second = MakeAliasFile(folder / "second", first);
    OwnedAlias back;
    ASSERT_EQ(FSNewAlias(&first, &second, &back.handle), noErr);
    ASSERT_EQ(WriteWholeFork(first, ForkKind::Data, Bytes(back.handle)), noErr);
    ref = second;
    EXPECT_EQ(FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased), fnfErr);

    // The first link is made before its target exists, which symbolic links allow. Following
    // either one never reaches a file, so the walk has to give up with a status rather than go on
    // forever.
    fs::create_symlink(folder / "loop-b", folder / "loop-a");
    fs::create_symlink(folder / "loop-a", folder / "loop-b");
    ref = LinkRefFor(folder / "loop-a");
    EXPECT_EQ(FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased), fnfErr);

    // A broken link: its target is gone.
    fs::create_symlink(folder / "nowhere", folder / "broken");
    // The ref has to be to the link itself, since there is no item behind it to refer to.
    ref = LinkRefFor(folder / "broken");
    EXPECT_EQ(FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased), fnfErr);
}
