// Installing the debugging component from the application's bundle into the user's Components
// folder by CFBundleVersion, and the component scan that follows it at start-up.

#include "LanguageTestSupport.h"

#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/DebuggingComponentInstallation.h"

#include "support/ScratchFolder.h"

#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace languagetests;

namespace {

// The file name that the base name "Traceleaf 4.5" in Copy leads to. The tests use it for the
// user's and the local folder alike.
const std::string kComponentFile = "Traceleaf 4.5.component";

// Copies made here differ only in CFBundleVersion and component name. They share one file name, so
// an installed copy and the bundle's copy compete for the same place.
ComponentSpec Copy(const std::string& bundleVersion, const std::string& name = "Installed Debugger")
{
    ComponentSpec spec = DebuggerSpec("Traceleaf 4.5", name);
    spec.bundleVersion = bundleVersion;
    return spec;
}

// The CFBundleVersion of the bundle at `path`; "none" without a bundle there.
std::string VersionAt(const fs::path& path)
{
    // Absence becomes an ordinary value, so one string comparison can check both "not installed"
    // and "installed in this version".
    if (!fs::exists(path))
        return "none";
    const auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(path.string()));
    return bundle ? bundle->Version().toStdString() : "none";
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    // The iterator throws when the folder is missing, so a test that expects an empty list also
    // proves that the folder exists.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes comparison with a fixed list dependable.
    std::sort(names.begin(), names.end());
    return names;
}

class ComponentInstallation : public LanguageTest {
protected:
    void TearDown() override
    {
        // The defaults are shared by the whole program, so a version remembered by one test would
        // otherwise be found by the next.
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey("PrefLastTLVersion");
        LanguageTest::TearDown();
    }
};

TEST_F(ComponentInstallation, TheBundleCopyIsInstalledWhereThereIsNone)
{
    MakeApplicationBundle(Copy("4.5.2"));
    InstallDebuggingComponent();
    EXPECT_EQ(VersionAt(UserComponentsFolder() / kComponentFile), "4.5.2");
    // The version comes from the bundle's information alone; this shows that the nested files came
    // along too.
    EXPECT_TRUE(fs::exists(UserComponentsFolder() / kComponentFile / "Contents" / "MacOS" / "RecordingComponent.so"));
    // Nothing is left of the temporary copy.
    EXPECT_EQ(Entries(UserComponentsFolder()), std::vector<std::string>{kComponentFile});
}

TEST_F(ComponentInstallation, TheInstalledVersionDecides)
{
    struct Case {
        const char* name;
        // Without a value, nothing is installed in that folder before the call.
        std::optional<std::string> user, local;  // installed versions
        std::string userAfter, localAfter;
    };
    // The application always brings 4.5.2. A local 4.5.1 differs, so 4.5.2 goes into the user
    // folder and the local copy stays. A user copy of 4.6 is replaced although it is higher:
    // versions are compared for equality, not order. An equal version in either folder leaves both
    // folders as they were.
    const Case cases[] = {
        {"same version in the local folder only", std::nullopt, "4.5.2", "none", "4.5.2"},
        {"other version in the local folder", std::nullopt, "4.5.1", "4.5.2", "4.5.1"},
        {"higher version in the user folder", "4.6", std::nullopt, "4.5.2", "none"},
        {"same version in the user folder", "4.5.2", "4.0", "4.5.2", "4.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.user)
            InstallRecordingComponent(UserComponentsFolder(), Copy(*c.user));
        if (c.local)
            InstallRecordingComponent(LocalComponentsFolder(), Copy(*c.local));
        MakeApplicationBundle(Copy("4.5.2"));
        InstallDebuggingComponent();
        EXPECT_EQ(VersionAt(UserComponentsFolder() / kComponentFile), c.userAfter);
        EXPECT_EQ(VersionAt(LocalComponentsFolder() / kComponentFile), c.localAfter);
        // The fixture is renewed between rows: the third row expects no local copy, but the second
        // leaves 4.5.1 there. The final SetUp is matched by the TearDown that googletest runs
        // after the body.
        TearDown();
        SetUp();
    }
}

TEST_F(ComponentInstallation, AReplacedCopyKeepsNothingOfTheOldOne)
{
    const fs::path old = InstallRecordingComponent(UserComponentsFolder(), Copy("4.4"));
    // The application's copy has no such file. Copying over the old folder would give the right
    // version and still leave this file behind.
    testsupport::WriteFileBytes(old / "Contents" / "Resources" / "stale.txt", "old");
    MakeApplicationBundle(Copy("4.5.2"));
    InstallDebuggingComponent();
    EXPECT_EQ(VersionAt(old), "4.5.2");
    EXPECT_FALSE(fs::exists(old / "Contents" / "Resources" / "stale.txt"));
    EXPECT_EQ(Entries(UserComponentsFolder()), std::vector<std::string>{kComponentFile});
}

TEST_F(ComponentInstallation, TheOlderComponentIsRemovedFromBothFolders)
{
    // The older component has a file name without "4.5", so it is built directly and not through
    // Copy. It must go from both folders, although the new copy is put only in the user's.
    for (const fs::path& folder : {UserComponentsFolder(), LocalComponentsFolder()})
        InstallRecordingComponent(folder, DebuggerSpec("Traceleaf", "Older Debugger"));
    MakeApplicationBundle(Copy("4.5.2"));
    InstallDebuggingComponent();
    EXPECT_FALSE(fs::exists(UserComponentsFolder() / "Traceleaf.component"));
    EXPECT_FALSE(fs::exists(LocalComponentsFolder() / "Traceleaf.component"));
    EXPECT_EQ(VersionAt(UserComponentsFolder() / kComponentFile), "4.5.2");
}

TEST_F(ComponentInstallation, TheLastVersionIsRememberedOnlyWhereItWasBefore)
{
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    // The application's 4.5.7 differs from the component's 4.5.2, so the value checked below shows
    // which of the two is remembered.
    MakeApplicationBundle(Copy("4.5.2"), "4.5.7");
    InstallDebuggingComponent();
    EXPECT_FALSE(defaults.objectForKey("PrefLastTLVersion").isValid());

    // Now the key exists. The 4.5.2 copy is already in place from the first call, so the update
    // does not depend on a fresh installation.
    defaults.setString("PrefLastTLVersion", "4.5.1");
    InstallDebuggingComponent();
    EXPECT_EQ(defaults.stringForKey("PrefLastTLVersion"), "4.5.7");
}

TEST_F(ComponentInstallation, FailuresAreSilent)
{
    InstallDebuggingComponent();  // no application bundle at all
    MakeApplicationBundle(std::nullopt);
    InstallDebuggingComponent();  // no bundle copy
    EXPECT_TRUE(Entries(UserComponentsFolder()).empty());

    // The user's Components folder cannot be made: a file stands where it belongs.
    const fs::path folder = UserComponentsFolder();
    fs::remove_all(folder);
    testsupport::WriteFileBytes(folder, "not a folder");
    MakeApplicationBundle(Copy("4.5.2"));
    EXPECT_NO_THROW(InstallDebuggingComponent());
    EXPECT_TRUE(fs::is_regular_file(folder));
    // Removes the file so that nothing after this test meets a file where a folder belongs.
    fs::remove(folder);
}

TEST_F(ComponentInstallation, StartUpInstallsThenScansTheInstalledCopy)
{
    // Both copies have the same file name and differ in component name, so the name the scan
    // reports tells which one was registered.
    InstallRecordingComponent(UserComponentsFolder(), Copy("4.4", "Stale Debugger"));
    MakeApplicationBundle(Copy("4.5.2", "Fresh Debugger"));
    // This has to come before the scan, which registers what it finds in the folders at that
    // moment.
    InstallDebuggingComponent();

    ApplicationModel model;
    model.ScanOSAComponents();
    COSALanguage* debugging = model.GetLanguage(kDebuggingAppleScriptSubtype);
    ASSERT_NE(debugging, nullptr);
    EXPECT_EQ(debugging->GetName(), u"Fresh Debugger");
    EXPECT_TRUE(alert->shown.empty());
}

}  // namespace
