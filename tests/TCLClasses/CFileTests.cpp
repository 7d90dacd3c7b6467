// CFile: the ways of specifying a file, the questions answered before the file exists, and
// the changes made to the item.

#include "TCLClassesTestSupport.h"

#include "TCLClasses/CFile.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"

#include <cctype>
#include <functional>

using namespace tclclassestest;

namespace {

// Shows the state the base class keeps to itself.
class ProbeFile : public CFile {
public:
    bool AllowsInteraction() const { return mAllowInteraction; }
    bool Resolved() const { return mResolved; }
    // Sets the flag by hand, so a test can tell that a later Specify cleared it without first
    // having to resolve an alias.
    void PretendResolved() { mResolved = true; }
    const CAEDesc& Desc() const { return mFileDesc; }
};

class CFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("cfile");
        // The reference can be made only once the folder exists, because RefFor turns a path into
        // an FSRef and that fails for a missing item.
        mFolderRef = RefFor(mFolder);
    }

    fs::path mFolder;
    CFileSpec mFolderRef;
};

}  // namespace

TEST_F(CFileTest, FolderAndNameBeforeAndAfterCreation)
{
    CFile file;
    // An object that was given no specification answers false here instead of throwing.
    EXPECT_FALSE(file.ExistsOnDisk());
    // Folder reference plus name can describe an item that isn't there yet. That is why the name
    // and parent are known below while GetFileSpec, which needs an FSRef to the item itself, still
    // throws.
    file.Specify(mFolderRef, u"new file.txt", false);

    EXPECT_FALSE(file.ExistsOnDisk());
    EXPECT_FALSE(file.IsFileInTrash());
    TCLString name;
    file.GetName(name);
    EXPECT_EQ(name, u"new file.txt");
    QString platformName;
    file.GetName(platformName);
    EXPECT_EQ(platformName, QString("new file.txt"));
    EXPECT_TRUE(SameItem(file.GetParent(), mFolderRef));
    EXPECT_NE(ThrownStatus([&] { file.GetFileSpec(); }), 0);

    const OSType creator = FOUR_CHAR_CODE("QVXe");
    const OSType type = FOUR_CHAR_CODE("osas");
    file.CreateNew(creator, type);
    EXPECT_TRUE(file.ExistsOnDisk());
    EXPECT_TRUE(fs::exists(mFolder / "new file.txt"));
    EXPECT_EQ(file.GetFileType(), type);
    EXPECT_EQ(file.GetCreator(), creator);
    EXPECT_TRUE(SameItem(file.GetFileSpec(), RefFor(mFolder / "new file.txt")));
    // Creating over an existing file has to fail with dupFNErr, not replace the file.
    EXPECT_EQ(ThrownStatus([&] { file.CreateNew(creator, type); }), dupFNErr);
}

TEST_F(CFileTest, EverySpecificationForgetsResolutionAndSetsInteraction)
{
    testsupport::WriteFileBytes(mFolder / "item", "x");
    const CFileSpec item = RefFor(mFolder / "item");
    const std::string path = (mFolder / "item").string();
    CAEDesc desc;
    // The size is that of the FSRef part alone, so the descriptor holds a plain reference and
    // nothing that CFileSpec might add to it.
    desc.Set(typeFSRef, static_cast<const FSRef*>(&item), Size(sizeof(FSRef)));

    struct Case {
        const char* label;
        std::function<void(ProbeFile&)> specify;
        bool allowsInteraction;
    };
    // The first three forms name a whole item and end with interaction allowed although false is
    // passed. The folder-and-name forms keep the argument: false gives false, and the last row
    // passes true to show that the result follows the argument and not the form.
    const Case cases[] = {
        {"reference", [&](ProbeFile& f) { f.Specify(item, false); }, true},
        {"path", [&](ProbeFile& f) { f.Specify(path, false); }, true},
        {"descriptor", [&](ProbeFile& f) { f.Specify(static_cast<const CAEDescReader&>(desc), false); }, true},
        {"HFS name", [&](ProbeFile& f) { f.Specify(mFolderRef, Name(u"item"), false); }, false},
        {"UTF-16 name", [&](ProbeFile& f) { f.Specify(mFolderRef, TCLString(u"item"), false); }, false},
        {"platform-string name", [&](ProbeFile& f) { f.Specify(mFolderRef, QString("item"), false); }, false},
        {"named, interaction allowed", [&](ProbeFile& f) { f.Specify(mFolderRef, Name(u"item"), true); }, true},
    };
    for (const Case& c : cases) {
        ProbeFile file;
        // Starts from true, since a fresh object could pass the check below without Specify having
        // reset anything.
        file.PretendResolved();
        c.specify(file);
        EXPECT_FALSE(file.Resolved()) << c.label;
        EXPECT_EQ(file.AllowsInteraction(), c.allowsInteraction) << c.label;
        EXPECT_TRUE(SameItem(file.GetFileSpec(), item)) << c.label;
    }
}

TEST_F(CFileTest, SpecifyFromDescriptorsAndOtherFiles)
{
    testsupport::WriteFileBytes(mFolder / "doc", "x");
    const FSRef doc = RefFor(mFolder / "doc");
    ProbeFile original;
    original.Specify(CFileSpec(doc), true);

    ProbeFile asURL;
    // The flag chooses how the item travels between the two objects: true hands it over as a file
    // URL, false in the FSRef form the original was specified with. Both must lead to the same
    // item.
    asURL.Specify(&original, true);
    EXPECT_EQ(asURL.Desc().GetType(), typeFileURL);
    EXPECT_TRUE(SameItem(asURL.GetFileSpec(), doc));

    ProbeFile asIs;
    asIs.Specify(&original, false);
    EXPECT_EQ(asIs.Desc().GetType(), typeFSRef);
    EXPECT_TRUE(SameItem(asIs.GetFileSpec(), doc));

    // Its own descriptor, directly or through a view, leaves the specification as it is.
    asURL.Specify(asURL.Desc(), false);
    // The argument is a separate object this time, so a test for being handed the very same
    // descriptor would not notice that the data is its own.
    asURL.Specify(CAEDescReader(asURL.Desc()), false);
    EXPECT_TRUE(SameItem(asURL.GetFileSpec(), doc));

    // An empty descriptor wipes the specification: the type becomes typeNull and the object again
    // answers that nothing exists.
    asURL.Specify(CAEDescReader(), true);
    EXPECT_EQ(asURL.Desc().GetType(), typeNull);
    EXPECT_FALSE(asURL.ExistsOnDisk());

    ProbeFile missing;
    // A path must lead to an existing item, unlike a folder and name, so a missing one throws at
    // once. The cast on the next line picks the CFile overload for the null pointer, which is
    // refused with paramErr.
    EXPECT_EQ(ThrownStatus([&] { missing.Specify((mFolder / "nothing").string(), true); }), fnfErr);
    EXPECT_EQ(ThrownStatus([&] { missing.Specify(static_cast<const CFile*>(nullptr), true); }), paramErr);
}

TEST_F(CFileTest, TempFileWithoutANameGetsOne)
{
    CFile file;
    file.SpecifyTempFile(kOnAppropriateDisk, TCLString());
    TCLString name;
    file.GetName(name);
    const TCLString prefix = u"QVX TempFile ";
    // Must be strictly longer and must stop the test: with nothing after the prefix the loop below
    // would check nothing, and with a shorter name substr would throw.
    ASSERT_GT(name.size(), prefix.size());
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    // The range check comes first because isdigit is defined only for unsigned char values and
    // EOF, while a UTF-16 unit can be far larger.
    for (char16_t unit : name.substr(prefix.size()))
        EXPECT_TRUE(unit < 128 && (std::isdigit(int(unit)) || unit == u'.'));

    // Two names asked for at once (within one tick) still differ.
    CFile other;
    other.SpecifyTempFile(kOnAppropriateDisk, TCLString());
    TCLString otherName;
    other.GetName(otherName);
    EXPECT_NE(otherName, name);

    FSRef temporary;
    ASSERT_EQ(FSFindFolder(kOnAppropriateDisk, kTemporaryFolderType, kDontCreateFolder, &temporary), noErr);
    EXPECT_TRUE(SameItem(file.GetParent(), temporary));
    // Specifying a temporary file settles its folder and name but creates nothing on disk.
    EXPECT_FALSE(file.ExistsOnDisk());

    // A name that is given is used as it stands, without the prefix, and replaces the generated
    // one in the same object.
    file.SpecifyTempFile(kOnAppropriateDisk, Name(u"named"));
    file.GetName(name);
    EXPECT_EQ(name, u"named");
}

TEST_F(CFileTest, ChangesToTheItem)
{
    testsupport::WriteFileBytes(mFolder / "before", "x");
    CFile file;
    file.Specify(CFileSpec(RefFor(mFolder / "before")), true);
    EXPECT_FALSE(file.IsLocked());

    const auto newName = PString("after");
    // ChangeName takes a non-const Pascal string, hence the cast. The object follows the renamed
    // item, so GetName answers "after" without a new Specify.
    file.ChangeName(const_cast<unsigned char*>(newName.c_str()));
    EXPECT_FALSE(fs::exists(mFolder / "before"));
    TCLString name;
    file.GetName(name);
    EXPECT_EQ(name, u"after");

    file.MakeInvisible();
    FInfo info{};
    file.GetMacFileInfo(info);
    EXPECT_TRUE(info.fdFlags & kIsInvisible);
    file.MakeVisible();
    // The info is a copy taken at the time of the call, so it has to be read again to see the
    // change.
    file.GetMacFileInfo(info);
    EXPECT_FALSE(info.fdFlags & kIsInvisible);

    // Only the type is altered in the info just read, so the other fields go back as they were.
    info.fdType = FOUR_CHAR_CODE("TEXT");
    file.SetMacFileInfo(info);
    EXPECT_EQ(file.GetFileType(), FOUR_CHAR_CODE("TEXT"));

    file.ThrowOut();
    // This shows only that the item left its place, not whether it was deleted or moved elsewhere.
    EXPECT_FALSE(fs::exists(mFolder / "after"));

    // A folder goes with everything inside it.
    fs::create_directories(mFolder / "full" / "inner");
    testsupport::WriteFileBytes(mFolder / "full" / "inner" / "leaf", "x");
    CFile folder;
    folder.Specify((mFolder / "full").string(), true);
    folder.ThrowOut();
    EXPECT_FALSE(fs::exists(mFolder / "full"));
}
