// The dictionary settings pane: its checkboxes and their two notifications, the opening-mode
// matrix, factory settings over sixteen keys, and emptying the cache folder: everything
// inside goes, links are removed and never followed, a folder that is not the application's
// own inside the Caches folder is never touched, and a failure says so.
#include "PaneTestSupport.h"

#include "AppKit/Alert.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "support/ScratchFolder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace panes_test;
namespace fs = std::filesystem;

namespace {

// Each test clicks the pane's real controls by outlet name and then reads the stored defaults, the
// notification log and the alerts shown. The fixture forgets this list of keys before it opens the
// pane, and the factory test uses the same list as the set of keys the button must clear. The
// cache tests build real files under the folder XDG_CACHE_HOME names, click through clearCache,
// which answers the alerts and hands them back, and look at what is left on disk. One of them also
// swaps the main bundle, a process-wide setting that TearDown puts back.
const QStringList kFactoryKeys{
    "kPrefDictShowInheritedElements", "kPrefDictShowInheritedProperties", "kPrefDictShowAECodes", "PrefDictShowSynonyms",
    "kPrefDictShowDocumentation", "PrefDictShowHiddenInBrowser", "PrefDictShowSynonymsInBrowser", "PrefDictScanForElements",
    "PrefDictCacheSdefs4.5", "PrefDictShowElementItems", "kPrefDictStrictSDEFInterpretation", "kPrefDictReportHarmlessErrors",
    "PrefExplorerToolTips", "PrefExplorerValueToolTips", "PrefDictShowListsInBrowser", "kPrefDictMode.5"};

// Copies of an alert's texts and style, taken while it is shown, so a test can check them after
// the alert itself is gone.
struct ShownAlert {
    QString message;
    QString informative;
    AppKit::Alert::Style style;
};

// The alerts shown while it lives, each answered with its default button.
class AlertRecorder {
public:
    // The hook keeps a pointer to this recorder and is shared by the whole process, so one
    // recorder should live at a time: the destructor of an inner one would leave an outer one
    // without a hook.
    AlertRecorder()
    {
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.push_back({alert.messageText(), alert.informativeText(), alert.alertStyle()});
            return AppKit::AlertDefaultReturn;
        });
    }
    // An empty hook must replace the lambda here, or a later alert would write into a vector that
    // no longer exists.
    ~AlertRecorder() { AppKit::Alert::setTestHook({}); }
    std::vector<ShownAlert> alerts;
};

// An unset variable gives an empty path, and "Traceleaf" would then be looked for in the working
// directory, so the tests need XDG_CACHE_HOME set before they run.
fs::path CachesRoot()
{
    return fs::path(qgetenv("XDG_CACHE_HOME").toStdString());
}

void WriteFile(const fs::path& path, const std::string& text = "x")
{
    // Missing parents are made too, so one call can build a tree such as
    // Dictionaries/Nested/Deeper. The stream below is a temporary, closed at the end of its
    // statement, so the file is complete on return.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Makes a file that even the superuser cannot delete (immutable), else one in a folder
// without write permission. Answers false when neither can be had here.
bool MakeUndeletable(const fs::path& file)
{
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        int flags = 0;
        // The present flags are read first so that the immutable bit is added to them and the
        // others stay. A file system without such flags fails here and leaves the folder
        // permissions as the second way.
        bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (immutable) {
            flags |= FS_IMMUTABLE_FL;
            // Setting this bit takes a privilege ordinary users normally lack, so for them this
            // call fails and the code goes on to the folder.
            immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        if (immutable)
            return true;
    }
    // The superuser is not held back by a folder's permissions, so the second way would not
    // protect the file.
    if (geteuid() == 0)
        return false;
    // Deleting a file needs write permission on its folder, not on the file. Read and execute
    // stay, so the folder can still be listed and entered and the failure comes at the removal
    // itself.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    return true;
}

// Undoes both ways without being told which one was used: the flag is cleared only where it is
// set, and the folder gets its owner permissions back in either case.
void MakeDeletable(const fs::path& file)
{
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        close(fd);
    }
    fs::permissions(file.parent_path(), fs::perms::owner_all);
}

class DictionarySettingsPaneTest : public PaneTest {
protected:
    void SetUp() override
    {
        // The keys must go before the pane opens, because the controls are filled from the
        // defaults then and the tests expect the registered values in them.
        ForgetKeys(kFactoryKeys);
        openPane(QStringLiteral("DictionarySettingsPane"));
    }
    void TearDown() override
    {
        // Runs after every test, also one that a failed ASSERT ended early, so a bundle set by
        // useApplicationNamed does not reach the next test.
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
        PaneTest::TearDown();
    }

    QRadioButton* modeCell(int tag)
    {
        // The cells are told apart by their "tag" property, not by position or title. A button
        // without that property reads as tag 0, since an invalid QVariant converts to 0.
        for (QRadioButton* cell : control<QGroupBox>("mOpeningMode")->findChildren<QRadioButton*>())
            if (cell->property("tag").toInt() == tag)
                return cell;
        ADD_FAILURE() << "no cell of tag " << tag;
        return nullptr;
    }

    std::vector<ShownAlert> clearCache()
    {
        // The click runs the button's handler before it returns, so the recorder need live no
        // longer than this function. The returned vector is copied out before the recorder is
        // destroyed.
        AlertRecorder recorder;
        control<QPushButton>("clearCacheButton")->click();
        return recorder.alerts;
    }

    // Makes the main bundle one whose executable is named `name`.
    void useApplicationNamed(const QString& name)
    {
        const fs::path app = testsupport::MakeScratchFolder("named-app") / "Named.app";
        fs::create_directories(app / "Contents");
        // The property list is all this bundle holds; no executable is written. Both name keys
        // carry the same value, so the cache folder's name follows `name` whichever of the two it
        // is taken from.
        ASSERT_EQ(Foundation::WritePropertyListFile(QString::fromStdString((app / "Contents/Info.plist").string()),
                                                    QVariantMap{{"CFBundleExecutable", name}, {"CFBundleName", name},
                                                                {"CFBundleIdentifier", "org.example.named"}}),
                  0);
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(app.string())));
    }
};

}  // namespace

TEST_F(DictionarySettingsPaneTest, CheckboxesStoreBooleansAndTheBrowserAndValidationOnesAnnounce)
{
    // `registered` is the state the box shows with nothing stored, and a null `notification` means
    // that the click must announce nothing at all.
    struct Case {
        const char* outlet;
        const char* key;
        bool registered;
        const char* notification;
    };
    const Case cases[] = {
        {"mShowSynonyms", "PrefDictShowSynonyms", true, nullptr},
        {"mShowSynonymsInBrowser", "PrefDictShowSynonymsInBrowser", false, "kPrefDictBrowserOptionsChanged"},
        {"mShowHiddenInBrowser", "PrefDictShowHiddenInBrowser", false, "kPrefDictBrowserOptionsChanged"},
        {"mStrictSDefInterpretation", "kPrefDictStrictSDEFInterpretation", false, "kPrefDictValidationOptionsChanged"},
        {"mReportHarmlessErrors", "kPrefDictReportHarmlessErrors", false, "kPrefDictValidationOptionsChanged"},
        {"mScanIfCountFails", "PrefDictScanForElements", true, nullptr},
        {"mCacheSDEFs", "PrefDictCacheSdefs4.5", true, nullptr},
        {"mShowElementItems", "PrefDictShowElementItems", false, nullptr},
        {"mShowExplorerToolTips", "PrefExplorerToolTips", true, nullptr},
        {"mShowExplorerValueToolTips", "PrefExplorerValueToolTips", true, nullptr},
        {"mShowListsInBrowser", "PrefDictShowListsInBrowser", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outlet);
        auto* box = control<QCheckBox>(c.outlet);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.registered);
        // A new log for each box, made before the click, keeps one box's announcement out of the
        // next one's list. For mShowHiddenInBrowser the box starts off, the click stores true, and
        // the log must hold exactly one name.
        NotificationLog log(PaneNotificationNames());
        box->click();
        EXPECT_EQ(Defaults().objectForKey(c.key), QVariant(!c.registered));
        EXPECT_EQ(box->isChecked(), !c.registered);
        EXPECT_EQ(log.names(), c.notification ? QStringList{c.notification} : QStringList{});
    }
}

TEST_F(DictionarySettingsPaneTest, OpeningModeStoresTheTagAndAnnouncesNothing)
{
    EXPECT_TRUE(modeCell(0)->isChecked());
    NotificationLog log(PaneNotificationNames());
    modeCell(2)->click();
    // integerForKey could also convert a value of another type, so the stored type is checked by
    // itself.
    EXPECT_EQ(Defaults().objectForKey("kPrefDictMode.5").typeId(), QMetaType::LongLong);
    EXPECT_EQ(Defaults().integerForKey("kPrefDictMode.5"), 2);
    EXPECT_TRUE(modeCell(2)->isChecked());
    EXPECT_TRUE(log.names().isEmpty());
}

TEST_F(DictionarySettingsPaneTest, FactorySettingsRemoveSixteenKeysAndAnnounceBrowserThenValidation)
{
    // Every key gets a stored value first; without one the comparison after the click would hold
    // even if the button did nothing.
    for (const QString& key : kFactoryKeys)
        Defaults().setObject(key, 1);
    Defaults().setObject("kPrefDictMode.5", 1);
    // A key outside the list, which the button must leave alone. SetUp does not forget it, so the
    // test removes it by hand below.
    Defaults().setObject("PrefDictShowSynonymsAnywhere", true);
    NotificationLog log(PaneNotificationNames());
    control<QPushButton>("factoryButton")->click();
    // With nothing stored, objectForKey falls back to the registered value, so equality here shows
    // that the stored 1 is gone.
    for (const QString& key : kFactoryKeys)
        EXPECT_EQ(Defaults().objectForKey(key), Defaults().registeredObjectForKey(key)) << key.toStdString();
    EXPECT_EQ(Defaults().objectForKey("PrefDictShowSynonymsAnywhere"), QVariant(true));
    Defaults().removeObjectForKey("PrefDictShowSynonymsAnywhere");
    EXPECT_EQ(log.names(), (QStringList{"kPrefDictBrowserOptionsChanged", "kPrefDictValidationOptionsChanged"}));
    EXPECT_TRUE(modeCell(0)->isChecked());
    EXPECT_FALSE(control<QCheckBox>("mShowHiddenInBrowser")->isChecked());
}

TEST_F(DictionarySettingsPaneTest, ClearingEmptiesTheCacheFolderAndRemovesLinksWithoutFollowingThem)
{
    const fs::path cache = CachesRoot() / "Traceleaf";
    const fs::path outside = testsupport::MakeScratchFolder("outside-the-cache");
    WriteFile(outside / "keep.txt");
    WriteFile(cache / "Dictionaries/Finder.sdef");
    WriteFile(cache / "Dictionaries/Nested/Deeper/TextPad.sdef");
    WriteFile(cache / "._sidecar");
    // A removal that went through this link would delete keep.txt in the other folder, which the
    // last check would notice.
    fs::create_directory_symlink(outside, cache / "link-to-folder");
    fs::create_symlink(outside / "keep.txt", cache / "link-to-file");
    // An existence test follows links and answers false for this one, so code that asks before it
    // removes would leave it behind and the folder would not be empty.
    fs::create_symlink(cache / "missing", cache / "dangling");

    NotificationLog log({"kPrefDictCacheClearedChanged"});
    const std::vector<ShownAlert> alerts = clearCache();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Scripting Definition Cache Cleared");
    EXPECT_EQ(alerts[0].informative, "");
    EXPECT_EQ(alerts[0].style, AppKit::Alert::Style::Critical);
    EXPECT_EQ(log.names(), QStringList{"kPrefDictCacheClearedChanged"});

    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a link's target is never touched";
}

TEST_F(DictionarySettingsPaneTest, ClearingAMissingCacheFolderMakesItAndSucceeds)
{
    const fs::path cache = CachesRoot() / "Traceleaf";
    fs::remove_all(cache);
    const std::vector<ShownAlert> alerts = clearCache();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Scripting Definition Cache Cleared");
    EXPECT_TRUE(fs::is_directory(cache));
}

TEST_F(DictionarySettingsPaneTest, AFileThatCannotBeDeletedIsReportedWithItsStatus)
{
    const fs::path cache = CachesRoot() / "Traceleaf";
    // The file sits in a subfolder because MakeUndeletable may take the write permission from its
    // parent; the cache folder itself stays writable and the failure comes from deeper in the
    // tree.
    const fs::path stuck = cache / "Locked/stuck.sdef";
    WriteFile(stuck);
    if (!MakeUndeletable(stuck))
        GTEST_SKIP() << "no way to make an undeletable file here";

    NotificationLog log({"kPrefDictCacheClearedChanged"});
    const std::vector<ShownAlert> alerts = clearCache();
    // Comes before the checks, because a failed ASSERT leaves the test at once and would leave a
    // file behind that cannot be deleted.
    MakeDeletable(stuck);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Failed to Clear Scripting Definition Cache");
    EXPECT_EQ(alerts[0].informative, "Mac OS error -5000 occurred while attempting to clear the sdef cache.");
    EXPECT_EQ(alerts[0].style, AppKit::Alert::Style::Critical);
    EXPECT_TRUE(log.names().isEmpty());
    EXPECT_TRUE(fs::exists(stuck));
    fs::remove_all(cache / "Locked");
}

TEST_F(DictionarySettingsPaneTest, ClearingRefusesAFolderThatIsNotTheApplicationsOwnInsideTheCaches)
{
    // Whatever the application is called, nothing of the Caches folder or above it goes.
    WriteFile(CachesRoot() / "OtherApp/precious.db");
    WriteFile(CachesRoot().parent_path() / "precious.txt");
    // Joined to the Caches folder, the empty name and "." give that folder itself, ".." its parent
    // and "../.." the folder above that. The two precious files lie where such a clearing would
    // reach them.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../..")}) {
        SCOPED_TRACE(name.toStdString());
        useApplicationNamed(name);
        NotificationLog log({"kPrefDictCacheClearedChanged"});
        const std::vector<ShownAlert> alerts = clearCache();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Failed to Clear Scripting Definition Cache");
        EXPECT_TRUE(log.names().isEmpty());
        EXPECT_TRUE(fs::exists(CachesRoot() / "OtherApp/precious.db"));
        EXPECT_TRUE(fs::exists(CachesRoot().parent_path() / "precious.txt"));
    }

    // A cache folder that is a link to somewhere else is not emptied either.
    const fs::path elsewhere = testsupport::MakeScratchFolder("linked-cache");
    WriteFile(elsewhere / "keep.txt");
    useApplicationNamed(QStringLiteral("Linked"));
    // "Linked" is an ordinary name directly inside the Caches folder, so here the refusal rests on
    // the folder being a link, not on its name.
    fs::create_directory_symlink(elsewhere, CachesRoot() / "Linked");
    const std::vector<ShownAlert> alerts = clearCache();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Failed to Clear Scripting Definition Cache");
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
}

TEST_F(DictionarySettingsPaneTest, ThePageEndsJustBelowItsLowestButtons)
{
    int lowest = 0;
    // Buttons may sit inside group boxes, so each bottom edge is mapped to the page before it is
    // compared. A button 24 high at y 400 of the page gives 424, and a page 450 high then leaves
    // 26, within the 30 allowed. isVisibleTo leaves out hidden buttons without needing the page on
    // screen.
    for (const QAbstractButton* button : m_view->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(m_view))
            lowest = std::max(lowest, button->mapTo(m_view, QPoint(0, button->height())).y());
    // Without a visible button `lowest` stays 0, and the measure below would mean nothing.
    ASSERT_GT(lowest, 0);
    EXPECT_LE(m_view->height() - lowest, 30) << "the page leaves " << m_view->height() - lowest << " px empty below its buttons";
}
