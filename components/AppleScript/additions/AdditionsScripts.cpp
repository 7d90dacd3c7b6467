// do shell script, load script, store script, run script.

#include "additions/AdditionsSupport.h"

#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "AppleEvents/AEConstants.h"
#include "OSA/OSA.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace StandardAdditions {

namespace {

constexpr AEKeyword keyAdministrator = FOUR_CHAR_CODE("badm");
constexpr AEKeyword keyAlteringLineEndings = FOUR_CHAR_CODE("alen");
constexpr AEKeyword keyStoreIn = FOUR_CHAR_CODE("fnam");
constexpr AEKeyword keyReplacing = FOUR_CHAR_CODE("savo");
constexpr AEKeyword keyComponentName = FOUR_CHAR_CODE("scsy");
constexpr AEKeyword keyParameters = FOUR_CHAR_CODE("plst");
constexpr DescType typeScript = FOUR_CHAR_CODE("scpt");
// Output past this much is an error rather than memory without end.
constexpr std::size_t kMaxOutput = 64 * 1024 * 1024;
// How long a stopped script's command has to end before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(2);

std::u16string Trimmed(std::u16string text)
{
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.pop_back();
    return text;
}

// Runs /bin/sh -c with the text and collects what it writes to its two outputs.
OSErr RunShell(const std::string& command, std::string& out, std::string& err, int& exitStatus)
{
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return ioErr;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return ioErr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    // The command and whatever it starts form a process group of their own, so that a stop
    // ends all of them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return ioErr;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    bool tooMuch = false;
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    while (open > 0) {
        if (::poll(fds, 2, kStopCheckMilliseconds) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A stopped script's command is asked to end; one that will not is killed.
        if (!stoppedAt && StopRequested()) {
            stoppedAt = std::chrono::steady_clock::now();
            ::kill(-pid, SIGTERM);
        } else if (stoppedAt && std::chrono::steady_clock::now() - *stoppedAt >= kStopGrace) {
            ::kill(-pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (sinks[i]->size() + std::size_t(got) > kMaxOutput)
                    tooMuch = true;
                else
                    sinks[i]->append(buffer, std::size_t(got));
            } else if (got == 0 || (got < 0 && errno != EINTR)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (stoppedAt)
        return userCanceledErr;
    return tooMuch ? OSErr(memFullErr) : OSErr(noErr);
}

OSErr HandleDoShellScript(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string command;
    if (OSErr status = TextParameter(event, keyDirect, command))
        return status;
    bool administrator = false;
    BooleanParameter(event, keyAdministrator, administrator);
    if (administrator)
        return Fail(reply, errAEEventFailed, u"Administrator privileges are not available here.");
    bool altering = true;
    BooleanParameter(event, keyAlteringLineEndings, altering);
    std::string out, err;
    int exitStatus = 0;
    if (OSErr status = RunShell(ToUtf8(command), out, err, exitStatus)) {
        if (status == userCanceledErr)
            return Fail(reply, status, u"User canceled.");
        return Fail(reply, status, status == memFullErr ? u"The command wrote too much." : u"The shell could not be started.");
    }
    if (exitStatus != 0)
        return Fail(reply, OSErr(exitStatus), Trimmed(FromUtf8(err)));
    std::u16string text = FromUtf8(out);
    if (!text.empty() && text.back() == u'\n')
        text.pop_back();
    if (altering) {
        // Every line ending (LF or CR LF) becomes a return.
        std::u16string altered;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            altered.push_back(text[i] == u'\n' ? u'\r' : text[i]);
        }
        text = std::move(altered);
    }
    return ReplyText(reply, text);
}

// A script file's stored script, read by the rule for whole files: a FIFO, a device or a
// file larger than any script is refused at once, never waited on or read without end. A
// failure answers the reply with what is wrong with the file.
OSErr ReadScriptFile(const std::string& path, std::string& bytes, AppleEvent* reply)
{
    switch (const OSErr status = Files::ReadRegularFile(path, Files::BundleFileLimits::kDocument, bytes)) {
    case noErr:
        return noErr;
    case fnfErr:
        return Fail(reply, fnfErr, u"File " + Quoted(path) + u" wasn’t found.");
    case notAFileErr:
        return Fail(reply, notAFileErr, u"File " + Quoted(path) + u" is not a file that holds a script.");
    case fsDataTooBigErr:
        return Fail(reply, fsDataTooBigErr, u"File " + Quoted(path) + u" is too large to hold a script.");
    default:
        return Fail(reply, status, u"File " + Quoted(path) + u" can’t be read.");
    }
}

OSErr HandleLoadScript(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::string path, bytes;
    if (OSErr status = PathParameter(event, keyDirect, path))
        return status;
    if (OSErr status = ReadScriptFile(path, bytes, reply))
        return status;
    return AEPutParamPtr(reply, keyDirect, typeScript, bytes.data(), Size(bytes.size()));
}

OSErr HandleStoreScript(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    OwnedDesc script;
    if (OSErr status = AEGetParamDesc(event, keyDirect, typeWildCard, &script.desc))
        return status;
    if (script.desc.descriptorType != typeScript)
        return Fail(reply, errAEWrongDataType, u"Only script objects can be stored.");
    std::string path;
    if (OSErr status = PathParameter(event, keyStoreIn, path))
        return Fail(reply, status == errAEDescNotFound ? OSErr(errAEParamMissed) : status, u"Where to store the script was not given.");
    FourCharCode replacing = 0;
    CodeParameter(event, keyReplacing, replacing);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && replacing != FOUR_CHAR_CODE("yes "))
        return Fail(reply, dupFNErr, u"The file “" + FromUtf8(path) + u"” already exists.");
    std::string bytes(std::size_t(AEGetDescDataSize(&script.desc)), '\0');
    if (!bytes.empty())
        AEGetDescData(&script.desc, bytes.data(), Size(bytes.size()));
    // Written to a fresh temporary file beside it and swapped in, so a failed write loses
    // nothing and the file keeps its permissions.
    if (Files::WriteFileAtomically(path, bytes) != noErr)
        return Fail(reply, ioErr, u"The file “" + FromUtf8(path) + u"” can’t be written.");
    return noErr;
}

// The last error of a scripting-component instance, as the reply's number and message.
OSErr ScriptFailure(ComponentInstance ci, OSAError status, AppleEvent* reply)
{
    if (status != errOSAScriptError)
        return Fail(reply, OSErr(status), u"The script could not be run.");
    OwnedDesc number, message;
    SInt32 n = errOSAScriptError;
    if (OSAScriptError(ci, kOSAErrorNumber, typeSInt32, &number.desc) == noErr)
        AEGetDescData(&number.desc, &n, sizeof n);
    std::u16string text;
    if (OSAScriptError(ci, kOSAErrorMessage, typeUnicodeText, &message.desc) == noErr)
        TextOf(message.desc, text);
    return Fail(reply, OSErr(n), text);
}

// The AppleScript component's mode that lets a compile start an application for its terms.
constexpr SInt32 kStartApplicationsForTerms = 0x00000200;

OSErr HandleRunScript(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    OwnedDesc source;
    if (OSErr status = AEGetParamDesc(event, keyDirect, typeWildCard, &source.desc))
        return status;
    std::u16string componentName;
    TextParameter(event, keyComponentName, componentName);
    if (!componentName.empty() && componentName != u"AppleScript")
        return Fail(reply, errOSACantOpenComponent, u"Only AppleScript scripts can be run here.");
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    if (!ci)
        return Fail(reply, errOSACantOpenComponent, u"AppleScript can’t be opened.");
    OSAID script = kOSANullScript, result = kOSANullScript;
    OSAError status = noErr;
    if (source.desc.descriptorType == typeScript) {
        status = OSALoad(ci, &source.desc, kOSAModeNull, &script);
    } else {
        std::string path;
        std::u16string text;
        if (PathParameter(event, keyDirect, path) == noErr && source.desc.descriptorType != typeUnicodeText
            && source.desc.descriptorType != typeChar) {
            // A script file: its stored script.
            std::string bytes;
            if (OSErr failure = ReadScriptFile(path, bytes, reply)) {
                CloseComponent(ci);
                return failure;
            }
            OwnedDesc data;
            AECreateDesc(typeScript, bytes.data(), Size(bytes.size()), &data.desc);
            status = OSALoad(ci, &data.desc, kOSAModeNull, &script);
        } else if (TextOf(source.desc, text) == noErr) {
            OwnedDesc utxt;
            AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * 2), &utxt.desc);
            // The script runs at once, starting its applications anyway: its compile may start
            // one whose terms only its running program can tell.
            status = OSACompile(ci, &utxt.desc, kStartApplicationsForTerms, &script);
        } else {
            status = errAEWrongDataType;
        }
    }
    if (status == noErr) {
        OwnedDesc parameters;
        if (AEGetParamDesc(event, keyParameters, typeAEList, &parameters.desc) == noErr) {
            // with parameters: the script's run handler gets them as its argument list.
            OwnedDesc run, target;
            status = AECreateAppleEvent(FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("oapp"), &target.desc,
                kAutoGenerateReturnID, kAnyTransactionID, &run.desc);
            if (status == noErr)
                status = AEPutParamDesc(&run.desc, keyDirect, &parameters.desc);
            if (status == noErr)
                status = OSAExecuteEvent(ci, &run.desc, script, kOSAModeNull, &result);
        } else {
            status = OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result);
        }
    }
    OSErr answer = noErr;
    if (status != noErr) {
        answer = ScriptFailure(ci, status, reply);
    } else if (result != kOSANullScript) {
        OwnedDesc value;
        answer = OSErr(OSACoerceToDesc(ci, result, typeWildCard, kOSAModeNull, &value.desc));
        if (answer == noErr)
            answer = ReplyDescriptor(reply, value.desc);
    }
    OSADispose(ci, result);
    OSADispose(ci, script);
    CloseComponent(ci);
    return answer;
}

}  // namespace

OSErr InstallScriptCommands()
{
    return InstallSystemHandlers({
        {"sysoexec", HandleDoShellScript},
        {"sysoload", HandleLoadScript},
        {"sysostor", HandleStoreScript},
        {"sysodsct", HandleRunScript},
    });
}

}  // namespace StandardAdditions
