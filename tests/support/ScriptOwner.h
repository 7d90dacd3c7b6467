#pragma once
// The script owner (ScriptOwnerHelper.cpp) as a real second process: started registered for a
// scratch application bundle, asked what it received, and ended. The helper's path comes
// from SCRIPT_OWNER_HELPER.
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

class ScriptOwner {
public:
    // Starts the owner, registered for a bundle "<name>.app" made in `folder`, with `mode`
    // ("", "refuse-close", "no-save" or "cancel-get") and the script text it answers 'getd' with; waits (up
    // to 30 s) until it says it is ready.
    ScriptOwner(const std::filesystem::path& folder, const std::string& name, const std::string& mode,
                const std::string& scriptText = {})
    {
        const std::filesystem::path bundle = folder / (name + ".app");
        std::filesystem::create_directories(bundle / "Contents" / "MacOS");
        std::ofstream(bundle / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>test.scriptowner</string>"
               "<key>CFBundleName</key><string>" << name << "</string></dict></plist>\n";
        int output[2];
        if (::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string path = SCRIPT_OWNER_HELPER;
        std::string bundlePath = bundle.string();
        std::string modeArgument = mode;
        std::string text = scriptText;
        char* argv[] = {path.data(), bundlePath.data(), modeArgument.data(), text.data(), nullptr};
        if (posix_spawn(&mPid, path.c_str(), &actions, nullptr, argv, environ) != 0)
            mPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string line;
        pollfd wait{output[0], POLLIN, 0};
        while (mPid > 0 && line.find('\n') == std::string::npos && ::poll(&wait, 1, 30000) > 0) {
            char buffer[64];
            const ssize_t count = ::read(output[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            line.append(buffer, std::size_t(count));
        }
        ::close(output[0]);
        mReady = line.rfind("ready", 0) == 0;
    }
    ~ScriptOwner() { Kill(); }
    ScriptOwner(const ScriptOwner&) = delete;
    ScriptOwner& operator=(const ScriptOwner&) = delete;

    bool Ready() const { return mReady; }
    pid_t Pid() const { return mPid; }
    // The owner's address, as the transport names a sender.
    CAEDesc Address() const
    {
        CAEDesc address;
        const SInt32 pid = SInt32(mPid);
        address.Set(typeKernelProcessID, &pid, sizeof pid);
        return address;
    }

    // What the owner received: the last saved script data, its identification and the log of
    // events ("EDsv", "EDcl", "setd", "getd", one a line).
    struct Received {
        CAEDesc data;
        QString id;
        QString log;
    };
    Received Last() const
    {
        Received received;
        const CAEDesc address = Address();
        CAEDesc event, reply;
        if (AECreateAppleEvent(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("last"), &address, kAutoGenerateReturnID,
                               kAnyTransactionID, &event) != noErr
            || AESendMessage(&event, &reply, kAEWaitReply, 60 * 30) != noErr)
            return received;
        AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &received.data);
        received.id = Text(reply, FOUR_CHAR_CODE("ASid"));
        received.log = Text(reply, FOUR_CHAR_CODE("log "));
        return received;
    }

    // Hands `script` to the program (process `program`) as an owner does ('edit'/'EDIT' with
    // 'ASid' "rule-7", the window title `title`, and 'ASnc' and 'ASct' as given); the
    // program's answer, or the failure of the request.
    OSStatus AskToEdit(pid_t program, const QString& script, const QString& title, bool notifyClosed,
                       bool ownerIsTarget) const
    {
        const CAEDesc address = Address();
        CAEDesc event, reply, text, id, name;
        if (OSStatus status = AECreateAppleEvent(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("edit"), &address,
                                                 kAutoGenerateReturnID, kAnyTransactionID, &event))
            return status;
        const SInt32 pid = SInt32(program);
        const Boolean notify = notifyClosed;
        const Boolean target = ownerIsTarget;
        text.SetString(script);
        id.SetString(QStringLiteral("rule-7"));
        name.SetString(title);
        AEPutParamPtr(&event, FOUR_CHAR_CODE("tpid"), typeSInt32, &pid, sizeof pid);
        AEPutParamDesc(&event, keyDirectObject, &text);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("ASid"), &id);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("ASwt"), &name);
        AEPutParamPtr(&event, FOUR_CHAR_CODE("ASnc"), typeBoolean, &notify, sizeof notify);
        AEPutParamPtr(&event, FOUR_CHAR_CODE("ASct"), typeBoolean, &target, sizeof target);
        if (OSStatus status = AESendMessage(&event, &reply, kAEWaitReply, 60 * 60))
            return status;
        SInt32 answered = 0;
        DescType type = 0;
        Size size = 0;
        if (OSStatus status = AEGetParamPtr(&reply, FOUR_CHAR_CODE("stat"), typeSInt32, &type, &answered,
                                            sizeof answered, &size))
            return status;
        return OSStatus(answered);
    }

    // Ends it at once (SIGKILL) and waits for it.
    void Kill()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGKILL);
        int status = 0;
        while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
        mPid = 0;
    }

private:
    // A text parameter of the reply; empty when it is absent or empty.
    static QString Text(const AEDesc& reply, AEKeyword keyword)
    {
        CAEDesc value;
        if (AEGetParamDesc(&reply, keyword, typeWildCard, &value) != noErr || value.GetDataSize() == 0)
            return {};
        QString text;
        value.GetString(text);
        return text;
    }

    pid_t mPid = 0;
    bool mReady = false;
};

}  // namespace testsupport
