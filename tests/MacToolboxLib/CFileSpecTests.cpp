// File references: names, paths, catalog information, children, ordering and the Trash.

#include "FileSpecTestSupport.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/FSRefCodec.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

using namespace filespecs;
namespace fs = std::filesystem;

namespace {

// Checks CFileSpec against real items: a text file and a subfolder made anew for each test, with
// references to the file and its parent ready in the fixture. Many tests set something through one
// route and read it through another, such as the class on one side and the file system calls on
// the other. Failures are compared as the status that Thrown catches, where noErr means that
// nothing was thrown. One test stands outside the fixture because it needs two mounted file
// systems, and the last one moves a folder to the user's Trash.
class CFileSpecTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("filespec");
        // The accented letters take more than one byte in UTF-8 but one unit each in UTF-16, so a
        // mix-up of encodings shows in the name tests.
        testsupport::WriteFileBytes(mFolder / u8"Résumé.txt", "text");
        fs::create_directory(mFolder / "Sub");
        // The references are taken only now, when the items they name exist.
        mFolderSpec = SpecOf(mFolder);
        mFileSpec = SpecOf(mFolder / u8"Résumé.txt");
    }

    fs::path mFolder;
    CFileSpec mFolderSpec;
    CFileSpec mFileSpec;
};

TEST_F(CFileSpecTest, AnAllZeroReferenceNamesNothing)
{
    const CFileSpec none;
    // Questions with a natural "no" or empty answer do not throw for such a reference; the calls
    // below, which would need a real item, do.
    EXPECT_FALSE(none.IsFolder());
    EXPECT_FALSE(none.Exists(u"Sub"));
    EXPECT_TRUE(none.GetURL().isEmpty());
    TCLString name;
    EXPECT_EQ(Thrown([&] { none.GetName(name); }), nsvErr);
    EXPECT_EQ(Thrown([&] { none.GetNodeID(); }), nsvErr);
    // Only some failure is required here, not a particular status. Such a reference is therefore
    // no use as a map key beside real ones.
    EXPECT_NE(Thrown([&] { (void)(none < mFileSpec); }), 0);
}

TEST_F(CFileSpecTest, NamesPathAndURLAgree)
{
    HFSUniStr255 catalogName{};
    TCLString name;
    QString platformName;
    mFileSpec.GetName(catalogName);
    mFileSpec.GetName(name);
    mFileSpec.GetName(platformName);
    EXPECT_EQ(name, u"Résumé.txt");
    // The three overloads fill a counted catalog name, a UTF-16 string and a QString; all must
    // hold the same characters.
    EXPECT_EQ(ToTCLString(catalogName), name);
    EXPECT_EQ(platformName, QString::fromStdU16String(name));

    EXPECT_EQ(mFileSpec.GetPath(), (mFolder / u8"Résumé.txt").string());
    EXPECT_EQ(mFileSpec.GetURL(), QUrl::fromLocalFile(QString::fromStdString(mFileSpec.GetPath())));
    // Going to a URL and back is judged by the item reached, not by comparing the references byte
    // for byte.
    EXPECT_TRUE(SameItem(CFileSpec(mFileSpec.GetURL()), mFileSpec));
    EXPECT_TRUE(SameItem(CFileSpec(mFolderSpec.GetNSURL()), mFolderSpec));
}

TEST_F(CFileSpecTest, AURLOfNoItemThrowsAndAnEmptyURLNamesNothing)
{
    EXPECT_EQ(Thrown([&] { CFileSpec(QUrl::fromLocalFile(QString::fromStdString((mFolder / "gone").string()))); }),
              fnfErr);
    EXPECT_FALSE(CFileSpec(QUrl()).IsFolder());
}

TEST_F(CFileSpecTest, APathBeyondTheBufferFails)
{
    fs::path deep = mFolder;
    // Each turn adds 201 characters, a separator and a 200 character name. The names stay under
    // the usual limit of 255, and the path ends at 3300 at most, still under Linux's 4096, so the
    // folders themselves can be made.
    while (deep.string().size() < 3100)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    EXPECT_EQ(Thrown([&] { SpecOf(deep).GetPath(); }), pathTooLongErr);
}

TEST_F(CFileSpecTest, ChildrenAreMadeOnlyWhenTheyExist)
{
    struct Case {
        const char* what;
        CFileSpec parent;
        TCLString name;
        long status;
    };
    const Case cases[] = {
        {"existing folder", mFolderSpec, u"Sub", noErr},
        {"existing file", mFolderSpec, u"Résumé.txt", noErr},
        {"missing child", mFolderSpec, u"Nope", fnfErr},
        {"child of a file", mFileSpec, u"Sub", errFSNotAFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Thrown([&] { c.parent.Make(c.name); }), c.status);
        // Exists must agree with Make in each case, yet answer false where Make throws, even when
        // the parent is a file.
        EXPECT_EQ(c.parent.Exists(c.name), c.status == noErr);
    }
    // The name is given as a narrow string here, and must lead to the same item as the UTF-16 form
    // in the table.
    EXPECT_TRUE(SameItem(mFolderSpec.Make("Résumé.txt"), mFileSpec));
    EXPECT_TRUE(mFolderSpec.Make(u"Sub").IsFolder());
    EXPECT_FALSE(mFileSpec.IsFolder());
}

TEST_F(CFileSpecTest, ParentsEndAboveTheVolumeRoot)
{
    EXPECT_TRUE(SameItem(mFileSpec.GetParent(), mFolderSpec));
    const CFileSpec root = SpecOf("/");
    const CFileSpec aboveRoot = root.GetParent();
    // Asking for the parent of the root is no error: it gives the null reference, so a walk
    // upwards can end on that test.
    EXPECT_TRUE(Files::IsNullRef(aboveRoot));
    EXPECT_EQ(root.GetNodeID(), fsRtDirID);
    EXPECT_EQ(mFileSpec.GetVolume(), kFSRootVolumeRefNum);
}

TEST_F(CFileSpecTest, DatesCountSecondsSince1904AndKeepTheFractionAsPointsInTime)
{
    // 1 January 2001 00:00:00.5 UTC.
    const timespec times[2] = {{978307200, 500000000}, {978307200, 500000000}};
    // The first entry is the access time and the second the modification time; both are set so
    // that the expected values are fixed.
    ASSERT_EQ(::utimensat(AT_FDCWD, (mFolder / u8"Résumé.txt").c_str(), times, 0), 0);
    // 978307200 seconds since 1970 plus the 2082844800 between 1904 and 1970 make 3061152000; the
    // half second is dropped. The result is too large for a signed 32-bit integer.
    EXPECT_EQ(mFileSpec.GetModificationDate(), 3061152000);
    // The same moment in milliseconds, 978307200 * 1000 + 500, keeps the half second.
    EXPECT_EQ(mFileSpec.GetModificationNSDate(), QDateTime::fromMSecsSinceEpoch(978307200500LL, Qt::UTC));
    // The creation date is whatever the file system kept, but never after the last change.
    EXPECT_LE(mFileSpec.GetCreationNSDate().toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
}

TEST_F(CFileSpecTest, FinderInformationRoundTrips)
{
    // Reads the whole record first and changes three fields, so that writing it back keeps the
    // rest.
    FinderInfo info = mFileSpec.GetFinderInfo();
    info.file.fileType = FOUR_CHAR_CODE("TEXT");
    info.file.fileCreator = FOUR_CHAR_CODE("ttxt");
    info.file.finderFlags = kIsStationery;
    mFileSpec.SetFinderInfo(info);
    EXPECT_EQ(mFileSpec.GetFinderInfo().file.fileCreator, FOUR_CHAR_CODE("ttxt"));
    EXPECT_TRUE(mFileSpec.IsStationaryPad());

    OSType type = 0, creator = 0;
    // For a plain file the codes come from the Finder information just written, where the bundles
    // of the Finder tests take theirs from Info.plist.
    GetFileTypeAndCreator(&mFileSpec, &type, &creator);
    EXPECT_EQ(type, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(creator, FOUR_CHAR_CODE("ttxt"));

    ExtendedFinderInfo extended = mFileSpec.GetFinderXInfo();
    extended.file.putAwayFolderID = 1234;
    mFileSpec.SetFinderXInfo(extended);
    EXPECT_EQ(mFileSpec.GetFinderXInfo().file.putAwayFolderID, 1234);
    EXPECT_FALSE(mFolderSpec.IsStationaryPad());
}

TEST_F(CFileSpecTest, PermissionsAreThePosixMode)
{
    // The mode includes the file type bits as well as the permissions, as st_mode does.
    mFileSpec.SetPermissions(S_IFREG | 0640);
    // The mask removes the type bits: 0100640 & 07777 is 0640.
    EXPECT_EQ(mFileSpec.GetPermissions() & 07777, 0640);
    EXPECT_TRUE(S_ISREG(mFileSpec.GetPermissions()));
    struct stat st {};
    ASSERT_EQ(::stat((mFolder / u8"Résumé.txt").c_str(), &st), 0);
    // Asks the file system directly, so a value merely remembered by the object would not pass.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CFileSpecTest, OrderingIsByItemIdentity)
{
    const CFileSpec sub = mFolderSpec.Make(u"Sub");
    const CFileSpec again = SpecOf(mFolder / u8"Résumé.txt");
    // Exactly one of the two must hold. Which one is left open, since it depends on the identities
    // the file system hands out.
    EXPECT_NE(mFileSpec < sub, sub < mFileSpec);
    // Neither is less than the other, which is how std::map recognises equal keys, although the
    // references were made separately.
    EXPECT_FALSE(mFileSpec < again);
    EXPECT_FALSE(again < mFileSpec);

    std::map<CFileSpec, int> items;
    items[mFileSpec] = 1;
    items[again] = 2;
    items[sub] = 3;
    EXPECT_EQ(items.size(), 2u);
    // The second assignment found the entry of the first and overwrote its 1, instead of adding a
    // key.
    EXPECT_EQ(items[mFileSpec], 2);
}

TEST(CFileSpecVolumes, ItemsWithOneNodeIDOnTwoFileSystemsAreTwoKeys)
{
    // The roots of proc and sysfs are both inode 1, on two different devices.
    CFileSpec proc, sys;
    // The order of the conditions matters: the node IDs are read only once both references were
    // made, as GetNodeID throws for an empty one.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>("/proc"), &proc, nullptr) != noErr
        || FSPathMakeRef(reinterpret_cast<const UInt8*>("/sys"), &sys, nullptr) != noErr
        || proc.GetNodeID() != sys.GetNodeID())
        GTEST_SKIP() << "no two file systems with the same root node number here";
    EXPECT_TRUE((proc < sys) || (sys < proc));
    std::map<CFileSpec, int> items{{proc, 1}, {sys, 2}};
    // The map would silently drop the second pair if the order looked at the node ID alone.
    EXPECT_EQ(items.size(), 2u);
}

TEST_F(CFileSpecTest, OnlyItemsInsideTheTrashAreInTheTrash)
{
    fs::create_directories(mFolder / "Bin" / "Inner");
    testsupport::WriteFileBytes(mFolder / "Bin" / "Inner" / "deep.txt", "x");
    const CFileSpec bin = SpecOf(mFolder / "Bin");
    CFileSpec trashed;
    // The item's new place is returned in trashed, which the checks below use instead of bin.
    ASSERT_EQ(Files::MoveToTrash(&bin, &trashed), noErr);
    CFileSpec trash;
    // The folder is looked up after the move and with kDontCreateFolder, so it must exist by now.
    ASSERT_EQ(FSFindFolder(kUserDomain, kTrashFolderType, kDontCreateFolder, &trash), noErr);

    EXPECT_FALSE(trash.IsInTrash());
    EXPECT_TRUE(trashed.IsInTrash());
    // Two levels below the trashed folder, so looking only at the direct parent would not be
    // enough.
    EXPECT_TRUE(trashed.Make(u"Inner").Make(u"deep.txt").IsInTrash());
    EXPECT_FALSE(mFileSpec.IsInTrash());
    // A reference to nothing throws here instead of answering false, unlike IsFolder.
    EXPECT_EQ(Thrown([] { CFileSpec().IsInTrash(); }), nsvErr);
}

}  // namespace
