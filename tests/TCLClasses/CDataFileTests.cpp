// CDataFile: the data fork opened, read, written, positioned and closed; alias files opened
// through their target; folders refused.

#include "TCLClassesTestSupport.h"

#include "TCLClasses/CDataFile.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/FileHelpers.h"
#include "Files/Forks.h"
#include "HandleBytes.h"

using namespace tclclassestest;

namespace {

class CDataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("cdatafile");
        // Must follow the creation of the folder, because a file reference can only be made for an
        // existing item.
        mFolderRef = RefFor(mFolder);
    }

    fs::path mFolder;
    CFileSpec mFolderRef;
};

}  // namespace

TEST_F(CDataFileTest, CreateWriteReadAndClose)
{
    CDataFile file;
    // The file is named by parent folder and name, since it does not exist yet.
    file.Specify(mFolderRef, u"data", true);
    file.CreateNew(FOUR_CHAR_CODE("QVXe"), FOUR_CHAR_CODE("TEXT"));
    EXPECT_FALSE(file.IsOpen());

    file.Open(fsRdWrPerm);
    ASSERT_TRUE(file.IsOpen());
    file.WriteSome("hello world", 11);
    EXPECT_EQ(file.GetMark(), 11);
    EXPECT_EQ(file.GetLength(), 11);

    // Offset 6 skips "hello " and its space, so the next five bytes are "world".
    file.SetMark(6, fsFromStart);
    char word[5] = {};
    file.ReadSome(word, 5);
    EXPECT_EQ(std::string(word, 5), "world");

    // Reading past the end fails with the end-of-file status.
    file.SetMark(-2, fsFromLEOF);
    // The mark is at 9 of 11, so two bytes are left and a request for four cannot be met.
    char tail[4] = {};
    EXPECT_EQ(ThrownStatus([&] { file.ReadSome(tail, 4); }), eofErr);

    // The mark is no longer at the start after the failed read, yet ReadAll must return the whole
    // file. The caller owns the handle it returns.
    Handle all = file.ReadAll();
    EXPECT_EQ(HandleBytes(all), "hello world");
    DisposeHandle(all);

    // WriteAll leaves exactly the handle's bytes.
    Handle shorter = nullptr;
    ASSERT_EQ(PtrToHand("bye", &shorter, 3), noErr);
    file.WriteAll(shorter);
    DisposeHandle(shorter);
    // Three bytes replace eleven, so the old tail "lo world" must be cut off rather than left
    // behind.
    EXPECT_EQ(file.GetLength(), 3);

    // Cuts "bye" to its first byte, which the check after closing finds on disk.
    file.SetLength(1);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(testsupport::ReadFileBytes(mFolder / "data"), "b");

    // The data operations of a closed file fail with the File Manager's status.
    EXPECT_NE(ThrownStatus([&] { file.GetLength(); }), 0);
    EXPECT_NE(ThrownStatus([&] { file.WriteSome("x", 1); }), 0);
    // A null buffer gives paramErr exactly, while the two calls above may fail with any status.
    EXPECT_EQ(ThrownStatus([&] { file.ReadSome(nullptr, 4); }), paramErr);
}

TEST_F(CDataFileTest, ReopeningReadsWhatWasWritten)
{
    testsupport::WriteFileBytes(mFolder / "kept", "first");
    CDataFile file;
    file.Specify((mFolder / "kept").string(), true);
    file.Open(fsRdPerm);
    file.Open(fsRdPerm);  // opening again closes first
    Handle all = file.ReadAll();
    EXPECT_EQ(HandleBytes(all), "first");
    DisposeHandle(all);
    // The file was opened for reading only, so a write must fail even though the file is open.
    EXPECT_NE(ThrownStatus([&] { file.WriteSome("x", 1); }), 0);
}

TEST_F(CDataFileTest, AliasFilesOpenTheirTargetAndFoldersAreRefused)
{
    testsupport::WriteFileBytes(mFolder / "target", "target bytes");
    testsupport::WriteFileBytes(mFolder / "alias", "");
    const FSRef target = RefFor(mFolder / "target");
    const FSRef aliasFile = RefFor(mFolder / "alias");
    AliasHandle record = nullptr;
    ASSERT_EQ(FSNewAlias(&aliasFile, &target, &record), noErr);
    // Makes the alias file by hand: the alias record's bytes go into its data fork, and the Finder
    // flag set below marks it as an alias.
    ASSERT_EQ(WriteWholeFork(aliasFile, ForkKind::Data,
                             std::string(reinterpret_cast<const char*>(*record),
                                         std::size_t(GetHandleSize(reinterpret_cast<Handle>(record))))),
              noErr);
    // The record can go as soon as its bytes are in the file; opening the alias reads them from
    // there.
    DisposeHandle(reinterpret_cast<Handle>(record));
    ASSERT_EQ(FSChangeFinderFlags(&aliasFile, true, kIsAlias), noErr);

    CDataFile file;
    file.Specify(CFileSpec(aliasFile), true);
    file.Open(fsRdPerm);
    Handle all = file.ReadAll();
    EXPECT_EQ(HandleBytes(all), "target bytes");
    DisposeHandle(all);
    // After opening, the file object names the target and no longer the alias file it was given.
    EXPECT_TRUE(SameItem(file.GetFileSpec(), target));

    CDataFile folder;
    folder.Specify(mFolderRef, true);
    EXPECT_EQ(ThrownStatus([&] { folder.Open(fsRdPerm); }), paramErr);
    EXPECT_FALSE(folder.IsOpen());

    CDataFile missing;
    // Naming a missing file succeeds. Only Open reports it, and the object stays closed after the
    // failure.
    missing.Specify(mFolderRef, u"missing", true);
    EXPECT_EQ(ThrownStatus([&] { missing.Open(fsRdPerm); }), fnfErr);
    EXPECT_FALSE(missing.IsOpen());
}
