// Forks: reading and writing with every position mode, end of file, sizes, permissions, and
// the resource fork stored in the sidecar.

#include "FilesTestSupport.h"

#include "Files/Forks.h"

#include <cstring>

using namespace filestest;

namespace {

struct ForkFixture : ::testing::Test {
    // Members are initialised in the order they are declared, so folder must stay ahead of parent,
    // whose FSRef is made from it.
    fs::path folder = testsupport::MakeScratchFolder("forks");
    FSRef parent = RefFor(folder);
    FSRef file{};
    HFSUniStr255 resourceName{};

    void SetUp() override
    {
        ASSERT_EQ(CreateFile(parent, u"file", &file), noErr);
        ASSERT_EQ(FSGetResourceForkName(&resourceName), noErr);
    }

    FSIORefNum Open(bool resource, SInt8 permission)
    {
        FSIORefNum refNum = 0;
        // A length of 0 with a null name picks the data fork, while the name fetched in SetUp
        // picks the resource fork. The check is EXPECT_EQ because ASSERT_EQ can't be used in a
        // function that returns a value, so after a failed open the test goes on with whatever
        // refNum holds.
        EXPECT_EQ(FSOpenFork(&file, resource ? resourceName.length : 0, resource ? resourceName.unicode : nullptr,
                             permission, &refNum),
                  noErr);
        return refNum;
    }
};

}  // namespace

TEST_F(ForkFixture, PositionModesAndEndOfFile)
{
    for (bool resource : {false, true}) {
        SCOPED_TRACE(resource ? "resource fork" : "data fork");
        const FSIORefNum fork = Open(resource, fsRdWrPerm);
        ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, 10, "0123456789", nullptr), noErr);

        // The rows run in order on one open fork, each starting from the mark the row before it
        // left. The first leaves the mark at 5, so fsAtMark reads bytes 5 and 6 and leaves 7;
        // fsFromMark with -3 then starts at 4 and ends at 6. In the last row nothing is read, yet
        // the mark moves to 20, past the ten bytes.
        const struct {
            UInt16 mode;
            SInt64 offset;
            ByteCount request;
            OSErr status;
            std::string bytes;
            SInt64 markAfter;
        } steps[] = {
            {fsFromStart, 2, 3, noErr, "234", 5},
            {fsAtMark, 0, 2, noErr, "56", 7},
            {fsFromMark, -3, 2, noErr, "45", 6},
            {fsFromLEOF, -2, 5, eofErr, "89", 10},   // the bytes there come back with eofErr
            {fsFromStart, 20, 1, eofErr, "", 20},
        };
        for (const auto& step : steps) {
            char buffer[16] = {};
            ByteCount actual = 99;
            EXPECT_EQ(FSReadFork(fork, step.mode, step.offset, step.request, buffer, &actual), step.status);
            EXPECT_EQ(std::string(buffer, actual), step.bytes);
            SInt64 mark = -1;
            EXPECT_EQ(FSGetForkPosition(fork, &mark), noErr);
            EXPECT_EQ(mark, step.markAfter);
        }
        char buffer[4];
        EXPECT_EQ(FSReadFork(fork, fsFromStart, -1, 1, buffer, nullptr), posErr);
        // Setting the position is stricter than reading at one: 11 is one past the end of ten
        // bytes and is refused, though the read above went to 20.
        EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 11), eofErr);

        SInt64 size = 0;
        ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 4), noErr);
        ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
        EXPECT_EQ(size, 4);
        EXPECT_EQ(FSCloseFork(fork), noErr);
        EXPECT_EQ(FSCloseFork(fork), rfNumErr);

        // Read through the FSRef once the fork is closed, which shows that the cut to four bytes
        // outlasts the open path.
        std::string whole;
        ASSERT_EQ(ReadWholeFork(file, resource ? ForkKind::Resource : ForkKind::Data, whole), noErr);
        EXPECT_EQ(whole, "0123");
    }
    EXPECT_TRUE(fs::exists(folder / "._file"));
    EXPECT_EQ(fs::file_size(folder / "file"), 4u);
}

TEST_F(ForkFixture, PermissionsAndSharing)
{
    const FSIORefNum reader = Open(false, fsRdPerm);
    EXPECT_EQ(FSWriteFork(reader, fsFromStart, 0, 1, "x", nullptr), wrPermErr);
    // An open reader doesn't keep a writer out, but once fsRdWrPerm is held a second writer is
    // turned away, even one asking for shared permission. Deleting the file or replacing its whole
    // data fork is refused as well while these paths are open.
    const FSIORefNum writer = Open(false, fsRdWrPerm);
    FSIORefNum second = 0;
    EXPECT_EQ(FSOpenFork(&file, 0, nullptr, fsRdWrPerm, &second), opWrErr);
    EXPECT_EQ(FSOpenFork(&file, 0, nullptr, fsRdWrShPerm, &second), opWrErr);
    EXPECT_EQ(FSDeleteObject(&file), fBsyErr);
    EXPECT_EQ(WriteWholeFork(file, ForkKind::Data, "x"), opWrErr);
    FSCloseFork(writer);
    FSCloseFork(reader);

    const FSIORefNum sharedA = Open(true, fsRdWrShPerm);
    const FSIORefNum sharedB = Open(true, fsRdWrShPerm);
    ASSERT_EQ(FSWriteFork(sharedA, fsFromStart, 0, 3, "abc", nullptr), noErr);
    char buffer[3];
    ASSERT_EQ(FSReadFork(sharedB, fsFromStart, 0, 3, buffer, nullptr), noErr);   // one fork, two paths
    EXPECT_EQ(std::string(buffer, 3), "abc");
    FSCloseFork(sharedA);
    FSCloseFork(sharedB);
    // With its paths closed the file can go, and its sidecar must go with it.
    EXPECT_EQ(FSDeleteObject(&file), noErr);
    EXPECT_FALSE(fs::exists(folder / "._file"));
}

TEST_F(ForkFixture, ForkNamesCreateAndDelete)
{
    FSIORefNum fork = 0;
    const std::u16string bogus = u"bogus";
    EXPECT_EQ(FSOpenFork(&file, bogus.size(), reinterpret_cast<const UniChar*>(bogus.data()), fsRdPerm, &fork),
              errFSForkNotFound);
    EXPECT_EQ(FSOpenFork(&parent, 0, nullptr, fsRdPerm, &fork), notAFileErr);

    // A plain file has its data fork from the start, so creating that one reports errFSForkExists.
    // The resource fork can be created, and once it holds bytes a second create is refused.
    EXPECT_EQ(FSCreateFork(&file, 0, nullptr), errFSForkExists);
    EXPECT_EQ(FSCreateFork(&file, resourceName.length, resourceName.unicode), noErr);
    ASSERT_EQ(WriteWholeFork(file, ForkKind::Resource, "bytes"), noErr);
    EXPECT_TRUE(fs::exists(folder / "._file"));
    EXPECT_EQ(FSCreateFork(&file, resourceName.length, resourceName.unicode), errFSForkExists);
    EXPECT_EQ(FSDeleteFork(&file, resourceName.length, resourceName.unicode), noErr);
    EXPECT_FALSE(fs::exists(folder / "._file"));   // nothing left in it

    WriteFile(folder / "file", "data");
    // Deleting the data fork empties the file instead of removing it: the four bytes go and a file
    // of size 0 stays.
    EXPECT_EQ(FSDeleteFork(&file, 0, nullptr), noErr);
    EXPECT_EQ(fs::file_size(folder / "file"), 0u);
}

TEST_F(ForkFixture, WholeForks)
{
    // Starts at -1 so that the 0 has to come from the call. Asking for the size of a resource fork
    // that holds nothing succeeds and must not leave a sidecar behind.
    SInt64 size = -1;
    ASSERT_EQ(GetWholeForkSize(file, ForkKind::Resource, size), noErr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(fs::exists(folder / "._file"));

    ASSERT_EQ(WriteWholeFork(file, ForkKind::Resource, std::string(1000, 'r')), noErr);
    ASSERT_EQ(GetWholeForkSize(file, ForkKind::Resource, size), noErr);
    EXPECT_EQ(size, 1000);
    ASSERT_EQ(WriteWholeFork(file, ForkKind::Data, "data"), noErr);
    ASSERT_EQ(GetWholeForkSize(file, ForkKind::Data, size), noErr);
    EXPECT_EQ(size, 4);

    // An empty resource fork with zero Finder information leaves nothing worth a sidecar.
    ASSERT_EQ(WriteWholeFork(file, ForkKind::Resource, ""), noErr);
    EXPECT_FALSE(fs::exists(folder / "._file"));

    std::string bytes;
    EXPECT_EQ(ReadWholeFork(parent, ForkKind::Data, bytes), notAFileErr);
}
