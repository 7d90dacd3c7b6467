// The file objects call one another through their virtual operations, so a subclass that
// replaces one of them is called by the others that rely on it.

#include "TCLClassesTestSupport.h"

#include "TCLClasses/CResFile.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"

#include <algorithm>
#include <vector>

using namespace tclclassestest;

namespace {

// Each override notes a label and then calls the base version, so behaviour stays the same while
// the log shows which virtual operations ran. The using lines keep the inherited overloads
// callable, which the overrides would otherwise hide. Overloads that aren't replaced, such as
// Specify with a path, leave no entry of their own.
class RecordingFile : public CResFile {
public:
    using CResFile::GetFileSpec;
    using CResFile::ResolveFileAlias;
    using CResFile::Specify;
    using CResFile::SpecifyInKnownFolder;

    // Labels in order of call. Calls made by the test itself are logged too, so it is cleared
    // before each step.
    std::vector<std::string> calls;

    // For steps where it matters that an operation ran, but not how often or in what order.
    bool Called(const std::string& name) const
    {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }

    void Specify(const CFileSpec& item, bool allow) override
    {
        calls.push_back("Specify(item)");
        CResFile::Specify(item, allow);
    }
    void Specify(const CFileSpec& folder, const HFSUniStr255& name, bool allow) override
    {
        calls.push_back("Specify(folder, HFS name)");
        CResFile::Specify(folder, name, allow);
    }
    void Specify(const CAEDescReader& desc, bool allow) override
    {
        calls.push_back("Specify(desc)");
        CResFile::Specify(desc, allow);
    }
    void SpecifyInKnownFolder(short vRefNum, unsigned long type, const TCLString& name,
                              bool allow) override
    {
        calls.push_back("SpecifyInKnownFolder(UTF-16)");
        CResFile::SpecifyInKnownFolder(vRefNum, type, name, allow);
    }
    void ResolveFileAlias(bool allow) override
    {
        calls.push_back("ResolveFileAlias(bool)");
        CResFile::ResolveFileAlias(allow);
    }
    void Close() override
    {
        calls.push_back("Close");
        CResFile::Close();
    }
    bool IsOpen() const override
    {
        // The override has to be const to match the base, but the log must still grow. Casting
        // const away is valid because the tests create their objects non-const.
        const_cast<RecordingFile*>(this)->calls.push_back("IsOpen");
        return CResFile::IsOpen();
    }
    bool ExistsOnDisk() const override
    {
        const_cast<RecordingFile*>(this)->calls.push_back("ExistsOnDisk");
        return CResFile::ExistsOnDisk();
    }
    void GetFileSpec(CAEDesc& desc, bool asURL) const override
    {
        const_cast<RecordingFile*>(this)->calls.push_back("GetFileSpec(desc)");
        CResFile::GetFileSpec(desc, asURL);
    }
    void MakeCurrent() override
    {
        calls.push_back("MakeCurrent");
        CResFile::MakeCurrent();
    }
    void Update() override
    {
        calls.push_back("Update");
        CResFile::Update();
    }
    void StoreResource(unsigned long type, short id, Handle data, const unsigned char* name,
                       long attributes) override
    {
        calls.push_back("StoreResource");
        CResFile::StoreResource(type, id, data, name, attributes);
    }
};

}  // namespace

TEST(VirtualSlots, SpecifyingGoesThroughTheReplacedForms)
{
    const fs::path folder = testsupport::MakeScratchFolder("slots-specify");
    testsupport::WriteFileBytes(folder / "item", "x");

    RecordingFile file;
    file.Specify(CFileSpec(RefFor(folder)), TCLString(u"item"), true);
    // The UTF-16 form is not replaced here, so the single entry shows that it converts the name
    // and passes it on to the HFS form.
    EXPECT_EQ(file.calls, std::vector<std::string>{"Specify(folder, HFS name)"});

    file.calls.clear();
    file.Specify((folder / "item").string(), true);
    // A path is turned into a reference and handed to the form that takes an item.
    EXPECT_EQ(file.calls, std::vector<std::string>{"Specify(item)"});

    file.calls.clear();
    file.SpecifyTempFile(kOnAppropriateDisk, TCLString(u"temp"));
    // The order matters: the temporary folder is looked up first, and only then can the
    // folder-and-name form be given a folder.
    EXPECT_EQ(file.calls, (std::vector<std::string>{"SpecifyInKnownFolder(UTF-16)", "Specify(folder, HFS name)"}));

    RecordingFile other;
    other.Specify((folder / "item").string(), true);
    file.calls.clear();
    file.Specify(&other, true);
    // The other file is asked for its descriptor through its own virtual operation, so a subclass
    // can decide what it hands over. The receiver then specifies itself from that descriptor
    // alone.
    EXPECT_TRUE(other.Called("GetFileSpec(desc)"));
    EXPECT_EQ(file.calls, std::vector<std::string>{"Specify(desc)"});
    EXPECT_TRUE(SameItem(file.GetFileSpec(), RefFor(folder / "item")));
}

TEST(VirtualSlots, OpeningCreatingAndResourcesGoThroughTheReplacedForms)
{
    const fs::path folder = testsupport::MakeScratchFolder("slots-resources");
    RecordingFile file;
    file.Specify(CFileSpec(RefFor(folder)), Name(u"res"), true);

    file.calls.clear();
    // "res" has been specified but not created, so the answer is false, reached by asking both
    // whether a map is open and whether the file exists.
    EXPECT_FALSE(file.HasResFork());
    EXPECT_TRUE(file.Called("IsOpen"));
    EXPECT_TRUE(file.Called("ExistsOnDisk"));

    file.calls.clear();
    file.CreateNew(FOUR_CHAR_CODE("QVXe"), FOUR_CHAR_CODE("osas"));
    EXPECT_TRUE(file.Called("ExistsOnDisk"));
    // CreateNew also closes whatever map the object may have open, even though none is open here.
    EXPECT_TRUE(file.Called("Close"));

    file.calls.clear();
    file.Open(fsRdWrPerm);
    // The whole sequence is fixed: a map still open is closed first, then an alias is resolved, so
    // that the new map comes from the final item.
    EXPECT_EQ(file.calls, (std::vector<std::string>{"Close", "ResolveFileAlias(bool)"}));

    file.calls.clear();
    file.StoreData(FOUR_CHAR_CODE("scpt"), 128, "abc", 3, nullptr, 0);
    // The bytes go on as a handle to StoreResource, which makes the map current. There is no
    // Update in the list, so storing alone does not write the map to disk.
    EXPECT_EQ(file.calls, (std::vector<std::string>{"StoreResource", "MakeCurrent"}));

    file.calls.clear();
    EXPECT_TRUE(file.ResourceExists(FOUR_CHAR_CODE("scpt"), 128));
    EXPECT_EQ(file.calls, std::vector<std::string>{"MakeCurrent"});

    file.calls.clear();
    file.DeleteResource(FOUR_CHAR_CODE("scpt"), 128);
    // Deleting does end with Update, unlike storing, so the removal is written at once.
    EXPECT_EQ(file.calls, (std::vector<std::string>{"MakeCurrent", "Update"}));

    file.calls.clear();
    file.ThrowOut();
    // Checked before IsOpen is called, and needed because the map is still open from the steps
    // above: it has to be closed when its file is thrown out.
    EXPECT_TRUE(file.Called("Close"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(fs::exists(folder / "res"));
}
