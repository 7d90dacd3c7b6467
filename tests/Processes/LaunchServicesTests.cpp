// Launch Services: finding installed and running applications, opening items, names and
// kinds of items.

#include "FakeApplications.h"

#include "CarbonCore/MacErrors.h"
#include "Processes/LaunchServices.h"
#include "Processes/UniformTypes.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;

namespace {

// Runs the Launch Services calls against fake bundles on disk: finding applications, launching
// them, opening documents and URLs, and describing items. SetUp rebuilds the application folder
// with Editor at the top and Helper one folder down, and puts a recorder in place of the desktop's
// opener. A test can therefore tell the two ways of opening apart: a claimed item launches a
// bundle, while an unclaimed one ends up in `opened`. TearDown takes the recorder out and ends the
// launched processes, because a running copy would change what later lookups find.
class LaunchServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(fakeapps::ApplicationsFolder());
        installed = fakeapps::MakeApplication(fakeapps::ApplicationsFolder(),
                                              {"Editor", "org.example.Editor", "EDIT", "", false, {}});
        // A folder of applications inside the application folder.
        fakeapps::MakeApplication(fakeapps::ApplicationsFolder() / "Utilities",
                                  {"Helper", "org.example.Helper", "", "APPLHELP", false, {}});
        // The recorder reports success without opening anything, so no test starts a real desktop
        // program. It captures this fixture and must not stay installed after the fixture is
        // destroyed.
        Processes::SetSystemOpener([this](const QUrl& url) {
            opened.append(url);
            return noErr;
        });
    }
    void TearDown() override
    {
        Processes::SetSystemOpener({});
        // Running copies are found before those on disk, so a process left alive could answer a
        // lookup in the next test.
        fakeapps::KillLaunchedProcesses();
    }

    // A failed conversion gives an empty string, which then fails the comparison with the expected
    // path.
    static QString PathOf(const FSRef& ref)
    {
        UInt8 path[4096];
        return FSRefMakePath(&ref, path, sizeof path) == noErr ? QString::fromUtf8(reinterpret_cast<char*>(path)) : QString();
    }

    fs::path installed;
    QList<QUrl> opened;
};

TEST_F(LaunchServicesTest, FindsApplicationsByCreatorBundleIdentifierOrName)
{
    FSRef ref{};
    QUrl url;
    ASSERT_EQ(LSFindApplicationForInfo(0x45444954 /* 'EDIT' */, QString(), QString(), &ref, &url), noErr);
    EXPECT_EQ(PathOf(ref), QString::fromStdString(installed.string()));
    EXPECT_EQ(url, QUrl::fromLocalFile(QString::fromStdString(installed.string())));
    // The identifier matches without regard to case, and the search reaches bundles inside a plain
    // subfolder. A null URL is accepted when only the FSRef is wanted.
    ASSERT_EQ(LSFindApplicationForInfo(0, "ORG.EXAMPLE.HELPER", QString(), &ref, nullptr), noErr);
    EXPECT_TRUE(PathOf(ref).endsWith("/Utilities/Helper.app"));
    // Helper was made without a creator of its own. The code is found through its "APPLHELP" text,
    // whose last four characters are HELP.
    ASSERT_EQ(LSFindApplicationForInfo(0x48454C50 /* 'HELP' */, QString(), QString(), &ref, nullptr), noErr);
    // The name matches without the .app ending and without regard to case.
    ASSERT_EQ(LSFindApplicationForInfo(0, QString(), "editor", &ref, nullptr), noErr);

    // Every given criterion must hold.
    EXPECT_EQ(LSFindApplicationForInfo(0x45444954, "org.example.Helper", QString(), &ref, nullptr),
              kLSApplicationNotFoundErr);
    EXPECT_EQ(LSFindApplicationForInfo(0x4E4F4E45, QString(), QString(), &ref, nullptr), kLSApplicationNotFoundErr);
    // With no criterion at all the request itself is wrong, which is reported differently from a
    // search that finds nothing.
    EXPECT_EQ(LSFindApplicationForInfo(0, QString(), QString(), &ref, nullptr), paramErr);
}

namespace {

// Sets the modification time of every item of the application folder `hoursAgo` hours back,
// a different time each round, as changes long past would have left them.
void AgeApplicationFolder(int hoursAgo)
{
    // The time is taken once, so every item gets exactly the same one.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo);
    const fs::path root = fakeapps::ApplicationsFolder();
    // The recursive iterator yields what is inside the folder but not the folder itself, so the
    // root needs its own call.
    fs::last_write_time(root, then);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::last_write_time(entry.path(), then);
}

}  // namespace

TEST_F(LaunchServicesTest, TheKnownApplicationsFollowInstallsEditsAndRemovals)
{
    constexpr OSType kLater = 0x4C415452;   // 'LATR'
    constexpr OSType kEdited = 0x45445432;  // 'EDT2'
    FSRef ref{};
    // The rounds use 10, 9, 8 and 7 hours. Each change therefore shows as a different time, yet
    // none is recent, so a lookup cannot notice it merely because the folder was just touched.
    AgeApplicationFolder(10);
    ASSERT_EQ(LSFindApplicationForInfo(0x45444954, QString(), QString(), &ref, nullptr), noErr);
    // This miss comes before the install on purpose: the lookup after it must not repeat a
    // remembered "not found".
    EXPECT_EQ(LSFindApplicationForInfo(kLater, QString(), QString(), &ref, nullptr), kLSApplicationNotFoundErr);

    // Installed inside the plain folder of applications.
    const fs::path later = fakeapps::MakeApplication(fakeapps::ApplicationsFolder() / "Utilities",
                                                     {"Later", "org.example.Later", "LATR", "", false, {}});
    // Making the bundle stamped its items with the present time; this moves them back into the
    // past.
    AgeApplicationFolder(9);
    ASSERT_EQ(LSFindApplicationForInfo(kLater, QString(), QString(), &ref, nullptr), noErr);
    EXPECT_EQ(PathOf(ref), QString::fromStdString(later.string()));

    // Info.plist rewritten (same length, so only its time tells).
    fakeapps::MakeApplication(fakeapps::ApplicationsFolder(), {"Editor", "org.example.Editor", "EDT2", "", false, {}});
    AgeApplicationFolder(8);
    EXPECT_EQ(LSFindApplicationForInfo(kEdited, QString(), QString(), &ref, nullptr), noErr);
    // The old creator must stop matching, which shows that the edited bundle's record was replaced
    // and not added beside the old one.
    EXPECT_EQ(LSFindApplicationForInfo(0x45444954, QString(), QString(), &ref, nullptr), kLSApplicationNotFoundErr);

    // Removed.
    fs::remove_all(later);
    AgeApplicationFolder(7);
    EXPECT_EQ(LSFindApplicationForInfo(kLater, QString(), QString(), &ref, nullptr), kLSApplicationNotFoundErr);
    // The removed bundle must be gone under its identifier as well as its creator.
    EXPECT_EQ(LSFindApplicationForInfo(0, "org.example.later", QString(), &ref, nullptr), kLSApplicationNotFoundErr);
}

TEST_F(LaunchServicesTest, ARunningCopyIsFoundBeforeOneOnDisk)
{
    const fs::path userFolder = fs::path(QDir::homePath().toStdString()) / "Applications";
    // The copy has the same name, identifier and creator as the installed Editor, so only its
    // place and whether it runs can decide between them.
    const fs::path copy = fakeapps::MakeApplication(userFolder, {"Editor", "org.example.Editor", "EDIT", "", false, {}});
    FSRef ref{};
    ASSERT_EQ(LSFindApplicationForInfo(0x45444954, QString(), QString(), &ref, nullptr), noErr);
    // While neither runs, the one in the application folder wins.
    EXPECT_EQ(PathOf(ref), QString::fromStdString(installed.string()));

    FSRef copyRef = fakeapps::RefOf(copy);
    LSApplicationParameters parameters{};
    parameters.flags = kLSLaunchDontSwitch;
    parameters.application = &copyRef;
    ProcessSerialNumber psn{};
    ASSERT_EQ(LSOpenApplication(&parameters, &psn), noErr);
    // The same application is now asked for by identifier, and the running copy outranks the
    // installed one that won before.
    ASSERT_EQ(LSFindApplicationForInfo(0, "org.example.editor", QString(), &ref, nullptr), noErr);
    EXPECT_EQ(PathOf(ref), QString::fromStdString(copy.string()));

    // Opening it again finds the running copy instead of starting another.
    ProcessSerialNumber again{};
    ASSERT_EQ(LSOpenApplication(&parameters, &again), noErr);
    // An equal serial number means the second call returned the existing process.
    EXPECT_EQ(again, psn);
    // The flag is added to the earlier ones, so the new instance also starts without coming to the
    // front.
    parameters.flags |= kLSLaunchNewInstance;
    ASSERT_EQ(LSOpenApplication(&parameters, &again), noErr);
    EXPECT_NE(again, psn);
}

TEST_F(LaunchServicesTest, OpensItemsInTheirApplicationOrWithTheDesktop)
{
    // The bundle claims the extension in the Viewer role only, so the same document has an
    // application for viewing and none for editing.
    const fs::path viewer = fakeapps::MakeApplication(
        fakeapps::ApplicationsFolder(),
        {"Viewer", "org.example.Viewer", "VIEW", "", false,
         {{"CFBundleDocumentTypes",
           QVariantList{QVariantMap{{"CFBundleTypeExtensions", QVariantList{"view"}},
                                    {"CFBundleTypeRole", "Viewer"}}}}}});
    const fs::path folder = testsupport::MakeScratchFolder("documents");
    testsupport::WriteFileBytes(folder / "picture.view", "v");
    testsupport::WriteFileBytes(folder / "notes.unknownkind", "n");

    FSRef document = fakeapps::RefOf(folder / "picture.view");
    FSRef application{};
    ASSERT_EQ(LSGetApplicationForItem(&document, kLSRolesViewer, &application, nullptr), noErr);
    EXPECT_EQ(PathOf(application), QString::fromStdString(viewer.string()));
    EXPECT_EQ(LSGetApplicationForItem(&document, kLSRolesEditor, &application, nullptr), kLSApplicationNotFoundErr);

    FSRef launched{};
    // No role is passed here, and the viewer's claim is enough to open the document.
    ASSERT_EQ(LSOpenFSRef(&document, &launched), noErr);
    EXPECT_EQ(PathOf(launched), QString::fromStdString(viewer.string()));
    // The recorder stayed empty, so the document went to the bundle and not to the desktop.
    EXPECT_TRUE(opened.isEmpty());

    FSRef unknown = fakeapps::RefOf(folder / "notes.unknownkind");
    // No application claims this extension, yet the call succeeds by handing the file to the
    // desktop's opener. The caller may pass null for the launched application.
    ASSERT_EQ(LSOpenFSRef(&unknown, nullptr), noErr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString((folder / "notes.unknownkind").string())));
}

TEST_F(LaunchServicesTest, NamesKindsAndFlagsOfItems)
{
    const fs::path folder = testsupport::MakeScratchFolder("items");
    testsupport::WriteFileBytes(folder / "read me.txt", "text");
    testsupport::WriteFileBytes(folder / "script.scpt", "FasdUAS");
    // The dots are part of a folder's name and must not be taken for an extension: the item stays
    // a plain folder and keeps its full display name.
    fs::create_directories(folder / "Plain.folder.name");

    struct Case {
        fs::path path;
        const char* displayName;
        const char* kind;
        const char* contentType;
        LSItemInfoFlags flags;
    } cases[] = {
        {installed, "Editor", "Application", "com.apple.application-bundle",
         kLSItemInfoIsContainer | kLSItemInfoIsPackage | kLSItemInfoIsApplication | kLSItemInfoIsNativeApp},
        {folder / "read me.txt", "read me.txt", "Plain Text Document", "public.plain-text", kLSItemInfoIsPlainFile},
        {folder / "script.scpt", "script.scpt", "Compiled Script", "com.apple.applescript.script", kLSItemInfoIsPlainFile},
        {folder / "Plain.folder.name", "Plain.folder.name", "Folder", "public.folder", kLSItemInfoIsContainer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        FSRef ref = fakeapps::RefOf(c.path);
        QString text;
        ASSERT_EQ(LSCopyDisplayNameForRef(&ref, &text), noErr);
        // The bundle loses its .app ending here, while the documents keep theirs.
        EXPECT_EQ(text, c.displayName);
        ASSERT_EQ(LSCopyKindStringForRef(&ref, &text), noErr);
        EXPECT_EQ(text, c.kind);
        QVariant type;
        ASSERT_EQ(LSCopyItemAttribute(&ref, kLSRolesAll, kLSItemContentType, &type), noErr);
        EXPECT_EQ(type.toString(), c.contentType);
        LSItemInfoRecord info;
        ASSERT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestAllInfo, &info), noErr);
        // The whole flag set is compared, so an extra flag fails the case just as a missing one
        // does.
        EXPECT_EQ(info.flags, c.flags);
    }

    FSRef app = fakeapps::RefOf(installed);
    LSItemInfoRecord info;
    ASSERT_EQ(LSCopyItemInfoForRef(&app, kLSRequestAllInfo, &info), noErr);
    EXPECT_EQ(info.filetype, 0x4150504Cu);
    // This is the creator "EDIT" given to the bundle in SetUp, read back as a number.
    EXPECT_EQ(info.creator, 0x45444954u);
    EXPECT_EQ(info.extension, "app");

    // Text without an extension is still recognised by its contents.
    testsupport::WriteFileBytes(folder / "README", "just some words\n");
    FSRef plain = fakeapps::RefOf(folder / "README");
    QVariant type;
    ASSERT_EQ(LSCopyItemAttribute(&plain, kLSRolesAll, kLSItemContentType, &type), noErr);
    // Conformance is tested instead of one exact type, so a more specific kind of text also
    // passes.
    EXPECT_TRUE(UTTypeConformsTo(type.toString(), "public.text")) << type.toString().toStdString();

    // A zeroed reference points to no item. Only failure is required, not a particular status.
    FSRef none{};
    QString text;
    EXPECT_NE(LSCopyDisplayNameForRef(&none, &text), noErr);
    EXPECT_NE(LSCopyItemAttribute(&app, kLSRolesAll, "NoSuchAttribute", &type), noErr);
}

TEST_F(LaunchServicesTest, SystemOpenerTakesOnlyAbsoluteURLs)
{
    EXPECT_EQ(Processes::OpenWithSystemOpener(QUrl("https://example.org/")), noErr);
    // QUrl reads "--help" as a relative path without a scheme, so it is refused. The count below
    // shows that only the https address reached the opener.
    EXPECT_EQ(Processes::OpenWithSystemOpener(QUrl("--help")), paramErr);
    EXPECT_EQ(Processes::OpenWithSystemOpener(QUrl()), paramErr);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(LaunchServicesTest, URLsGoToTheBundleClaimingTheSchemeElseTheDesktopHandler)
{
    // The claim names no role, and the lookups below show how it counts: it answers for viewer and
    // editor together but not for editor alone, so it is treated as a viewer's claim.
    const fs::path browser = fakeapps::MakeApplication(
        fakeapps::ApplicationsFolder(),
        {"Calendar", "org.example.Calendar", "CALN", "", false,
         {{"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", QStringList{"webcal"}}}}}}});
    FSRef app{};
    QUrl appURL;
    // URL schemes have no case, so "WEBCAL" must find the bundle that declares "webcal".
    ASSERT_EQ(LSGetApplicationForURL(QUrl("WEBCAL://example.org/cal"), kLSRolesViewer | kLSRolesEditor, &app, &appURL), noErr);
    EXPECT_EQ(PathOf(app), QString::fromStdString(browser.string()));
    QString name;
    ASSERT_EQ(LSCopyDisplayNameForRef(&app, &name), noErr);
    EXPECT_EQ(name, "Calendar");
    // A bundle claiming the scheme only as an editor is not asked for a viewer.
    EXPECT_EQ(LSGetApplicationForURL(QUrl("webcal://x"), kLSRolesEditor, &app, nullptr), kLSApplicationNotFoundErr);

    // A file URL is the item's application.
    EXPECT_EQ(LSGetApplicationForURL(QUrl::fromLocalFile(QString::fromStdString(installed.string())), kLSRolesAll, &app, nullptr), noErr);
    EXPECT_EQ(PathOf(app), QString::fromStdString(installed.string()));

    // A URL without a scheme is a bad argument. One with a scheme that nobody handles, as two
    // lines further down, is a search without a result.
    EXPECT_EQ(LSGetApplicationForURL(QUrl("no scheme"), kLSRolesAll, &app, nullptr), paramErr);
    EXPECT_EQ(LSGetApplicationForURL(QUrl(), kLSRolesAll, &app, nullptr), paramErr);
    EXPECT_EQ(LSGetApplicationForURL(QUrl("x-traceleaf-nothing:abc"), kLSRolesAll, &app, nullptr), kLSApplicationNotFoundErr);

    // Opening: the claiming bundle gets the URL as its argument; other schemes go to the
    // desktop's opener.
    QUrl launched;
    ASSERT_EQ(LSOpenCFURLRef(QUrl("webcal://example.org/cal"), &launched), noErr);
    // The call reports the application that was launched, not the URL that was opened.
    EXPECT_EQ(launched, QUrl::fromLocalFile(QString::fromStdString(browser.string())));
    // The bundle receives the full URL, scheme included. Trimming only drops white space around
    // the recorded arguments.
    EXPECT_EQ(fakeapps::ArgumentsSeenBy(browser).trimmed(), "webcal://example.org/cal");
    EXPECT_EQ(LSOpenCFURLRef(QUrl("https://example.org/page"), nullptr), noErr);
    // One entry means that the webcal URL above did not also go to the desktop.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl("https://example.org/page"));
    EXPECT_EQ(LSOpenCFURLRef(QUrl("relative/path"), nullptr), paramErr);
}

TEST_F(LaunchServicesTest, DesktopDefaultHandlerOfAScheme)
{
    // The desktop's default can only be tested where this tool is installed, so elsewhere the test
    // is skipped instead of failing.
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    const fs::path applications = fs::path(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString());
    fs::create_directories(applications);
    // The file name must equal the one in mimeapps.list below, since that is how the default
    // refers to this entry. Its command, true, does nothing and succeeds.
    testsupport::WriteFileBytes(applications / "traceleaf-test-mailer.desktop",
                                "[Desktop Entry]\nType=Application\nName=Test Mailer\nExec=true %u\n"
                                "MimeType=x-scheme-handler/x-traceleaf-mail;\n");
    const fs::path config = fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString());
    fs::create_directories(config);
    // This line makes the entry the default for the scheme; no bundle in the application folder
    // claims it, so the lookup has to turn to the desktop.
    testsupport::WriteFileBytes(config / "mimeapps.list",
                                "[Default Applications]\nx-scheme-handler/x-traceleaf-mail=traceleaf-test-mailer.desktop\n");
    FSRef app{};
    ASSERT_EQ(LSGetApplicationForURL(QUrl("x-traceleaf-mail:someone@example.org"), kLSRolesViewer, &app, nullptr), noErr);
    // For a desktop handler the reference points to the .desktop file, not to a bundle or a
    // program.
    EXPECT_TRUE(PathOf(app).endsWith("/traceleaf-test-mailer.desktop")) << PathOf(app).toStdString();
    QString name;
    ASSERT_EQ(LSCopyDisplayNameForRef(&app, &name), noErr);
    // The display name comes from the entry's Name key; the file name would have given
    // "traceleaf-test-mailer".
    EXPECT_EQ(name, "Test Mailer");
    // Removing the list keeps this default from applying to later tests.
    fs::remove(config / "mimeapps.list");
}

}  // namespace
