/*
 * Runs the Resource Manager calls on scratch files and then checks what reached the disk. Most
 * tests create a file with an empty map, open it, add resources to the current file and close it;
 * the fork is then read back and parsed without the Resource Manager, so a mistake in its own
 * bookkeeping can't hide. The open files and the current file are shared by the whole process, so
 * a test closes what it opened. Many calls report only through ResError, which has to be read
 * before the next call replaces it.
 */
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/PascalStrings.h"
#include "Files/Forks.h"
#include "Files/ResourceMap.h"
#include "Files/Resources.h"
#include "Files/Sidecars.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr ResType kScpt = FOUR_CHAR_CODE("scpt");
constexpr ResType kText = FOUR_CHAR_CODE("TEXT");
const std::u16string kResourceForkName = u"RESOURCE_FORK";

FSRef RefOf(const fs::path& path)
{
    FSRef ref{};
    // The path has to exist already, which is why the helpers below create the folder or file
    // before asking for its FSRef.
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

// A new file with an empty resource map in its resource fork.
FSRef NewResFile(const std::string& hint, const std::u16string& name = u"Resources")
{
    const FSRef folder = RefOf(testsupport::MakeScratchFolder(hint));
    FSRef file{};
    // Returns nothing itself; whether it worked is known only from ResError on the next line.
    FSCreateResFile(&folder, name.size(), name.data(), kFSCatInfoNone, nullptr, &file, nullptr);
    EXPECT_EQ(ResError(), noErr);
    return file;
}

// A file whose data fork is empty and whose resource fork holds `fork`.
FSRef FileWithResourceFork(const std::string& hint, const std::string& fork)
{
    const fs::path path = testsupport::MakeScratchFolder(hint) / "File";
    testsupport::WriteFileBytes(path, "");
    const FSRef ref = RefOf(path);
    EXPECT_EQ(WriteWholeFork(ref, ForkKind::Resource, fork), noErr);
    return ref;
}

Handle HandleOf(const std::string& bytes)
{
    // PtrToHand copies the bytes into a new handle. The caller owns that handle until AddResource
    // accepts it.
    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(bytes.data(), &h, long(bytes.size())), noErr);
    return h;
}

std::string BytesOf(Handle h)
{
    // A null handle gives a marker text, so a resource that wasn't found shows up as a failed
    // comparison and not as a crash. The size comes from the handle, so zero bytes in the data are
    // kept.
    return h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string("<null>");
}

// A Pascal string argument.
struct PString {
    // The converted pointer refers to this array, so a temporary PString is good until the end of
    // the call it is passed to, but the pointer must not be kept longer.
    Str255 bytes;
    explicit PString(std::string_view text) { CarbonCore::SetPascalString(bytes, text); }
    operator ConstStr255Param() const { return bytes; }
};

std::string PascalText(const Str255 name)
{
    // The first byte is the length and the text follows without a terminator.
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Adds `bytes` as a resource of the current file.
void Add(ResType type, ResID id, const std::string& bytes, ConstStr255Param name = nullptr)
{
    // On success the file takes over the handle and disposes of it on closing. A failed ASSERT_EQ
    // leaves this helper but not the test that called it.
    AddResource(HandleOf(bytes), type, id, name);
    ASSERT_EQ(ResError(), noErr);
}

Files::ResourceMapContents ForkContents(const FSRef& ref)
{
    // Reads the fork itself, so resources added to an open file show up here only after an update
    // or a close has written them.
    std::string fork;
    EXPECT_EQ(ReadWholeFork(ref, ForkKind::Resource, fork), noErr);
    Files::ResourceMapContents contents;
    EXPECT_EQ(Files::ParseResourceMap(fork, contents), noErr);
    return contents;
}

}  // namespace

TEST(Resources, ScriptResourceSurvivesCloseAndReopen)
{
    const FSRef file = NewResFile("scpt");
    const ResFileRefNum before = CurResFile();

    const ResFileRefNum writing = FSOpenResFile(&file, fsRdWrPerm);
    ASSERT_NE(writing, kResFileNotOpened) << ResError();
    EXPECT_GT(writing, 1);
    EXPECT_EQ(CurResFile(), writing);
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end after 8 characters: 8 + 1 + 6 + 4 = 19.
    Add(kScpt, 128, std::string("compiled\0script\xFA\xDE\xDE\xAD", 19), PString("Main script"));
    CloseResFile(writing);
    ASSERT_EQ(ResError(), noErr);
    // Opening made the new file current, and closing it must bring back the one that was current
    // before.
    EXPECT_EQ(CurResFile(), before);

    const ResFileRefNum reading = FSOpenResFile(&file, fsRdPerm);
    ASSERT_NE(reading, kResFileNotOpened) << ResError();
    Handle script = Get1Resource(kScpt, 128);
    ASSERT_NE(script, nullptr) << ResError();
    EXPECT_EQ(BytesOf(script), std::string("compiled\0script\xFA\xDE\xDE\xAD", 19));
    EXPECT_TRUE(HGetState(script) & kHandleIsResourceMask);
    ResID id = 0;
    ResType type = 0;
    Str255 name;
    GetResInfo(script, &id, &type, name);
    EXPECT_EQ(id, 128);
    EXPECT_EQ(type, kScpt);
    EXPECT_EQ(PascalText(name), "Main script");
    EXPECT_EQ(HomeResFile(script), reading);
    // The size of the data alone; the 4-byte length stored in front of each block isn't counted.
    EXPECT_EQ(GetResourceSizeOnDisk(script), 19);
    ReleaseResource(script);
    EXPECT_EQ(ResError(), noErr);
    CloseResFile(reading);
}

TEST(Resources, RemoveAndUniqueIDs)
{
    const FSRef file = NewResFile("remove");
    const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
    ASSERT_NE(refNum, kResFileNotOpened) << ResError();
    Add(kText, 128, "first");
    Add(kText, 129, "second");
    Add(kText, 131, "fourth");
    // With 128, 129 and 131 taken, the first gap is 130. A type without resources starts at 128.
    EXPECT_EQ(Unique1ID(kText), 130);
    EXPECT_EQ(Unique1ID(kScpt), 128);

    Handle clash = HandleOf("clash");
    // A refused AddResource doesn't take the handle, so it is disposed of here.
    AddResource(clash, kText, 128, nullptr);
    EXPECT_EQ(ResError(), addResFailed);
    DisposeHandle(clash);  // still the caller's

    Handle second = Get1Resource(kText, 129);
    ASSERT_NE(second, nullptr);
    // Removal turns the resource back into an ordinary handle owned by the caller: the resource
    // bit is cleared, no home file is found, and the test disposes of it.
    RemoveResource(second);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_FALSE(HGetState(second) & kHandleIsResourceMask);
    EXPECT_EQ(HomeResFile(second), kResFileNotOpened);
    EXPECT_EQ(ResError(), resNotFound);
    DisposeHandle(second);
    EXPECT_EQ(Get1Resource(kText, 129), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Unique1ID(kText), 129);

    Handle first = Get1Resource(kText, 128);
    // The attribute takes effect at once, so the removal that follows is refused and the resource
    // is still there at closing.
    SetResAttrs(first, resProtected);
    RemoveResource(first);
    EXPECT_EQ(ResError(), rmvResFailed);
    CloseResFile(refNum);
    ASSERT_EQ(ResError(), noErr);

    const Files::ResourceMapContents contents = ForkContents(file);
    ASSERT_EQ(contents.types.size(), 1u);
    // Resources 128 and 131 are left, so the one added as "fourth" now stands at index 1.
    ASSERT_EQ(contents.types[0].resources.size(), 2u);
    EXPECT_EQ(contents.types[0].resources[0].id, 128);
    EXPECT_EQ(contents.types[0].resources[0].attributes, resProtected);
    EXPECT_EQ(contents.types[0].resources[0].data, "first");  // new, so written all the same
    EXPECT_EQ(contents.types[0].resources[1].data, "fourth");
}

TEST(Resources, CurrentFileChain)
{
    const FSRef older = NewResFile("chain-older");
    const FSRef newer = NewResFile("chain-newer");
    const ResFileRefNum a = FSOpenResFile(&older, fsRdWrPerm);
    Add(kText, 1, "older one");
    Add(kText, 2, "older two");
    const ResFileRefNum b = FSOpenResFile(&newer, fsRdWrPerm);
    Add(kText, 1, "newer one");
    ASSERT_NE(a, b);
    EXPECT_EQ(CurResFile(), b);

    // Get1Resource looks in the current file alone, whereas GetResource goes on to files opened
    // earlier. ID 2 is therefore found only by the second call, and for ID 1 the newer file wins.
    EXPECT_EQ(Get1Resource(kText, 2), nullptr);
    EXPECT_EQ(BytesOf(GetResource(kText, 2)), "older two");
    EXPECT_EQ(BytesOf(GetResource(kText, 1)), "newer one");
    // The search starts at the current file and goes towards older ones, so with a current the
    // newer file's ID 1 is no longer seen.
    UseResFile(a);
    EXPECT_EQ(BytesOf(GetResource(kText, 1)), "older one");
    // A number that belongs to no open file is refused and leaves the current file as it was.
    UseResFile(32000);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), a);

    // Opening a fork that is open for changes gives the same file.
    EXPECT_EQ(FSOpenResFile(&newer, fsRdWrPerm), b);
    EXPECT_EQ(CurResFile(), b);
    // One close is enough although the file was opened twice, since both opens gave the same
    // number.
    CloseResFile(b);
    EXPECT_EQ(CurResFile(), a);
    CloseResFile(a);
    EXPECT_EQ(CurResFile(), kSystemResFile);
    // With both files closed the system file is current; it has no types here, so lookups end in
    // resNotFound.
    EXPECT_EQ(Count1Types(), 0);
    EXPECT_EQ(Get1Resource(kText, 1), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
}

TEST(Resources, HandlesLetGoOfAreNeverTouchedAgain)
{
    const FSRef file = NewResFile("handles");
    const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
    Add(kText, 1, "kept");
    Add(kText, 2, "detached");
    Add(kText, 3, "held at close");

    // A changed resource that was not written is not given away: its data would be lost.
    Handle kept = Get1Resource(kText, 1);
    ReleaseResource(kept);
    EXPECT_EQ(ResError(), resAttrErr);
    DetachResource(kept);
    EXPECT_EQ(ResError(), resAttrErr);

    Handle detached = Get1Resource(kText, 2);
    // Writing the resource first settles its change, so DetachResource, refused for the unwritten
    // one above, now goes through.
    WriteResource(detached);
    DetachResource(detached);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_EQ(HomeResFile(detached), kResFileNotOpened);
    DisposeHandle(detached);  // the caller's now; closing must not dispose of it again

    Handle held = Get1Resource(kText, 3);
    ASSERT_NE(held, nullptr);
    // Closing writes the pending resources before their handles are disposed of, which is why the
    // parsed fork below still has three.
    CloseResFile(refNum);
    ASSERT_EQ(ResError(), noErr);
    // The file disposed of the handle; calls given it fail without looking into it.
    ReleaseResource(held);
    EXPECT_EQ(ResError(), resNotFound);
    GetResAttrs(held);
    EXPECT_EQ(ResError(), resNotFound);

    // A detached resource is still in the file.
    const Files::ResourceMapContents contents = ForkContents(file);
    ASSERT_EQ(contents.types.size(), 1u);
    ASSERT_EQ(contents.types[0].resources.size(), 3u);
    EXPECT_EQ(contents.types[0].resources[1].data, "detached");
}

TEST(Resources, LoadingOffGivesEmptyHandlesThatLoadResourceFills)
{
    const FSRef file = NewResFile("resload");
    const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
    Add(kText, 7, "lazy bytes");
    CloseResFile(refNum);

    const ResFileRefNum again = FSOpenResFile(&file, fsRdWrPerm);
    // Loading is switched off for this one lookup and back on before anything is asserted, so a
    // failed assertion can't leave it off for later tests.
    SetResLoad(false);
    Handle lazy = Get1Resource(kText, 7);
    SetResLoad(true);
    ASSERT_NE(lazy, nullptr);
    // The handle exists but is empty; the size on disk is known from the file, 10 bytes for "lazy
    // bytes".
    EXPECT_EQ(GetHandleSize(lazy), 0);
    EXPECT_EQ(GetResourceSizeOnDisk(lazy), 10);
    LoadResource(lazy);
    EXPECT_EQ(BytesOf(lazy), "lazy bytes");
    // A second lookup must return the same handle, or two copies of one resource could be changed
    // separately.
    EXPECT_EQ(Get1Resource(kText, 7), lazy);

    // Changed data reach the disk on UpdateResFile.
    SetHandleSize(lazy, 4);
    ChangedResource(lazy);
    UpdateResFile(again);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_EQ(ForkContents(file).types[0].resources[0].data, "lazy");
    CloseResFile(again);
}

TEST(Resources, ReadOnlyFileRefusesChangesAndStaysAsItWas)
{
    const FSRef file = NewResFile("readonly");
    const ResFileRefNum writer = FSOpenResFile(&file, fsRdWrPerm);
    Add(kText, 1, "original", PString("name"));
    CloseResFile(writer);
    // Taken from the disk after the writer closed, to compare with the fork once the refused
    // changes are over.
    const Files::ResourceMapContents before = ForkContents(file);

    const ResFileRefNum reader = FSOpenResFile(&file, fsRdPerm);
    ASSERT_NE(reader, kResFileNotOpened);
    Handle extra = HandleOf("extra");
    // Each kind of change has its own error in a read-only file: addResFailed for adding,
    // wrPermErr for marking as changed and rmvResFailed for removing. The refused handle stays
    // with the caller.
    AddResource(extra, kText, 2, nullptr);
    EXPECT_EQ(ResError(), addResFailed);
    DisposeHandle(extra);
    Handle original = Get1Resource(kText, 1);
    ChangedResource(original);
    EXPECT_EQ(ResError(), wrPermErr);
    RemoveResource(original);
    EXPECT_EQ(ResError(), rmvResFailed);
    CloseResFile(reader);
    EXPECT_EQ(ForkContents(file), before);
}

// A write of the fork that fails loses nothing for the next one: neither the resources the fork
// had before nor the new ones.
TEST(Resources, AFailedUpdateLosesNothingTheNextOneWrites)
{
    const fs::path folder = testsupport::MakeScratchFolder("failedupdate");
    const FSRef folderRef = RefOf(folder);
    const std::u16string name = u"Resources";
    FSRef file{};
    FSCreateResFile(&folderRef, name.size(), name.data(), kFSCatInfoNone, nullptr, &file, nullptr);
    ASSERT_EQ(ResError(), noErr);
    const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
    ASSERT_NE(refNum, kResFileNotOpened);
    // Written before the failure is staged, so the fork has one resource on disk and a second that
    // exists only in memory when the next update fails.
    Add(kText, 1, "in the fork before");
    UpdateResFile(refNum);
    ASSERT_EQ(ResError(), noErr);
    Add(kText, 2, "new");

    // A folder stands where the fork is kept, so it cannot be written.
    const std::string sidecar = Files::SidecarPath((folder / "Resources").string());
    fs::rename(sidecar, sidecar + ".aside");
    // The folder gets a child because an empty folder could simply be removed or replaced, and the
    // update would then succeed.
    fs::create_directories(fs::path(sidecar) / "in the way");
    UpdateResFile(refNum);
    EXPECT_NE(ResError(), noErr);

    fs::remove_all(sidecar);
    fs::rename(sidecar + ".aside", sidecar);
    // Nothing is added or marked as changed again, so this update succeeds only if the failed one
    // kept the new resource pending and the old one's data within reach.
    UpdateResFile(refNum);
    ASSERT_EQ(ResError(), noErr);
    // Keyed by ID, so the comparison doesn't depend on the order in which the resources were
    // written.
    std::map<ResID, std::string> written;
    for (const auto& type : ForkContents(file).types)
        for (const auto& resource : type.resources)
            written[resource.id] = resource.data;
    EXPECT_EQ(written, (std::map<ResID, std::string>{{1, "in the fork before"}, {2, "new"}}));
    CloseResFile(refNum);
}

TEST(Resources, ForksWithoutASoundMap)
{
    // No bytes at all is reported as eofErr, whereas bytes that make no sound map give mapReadErr.
    // In the garbage fork each header field reads as 0x7F7F7F7F, far beyond its 300 bytes.
    const FSRef empty = FileWithResourceFork("nomap", "");
    EXPECT_EQ(FSOpenResFile(&empty, fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), eofErr);

    const FSRef garbage = FileWithResourceFork("garbage", std::string(300, '\x7F'));
    EXPECT_EQ(FSOpenResFile(&garbage, fsRdWrPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), mapReadErr);

    const std::u16string other = u"com.example.fork";
    // Starts as a number that could belong to a file, so the failed open has to overwrite it with
    // kResFileNotOpened.
    ResFileRefNum refNum = 5;
    EXPECT_EQ(FSOpenResourceFile(&garbage, other.size(), other.data(), fsRdPerm, &refNum),
              errFSForkNotFound);
    EXPECT_EQ(refNum, kResFileNotOpened);
    EXPECT_EQ(FSCreateResourceFork(&garbage, kResourceForkName.size(), kResourceForkName.data(), 0),
              errFSForkExists);
}

TEST(Resources, MapInTheDataFork)
{
    const fs::path path = testsupport::MakeScratchFolder("datafork") / "Data";
    testsupport::WriteFileBytes(path, "");
    const FSRef file = RefOf(path);
    // A name of length 0 stands for the data fork. The first call puts an empty map there, and the
    // second finds the fork in use and refuses.
    ASSERT_EQ(FSCreateResourceFork(&file, 0, nullptr, 0), noErr);
    EXPECT_EQ(FSCreateResourceFork(&file, 0, nullptr, 0), errFSForkExists);

    ResFileRefNum refNum = 0;
    ASSERT_EQ(FSOpenResourceFile(&file, 0, nullptr, fsRdWrPerm, &refNum), noErr);
    Add(kText, 5, "in the data fork");
    CloseResFile(refNum);

    Files::ResourceMapContents contents;
    // The file's plain bytes are parsed directly, which proves that the map went into the data
    // fork and not into a sidecar.
    ASSERT_EQ(Files::ParseResourceMap(testsupport::ReadFileBytes(path), contents), noErr);
    ASSERT_EQ(contents.types.size(), 1u);
    EXPECT_EQ(contents.types[0].resources[0].data, "in the data fork");
    EXPECT_EQ(FSOpenResFile(&file, fsRdPerm), kResFileNotOpened);  // no resource fork
}

TEST(Resources, RealFileListsAndKeepsItsResourcesThroughAChange)
{
    // A desktop system's resource file: an empty data fork and its sidecar as that system
    // wrote it (see tests/data/appledouble).
    const fs::path folder = testsupport::MakeScratchFolder("realfile");
    testsupport::WriteFileBytes(folder / "Resource.rsrc", "");
    fs::copy_file(std::string(TRACELEAF_TEST_DATA) + "/appledouble/nsbasic-Resource.rsrc.appledouble",
                  folder / "._Resource.rsrc");
    const FSRef file = RefOf(folder / "Resource.rsrc");
    const Files::ResourceMapContents original = ForkContents(file);

    const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
    ASSERT_NE(refNum, kResFileNotOpened) << ResError();
    EXPECT_EQ(Count1Types(), 1);
    ResType type = 0;
    // Indexes start at 1, so with one type in the file index 2 is already past the end.
    Get1IndType(&type, 1);
    EXPECT_EQ(type, FOUR_CHAR_CODE("PICT"));
    Get1IndType(&type, 2);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Count1Resources(FOUR_CHAR_CODE("PICT")), 9);

    // Index 4 follows the order of the map and not of the IDs: 131, 132 and 133 come first, then
    // 128.
    Handle fourth = Get1IndResource(FOUR_CHAR_CODE("PICT"), 4);
    ResID id = 0;
    Str255 name;
    GetResInfo(fourth, &id, nullptr, name);
    EXPECT_EQ(id, 128);
    EXPECT_EQ(PascalText(name), "bigMountains");
    // Names are matched without regard to case, and the lookup returns the handle already given
    // out for this resource.
    EXPECT_EQ(Get1NamedResource(FOUR_CHAR_CODE("PICT"), PString("BIGMOUNTAINS")), fourth);
    EXPECT_EQ(GetHandleSize(fourth), 81);

    Add(kScpt, 128, "added");
    CloseResFile(refNum);
    Files::ResourceMapContents after = ForkContents(file);
    ASSERT_EQ(after.types.size(), 2u);
    EXPECT_EQ(after.types[1].resources[0].data, "added");
    // The new type was appended after PICT, so taking off the last type must give back exactly
    // what the desktop system's map held.
    after.types.pop_back();
    EXPECT_EQ(after, original);
}

// One load reads a resource fork once however often it opens it, and still sees at once what
// this process writes meanwhile; after the load the fork is read afresh.
TEST(Resources, ReadScopeReadsAForkOnceAndSeesOurOwnWrites)
{
    const FSRef file = NewResFile("read-scope");
    const ResFileRefNum writing = FSOpenResFile(&file, fsRdWrPerm);
    ASSERT_NE(writing, kResFileNotOpened) << ResError();
    Add(kScpt, 128, "first");
    CloseResFile(writing);
    ASSERT_EQ(ResError(), noErr);
    char path[1024];
    ASSERT_EQ(FSRefMakePath(&file, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
    const std::string sidecar = Files::SidecarPath(path);
    ASSERT_TRUE(fs::exists(sidecar));

    // The script resource as a read-only open finds it; "<none>" when the open fails.
    const auto script = [&file] {
        const ResFileRefNum reading = FSOpenResFile(&file, fsRdPerm);
        if (reading == kResFileNotOpened)
            return std::string("<none>");
        Handle resource = Get1Resource(kScpt, 128);
        const std::string bytes = BytesOf(resource);
        CloseResFile(reading);
        return bytes;
    };
    {
        // The scope lasts until the end of the block. The first call reads the fork from disk and
        // later opens reuse it, so removing the sidecar makes no difference inside.
        const Files::ResourceMapReadScope load;
        EXPECT_EQ(script(), "first");
        // Taken away behind the Resource Manager's back: the load goes on with what it read.
        fs::remove(sidecar);
        EXPECT_EQ(script(), "first");

        Files::ResourceMapContents contents;
        contents.types.push_back({kScpt, {{128, "", 0, "second"}}});
        std::string fork;
        ASSERT_EQ(Files::WriteResourceMap(contents, fork), noErr);
        // A write by this process has to replace what the scope remembers; otherwise the next open
        // would still give "first". It also puts the sidecar back on disk.
        ASSERT_EQ(WriteWholeFork(file, ForkKind::Resource, fork), noErr);
        EXPECT_EQ(script(), "second");
        {
            // Ending an inner scope must not end the outer one. The sidecar is removed again
            // afterwards, so the last "second" can only come from what the outer scope still
            // holds.
            const Files::ResourceMapReadScope nested;
            EXPECT_EQ(script(), "second");
        }
        fs::remove(sidecar);
        EXPECT_EQ(script(), "second");
    }
    // With the scope gone the open goes to the disk again, finds no sidecar and fails.
    EXPECT_EQ(script(), "<none>");
}
