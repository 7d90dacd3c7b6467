// Processes and applications as the toolbox sees them: identity, finding running and
// installed applications, launching, activating, modifier keys and the help book.

#include "Processes/FakeApplications.h"

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/KeyModifiers.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/Help.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"

#include <QDir>

#include <gtest/gtest.h>
#include <chrono>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr OSType kToolCreator = 0x544F4F4C;  // 'TOOL'
constexpr OSType kNullSignature = 0x6E756C6C;

template <class Call>
long Thrown(Call call)
{
    try {
        call();
    } catch (long status) {
        return status;
    }
    return 0;
}

class ApplicationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedMainBundle = Foundation::Bundle::MainBundle();
        fs::remove_all(fakeapps::ApplicationsFolder());
        installed = fakeapps::MakeApplication(fakeapps::ApplicationsFolder(),
                                              {"Tool", "org.example.Tool", "TOOL", "", false, {}});
        daemon = fakeapps::MakeApplication(fakeapps::ApplicationsFolder(),
                                           {"Daemon", "org.example.Daemon", "DMON", "", true, {}});
    }
    void TearDown() override
    {
        fakeapps::KillLaunchedProcesses();
        Foundation::Bundle::SetMainBundle(savedMainBundle);
        CarbonCore::SetKeyModifierSource({});
    }

    ProcessSerialNumber Launch(const fs::path& bundle, LSLaunchFlags flags = kLSLaunchDontSwitch)
    {
        const FSRef ref = fakeapps::RefOf(bundle);
        LSApplicationParameters parameters{};
        parameters.flags = flags;
        parameters.application = &ref;
        ProcessSerialNumber psn{};
        EXPECT_EQ(LSOpenApplication(&parameters, &psn), noErr);
        EXPECT_TRUE(fakeapps::WaitUntilStarted(bundle));
        return psn;
    }

    std::shared_ptr<Foundation::Bundle> savedMainBundle;
    fs::path installed;
    fs::path daemon;
};

TEST_F(ApplicationsTest, TheProgramKnowsItsNameAndIdentifier)
{
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(installed.string())));
    EXPECT_EQ(GetApplicationName(), u"Tool");
    EXPECT_EQ(GetApplicationBundleID(), u"org.example.Tool");
    // Without an executable the bundle's name is the program's name.
    const fs::path flat = testsupport::MakeScratchFolder("flat") / "Flat.app";
    fs::create_directories(flat);
    testsupport::WriteFileBytes(flat / "Info.plist",
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                "<key>CFBundleName</key><string>Flat Name</string></dict></plist>");
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(flat.string())));
    EXPECT_EQ(GetApplicationName(), u"Flat Name");
    EXPECT_EQ(GetApplicationBundleID(), u"");
    Foundation::Bundle::SetMainBundle(nullptr);
    EXPECT_EQ(GetApplicationName(), u"");

    ProcessSerialNumber self{1, UInt32(::getpid())};
    EXPECT_EQ(GetCurrentApplication(), self);
    ActivateThisApplication();
    EXPECT_EQ(GetActiveApplication(), self);
}

TEST_F(ApplicationsTest, RunningApplicationsAreFoundByIdentifierSignatureOrFile)
{
    const ProcessSerialNumber tool = Launch(installed);
    const ProcessSerialNumber background = Launch(daemon);

    ProcessSerialNumber found{};
    ASSERT_TRUE(GetApplicationPSN(QString("ORG.example.tool"), found));
    EXPECT_EQ(found, tool);
    ASSERT_TRUE(GetApplicationPSN(kToolCreator, found));
    EXPECT_EQ(found, tool);
    ASSERT_TRUE(GetApplicationPSN(CFileSpec(fakeapps::RefOf(daemon)), found));
    EXPECT_EQ(found, background);
    EXPECT_FALSE(GetApplicationPSN(QString("org.example.Missing"), found));
    EXPECT_FALSE(GetApplicationPSN(OSType(0x4E4F4E45), found));

    EXPECT_TRUE(IsApplicationRunning(tool));
    EXPECT_TRUE(IsApplicationRunning(kToolCreator));
    EXPECT_TRUE(IsApplicationRunning(CFileSpec(fakeapps::RefOf(installed))));
    EXPECT_TRUE(IsFBA(background));
    EXPECT_FALSE(IsFBA(tool));
    EXPECT_EQ(SignatureOfPSN(tool), kToolCreator);
    const CFileSpec file = FileOfPSN(tool);
    EXPECT_EQ(file.GetPath(), fs::canonical(installed).string());

    // Once it has quit nothing is known of it.
    KillProcess(&background);
    EXPECT_FALSE(IsApplicationRunning(background));
    EXPECT_FALSE(IsFBA(background));
    EXPECT_EQ(SignatureOfPSN(background), kNullSignature);
    EXPECT_EQ(Thrown([&] { FileOfPSN(background); }), procNotFound);
    EXPECT_FALSE(IsApplicationRunning(CFileSpec(fakeapps::RefOf(daemon))));
}

TEST_F(ApplicationsTest, SignatureIdentifierAndProcessDescriptorsLeadToTheApplication)
{
    ProcessSerialNumber tool = Launch(installed);
    CAEDesc signature;
    signature.Set(typeApplSignature, &kToolCreator, sizeof kToolCreator);
    EXPECT_EQ(signature.GetPSN(), tool);

    CAEDesc identifier;
    identifier.Set(typeApplicationBundleID, "org.example.Tool", 16);
    const CAEDesc process(&tool);
    for (const CAEDesc* desc : std::initializer_list<const CAEDesc*>{&signature, &identifier, &process}) {
        FSRef item{};
        desc->GetFileSpec(&item);
        EXPECT_EQ(CFileSpec(item).GetPath(), fs::canonical(installed).string());
    }

    const OSType none = 0x4E4F4E45;  // 'NONE'
    CAEDesc unknown;
    unknown.Set(typeApplSignature, &none, sizeof none);
    EXPECT_EQ(Thrown([&] { unknown.GetPSN(); }), procNotFound);
    KillProcess(&tool);
    EXPECT_EQ(Thrown([&] { signature.GetPSN(); }), procNotFound);
}

TEST_F(ApplicationsTest, FindingBySignaturePrefersTheRunningCopy)
{
    EXPECT_EQ(FindApplication(kToolCreator).GetPath(), fs::canonical(installed).string());
    EXPECT_EQ(FindApplication(QString("org.example.tool")).GetPath(), fs::canonical(installed).string());

    const fs::path copy = fakeapps::MakeApplication(fs::path(QDir::homePath().toStdString()) / "Applications",
                                                    {"Tool", "org.example.Tool", "TOOL", "", false, {}});
    Launch(copy);
    EXPECT_EQ(FindApplication(kToolCreator).GetPath(), fs::canonical(copy).string());

    CFileSpec application;
    EXPECT_EQ(FindApplicationNoThrow(OSType(0x4E4F4E45), application), kLSApplicationNotFoundErr);
    EXPECT_EQ(FindApplicationNoThrow(QString("org.example.Missing"), application), kLSApplicationNotFoundErr);
    EXPECT_EQ(Thrown([] { FindApplication(QString("org.example.Missing")); }), kLSApplicationNotFoundErr);
}

// The installed applications are remembered between look-ups while their folders and bundles
// are unchanged; each folder's time is set well back before a look-up, so what is remembered
// is what a look-up trusts. An application installed, quit or removed meanwhile is found or
// not found all the same.
TEST_F(ApplicationsTest, FindingBySignatureFollowsInstallsQuitsAndRemovals)
{
    constexpr OSType kLater = 0x4C415452;  // 'LATR'
    const fs::path home = fs::path(QDir::homePath().toStdString()) / "Applications";
    fs::create_directories(home);
    const auto age = [&home] {
        const auto then = fs::file_time_type::clock::now() - std::chrono::hours(2);
        for (const fs::path& root : {fakeapps::ApplicationsFolder(), home}) {
            fs::last_write_time(root, then);
            for (const auto& entry : fs::recursive_directory_iterator(root))
                fs::last_write_time(entry.path(), then);
        }
    };
    CFileSpec application;
    age();
    EXPECT_EQ(FindApplicationNoThrow(kLater, application), kLSApplicationNotFoundErr);
    const fs::path later =
        fakeapps::MakeApplication(fakeapps::ApplicationsFolder(), {"Later", "org.example.Later", "LATR", "", false, {}});
    ASSERT_EQ(FindApplicationNoThrow(kLater, application), noErr);
    EXPECT_EQ(application.GetPath(), fs::canonical(later).string());

    // A running copy elsewhere comes first while it runs, the installed one after it quits.
    const fs::path copy = fakeapps::MakeApplication(home, {"Later", "org.example.Later", "LATR", "", false, {}});
    age();
    ProcessSerialNumber running = Launch(copy);
    ASSERT_EQ(FindApplicationNoThrow(kLater, application), noErr);
    EXPECT_EQ(application.GetPath(), fs::canonical(copy).string());
    ASSERT_EQ(KillProcess(&running), noErr);
    fs::remove_all(copy);
    ASSERT_EQ(FindApplicationNoThrow(kLater, application), noErr);
    EXPECT_EQ(application.GetPath(), fs::canonical(later).string());

    age();
    EXPECT_EQ(FindApplicationNoThrow(kLater, application), noErr);
    fs::remove_all(later);
    EXPECT_EQ(FindApplicationNoThrow(kLater, application), kLSApplicationNotFoundErr);
}

TEST_F(ApplicationsTest, ActivationNeverLaunchesAndReportsFailure)
{
    EXPECT_FALSE(ActivateAnApplication(kToolCreator));
    EXPECT_FALSE(ActivateAnApplication(QString("org.example.Tool")));
    EXPECT_FALSE(ActivateAnApplication(CFileSpec(fakeapps::RefOf(installed))));
    EXPECT_TRUE(Processes::RunningProcesses().empty());

    const ProcessSerialNumber tool = Launch(installed);
    const ProcessSerialNumber background = Launch(daemon);
    EXPECT_TRUE(ActivateAnApplication(QString("org.example.tool")));
    EXPECT_EQ(GetActiveApplication(), tool);
    EXPECT_FALSE(ActivateAnApplication(background));  // background-only
    ActivateThisApplication(true);
    EXPECT_EQ(GetActiveApplication(), GetCurrentApplication());
}

TEST_F(ApplicationsTest, LaunchingBringsForwardOrLeavesBehind)
{
    ActivateThisApplication();
    LaunchAnApplication(QString("org.example.Tool"), false, false);
    ProcessSerialNumber tool{};
    ASSERT_TRUE(GetApplicationPSN(kToolCreator, tool));
    EXPECT_EQ(GetActiveApplication(), GetCurrentApplication());

    LaunchAnApplication(CFileSpec(fakeapps::RefOf(installed)), true, false);
    EXPECT_EQ(GetActiveApplication(), tool);  // the running copy, brought forward

    EXPECT_EQ(Thrown([] { LaunchAnApplication(QString("org.example.Missing"), true, false); }),
              kLSApplicationNotFoundErr);
}

TEST_F(ApplicationsTest, TheNoOpEventReplacesTheOpenApplicationEvent)
{
    LaunchAnApplication(QString("org.example.Tool"), true, true);
    const QString seen = fakeapps::LaunchParametersSeenBy(installed);
    ASSERT_FALSE(seen.isEmpty());
    qputenv("TRACELEAF_LAUNCH_PARAMETERS", seen.toUtf8());
    UInt32 eventClass = 0;
    UInt32 eventID = 0;
    QByteArray message;
    const bool read = Processes::GetLaunchParameters(eventClass, eventID, message);
    qunsetenv("TRACELEAF_LAUNCH_PARAMETERS");
    ASSERT_TRUE(read);
    EXPECT_EQ(eventClass, 0x61736372u);  // 'ascr'
    EXPECT_EQ(eventID, 0x6E6F6F70u);     // 'noop'
    AEDesc event{typeNull, nullptr};
    ASSERT_EQ(AEUnflattenDesc(message.constData(), message.size(), &event), noErr);
    EXPECT_EQ(event.descriptorType, typeAppleEvent);
    AEDisposeDesc(&event);
}

TEST_F(ApplicationsTest, ModifierKeysComeFromTheCurrentModifiers)
{
    EXPECT_FALSE(IsCommandDown() || IsShiftDown() || IsOptionDown() || IsControlDown());
    CarbonCore::SetKeyModifierSource([] { return UInt32(cmdKey | optionKey); });
    EXPECT_TRUE(IsCommandDown());
    EXPECT_FALSE(IsShiftDown());
    EXPECT_TRUE(IsOptionDown());
    EXPECT_FALSE(IsControlDown());
    CarbonCore::SetKeyModifierSource([] { return UInt32(shiftKey | controlKey | alphaLock); });
    EXPECT_FALSE(IsCommandDown());
    EXPECT_TRUE(IsShiftDown());
    EXPECT_FALSE(IsOptionDown());
    EXPECT_TRUE(IsControlDown());
}

TEST_F(ApplicationsTest, HelpPagesOpenSilentlyOrNotAtAll)
{
    QList<QUrl> opened;
    Processes::SetSystemOpener([&opened](const QUrl& url) {
        opened.append(url);
        return noErr;
    });

    // A program whose bundle names no help book shows nothing and reports nothing.
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(installed.string())));
    GotoHelpPage(u"index.html");
    GotoHelpAnchor(u"start");
    SearchHelpBook(u"words");
    EXPECT_TRUE(opened.isEmpty());

    const fs::path helped = fakeapps::MakeApplication(
        testsupport::MakeScratchFolder("helped"),
        {"Helped", "org.example.Helped", "", "", false,
         {{"CFBundleHelpBookName", "Helped Help"}, {"CFBundleHelpBookFolder", "Help"}}});
    const fs::path book = helped / "Contents" / "Resources" / "Help";
    testsupport::WriteFileBytes(book / "index.html", "<html><body id=\"start\">Start here</body></html>");
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(helped.string())));
    GotoHelpPage(u"index.html");
    GotoHelpPage(u"index.html", u"start");
    GotoHelpAnchor(u"start");
    SearchHelpBook(u"start HERE");
    GotoHelpPage(u"../../Info.plist");  // outside the book: nothing
    ASSERT_EQ(opened.size(), 4);
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(fs::canonical(book / "index.html").string()));
    QUrl anchored = page;
    anchored.setFragment("start");
    EXPECT_EQ(opened[0], page);
    EXPECT_EQ(opened[1], anchored);
    EXPECT_EQ(opened[2], anchored);
    EXPECT_EQ(opened[3], page);
    Processes::SetSystemOpener({});
}

}  // namespace
