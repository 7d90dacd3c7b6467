/*
 * Drives applets as separate processes for the tests: it starts them through Launch Services,
 * polls them and sends them Apple events by process id. The suite set-up opens one resource file
 * for the whole program, and later suites find it open. Started process ids are collected, so a
 * test that stops early leaves no applet running. Alerts travel back through a log file named by
 * an environment variable, which has to be set before an applet is started.
 */
#include "AppletFixture.h"

#include "support/ComponentBundles.h"
#include "support/ScratchFolder.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AESend.h"
#include "Files/Resources.h"
#include "Processes/LaunchServices.h"
#include "services/ApplicationResources.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <cerrno>

namespace storagetests {

namespace {

// Opened by the first suite that needs it and left open; WithoutTemplates goes back to it after
// its body.
ResFileRefNum sProgramResources = kResFileNotOpened;

// Turns the event loop until `done`, at most 30 s.
bool Within30Seconds(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is asked before the clock, so one that already holds succeeds at once even on
    // a slow machine.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The address of the process; the caller disposes of it.
AEAddressDesc AddressOf(pid_t pid)
{
    const SInt32 value = pid;
    AEAddressDesc address;
    AEInitializeDesc(&address);
    AECreateDesc(typeKernelProcessID, &value, sizeof value, &address);
    return address;
}

OSErr Send(pid_t pid, AEEventID id, const std::vector<fs::path>& documents)
{
    AEAddressDesc address = AddressOf(pid);
    AppleEvent event, reply;
    AEInitializeDesc(&reply);
    OSErr status = AECreateAppleEvent(kCoreEventClass, id, &address, kAutoGenerateReturnID, kAnyTransactionID, &event);
    AEDisposeDesc(&address);
    if (status != noErr)
        return status;
    // Without documents the event goes out with no direct parameter, as the quit event needs it.
    if (!documents.empty()) {
        AEDescList list;
        AECreateList(nullptr, 0, false, &list);
        for (const fs::path& document : documents) {
            const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(document.string())).toEncoded();
            // Index 0 appends, so the applet gets the documents in the order of the vector.
            AEPutPtr(&list, 0, typeFileURL, url.constData(), Size(url.size()));
        }
        AEPutParamDesc(&event, keyDirectObject, &list);
        AEDisposeDesc(&list);
    }
    // The timeout counts ticks of a sixtieth of a second: 30 * 60 makes 30 s. Waiting for the
    // reply keeps the sender back until the applet has answered.
    status = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, 30 * 60, nullptr, nullptr);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return status;
}

}  // namespace

void AppletFixture::SetUpTestSuite()
{
    StorageTest::SetUpTestSuite();
    const fs::path additions = testsupport::ScratchRoot() / "platform-root/System/Library/ScriptingAdditions";
    fs::create_directories(additions);
    if (!fs::exists(additions / "StandardAdditions.osax"))
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax", fs::copy_options::recursive);
    testsupport::InstallAppletSkeleton();
    // Runs once per suite, but a second suite in the same program must not open the file again.
    if (sProgramResources == kResFileNotOpened) {
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(TRACELEAF_APPLICATION_RESOURCES), &ref, nullptr), noErr);
        ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &sProgramResources), noErr);
        SaveApplicationResFile();
    }
}

void AppletFixture::SetUp()
{
    StorageTest::SetUp();
    // Applets are meant to inherit this, so it precedes any Launch; `folder` comes from the base
    // class, whose SetUp must run first.
    setenv("TRACELEAF_ALERT_LOG", (folder / "alerts.log").c_str(), 1);
}

void AppletFixture::TearDown()
{
    for (const pid_t pid : mStarted) {
        // Signal 0 delivers nothing and just asks whether the process still exists.
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            WaitForEnd(pid);
        }
    }
    unsetenv("TRACELEAF_ALERT_LOG");
    StorageTest::TearDown();
}

std::string AppletFixture::WriteLine(const fs::path& out, const std::string& expression)
{
    // The parentheses keep an expression with operators of its own whole before the line end is
    // joined on. The path goes between quotes as it is, so it must hold no quote or backslash.
    return "write (" + expression + ") & linefeed to POSIX file \"" + out.string() + "\" starting at eof";
}

pid_t AppletFixture::Launch(const fs::path& application, const std::vector<fs::path>& documents)
{
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(application.c_str()), &ref, nullptr) != noErr)
        return 0;
    LSApplicationParameters parameters{};
    parameters.version = 0;
    // A new instance gives the test a process of its own even when the same application already
    // runs.
    parameters.flags = kLSLaunchDontSwitch | kLSLaunchNewInstance;
    parameters.application = &ref;
    for (const fs::path& document : documents)
        parameters.argv.append(QString::fromStdString(document.string()));
    ProcessSerialNumber psn{};
    if (LSOpenApplication(&parameters, &psn) != noErr)
        return 0;
    // The low half of the serial number serves as the process id. It is recorded so that TearDown
    // can end the process.
    mStarted.push_back(pid_t(psn.lowLongOfPSN));
    return pid_t(psn.lowLongOfPSN);
}

bool AppletFixture::WaitForEnd(pid_t pid)
{
    // Launch Services reaps the processes it starts: an ended one is gone.
    return Within30Seconds([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
}

bool AppletFixture::WaitForPort(pid_t pid)
{
    AEAddressDesc address = AddressOf(pid);
    const bool ready = Within30Seconds([&] {
        AEResolvedTarget target;
        return AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty();
    });
    AEDisposeDesc(&address);
    return ready;
}

bool AppletFixture::WaitForText(const fs::path& file, const std::string& text)
{
    return Within30Seconds([&] { return testsupport::ReadFileBytes(file) == text; });
}

OSErr AppletFixture::SendOpen(pid_t pid, const std::vector<fs::path>& documents)
{
    return Send(pid, kAEOpenDocuments, documents);
}

OSErr AppletFixture::SendQuit(pid_t pid)
{
    return Send(pid, kAEQuitApplication, {});
}

std::string AppletFixture::AlertLog() const
{
    return testsupport::ReadFileBytes(folder / "alerts.log");
}

// `body` must not throw, since the lines after it put the program's own resource file back.
void AppletFixture::WithoutTemplates(const std::function<void()>& body)
{
    const fs::path empty = testsupport::MakeScratchFolder("no-templates") / "empty.rsrc";
    // The file has to exist before a reference to it can be made.
    testsupport::WriteFileBytes(empty, "");
    FSRef ref;
    ResFileRefNum file = kResFileNotOpened;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(empty.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(FSCreateResourceFork(&ref, 0, nullptr, 0), noErr);
    ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file), noErr);
    SaveApplicationResFile();
    body();
    // The program's file becomes current and is saved as the application's again before the empty
    // one is closed, so no closed file stays registered.
    UseResFile(sProgramResources);
    SaveApplicationResFile();
    CloseResFile(file);
}

}  // namespace storagetests
