// The application's standard places, the lookups across them, and temporary file names.

#include "MacToolboxLib/Folders.h"
#include "MacToolboxLib/TempFileName.h"

#include "FileSpecTestSupport.h"
#include "support/ScratchFolder.h"

#include "Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace filespecs;
namespace fs = std::filesystem;

namespace {

fs::path EnvironmentFolder(const char* name)
{
    return fs::path(std::getenv(name));
}

std::string PathOf(const CFileSpec& item)
{
    return item.GetPath();
}

// A running application "TestApp" whose bundle lies in a folder of its own, with its folder in
// the user's Application Support folder; each test starts with both empty.
class PlacesTest : public testing::Test {
protected:
    void SetUp() override
    {
        mApps = testsupport::MakeScratchFolder("apps");
        mBundle = mApps / "Test App.app";
        mResources = mBundle / "Contents" / "Resources";
        fs::create_directories(mResources);
        testsupport::WriteFileBytes(mBundle / "Contents" / "Info.plist",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleExecutable</key><string>TestApp</string>"
                                    "<key>CFBundleIdentifier</key><string>org.example.testapp</string>"
                                    "</dict></plist>\n");
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(mBundle.string())));
        mSupport = EnvironmentFolder("XDG_DATA_HOME") / "TestApp";
        fs::remove_all(mSupport);
    }

    void TearDown() override
    {
        Foundation::Bundle::SetMainBundle(nullptr);
        fs::remove_all(mSupport);
    }

    fs::path mApps;
    fs::path mBundle;
    fs::path mResources;
    fs::path mSupport;
};

TEST_F(PlacesTest, TheApplicationsOwnFoldersAreMadeOnce)
{
    EXPECT_TRUE(SameItem(GetApplicationFileSpec(), SpecOf(mBundle)));

    const CFileSpec scripts = MakeInSupportFolder(u"Scripts");
    EXPECT_EQ(PathOf(scripts), (mSupport / "Scripts").string());
    testsupport::WriteFileBytes(mSupport / "Scripts" / "kept", "x");
    EXPECT_TRUE(SameItem(MakeInSupportFolder(u"Scripts"), scripts));
    EXPECT_TRUE(fs::exists(mSupport / "Scripts" / "kept"));

    EXPECT_EQ(PathOf(GetCacheFolder()), (EnvironmentFolder("XDG_CACHE_HOME") / "TestApp").string());
}

TEST_F(PlacesTest, UserFoldersAreTheHomeTemporaryAndDesktopFolders)
{
    const fs::path home = EnvironmentFolder("HOME");
    EXPECT_EQ(PathOf(GetHomeFolder()), fs::canonical(home).string());
    EXPECT_TRUE(GetTempFolder().IsFolder());
    EXPECT_NE(PathOf(GetTempFolder()), PathOf(GetHomeFolder()));

    fs::remove(EnvironmentFolder("XDG_CONFIG_HOME") / "user-dirs.dirs");
    EXPECT_EQ(PathOf(GetDesktopFolder()), (fs::canonical(home) / "Desktop").string());
    testsupport::WriteFileBytes(EnvironmentFolder("XDG_CONFIG_HOME") / "user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(PathOf(GetDesktopFolder()), (fs::canonical(home) / "Schreibtisch").string());
    fs::remove(EnvironmentFolder("XDG_CONFIG_HOME") / "user-dirs.dirs");
}

TEST_F(PlacesTest, FindInSupportFolderTakesTheEarliestPlace)
{
    struct Case {
        std::vector<fs::path> copies;  // where the item exists
        fs::path expected;             // empty: nowhere
    };
    const Case cases[] = {
        {{mSupport, mApps, mBundle / "Contents", mResources}, mSupport},
        {{mApps, mResources}, mApps},
        {{mBundle / "Contents", mResources}, mBundle / "Contents"},
        {{mResources}, mResources},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        for (const fs::path& place : {mSupport, mApps, mBundle / "Contents", mResources})
            fs::remove(place / "sdefTypes.sdef");
        for (const fs::path& place : c.copies)
            testsupport::WriteFileBytes(place / "sdefTypes.sdef", "x");
        if (c.expected.empty())
            EXPECT_EQ(Thrown([] { FindInSupportFolder(u"sdefTypes.sdef"); }), fnfErr);
        else
            EXPECT_EQ(PathOf(FindInSupportFolder(u"sdefTypes.sdef")), (c.expected / "sdefTypes.sdef").string());
    }
}

TEST_F(PlacesTest, FindInSupportFolderOfTypeCollectsAcrossPlacesUserFirst)
{
    const TCLString stylesheets = u"Dictionary Stylesheets";
    for (const fs::path& folder : {mSupport / "Dictionary Stylesheets" / "Blue.dictSyntax",
                                   mResources / "Dictionary Stylesheets" / "blue.DICTSYNTAX",
                                   mResources / "Dictionary Stylesheets" / "Red.dictSyntax",
                                   mResources / "Dictionary Stylesheets" / "Notes"})
        fs::create_directories(folder);
    testsupport::WriteFileBytes(mResources / "Dictionary Stylesheets" / "file.dictSyntax", "x");

    std::vector<std::string> found;
    for (const CFileSpec& item : FindInSupportFolderOfType(u".dictSyntax", stylesheets))
        found.push_back(PathOf(item));
    EXPECT_EQ(found, (std::vector<std::string>{(mSupport / "Dictionary Stylesheets" / "Blue.dictSyntax").string(),
                                               (mResources / "Dictionary Stylesheets" / "Red.dictSyntax").string()}));

    fs::create_directories(mApps / "Green.dictSyntax");
    found.clear();
    for (const CFileSpec& item : FindInSupportFolderOfType(u".dictsyntax"))
        found.push_back(PathOf(item));
    EXPECT_EQ(found, (std::vector<std::string>{(mApps / "Green.dictSyntax").string()}));
}

TEST_F(PlacesTest, WithoutAnApplicationBundleThePlacesCannotBeFound)
{
    fs::rename(mBundle / "Contents", mBundle / "Moved");
    EXPECT_EQ(Thrown([] { FindInSupportFolderOfType(u".dictSyntax"); }), fnfErr);
    EXPECT_EQ(Thrown([] { FindInSupportFolder(u"sdefTypes.sdef"); }), fnfErr);
}

TEST(TempFileName, NamesMadeTogetherAreAllDifferent)
{
    const QRegularExpression form(QStringLiteral("^QVX TempFile [0-9.]+$"));
    std::set<TCLString> names;
    for (int i = 0; i < 1000; ++i) {
        const TCLString name = MakeTempFileName();
        EXPECT_TRUE(form.match(QString::fromStdU16String(name)).hasMatch());
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 1000u);
}

}  // namespace
