// The general settings pane: its keys, and the program as default editor of script files and
// helper of applescript links, through the real Launch Services bindings, the application
// services framework and Internet Config.

#include "SettingsPaneFixture.h"

#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Processes/InternetConfig.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace fs = std::filesystem;
using namespace settings_panes;

namespace {

// Pascal string: the leading \x12 (18) counts the bytes after it, 6 for "Helper", 1 for \xA5 and
// 11 for "applescript". The literal is split after \xA5 because the "a" that follows is a hex
// digit and would be read into the escape. A changed name needs a new count.
const unsigned char kHelperKey[] = "\x12" "Helper\xA5" "applescript";

// SetUp clears these keys and the factory settings test compares each with its registered value,
// so a key missing here would carry a stored value from one test into the next.
const QStringList kKeys{"PrefStartupRememberOpenScripts", "PrefStartupRememberOpenDicts", "PrefStartupCreateNew",
                        "PrefRelaunchCreateNew",          "PrefKeepBackupFiles",          "PrefTLIsFileCreatorNew",
                        "PrefRememberResultDrawer",       "PrefConfirmAppLaunchOnOpen"};

fs::path MimeApps() { return fs::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) / "mimeapps.list"; }
// The same tree in which the fixture's AppBundle() lies, so the script editor and the program end
// up side by side in Applications.
fs::path PlatformRoot() { return testsupport::ScratchRoot() / "platform-root"; }
fs::path Frameworks() { return PlatformRoot() / "System/Library/Frameworks"; }

// The standard script editor: a bundle that claims the script kinds.
fs::path MakeScriptEditor()
{
    const fs::path bundle = PlatformRoot() / "Applications/Script Editor.app";
    fs::create_directories(bundle / "Contents/MacOS");
    // The type "osas" and the two extensions are the three kinds ScriptEditors() asks about, and
    // "ToyS" is the creator expected in the helper record once the program gives the links back.
    const QVariantMap info{
        {"CFBundleIdentifier", "com.apple.ScriptEditor2"},
        {"CFBundleSignature", "ToyS"},
        {"CFBundleExecutable", "Script Editor"},
        {"CFBundleDocumentTypes", QVariantList{QVariantMap{{"CFBundleTypeOSTypes", QVariantList{"osas"}},
                                                           {"CFBundleTypeExtensions", QVariantList{"applescript", "scptd"}},
                                                           {"CFBundleTypeRole", "Editor"}}}}};
    Foundation::WritePropertyListFile(QString::fromStdString((bundle / "Contents/Info.plist").string()), info);
    testsupport::WriteFileBytes(bundle / "Contents/MacOS/Script Editor", "#!/bin/sh\n");
    fs::permissions(bundle / "Contents/MacOS/Script Editor", fs::perms::owner_all);
    return bundle;
}

// Answers the file name of the bundle that Launch Services picks as editor, or "none" when the
// lookup fails. Callers give either a type or an extension and leave the other 0 or empty, so each
// kind of binding is looked up by itself.
std::string EditorOf(OSType type, const char* extension)
{
    QUrl url;
    if (LSGetApplicationForInfo(type, 0, QString::fromLatin1(extension), kLSRolesEditor, nullptr, &url) != noErr)
        return "none";
    return fs::path(url.toLocalFile().toStdString()).filename().string();
}

// The order is fixed: type "osas", extension "applescript", extension "scptd". One comparison with
// a three-element vector thus checks every binding the script editor claims.
std::vector<std::string> ScriptEditors()
{
    return {EditorOf(FOUR_CHAR_CODE("osas"), ""), EditorOf(0, "applescript"), EditorOf(0, "scptd")};
}

// The helper record as stored: creator and name, "size N" for a record of another size,
// "none" without one.
std::string Helper()
{
    ICInstance inst = nullptr;
    ICStart(&inst, FOUR_CHAR_CODE("test"));
    ICBegin(inst, kICReadOnlyPerm);
    // Larger than a valid record, so that a record of up to 100 bytes can be read and reported by
    // its size. `size` carries the capacity in and the stored length out.
    unsigned char record[100] = {};
    long size = sizeof record;
    const OSStatus status = ICGetPref(inst, kHelperKey, nullptr, record, &size);
    ICEnd(inst);
    ICStop(inst);
    if (status != noErr)
        return "none";
    // An ICAppSpec is 68 bytes: 4 for the creator and 64 for a Str63 name, which is one length
    // byte and up to 63 characters.
    if (size != 68)
        return "size " + std::to_string(size);
    // Byte 4 holds the length of the name and the name starts at byte 5: 'd' 'a' 'D' 'U', 9,
    // "Traceleaf" gives "daDU Traceleaf".
    return std::string(reinterpret_cast<char*>(record), 4) + " " + std::string(reinterpret_cast<char*>(record + 5), record[4]);
}

// Stores the bytes as given, without checking their size, which lets a test plant a malformed
// record. The assertions need a void function, and a failing one leaves only this function, not
// the test that called it.
void WriteHelper(const void* record, long size)
{
    ICInstance inst = nullptr;
    ICStart(&inst, FOUR_CHAR_CODE("test"));
    ASSERT_EQ(ICBegin(inst, kICReadWritePerm), noErr);
    ASSERT_EQ(ICSetPref(inst, kHelperKey, kICAttrNoChange, record, size), noErr);
    ICEnd(inst);
    ICStop(inst);
}

class GeneralSettingsPaneTest : public SettingsPaneTest {
protected:
    // The user defaults are shared by all tests of the process, so the keys are cleared first; the
    // pane loaded afterwards then starts from the registered values.
    void SetUp() override
    {
        for (const QString& key : kKeys)
            Defaults().removeObjectForKey(key);
        loadPane(QStringLiteral("GeneralSettingsPane"));
    }
    // The checkbox shows what the system holds once the pane displays again.
    void redisplay() { QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton); }
};

TEST_F(GeneralSettingsPaneTest, EachControlStoresItsKeyAndFactorySettingsRemoveExactlyThem)
{
    // `registered` is the value the program registers for the key, hence the state the box must
    // start in. One click must store its opposite, and factory settings must bring it back.
    const struct {
        const char* outlet;
        const char* key;
        bool registered;
    } checkboxes[] = {
        {"mStartupRememberOpenScripts", "PrefStartupRememberOpenScripts", false},
        {"mStartupRememberOpenDicts", "PrefStartupRememberOpenDicts", false},
        {"mStartupCreateNew", "PrefStartupCreateNew", true},
        {"mRelaunchCreateNew", "PrefRelaunchCreateNew", true},
        {"mKeepBackupFiles", "PrefKeepBackupFiles", false},
        {"mRememberResultDrawer", "PrefRememberResultDrawer", true},
        {"mShowLaunchAppsAlert", "PrefConfirmAppLaunchOnOpen", true},
    };
    // Listens from before the first click to the end of the test; none of these three
    // notifications may come from this pane, neither for a click nor for factory settings.
    NotificationLog log({"kPrefBackgroundColorChanged", "kPrefTabSpacesChanged", "kPrefBrowserFontChanged"}, nullptr);
    for (const auto& c : checkboxes) {
        SCOPED_TRACE(c.outlet);
        auto* box = control<QCheckBox>(c.outlet);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.registered);
        ClickIndicator(box);
        const QVariant stored = Defaults().objectForKey(c.key);
        // The type is checked apart from the value because toBool() would also accept a stored
        // number such as 1.
        EXPECT_EQ(stored.typeId(), QMetaType::Bool);
        EXPECT_EQ(stored.toBool(), !c.registered);
        EXPECT_EQ(box->isChecked(), !c.registered);
    }
    auto* none = control<QRadioButton>("creatorNone");
    ClickIndicator(none);
    // The creator choice is stored as a number, not a Bool, which is why it stands outside the
    // table; "none" is 2.
    EXPECT_EQ(Defaults().objectForKey("PrefTLIsFileCreatorNew").toLongLong(), 2);
    EXPECT_TRUE(none->isChecked());

    Defaults().setInteger("PrefEditorTabSpaces", 7);  // another pane's key
    QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton);
    for (const QString& key : kKeys)
        EXPECT_EQ(Defaults().objectForKey(key), Defaults().registeredObjectForKey(key)) << key.toStdString();
    EXPECT_EQ(Defaults().integerForKey("PrefEditorTabSpaces"), 7);
    // kKeys does not hold this key, so SetUp would not clear it for the tests that follow.
    Defaults().removeObjectForKey("PrefEditorTabSpaces");
    for (const auto& c : checkboxes)
        EXPECT_EQ(control<QCheckBox>(c.outlet)->isChecked(), c.registered) << c.outlet;
    EXPECT_TRUE(control<QRadioButton>("creatorTraceleaf")->isChecked());
    EXPECT_TRUE(log.names().isEmpty()) << log.names().join(", ").toStdString();
}

// One scenario whose steps build on each other: the contents of mimeapps.list, the presence of the
// framework and the bindings left by the last click all carry over, so steps can't be reordered or
// taken out singly.
TEST_F(GeneralSettingsPaneTest, MakesTheProgramTheEditorOfScriptFilesAndGivesThemBack)
{
    const fs::path editor = MakeScriptEditor();
    const QString own = Foundation::Bundle::MainBundle()->Identifier() + QStringLiteral(".desktop");
    const QString compiled = QStringLiteral("application/x-compiled-applescript");
    const QString text = QStringLiteral("text/x-applescript");
    // The desktop opens compiled scripts with another editor; its other defaults stay as they are.
    testsupport::WriteFileBytes(MimeApps(), "[Default Applications]\n"
                                            "application/x-compiled-applescript=other-editor.desktop;\n"
                                            "text/plain=notes.desktop;\n");
    // Takes the function away before the first click; the framework is copied back further down,
    // before the box is clicked again.
    fs::remove_all(Frameworks() / "ApplicationServices.framework");
    auto* box = control<QCheckBox>("mTLIsAppletEditor");
    testing::internal::CaptureStderr();
    // The pane was loaded in SetUp, before mimeapps.list was written, so the box has to be
    // refreshed before it says anything about that file.
    redisplay();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Unexpected"), std::string::npos) << "showing the pane logged";
    EXPECT_FALSE(box->isChecked());

    // Without the framework's function the desktop's defaults still change; the program's own
    // bindings wait, and the log says why.
    testing::internal::CaptureStderr();
    ClickIndicator(box);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot find ApplicationServices.framework/_LSSetWeakBindingForType()"),
              std::string::npos);
    EXPECT_EQ(InternetConfig::DesktopDefault(compiled), own);
    EXPECT_EQ(InternetConfig::DesktopDefault(text), own);
    EXPECT_EQ(InternetConfig::DesktopDefault(QStringLiteral("text/plain")), QStringLiteral("notes.desktop"));
    // The type binding still leads to the standard editor, which shows that the click changed the
    // desktop's defaults alone.
    EXPECT_EQ(EditorOf(FOUR_CHAR_CODE("osas"), ""), "Script Editor.app");
    redisplay();
    EXPECT_TRUE(box->isChecked());

    // Given back: the desktop's defaults no longer name the program.
    fs::create_directories(Frameworks());
    fs::copy(APPLICATION_SERVICES_FRAMEWORK, Frameworks() / "ApplicationServices.framework", fs::copy_options::recursive);
    ClickIndicator(box);
    // Giving back removes the entry; "other-editor.desktop", which stood there before the program
    // took over, does not return.
    EXPECT_TRUE(InternetConfig::DesktopDefault(compiled).isEmpty());
    EXPECT_TRUE(InternetConfig::DesktopDefault(text).isEmpty());
    EXPECT_EQ(InternetConfig::DesktopDefault(QStringLiteral("text/plain")), QStringLiteral("notes.desktop"));
    redisplay();
    EXPECT_FALSE(box->isChecked());

    // Made the editor again with the function at hand: both the desktop and the bindings.
    ClickIndicator(box);
    EXPECT_EQ(InternetConfig::DesktopDefault(compiled), own);
    EXPECT_EQ(ScriptEditors(), (std::vector<std::string>{"Traceleaf.app", "Traceleaf.app", "Traceleaf.app"}));

    // The box shows what the desktop holds, whoever changed it.
    testsupport::WriteFileBytes(MimeApps(), "[Default Applications]\napplication/x-compiled-applescript=other-editor.desktop;\n");
    redisplay();
    EXPECT_FALSE(box->isChecked());

    // Giving back when no standard editor is installed: the desktop's default is gone, the
    // program's own bindings stay as there is nothing to give them to, and no failure is logged.
    testsupport::WriteFileBytes(MimeApps(), "[Default Applications]\napplication/x-compiled-applescript=" + own.toStdString() + ";\n");
    redisplay();
    // The click below toggles, so from an unchecked box it would claim the files instead of giving
    // them back.
    ASSERT_TRUE(box->isChecked());
    fs::remove_all(editor);
    testing::internal::CaptureStderr();
    ClickIndicator(box);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Unexpected"), std::string::npos);
    EXPECT_TRUE(InternetConfig::DesktopDefault(compiled).isEmpty());
    EXPECT_EQ(ScriptEditors(), (std::vector<std::string>{"Traceleaf.app", "Traceleaf.app", "Traceleaf.app"}));
    redisplay();
    EXPECT_FALSE(box->isChecked());
    // The file outlives the test, and a later pane would read the defaults left in it.
    fs::remove(MimeApps());
}

TEST_F(GeneralSettingsPaneTest, TheApplescriptHelperFollowsWhatTheSystemHolds)
{
    auto* box = control<QCheckBox>("mTLIsASURLHelper");
    const std::string before = Helper();
    // The record may have been left by an earlier test, so the box is compared with what is held
    // rather than with a fixed state. rfind from position 0 matches only a prefix, here the
    // program's creator.
    EXPECT_EQ(box->isChecked(), before.rfind("daDU", 0) == 0);

    const ICAppSpec other = InternetConfig::MakeAppSpec(FOUR_CHAR_CODE("OthR"), QStringLiteral("Other Editor"));
    // Starts with the program's own creator but is only 4 + 1 + 5 = 10 bytes long, so a pane that
    // compared the creator alone would wrongly check the box.
    const unsigned char shortRecord[10] = {'d', 'a', 'D', 'U', 5, 'S', 'h', 'o', 'r', 't'};
    const struct {
        const char* label;
        const void* record;
        long size;
    } held[] = {
        {"another application", &other, sizeof other},
        {"a record of the wrong size", shortRecord, sizeof shortRecord},
    };
    for (const auto& h : held) {
        SCOPED_TRACE(h.label);
        WriteHelper(h.record, h.size);
        redisplay();
        EXPECT_FALSE(box->isChecked());
        // The click installs this application whatever the checkbox showed.
        box->setChecked(true);
        // The box was just set on, so this click turns it off, and still the program must be
        // installed: the pane has to decide by the stored record, not by the new state of the box.
        ClickIndicator(box);
        EXPECT_EQ(Helper(), "daDU Traceleaf");
        redisplay();
        EXPECT_TRUE(box->isChecked());
    }
    // Relies on the last round of the loop having left the program as helper; from that state a
    // click hands the links to the standard editor.
    ClickIndicator(box);
    EXPECT_EQ(Helper(), "ToyS Script Editor");
    redisplay();
    EXPECT_FALSE(box->isChecked());
}

}  // namespace
