// The getters of descriptors that reach files through the platform's coercions: the library
// installs the file coercions when it loads, so no test here installs anything itself.

#include "CAEDescTestSupport.h"
#include "support/ScratchFolder.h"

#include "Files/Files.h"
#include "Files/HFSPaths.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>

using namespace descriptors;

namespace {

class CAEDescFileCoercions : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("descriptor-file-coercions");
        testsupport::WriteFileBytes(mFolder / "doc.txt", "text");
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((mFolder / "doc.txt").c_str()), &mDoc, nullptr), noErr);
    }

    CAEDesc URLOf(const std::filesystem::path& path) const
    {
        CAEDesc desc;
        desc.SetCFURL(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        return desc;
    }

    static bool SameItem(const FSRef& a, const FSRef& b) { return FSCompareFSRefs(&a, &b) == noErr; }

    std::filesystem::path mFolder;
    FSRef mDoc{};
};

TEST_F(CAEDescFileCoercions, GetFileSpecOfURLsAndAliases)
{
    CAEDesc alias;
    alias.SetAlias(&mDoc);
    const CAEDesc url = URLOf(mFolder / "doc.txt");
    for (const CAEDesc* desc : {static_cast<const CAEDesc*>(&alias), &url}) {
        FSRef found{};
        desc->GetFileSpec(&found);
        EXPECT_TRUE(SameItem(found, mDoc));
    }

    // A file URL of nothing, and an alias whose target is gone, name no file.
    FSRef found;
    EXPECT_EQ(ThrownStatus([&] { URLOf(mFolder / "missing").GetFileSpec(&found); }), fnfErr);
    std::filesystem::remove(mFolder / "doc.txt");
    EXPECT_EQ(ThrownStatus([&] { alias.GetFileSpec(&found); }), fnfErr);
}

TEST_F(CAEDescFileCoercions, TextOfFilesAndAddresses)
{
    std::string hfsPath;
    ASSERT_EQ(Files::PosixPathToHFSPath((mFolder / "doc.txt").string(), hfsPath), noErr);
    CAEDesc alias;
    alias.SetAlias(&mDoc);
    std::u16string units;
    alias.GetString(units);
    EXPECT_EQ(units, QString::fromStdString(hfsPath).toStdU16String());

    // The coerced 'furl' is the one the library makes itself.
    CAEDesc coerced;
    alias.CoerceTo(typeFileURL, coerced);
    EXPECT_EQ(DataOf(coerced), DataOf(URLOf(mFolder / "doc.txt")));

    QString bundleID;
    Bytes(typeApplicationBundleID, "org.example.app").GetString(bundleID);
    EXPECT_EQ(bundleID, "org.example.app");
}

}  // namespace
