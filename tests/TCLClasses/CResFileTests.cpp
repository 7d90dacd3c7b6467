// CResFile: resource maps in the resource fork, in the data fork and in a bundle; storing,
// retrieving and deleting resources in this map alone, with the current resource file and
// resource loading put back afterwards.

#include "TCLClassesTestSupport.h"

#include "TCLClasses/CResFile.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Resources.h"
#include "Files/Sidecars.h"
#include "HandleBytes.h"

#include <cstring>

using namespace tclclassestest;

namespace {

const ResType kScript = FOUR_CHAR_CODE("scpt");
const OSType kCreator = FOUR_CHAR_CODE("QVXe");
const OSType kType = FOUR_CHAR_CODE("osas");

// Writes a resource map holding one resource into the data fork of a new file.
void WriteDataForkMap(const fs::path& path, ResType type, ResID id, std::string_view bytes)
{
    testsupport::WriteFileBytes(path, "");
    const FSRef file = RefFor(path);
    // A fork name of length 0 stands for the data fork, here and in the open below. A failed
    // ASSERT ends only this helper, and the calling test goes on.
    ASSERT_EQ(FSCreateResourceFork(&file, 0, nullptr, 0), noErr);
    // Opening a resource file makes it the current one, so the previous one is remembered and put
    // back at the end.
    const ResFileRefNum saved = CurResFile();
    ResFileRefNum refNum = kResFileNotOpened;
    ASSERT_EQ(FSOpenResourceFile(&file, 0, nullptr, fsRdWrPerm, &refNum), noErr);
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand(bytes.data(), &data, long(bytes.size())), noErr);
    const Str255 noName = {0};
    // From here the handle belongs to the map, so it is not disposed of; CloseResFile writes the
    // resource out and releases it.
    AddResource(data, type, id, noName);
    ASSERT_EQ(ResError(), noErr);
    CloseResFile(refNum);
    ASSERT_EQ(ResError(), noErr);
    UseResFile(saved);
}

// Gives each test a scratch folder and a reference to it. Most tests name a file in that folder,
// create or open it, and work on its map through CResFile.
class CResFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("cresfile");
        mFolderRef = RefFor(mFolder);
    }

    // A new file with 'scpt' 128 (and a named resource) in its resource fork, closed again.
    void MakeScriptFile(const std::u16string& name, std::string_view script)
    {
        CResFile file;
        file.Specify(mFolderRef, TCLString(name), true);
        file.CreateNew(kCreator, kType);
        file.Open(fsRdWrPerm);
        // A null name stores the resource unnamed, which reads back as a Pascal string of length
        // 0.
        file.StoreData(kScript, 128, script.data(), long(script.size()), nullptr, 0);
        const auto named = PString("Named");
        // The name and the non-zero attribute give the reopening test something to find by name
        // and something to compare besides zero.
        file.StoreData(FOUR_CHAR_CODE("TEXT"), 200, "tx", 2, named.c_str(), resPurgeable);
        file.Close();
    }

    fs::path mFolder;
    CFileSpec mFolderRef;
};

}  // namespace

TEST_F(CResFileTest, ScriptResourceSurvivesCloseAndReopen)
{
    MakeScriptFile(u"script", "compiled script bytes");

    CResFile file;
    file.Specify(mFolderRef, u"script", true);
    // Asked before Open, so the answer has to come from the file on disk.
    EXPECT_TRUE(file.HasResFork());
    EXPECT_EQ(file.GetFileType(), kType);
    file.Open(fsRdPerm);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.IsBundleResourceFile());
    EXPECT_TRUE(file.ResourceExists(kScript, 128));
    EXPECT_FALSE(file.ResourceExists(kScript, 129));

    // The length byte and the attributes start at values the resource doesn't have, so the zeros
    // expected below prove that both were written.
    Str255 name = {0xFF};
    short attributes = -1;
    Handle script = file.RetrieveResource(kScript, 128, name, &attributes);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(HandleBytes(script), "compiled script bytes");
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(attributes, 0);
    DisposeHandle(script);  // detached: the caller's to dispose of

    // Looking up by name hands back the ID, where looking up by ID hands back the name.
    short id = 0;
    const auto named = PString("Named");
    Handle text = file.RetrieveResource(FOUR_CHAR_CODE("TEXT"), named.c_str(), &id, &attributes);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(id, 200);
    EXPECT_EQ(attributes, resPurgeable);
    DisposeHandle(text);
    EXPECT_TRUE(file.ResourceExists(FOUR_CHAR_CODE("TEXT"), named.c_str()));

    Handle empty = file.RetrieveEmptyResource(kScript, 128);
    ASSERT_NE(empty, nullptr);
    // The map just opened is the current file, so equality means the handle was not detached.
    // Unlike those from RetrieveResource it must not be disposed of; closing the map takes care of
    // it.
    EXPECT_EQ(HomeResFile(empty), CurResFile());  // still the map's
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(CResFileTest, RetrieveDataStaysWithinResourceAndBuffer)
{
    CResFile file;
    file.Specify(mFolderRef, u"bounds", true);
    file.CreateNew(kCreator, kType);
    file.Open(fsRdWrPerm);
    const auto name = PString("ten");
    file.StoreData(FOUR_CHAR_CODE("DATA"), 5, "0123456789", 10, name.c_str(), 0);

    char buffer[16];
    // The filler shows exactly which bytes were written: asking for 4 of the 10 bytes must leave
    // the other 12 places as '#'.
    std::memset(buffer, '#', sizeof buffer);
    file.RetrieveData(FOUR_CHAR_CODE("DATA"), 5, buffer, 4, nullptr, nullptr);
    EXPECT_EQ(std::string(buffer, 16), "0123############");

    // A buffer larger than the resource gets the resource's bytes and nothing more.
    std::memset(buffer, '#', sizeof buffer);
    Str255 nameOut = {};
    long attributes = -1;
    // Asks for 16 bytes of a 10-byte resource, so 10 are copied and the last 6 places keep their
    // filler.
    file.RetrieveData(FOUR_CHAR_CODE("DATA"), 5, buffer, 16, nameOut, &attributes);
    EXPECT_EQ(std::string(buffer, 16), "0123456789######");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(nameOut + 1), nameOut[0]), "ten");
    EXPECT_EQ(attributes, 0);

    short id = 0;
    std::memset(buffer, '#', sizeof buffer);
    file.RetrieveData(FOUR_CHAR_CODE("DATA"), name.c_str(), buffer, 16, &id, nullptr);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");

    // A missing resource is reported in three ways: RetrieveData throws resNotFound, the two calls
    // that return a handle give null, and DeleteResource does nothing and throws nothing.
    EXPECT_EQ(ThrownStatus([&] { file.RetrieveData(FOUR_CHAR_CODE("DATA"), 6, buffer, 16, nullptr, nullptr); }),
              resNotFound);
    EXPECT_EQ(file.RetrieveResource(FOUR_CHAR_CODE("DATA"), 6, nullptr, nullptr), nullptr);
    EXPECT_EQ(file.RetrieveEmptyResource(FOUR_CHAR_CODE("DATA"), 6), nullptr);
    EXPECT_EQ(ThrownStatus([&] { file.DeleteResource(FOUR_CHAR_CODE("DATA"), 6); }), 0);
}

TEST_F(CResFileTest, StoreReplacesProtectedResourcesAndDeleteRemoves)
{
    CResFile file;
    file.Specify(mFolderRef, u"replace", true);
    file.CreateNew(kCreator, kType);
    file.Open(fsRdWrPerm);
    // The Resource Manager refuses to change or remove a protected resource, so the replacement
    // and the deletion further down work only if the protection is lifted first.
    file.StoreData(kScript, 128, "old", 3, nullptr, resProtected);
    // Puts "old" on disk now; the later check that the fork still holds it until the map is
    // written depends on this.
    file.Update();
    short attributes = 0;
    Handle stored = file.RetrieveResource(kScript, 128, nullptr, &attributes);
    EXPECT_EQ(attributes, resProtected);
    DisposeHandle(stored);

    Handle replacement = nullptr;
    ASSERT_EQ(PtrToHand("new", &replacement, 3), noErr);
    file.StoreResource(kScript, 128, replacement, nullptr, 0);
    DisposeHandle(replacement);  // the handle stayed the caller's
    // With 128 the only 'scpt' ID in use the next is 129, so the replacement took the old ID and
    // did not move to another.
    EXPECT_EQ(file.GetUniqueResourceID(kScript), 129);
    // Until the map is written the fork on disk keeps the resource replaced, never neither.
    const auto forkOnDisk = [&] {
        std::string bytes;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
        // return a string.
        EXPECT_EQ(Files::ReadResourceForkBytes((mFolder / "replace").string(), bytes), noErr);
        return bytes;
    };
    // Storing alone changes the map in memory. The bytes on disk change when Close writes it,
    // after which "old" is gone and "new" is there.
    EXPECT_NE(forkOnDisk().find("old"), std::string::npos);
    file.Close();
    EXPECT_EQ(forkOnDisk().find("old"), std::string::npos);
    EXPECT_NE(forkOnDisk().find("new"), std::string::npos);

    // The specification outlives Close, so the same object can be opened again without another
    // Specify.
    file.Open(fsRdWrPerm);
    char buffer[3] = {};
    file.RetrieveData(kScript, 128, buffer, 3, nullptr, nullptr);
    EXPECT_EQ(std::string(buffer, 3), "new");
    file.StoreData(kScript, 130, "p", 1, nullptr, resProtected);
    file.DeleteResource(kScript, 130);
    file.DeleteResource(kScript, 128);
    EXPECT_FALSE(file.ResourceExists(kScript, 128));
    file.Close();

    // Reading the map afresh shows that both deletions reached the disk and not just the map in
    // memory.
    file.Open(fsRdPerm);
    EXPECT_FALSE(file.ResourceExists(kScript, 128));
    EXPECT_FALSE(file.ResourceExists(kScript, 130));
}

TEST_F(CResFileTest, OperationsWorkInThisMapAloneAndPutTheCurrentFileBack)
{
    MakeScriptFile(u"other", "other script");
    MakeScriptFile(u"this", "this script");
    CResFile other;
    other.Specify(mFolderRef, u"other", true);
    other.Open(fsRdPerm);
    CResFile file;
    file.Specify(mFolderRef, u"this", true);
    file.Open(fsRdWrPerm);
    // Opening "this" last left it current. Making "other" current again means that each call on
    // file below has to switch maps and then switch back.
    other.MakeCurrent();
    const ResFileRefNum current = CurResFile();

    EXPECT_FALSE(file.ResourceExists(FOUR_CHAR_CODE("XTRA"), 1));
    file.StoreData(FOUR_CHAR_CODE("XTRA"), 1, "x", 1, nullptr, 0);
    EXPECT_EQ(CurResFile(), current);
    EXPECT_FALSE(other.ResourceExists(FOUR_CHAR_CODE("XTRA"), 1));
    char buffer[32] = {};
    // The current file must also be put back when the operation leaves by throwing.
    EXPECT_EQ(ThrownStatus([&] { file.RetrieveData(FOUR_CHAR_CODE("NONE"), 1, buffer, 1, nullptr, nullptr); }),
              resNotFound);
    EXPECT_EQ(CurResFile(), current);

    // Loading is on again: a plain lookup in the current file gets the data.
    file.ResourceExists(kScript, 128);
    // Get1Resource searches the current file alone, and with loading left off it would give a
    // handle without data. Getting "other script" therefore proves both settings were restored.
    // The handle is the map's, so it is released and not disposed of.
    Handle loaded = Get1Resource(kScript, 128);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(HandleBytes(loaded), "other script");
    ReleaseResource(loaded);
}

TEST_F(CResFileTest, MapInTheDataForkOpensReadOnly)
{
    WriteDataForkMap(mFolder / "flat.rsrc", kScript, 128, "data fork script");
    CResFile file;
    file.Specify((mFolder / "flat.rsrc").string(), true);
    // While the file is closed, a map in the data fork doesn't count as a resource fork. Once Open
    // has found that map the answer turns to true.
    EXPECT_FALSE(file.HasResFork());
    file.Open(fsRdWrPerm);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.HasResFork());
    char buffer[16] = {};
    file.RetrieveData(kScript, 128, buffer, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(buffer, 16), "data fork script");
    // Open accepted the request to write, yet the map is read-only, so the refusal comes with the
    // first store.
    EXPECT_NE(ThrownStatus([&] { file.StoreData(kScript, 129, "x", 1, nullptr, 0); }), 0);
    file.Close();

    // A file with neither map.
    testsupport::WriteFileBytes(mFolder / "plain", "no resources here");
    CResFile plain;
    plain.Specify((mFolder / "plain").string(), true);
    EXPECT_EQ(ThrownStatus([&] { plain.Open(fsRdPerm); }), fnfErr);
    EXPECT_FALSE(plain.IsOpen());
}

TEST_F(CResFileTest, BundleMapOpensThroughTheBundle)
{
    const fs::path bundle = mFolder / "Thing.app";
    fs::create_directories(bundle / "Contents" / "Resources");
    testsupport::WriteFileBytes(bundle / "Contents" / "Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<plist version=\"1.0\"><dict>"
                                "<key>CFBundleExecutable</key><string>Thing</string>"
                                "</dict></plist>\n");
    // The map is named after the executable given in Info.plist, and the test specifies the
    // package folder, never this file.
    WriteDataForkMap(bundle / "Contents" / "Resources" / "Thing.rsrc", kScript, 128, "bundled");

    CResFile file;
    file.Specify(bundle.string(), true);
    file.Open(fsRdPerm);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsBundleResourceFile());
    char buffer[7] = {};
    file.RetrieveData(kScript, 128, buffer, 7, nullptr, nullptr);
    EXPECT_EQ(std::string(buffer, 7), "bundled");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // Close also forgets that the map came from a bundle, so the object can't carry that answer
    // over to its next file.
    EXPECT_FALSE(file.IsBundleResourceFile());

    // A link to the package leads to the same map; a file, resolved or not, never has one
    // through a bundle.
    fs::create_symlink(bundle, mFolder / "Link to Thing");
    CResFile linked;
    linked.Specify((mFolder / "Link to Thing").string(), true);
    linked.Open(fsRdPerm);
    EXPECT_TRUE(linked.IsBundleResourceFile());
    linked.Close();
    testsupport::WriteFileBytes(mFolder / "damaged", "");
    // The data fork is empty and the resource fork holds bytes that form no map, so neither can be
    // opened. The result must be fnfErr both for the file itself and through the link.
    ASSERT_EQ(Files::WriteResourceForkBytes((mFolder / "damaged").string(), "not a resource map"), noErr);
    fs::create_symlink(mFolder / "damaged", mFolder / "Link to damaged");
    for (const char* name : {"damaged", "Link to damaged"}) {
        CResFile file;
        file.Specify((mFolder / name).string(), true);
        EXPECT_EQ(ThrownStatus([&] { file.Open(fsRdPerm); }), fnfErr) << name;
        EXPECT_FALSE(file.IsOpen()) << name;
    }

    // A folder with a package's name but nothing inside has no map to offer, and the failed Open
    // must not leave the bundle answer set.
    fs::create_directories(mFolder / "Empty.app");
    CResFile empty;
    empty.Specify((mFolder / "Empty.app").string(), true);
    EXPECT_EQ(ThrownStatus([&] { empty.Open(fsRdPerm); }), fnfErr);
    EXPECT_FALSE(empty.IsBundleResourceFile());
}
