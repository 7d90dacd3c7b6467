// AppleDouble sidecars: files written by other desktop systems read correctly, our writes
// keep what we do not understand, and malformed sidecars give a status and are never
// overwritten.

#include "FilesTestSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/AppleDouble.h"
#include "Files/FileHelpers.h"
#include "Files/Forks.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>

using namespace filestest;

namespace {

// The fixtures are read or copied from here, and tests write to the copies alone.
const fs::path kFixtures = fs::path(TRACELEAF_TEST_DATA) / "appledouble";

// An item "name" in a fresh folder with the fixture as its sidecar.
FSRef ItemWithSidecar(const std::string& fixture, fs::path* folderOut = nullptr)
{
    // The sidecar is tied to its item by name and place: "._" plus the item's name, in the same
    // folder. The nine bytes of "data fork" are counted again by the catalog check in
    // RealSidecarsRead.
    const fs::path folder = testsupport::MakeScratchFolder("appledouble");
    WriteFile(folder / "item", "data fork");
    fs::copy_file(kFixtures / fixture, folder / "._item");
    if (folderOut)
        *folderOut = folder;
    return RefFor(folder / "item");
}

// Sidecar and resource fork numbers are big-endian on any machine. The caller must make sure four
// bytes exist at the offset.
UInt32 Load32(const std::string& bytes, std::size_t offset)
{
    return CarbonCore::LoadBigEndian32(bytes.data() + offset);
}

}  // namespace

TEST(AppleDouble, RealSidecarsRead)
{
    // The first row can be checked by hand: its data area starts at 256 and its map at 282,
    // leaving 26 bytes of data and 50 of map in a 332-byte fork. In the last row the map starts at
    // 256, so there are no resource data, only 30 bytes of map.
    const struct {
        const char* fixture;
        const char* type;
        const char* creator;
        UInt16 flags;
        std::size_t forkLength;
        UInt32 mapOffset;   // from the resource fork's header; 0 when there is no fork data
    } fixtures[] = {
        {"nsbasic-demoPackTest.appledouble", "TEXT", "ttxt", 0x0100, 332, 282},
        {"nsbasic-NSBasic.pi.appledouble", "PRJT", "NTP1", 0x010C, 2372, 2234},
        {"nsbasic-Resource.rsrc.appledouble", "rsrc", "RSED", 0x0100, 6578, 6349},
        {"dashboard-README.md.appledouble", "TEXT", "ttxt", 0x0100, 0, 0},
        {"ctags-main.c.appledouble", "\0\0\0\0", "\0\0\0\0", 0, 0, 0},
        {"cuba-configure.appledouble", "\0\0\0\0", "\0\0\0\0", 0, 286, 256},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.fixture);
        const FSRef item = ItemWithSidecar(f.fixture);
        FinderInfo info;
        Boolean isDirectory = true;
        ASSERT_EQ(FSGetFinderInfo(&item, &info, nullptr, &isDirectory), noErr);
        EXPECT_FALSE(isDirectory);
        // The length of 4 is given because the all-zero codes would otherwise become empty
        // strings.
        EXPECT_EQ(info.file.fileType, CarbonCore::FourCharCodeFromBytes(std::string_view(f.type, 4)));
        EXPECT_EQ(info.file.fileCreator, CarbonCore::FourCharCodeFromBytes(std::string_view(f.creator, 4)));
        EXPECT_EQ(info.file.finderFlags, f.flags);

        std::string fork;
        // A sidecar without fork data still reads with noErr and gives an empty string.
        ASSERT_EQ(ReadWholeFork(item, ForkKind::Resource, fork), noErr);
        // Fatal on a mismatch, because the loads below read the first eight bytes of the fork.
        ASSERT_EQ(fork.size(), f.forkLength);
        if (f.forkLength > 0) {
            EXPECT_EQ(Load32(fork, 0), 256u);   // resource data starts at 256
            EXPECT_EQ(Load32(fork, 4), f.mapOffset);
        }
        FSCatalogInfo catalog{};
        // The sizes come from the catalog call without reading the forks, and have to agree with
        // what reading gave.
        ASSERT_EQ(FSGetCatalogInfo(&item, kFSCatInfoRsrcSizes | kFSCatInfoDataSizes, &catalog, nullptr, nullptr, nullptr),
                  noErr);
        EXPECT_EQ(catalog.rsrcLogicalSize, f.forkLength);
        EXPECT_EQ(catalog.dataLogicalSize, 9u);
    }
}

// A 26-byte header and two 12-byte descriptors end at 50, where entry 9 begins. Its 173 bytes are
// 32 of Finder info and 141 more, from 82 to 223, which the library has to carry through unread.
TEST(AppleDouble, WritingKeepsTheExtendedAttributeBlock)
{
    fs::path folder;
    const FSRef item = ItemWithSidecar("ctags-main.c.appledouble", &folder);
    const std::string before = ReadFile(folder / "._item");
    // Two separate writes go through the sidecar, first the Finder info and then the fork. The
    // flag check at the end shows that the second kept what the first stored.
    ASSERT_EQ(FSChangeFinderFlags(&item, true, kIsStationery), noErr);
    ASSERT_EQ(WriteWholeFork(item, ForkKind::Resource, "fork"), noErr);

    const std::string after = ReadFile(folder / "._item");
    // Entry 9 stays at offset 50 with its 173 bytes; past the 32 Finder bytes nothing moved.
    EXPECT_EQ(Load32(after, 26), 9u);
    EXPECT_EQ(Load32(after, 30), 50u);
    EXPECT_EQ(Load32(after, 34), 173u);
    EXPECT_EQ(after.substr(82, 141), before.substr(82, 141));
    EXPECT_EQ(after.substr(8, 16), before.substr(8, 16));   // the filler too
    EXPECT_EQ(after.substr(after.size() - 4), "fork");

    FinderInfo info;
    ASSERT_EQ(FSGetFinderInfo(&item, &info, nullptr, nullptr), noErr);
    // Equality with the single flag is enough because this fixture starts with flags of 0.
    EXPECT_EQ(info.file.finderFlags, kIsStationery);
}

// A fork is written from the caller's bytes straight into the sidecar: the file must be what
// setting the fork on the sidecar read and serializing it gives, and one left saying nothing
// must go.
TEST(AppleDouble, AWrittenForkLaysOutTheSidecarAsSerializingWould)
{
    std::array<UInt8, 32> flagged{};
    // One nonzero byte keeps the Finder info from being blank, so such a sidecar still has
    // something to say when its fork is emptied.
    flagged[8] = 0x40;
    struct Case {
        std::array<UInt8, 32> info;
        const char* oldFork;  // null: the sidecar has no fork entry
        std::string newFork;
    };
    // The cases add a fork where there was none, shrink one from 14 bytes to 3, grow one to 70000,
    // and empty one twice. With blank Finder info the emptied sidecar has to disappear, and with
    // flagged info it has to stay.
    for (const Case& c : {Case{flagged, nullptr, "new fork"}, Case{flagged, "old fork bytes", "new"},
                          Case{{}, "old", std::string(70000, 'r')}, Case{{}, "old", ""}, Case{flagged, "old", ""}}) {
        SCOPED_TRACE(c.newFork.size());
        const fs::path folder = testsupport::MakeScratchFolder("appledouble");
        WriteFile(folder / "item", "data fork");
        Files::AppleDouble before;
        before.SetFinderInfo(c.info);
        if (c.oldFork)
            before.SetResourceFork(c.oldFork);
        WriteFile(folder / "._item", before.Serialize());

        ASSERT_EQ(WriteWholeFork(RefFor(folder / "item"), ForkKind::Resource, c.newFork), noErr);

        // The expected bytes are worked out in memory from the same starting state, never from the
        // file just written, so the two ways of producing a sidecar are really compared.
        Files::AppleDouble expected = before;
        expected.SetResourceFork(c.newFork);
        if (expected.IsEmpty())
            EXPECT_FALSE(fs::exists(folder / "._item"));
        else
            EXPECT_EQ(ReadFile(folder / "._item"), expected.Serialize());
    }
}

// Blank Finder info and an empty fork together make a sidecar empty, which is the condition for
// removing the file in the test above.
TEST(AppleDouble, ParseAndSerializeRoundTrip)
{
    Files::AppleDouble file;
    std::array<UInt8, 32> info{};
    info[0] = 'A';
    file.SetFinderInfo(info);
    file.SetResourceFork("resource");
    Files::AppleDouble back;
    ASSERT_EQ(Files::AppleDouble::Parse(file.Serialize(), back), noErr);
    EXPECT_EQ(back.FinderInfo(), info);
    EXPECT_EQ(back.ResourceFork(), "resource");
    EXPECT_FALSE(back.IsEmpty());
    back.SetResourceFork("");
    back.SetFinderInfo({});
    EXPECT_TRUE(back.IsEmpty());
}

TEST(AppleDouble, MalformedSidecarsGiveAStatusAndSurvive)
{
    const std::string good = ReadFile(kFixtures / "nsbasic-demoPackTest.appledouble");
    auto patched = [&](std::size_t offset, std::string bytes) {
        std::string copy = good;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    // Descriptors are 12 bytes from 26 on: id, offset, length. The first is the Finder info, with
    // its length at 34; the second has its id at 38, offset at 42 and length at 46. A count of
    // 0x7FFF would need 393204 bytes of descriptors. Eight 0xFF bytes at 42 set offset and length
    // together, and their sum no longer fits in 32 bits. Writing id 9 at 38 repeats the first
    // entry's id. The magic 0x00051600 is that of AppleSingle, not AppleDouble.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated header", good.substr(0, 20)},
        {"wrong magic", patched(0, std::string("\x00\x05\x16\x00", 4))},
        {"version 1", patched(4, std::string("\x00\x01\x00\x00", 4))},
        {"entry count past the end", patched(24, std::string("\x7F\xFF", 2))},
        {"entry past the end", patched(42, std::string("\x00\x00\x10\x00", 4))},
        {"offset overflow", patched(42, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8))},
        {"short Finder info", patched(34, std::string("\x00\x00\x00\x10", 4))},
        {"duplicate entries", patched(38, std::string("\x00\x00\x00\x09", 4))},
        {"entry id zero", patched(26, std::string("\x00\x00\x00\x00", 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files::AppleDouble parsed;
        // The parser is tried directly first, then the same bytes are met through the file calls,
        // which have to pass its status on.
        EXPECT_EQ(Files::AppleDouble::Parse(c.bytes, parsed), ioErr);

        const fs::path folder = testsupport::MakeScratchFolder("malformed");
        WriteFile(folder / "item", "");
        WriteFile(folder / "._item", c.bytes);
        const FSRef item = RefFor(folder / "item");
        std::string fork;
        FinderInfo info;
        EXPECT_EQ(ReadWholeFork(item, ForkKind::Resource, fork), ioErr);
        EXPECT_EQ(FSGetFinderInfo(&item, &info, nullptr, nullptr), ioErr);
        // A write has to read the old sidecar first to keep its other entries. When that fails it
        // stops before touching the file, and the byte comparison below relies on this.
        EXPECT_EQ(WriteWholeFork(item, ForkKind::Resource, "new"), ioErr);
        EXPECT_EQ(FSChangeFinderFlags(&item, true, kIsInvisible), ioErr);
        EXPECT_EQ(ReadFile(folder / "._item"), c.bytes);   // nothing was lost

        // The item itself stays usable: named, listed, and deletable with its sidecar.
        EXPECT_EQ(NameOf(item), u"item");
        // Deleting goes by the sidecar's name and doesn't need its contents to parse.
        EXPECT_EQ(FSDeleteObject(&item), noErr);
        EXPECT_FALSE(fs::exists(folder / "._item"));
    }
}

TEST(AppleDouble, ASidecarThatIsNoPlainFileIsNeitherFollowedNorWaitedFor)
{
    const std::string good = ReadFile(kFixtures / "nsbasic-demoPackTest.appledouble");
    const fs::path elsewhere = testsupport::MakeScratchFolder("elsewhere");
    WriteFile(elsewhere / "real sidecar", good);
    // Following the first link would read without end, and opening a FIFO for reading waits for a
    // writer. The second link leads to a valid sidecar, so an error there shows that the link
    // itself is refused. The sparse file claims 1 << 33 bytes, 8 GiB, while taking almost no disk
    // space; its size has to be checked before anything is read, and it has a status of its own.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        OSErr status;
    } cases[] = {
        {"link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, ioErr},
        {"link to a sidecar elsewhere", [&](const fs::path& p) { fs::create_symlink(elsewhere / "real sidecar", p); },
         ioErr},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, ioErr},
        {"huge sparse file", [](const fs::path& p) { WriteFile(p, ""); fs::resize_file(p, std::uintmax_t(1) << 33); },
         fsDataTooBigErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = testsupport::MakeScratchFolder("odd-sidecar");
        WriteFile(folder / "item", "data");
        c.make(folder / "._item");
        const FSRef item = RefFor(folder / "item");
        std::string fork;
        FinderInfo info;
        EXPECT_EQ(ReadWholeFork(item, ForkKind::Resource, fork), c.status);
        EXPECT_EQ(FSGetFinderInfo(&item, &info, nullptr, nullptr), c.status);
        EXPECT_EQ(FSChangeFinderFlags(&item, true, kIsInvisible), c.status);
        // symlink_status looks at the entry itself, so a link counts as present without regard to
        // its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "._item")));  // left in place
        std::string data;
        // The data fork is the item's own file, so a sidecar that can't be used doesn't get in its
        // way.
        EXPECT_EQ(ReadWholeFork(item, ForkKind::Data, data), noErr);
        EXPECT_EQ(data, "data");
    }
    // The flag change above must not have been written through the link into the file it points
    // to.
    EXPECT_EQ(ReadFile(elsewhere / "real sidecar"), good);
}
