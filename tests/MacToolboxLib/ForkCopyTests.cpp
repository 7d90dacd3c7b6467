// Copying one fork of a file into a file of another folder.

#include "MacToolboxLib/ForkCopy.h"

#include "FileSpecTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace filespecs;
namespace fs = std::filesystem;

namespace {

HFSUniStr255 ResourceForkName()
{
    HFSUniStr255 name{};
    FSGetResourceForkName(&name);
    return name;
}

void WriteResourceFork(const CFileSpec& file, const std::string& bytes)
{
    const HFSUniStr255 fork = ResourceForkName();
    const OSErr created = FSCreateFork(&file, fork.length, fork.unicode);
    ASSERT_TRUE(created == noErr || created == errFSForkExists);
    FSIORefNum refNum = 0;
    ASSERT_EQ(FSOpenFork(&file, fork.length, fork.unicode, fsRdWrPerm, &refNum), noErr);
    ASSERT_EQ(FSSetForkSize(refNum, fsFromStart, 0), noErr);
    ASSERT_EQ(FSWriteFork(refNum, fsFromStart, 0, bytes.size(), bytes.data(), nullptr), noErr);
    ASSERT_EQ(FSCloseFork(refNum), noErr);
}

std::string ReadResourceFork(const CFileSpec& file)
{
    const HFSUniStr255 fork = ResourceForkName();
    FSIORefNum refNum = 0;
    if (FSOpenFork(&file, fork.length, fork.unicode, fsRdPerm, &refNum) != noErr)
        return "<cannot open>";
    SInt64 size = 0;
    FSGetForkSize(refNum, &size);
    std::string bytes(std::size_t(size), '\0');
    ByteCount read = 0;
    FSReadFork(refNum, fsFromStart, 0, bytes.size(), bytes.data(), &read);
    FSCloseFork(refNum);
    return bytes;
}

class ForkCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeScratchFolder("forks");
        fs::create_directory(mRoot / "Out");
        // Larger than one transfer buffer, so the copy takes several rounds.
        mData.resize(100000);
        for (std::size_t i = 0; i < mData.size(); ++i)
            mData[i] = char('a' + i % 26);
        testsupport::WriteFileBytes(mRoot / "source", mData);
        mSource = SpecOf(mRoot / "source");
        WriteResourceFork(mSource, "resource bytes");
    }

    fs::path mRoot;
    std::string mData;
    CFileSpec mSource;
};

TEST_F(ForkCopyTest, TheDataForkGoesIntoANewFile)
{
    CopyDataFork(mSource, SpecOf(mRoot / "Out"), UniName(u"copy"));
    EXPECT_EQ(testsupport::ReadFileBytes(mRoot / "Out" / "copy"), mData);
    EXPECT_EQ(ReadResourceFork(SpecOf(mRoot / "Out" / "copy")), "");
}

TEST_F(ForkCopyTest, AnExistingFileEndsExactlyAsLongAsTheSourceFork)
{
    testsupport::WriteFileBytes(mRoot / "Out" / "copy", std::string(200000, 'z'));
    CopyDataFork(mSource, SpecOf(mRoot / "Out"), UniName(u"copy"));
    EXPECT_EQ(testsupport::ReadFileBytes(mRoot / "Out" / "copy"), mData);
}

TEST_F(ForkCopyTest, TheResourceForkReplacesTheDestinationsAndLeavesItsDataAlone)
{
    testsupport::WriteFileBytes(mRoot / "Out" / "copy", "keep me");
    WriteResourceFork(SpecOf(mRoot / "Out" / "copy"), "an older and longer resource fork");
    CopyResourceFork(mSource, SpecOf(mRoot / "Out"), UniName(u"copy"));
    EXPECT_EQ(ReadResourceFork(SpecOf(mRoot / "Out" / "copy")), "resource bytes");
    EXPECT_EQ(testsupport::ReadFileBytes(mRoot / "Out" / "copy"), "keep me");
}

TEST_F(ForkCopyTest, FailuresAreThrown)
{
    testsupport::WriteFileBytes(mRoot / "doomed", "x");
    const CFileSpec doomed = SpecOf(mRoot / "doomed");
    fs::remove(mRoot / "doomed");
    EXPECT_EQ(Thrown([&] { CopyResourceFork(doomed, SpecOf(mRoot / "Out"), UniName(u"c")); }), fnfErr);
    EXPECT_NE(Thrown([&] { CopyDataFork(mSource, SpecOf(mRoot / "Out" / "missing"), UniName(u"c")); }), 0);
    EXPECT_EQ(Thrown([&] { CopyDataFork(mSource, mSource, UniName(u"c")); }), errFSNotAFolder);
    EXPECT_EQ(Thrown([&] { CopyDataFork(mSource, SpecOf(mRoot / "Out"), UniName(u"")); }), bdNamErr);
}

}  // namespace
