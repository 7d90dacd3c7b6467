// Start-up through the real application controller, offscreen, in the test's scratch home and
// platform root, with the program's own bundle from the build tree: the document controller
// comes first, the debugging component lands in the scratch Components folder, the component
// scan finds it, the defaults are registered and the support folder is seeded.
#include "AppKit/Alert.h"
#include "AppKit/Exceptions.h"
#include "Application/MainController.h"
#include "Application/QVXApplication.h"
#include "Application/TLDocumentController.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"
#include "MacToolboxLib/Folders.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

fs::path SupportFolder()
{
    return fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf";
}

fs::path UserComponents()
{
    return fs::path(Files::FolderPathForType(kUserDomain, kComponentsFolderType));
}

QStringList Names(const fs::path& folder)
{
    QStringList names = QDir(QString::fromStdString(folder.string())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class StartUp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!AppKit::App())
            new QVXApplication(qApp);
    }

    void SetUp() override
    {
        useBundle(QStringLiteral(TRACELEAF_APP_BUNDLE));
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText();
            return alert.buttonReturnCodes().value(0);
        });
        std::error_code ignored;
        fs::remove_all(SupportFolder(), ignored);
    }

    void TearDown() override { AppKit::Alert::setTestHook({}); }

    static void useBundle(const QString& path)
    {
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(path));
    }

    QStringList alerts;
};

}  // namespace

TEST_F(StartUp, TheControllerStartsUpInOrder)
{
    {
        MainController controller;
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
        EXPECT_TRUE(controller.didStartUp());
        // The document controller made first is the shared one, with the program's types.
        ASSERT_NE(controller.documentController(), nullptr);
        EXPECT_EQ(AppKit::DocumentController::shared(), controller.documentController());
        EXPECT_EQ(AppKit::App()->documentController(), controller.documentController());
        EXPECT_EQ(controller.documentController()->defaultType(), QStringLiteral("Script"));
        // The debugging component was installed where the scan looks, and found.
        EXPECT_TRUE(fs::exists(UserComponents() / "Traceleaf 4.5.component/Contents/Info.plist"));
        COSALanguage* debugging = gApplicationModel.GetLanguage(OSType(kDebuggingAppleScriptSubtype));
        ASSERT_NE(debugging, nullptr);
        // Defaults, the process-wide pointers and the delegate.
        EXPECT_TRUE(Foundation::UserDefaults::standardUserDefaults().boolForKey("PrefStartupCreateNew"));
        EXPECT_EQ(gMainController, &controller);
        EXPECT_EQ(PellamMainController::instance(), &controller);
        EXPECT_EQ(AppKit::App()->delegate(), &controller);
        // A second kit controller is a programming error.
        try {
            PellamMainController second;
            ADD_FAILURE() << "a second controller was made";
        } catch (const AppKit::Exception& exception) {
            EXPECT_TRUE(exception.reason().contains("PellamMainController already instanciated"))
                << exception.reason().toStdString();
        }
        EXPECT_EQ(PellamMainController::instance(), &controller);
        // The support folder, seeded from the bundle.
        EXPECT_EQ(Names(SupportFolder()), (QStringList{"Clippings", "Script Libraries", "Scripts"}));
        EXPECT_EQ(Names(SupportFolder() / "Scripts"), QStringList{"Open TextPad.applescript"});
        EXPECT_EQ(Names(SupportFolder() / "Clippings"), (QStringList{"tell block.applescript", "try block.applescript"}));
        EXPECT_TRUE(Names(SupportFolder() / "Script Libraries").isEmpty());
        AppKit::App()->setDelegate(nullptr);
    }
    EXPECT_EQ(gMainController, nullptr);
    EXPECT_EQ(PellamMainController::instance(), nullptr);
}

TEST_F(StartUp, SeedingLeavesTheUsersFoldersAloneAndGoesOnWithoutASeed)
{
    // "Scripts" exists (empty) and stays so; only the missing ones are seeded.
    fs::create_directories(SupportFolder() / "Scripts");
    MainController::SeedSupportFolder();
    EXPECT_TRUE(Names(SupportFolder() / "Scripts").isEmpty());
    EXPECT_EQ(Names(SupportFolder() / "Clippings").size(), 2);

    // A bundle without "Script Libraries" among its seeds: the folder is made empty, the
    // others are seeded.
    std::error_code ignored;
    fs::remove_all(SupportFolder(), ignored);
    const fs::path copy = testsupport::MakeScratchFolder("bundle") / "Traceleaf.app";
    fs::copy(TRACELEAF_APP_BUNDLE "/Contents/Info.plist", (fs::create_directories(copy / "Contents"), copy / "Contents/Info.plist"));
    fs::create_directories(copy / "Contents/ApplicationSupport");
    fs::copy(TRACELEAF_APP_BUNDLE "/Contents/ApplicationSupport/Scripts", copy / "Contents/ApplicationSupport/Scripts");
    fs::copy(TRACELEAF_APP_BUNDLE "/Contents/ApplicationSupport/Clippings", copy / "Contents/ApplicationSupport/Clippings");
    useBundle(QString::fromStdString(copy.string()));
    MainController::SeedSupportFolder();
    EXPECT_EQ(Names(SupportFolder()), (QStringList{"Clippings", "Script Libraries", "Scripts"}));
    EXPECT_EQ(Names(SupportFolder() / "Scripts").size(), 1);
    EXPECT_TRUE(Names(SupportFolder() / "Script Libraries").isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(StartUp, FirstRunStoresTheKnownApplicationsAndANewVersionEmptiesTheCaches)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey("ApplicationHasBeenRun");
    defaults.removeObjectForKey(kPrefKnownDictionaries);
    {
        MainController controller;
        controller.awakeFromNib();
        const Foundation::UserDefaults fromDisk(defaults.domain());
        EXPECT_EQ(fromDisk.objectForKey(kPrefKnownDictionaries).typeId(), QMetaType::QVariantList);
        AppKit::App()->setDelegate(nullptr);
    }
    // A later run of another version: the application's caches go, before any window opens.
    defaults.setString("ApplicationLastVersion", "4.4");
    {
        MainController controller;
        const fs::path cacheFolder = fs::path(GetCacheFolder().GetPath());
        testsupport::WriteFileBytes(cacheFolder / "Converted/TextPad.sdef", "<dictionary/>");
        controller.awakeFromNib();
        EXPECT_TRUE(fs::exists(cacheFolder));
        EXPECT_TRUE(fs::is_empty(cacheFolder));
        AppKit::App()->setDelegate(nullptr);
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
}
