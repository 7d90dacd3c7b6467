// The registry of running applications: launching, finding and enumerating processes,
// their information, the front process and stale entries.

#include "FakeApplications.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessRegistry.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr OSType kAlphaCreator = 0x414C5048;  // 'ALPH'
constexpr OSType kBetaCreator = 0x42455441;   // 'BETA'

class ProcessManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path folder = testsupport::MakeScratchFolder("apps");
        alpha = fakeapps::MakeApplication(folder, {"Alpha", "org.example.Alpha", "ALPH", "", false, {}});
        beta = fakeapps::MakeApplication(folder, {"Beta", "org.example.Beta", "", "APPLBETA", true, {}});
    }
    void TearDown() override { fakeapps::KillLaunchedProcesses(); }

    // Starts the bundle through the Process Manager.
    ProcessSerialNumber Launch(const fs::path& bundle, UInt16 extraFlags = 0, AppParameters* parameters = nullptr)
    {
        FSRef ref = fakeapps::RefOf(bundle);
        FSSpec spec{};
        EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
        LaunchParamBlockRec block{};
        block.launchBlockID = extendedBlock;
        block.launchEPBLength = extendedBlockLen;
        block.launchControlFlags = launchContinue | launchNoFileFlags | extraFlags;
        block.launchAppSpec = &spec;
        block.launchAppParameters = parameters;
        EXPECT_EQ(LaunchApplication(&block), noErr);
        return block.launchProcessSN;
    }

    fs::path alpha;
    fs::path beta;
};

TEST_F(ProcessManagerTest, LaunchedApplicationsAreRegisteredWithTheirInformation)
{
    const ProcessSerialNumber alphaPSN = Launch(alpha);
    const ProcessSerialNumber betaPSN = Launch(beta);
    EXPECT_EQ(alphaPSN.highLongOfPSN, 1u);
    EXPECT_NE(alphaPSN.lowLongOfPSN, betaPSN.lowLongOfPSN);

    Str31 name{};
    FSRef location{};
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    info.processName = name;
    info.processAppRef = &location;
    ASSERT_EQ(GetProcessInformation(&alphaPSN, &info), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "Alpha");
    EXPECT_EQ(info.processSignature, kAlphaCreator);
    EXPECT_EQ(info.processType, 0x4150504Cu);
    EXPECT_EQ(info.processMode & modeOnlyBackground, 0u);
    FSRef alphaRef = fakeapps::RefOf(alpha);
    EXPECT_EQ(FSCompareFSRefs(&location, &alphaRef), noErr);
    ProcessSerialNumber self{};
    GetCurrentProcess(&self);
    EXPECT_EQ(info.processLauncher, self);

    // The creator of Beta comes from its PkgInfo; it runs in the background only.
    info.processName = nullptr;
    info.processAppRef = nullptr;
    ASSERT_EQ(GetProcessInformation(&betaPSN, &info), noErr);
    EXPECT_EQ(info.processSignature, kBetaCreator);
    EXPECT_NE(info.processMode & modeOnlyBackground, 0u);

    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&alphaPSN, &pid), noErr);
    ProcessSerialNumber back{};
    ASSERT_EQ(GetProcessForPID(pid, &back), noErr);
    EXPECT_EQ(back, alphaPSN);

    QVariantMap dictionary;
    ASSERT_EQ(ProcessInformationCopyDictionary(&betaPSN, kProcessDictionaryIncludeAllInformationMask, &dictionary), noErr);
    EXPECT_EQ(dictionary.value("CFBundleIdentifier").toString(), "org.example.Beta");
    EXPECT_EQ(dictionary.value("FileCreator").toString(), "BETA");
    EXPECT_TRUE(dictionary.value("LSBackgroundOnly").toBool());
}

TEST_F(ProcessManagerTest, EnumerationVisitsEveryProcessInLaunchOrderThenEnds)
{
    const ProcessSerialNumber alphaPSN = Launch(alpha);
    const ProcessSerialNumber betaPSN = Launch(beta);
    std::vector<ProcessSerialNumber> seen;
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr)
        seen.push_back(psn);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], alphaPSN);
    EXPECT_EQ(seen[1], betaPSN);

    ProcessSerialNumber unknown{1, 0x7FFFFFF0};
    EXPECT_EQ(GetNextProcess(&unknown), procNotFound);

    // A process that quits in the middle of a walk does not end it: the next one follows.
    ProcessSerialNumber walk{0, kNoProcess};
    ASSERT_EQ(GetNextProcess(&walk), noErr);
    ASSERT_EQ(walk, alphaPSN);
    ASSERT_EQ(KillProcess(&alphaPSN), noErr);
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    ASSERT_EQ(GetProcessInformation(&alphaPSN, &info), procNotFound);
    ASSERT_EQ(GetNextProcess(&walk), noErr);
    EXPECT_EQ(walk, betaPSN);
    EXPECT_EQ(GetNextProcess(&walk), procNotFound);
}

TEST_F(ProcessManagerTest, ProcessesThatAreGoneOrReplacedAreIgnoredAndCleaned)
{
    const ProcessSerialNumber alphaPSN = Launch(alpha);
    const QString folder = Processes::Registry::Folder();
    ASSERT_FALSE(folder.isEmpty());

    // An entry whose pid runs no process, and one for this process with another start time
    // (as after the pid was used again).
    QVariantMap gone{{"pid", 0x7FFFFFF0}, {"CFBundleIdentifier", "org.example.Gone"}, {"StartTime", 1}};
    Foundation::WritePropertyListFile(folder + "/2147483632.plist", gone);
    QVariantMap reused{{"pid", qlonglong(::getpid())}, {"CFBundleIdentifier", "org.example.Old"}, {"StartTime", 1}};
    Foundation::WritePropertyListFile(folder + QString("/%1.plist").arg(::getpid()), reused);
    // Malformed files are skipped without harm.
    testsupport::WriteFileBytes((folder + "/77.plist").toStdString(), "<plist><dict><key>pid");
    testsupport::WriteFileBytes((folder + "/notapid.plist").toStdString(), "junk");

    const auto running = Processes::RunningProcesses();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].PSN(), alphaPSN);
    EXPECT_FALSE(QFileInfo::exists(folder + "/2147483632.plist"));
    EXPECT_FALSE(QFileInfo::exists(folder + QString("/%1.plist").arg(::getpid())));

    // After the process ends it is no longer found.
    ASSERT_EQ(KillProcess(&alphaPSN), noErr);
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    EXPECT_EQ(GetProcessInformation(&alphaPSN, &info), procNotFound);
}

// The folder's list of entries is kept while the folder's time says it is unchanged; the time
// is set well back before each look, so the kept list is the one trusted.
TEST_F(ProcessManagerTest, AProcessStartedAfterALongQuietIsFoundAndOneThatEndsIsNot)
{
    const QString folder = Processes::Registry::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const auto ageFolder = [&folder] {
        fs::last_write_time(folder.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    ageFolder();
    EXPECT_TRUE(Processes::RunningProcesses().empty());
    const ProcessSerialNumber alphaPSN = Launch(alpha);
    auto running = Processes::RunningProcesses();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].PSN(), alphaPSN);

    ageFolder();
    ASSERT_EQ(Processes::RunningProcesses().size(), 1u);
    const ProcessSerialNumber betaPSN = Launch(beta);
    ASSERT_EQ(KillProcess(&alphaPSN), noErr);
    running = Processes::RunningProcesses();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].PSN(), betaPSN);
}

TEST_F(ProcessManagerTest, TheCurrentProcessIsKnownUnderEveryName)
{
    ProcessSerialNumber self{};
    ASSERT_EQ(GetCurrentProcess(&self), noErr);
    EXPECT_EQ(self.highLongOfPSN, 1u);
    EXPECT_EQ(self.lowLongOfPSN, UInt32(::getpid()));

    const ProcessSerialNumber current{0, kCurrentProcess};
    const ProcessSerialNumber system{0, kSystemProcess};
    const ProcessSerialNumber none{0, kNoProcess};
    Boolean same = false;
    ASSERT_EQ(SameProcess(&self, &current, &same), noErr);
    EXPECT_TRUE(same);
    ASSERT_EQ(SameProcess(&system, &current, &same), noErr);
    EXPECT_FALSE(same);
    ASSERT_EQ(SameProcess(&none, &none, &same), noErr);
    EXPECT_TRUE(same);

    // Unregistered, the current process still answers from what it knows of itself.
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    EXPECT_EQ(GetProcessInformation(&current, &info), noErr);
    EXPECT_EQ(info.processNumber, self);
    EXPECT_EQ(WakeUpProcess(&current), noErr);
    EXPECT_EQ(KillProcess(&current), paramErr);

    // Registered, it is enumerated and carries its event socket.
    ASSERT_EQ(Processes::RegisterCurrentProcess(QString("/tmp/socket-of-this-process")), noErr);
    Processes::ProcessEntry entry;
    ASSERT_EQ(Processes::LookupProcess(current, entry), noErr);
    EXPECT_EQ(entry.eventSocketPath, "/tmp/socket-of-this-process");
    ProcessSerialNumber first{0, kNoProcess};
    ASSERT_EQ(GetNextProcess(&first), noErr);
    EXPECT_EQ(first, self);
    Processes::UnregisterCurrentProcess();
    EXPECT_TRUE(Processes::RunningProcesses().empty());
}

// Entries are replaced whole: a rewritten entry reads back as the new one, and nothing written
// aside on the way stays in the folder.
TEST_F(ProcessManagerTest, RewrittenEntriesReadBackWholeAndLeaveNothingAside)
{
    const ProcessSerialNumber current{0, kCurrentProcess};
    ProcessSerialNumber self{};
    GetCurrentProcess(&self);
    for (const QString socket : {"/tmp/first-socket", "/tmp/second-socket"}) {
        ASSERT_EQ(Processes::RegisterCurrentProcess(socket), noErr);
        ASSERT_EQ(SetFrontProcess(&self), noErr);
        Processes::ProcessEntry entry;
        ASSERT_EQ(Processes::LookupProcess(current, entry), noErr);
        EXPECT_EQ(entry.eventSocketPath, socket);
    }
    const QString folder = Processes::Registry::Folder();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QString("%1.plist").arg(::getpid()), "front.plist"}));
    ProcessSerialNumber front{};
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front, self);
    Processes::UnregisterCurrentProcess();
}

// A process that died while writing its entry left its file aside; a later process with the
// same number writes its own entry all the same.
TEST_F(ProcessManagerTest, FilesLeftAsideByADeadProcessDoNotStopTheNextWrite)
{
    const QString folder = Processes::Registry::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString entry = folder + QString("/%1.plist").arg(::getpid());
    QStringList leftAside;
    for (int write = 0; write < 100; ++write) {
        leftAside.append(entry + QString(".%1-%2.new").arg(::getpid()).arg(write));
        testsupport::WriteFileBytes(leftAside.last().toStdString(), "<plist><dict><key>pid");
    }
    ASSERT_EQ(Processes::RegisterCurrentProcess(QString("/tmp/socket-after-a-crash")), noErr);
    Processes::ProcessEntry found;
    ASSERT_EQ(Processes::LookupProcess(ProcessSerialNumber{0, kCurrentProcess}, found), noErr);
    EXPECT_EQ(found.eventSocketPath, "/tmp/socket-after-a-crash");
    Processes::UnregisterCurrentProcess();
    for (const QString& path : leftAside)
        QFile::remove(path);
}

TEST_F(ProcessManagerTest, FrontProcessFollowsLaunchesAndActivation)
{
    ProcessSerialNumber self{};
    GetCurrentProcess(&self);
    const ProcessSerialNumber alphaPSN = Launch(alpha);
    ProcessSerialNumber front{};
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front, alphaPSN);

    // Launched to stay behind, or background-only: the front process stays.
    const fs::path gamma = fakeapps::MakeApplication(alpha.parent_path(), {"Gamma", "org.example.Gamma", "GAMA", "", false, {}});
    Launch(gamma, launchDontSwitch);
    const ProcessSerialNumber betaPSN = Launch(beta);
    GetFrontProcess(&front);
    EXPECT_EQ(front, alphaPSN);
    EXPECT_EQ(SetFrontProcess(&betaPSN), appIsDaemon);

    ASSERT_EQ(SetFrontProcess(&self), noErr);
    GetFrontProcess(&front);
    EXPECT_EQ(front, self);

    // A front process that ended leaves the caller in front.
    ASSERT_EQ(SetFrontProcess(&alphaPSN), noErr);
    KillProcess(&alphaPSN);
    GetFrontProcess(&front);
    EXPECT_EQ(front, self);
}

TEST_F(ProcessManagerTest, LaunchParametersReachTheNewProcess)
{
    const std::string event = "flattened event bytes";
    std::vector<UInt8> storage(sizeof(AppParameters) + event.size());
    auto* parameters = reinterpret_cast<AppParameters*>(storage.data());
    parameters->eventClass = 0x61736372;  // 'ascr'
    parameters->eventID = 0x6E6F6F70;     // 'noop'
    parameters->messageLength = UInt32(event.size());
    std::copy(event.begin(), event.end(), parameters->messageBuffer);
    Launch(alpha, 0, parameters);

    const QString seen = fakeapps::LaunchParametersSeenBy(alpha);
    ASSERT_FALSE(seen.isEmpty());
    qputenv("TRACELEAF_LAUNCH_PARAMETERS", seen.toUtf8());
    UInt32 eventClass = 0;
    UInt32 eventID = 0;
    QByteArray message;
    ASSERT_TRUE(Processes::GetLaunchParameters(eventClass, eventID, message));
    EXPECT_EQ(eventClass, 0x61736372u);
    EXPECT_EQ(eventID, 0x6E6F6F70u);
    EXPECT_EQ(message.toStdString(), event);

    for (const char* malformed : {"", "61736372:6e6f6f70", "6173637:6e6f6f70:AA==", "61736372:6e6f6f70:!!"}) {
        qputenv("TRACELEAF_LAUNCH_PARAMETERS", malformed);
        EXPECT_FALSE(Processes::GetLaunchParameters(eventClass, eventID, message)) << malformed;
    }
    qunsetenv("TRACELEAF_LAUNCH_PARAMETERS");

    // Without parameters the application gets none.
    const fs::path gamma = fakeapps::MakeApplication(alpha.parent_path(), {"Gamma", "", "", "", false, {}});
    Launch(gamma);
    EXPECT_EQ(fakeapps::LaunchParametersSeenBy(gamma), "");
}

TEST_F(ProcessManagerTest, BadLaunchRequestsFailWithAStatus)
{
    LaunchParamBlockRec block{};
    block.launchBlockID = extendedBlock;
    block.launchEPBLength = extendedBlockLen;
    EXPECT_EQ(LaunchApplication(&block), paramErr);
    EXPECT_EQ(LaunchApplication(nullptr), paramErr);

    // A bundle whose executable is missing, and a folder that is no application.
    const fs::path broken = fakeapps::MakeApplication(alpha.parent_path(), {"Broken", "", "", "", false, {}});
    fs::remove(broken / "Contents" / "MacOS" / "Broken");
    for (const fs::path& path : {broken, alpha.parent_path()}) {
        FSRef ref = fakeapps::RefOf(path);
        LSApplicationParameters parameters{};
        parameters.application = &ref;
        ProcessSerialNumber psn{};
        EXPECT_NE(LSOpenApplication(&parameters, &psn), noErr) << path;
    }
    EXPECT_TRUE(Processes::RunningProcesses().empty());
}

TEST(ProcessRegistryFolder, IsPrivateToTheUserWithOrWithoutARuntimeFolder)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = Processes::Registry::Folder();
    EXPECT_EQ(folder, runtime + "/traceleaf/processes");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Without a runtime folder: a folder of the user's own below the user's cache (or home)
    // folder, never in a shared folder another user could make first; made private even when
    // it was left open.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = Processes::Registry::PrivateFallbackFolder();
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_TRUE(fallback.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + "/")
                || fallback.startsWith(qEnvironmentVariable("HOME") + "/"))
        << fallback.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QString fallbackBase = fallback + "/traceleaf";
    fs::create_directories(fallbackBase.toStdString());
    ::chmod(QFile::encodeName(fallbackBase).constData(), 0777);
    EXPECT_EQ(Processes::Registry::Folder(), fallbackBase + "/processes");
    ASSERT_EQ(::stat(QFile::encodeName(fallbackBase).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Asked again in the same environment: still made private when left open since, and made
    // again when removed.
    for (const QString& opened : {fallbackBase, fallbackBase + "/processes"}) {
        ::chmod(QFile::encodeName(opened).constData(), 0755);
        EXPECT_EQ(Processes::Registry::Folder(), fallbackBase + "/processes");
        ASSERT_EQ(::stat(QFile::encodeName(opened).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << opened.toStdString();
    }
    fs::remove_all(fallbackBase.toStdString());
    EXPECT_EQ(Processes::Registry::Folder(), fallbackBase + "/processes");
    EXPECT_TRUE(QFileInfo(fallbackBase + "/processes").isDir());

    // A symbolic link in its place (someone else's folder, say) is not used.
    fs::remove_all(fallbackBase.toStdString());
    const fs::path elsewhere = testsupport::MakeScratchFolder("elsewhere");
    fs::create_directory_symlink(elsewhere, fallbackBase.toStdString());
    EXPECT_EQ(Processes::Registry::Folder(), QString());
    fs::remove(fallbackBase.toStdString());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

}  // namespace
