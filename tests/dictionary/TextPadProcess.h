#pragma once
// The sample application TextPad as a real process for the dictionary's tests: copied into
// the test's platform root, started, stopped and continued, and ended again.

#include "MacToolboxLib/CFileSpec.h"
#include "support/MainLoop.h"
#include "MacToolboxLib/MainThread.h"

#include "AppleEvents/AEAddress.h"
#include "Files/Files.h"
#include "Processes/LaunchServices.h"
#include "support/Spawn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

extern char** environ;

namespace dictionarytest {

using testsupport::RunMainLoopUntil;

class TextPadProcess {
public:
    TextPadProcess()
    {
        namespace fs = std::filesystem;
        const fs::path applications =
            fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
        fs::create_directories(applications);
        if (!fs::exists(applications / "TextPad.app"))
            fs::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", fs::copy_options::recursive);
        mBundle = applications / "TextPad.app";
    }
    ~TextPadProcess() { End(); }
    TextPadProcess(const TextPadProcess&) = delete;
    TextPadProcess& operator=(const TextPadProcess&) = delete;

    // The application bundle, as the dictionary's file.
    CFileSpec Application() const
    {
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(mBundle.c_str()), &ref, nullptr),
                  noErr);
        return CFileSpec(ref);
    }
    std::string BundlePath() const { return mBundle.string(); }
    std::string SdefPath() const { return (mBundle / "Contents/Resources/TextPad.sdef").string(); }

    // Starts the application and waits until it takes Apple events.
    void Start()
    {
        const std::string executable = (mBundle / "Contents/MacOS/TextPad").string();
        mPid = testsupport::SpawnApplication(executable);
        ASSERT_GT(mPid, 0);
        const SInt32 pid = mPid;
        AEDesc address{typeNull, nullptr};
        AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &address);
        bool ready = false;
        for (int i = 0; i < 200 && !ready; ++i) {
            AEResolvedTarget target;
            ready = AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty();
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        AEDisposeDesc(&address);
        ASSERT_TRUE(ready);
    }
    // Holds the process still, so that an event sent to it waits for its reply.
    void Pause() { ::kill(mPid, SIGSTOP); }
    void Continue() { ::kill(mPid, SIGCONT); }
    // Ends the process and waits for it.
    void End()
    {
        if (mPid <= 0)
            return;
        // SIGKILL ends a stopped process too. Continuing it first would let it run, and answer
        // an event it holds, before the kill lands.
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
        mPid = 0;
    }
    pid_t Pid() const { return mPid; }

private:
    std::filesystem::path mBundle;
    pid_t mPid = 0;
};

}  // namespace dictionarytest
