// say (with the espeak-ng speech synthesizer), beep, delay, open location (with the desktop's
// opener, xdg-open), display notification, and the commands this system cannot serve.
// Programs are started from an argument vector, never through a shell; what a script gives
// them travels as one argument or on their standard input, so it is never read as options.

#include "additions/AdditionsDesktop.h"

#include "additions/AdditionsSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/AtomicWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace StandardAdditions {

namespace {

constexpr AEKeyword keyUsing = FOUR_CHAR_CODE("VOIC");
constexpr AEKeyword keyWaiting = FOUR_CHAR_CODE("wfsp");
constexpr AEKeyword keySavingTo = FOUR_CHAR_CODE("stof");
constexpr AEKeyword keyRate = FOUR_CHAR_CODE("RATE");
constexpr AEKeyword keyPitch = FOUR_CHAR_CODE("PTCH");
constexpr AEKeyword keyVolume = FOUR_CHAR_CODE("VOLU");
constexpr AEKeyword keyStopping = FOUR_CHAR_CODE("stcs");
constexpr AEKeyword keySubtitle = FOUR_CHAR_CODE("subt");
constexpr AEKeyword keySoundName = FOUR_CHAR_CODE("nsou");

// Sound files and spoken text past this size are refused rather than held without end.
constexpr std::size_t kMaxSpeechOutput = 256 * 1024 * 1024;

// A program started with pipes to its standard input and output (-1 where not wanted).
struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

// Starts the program found on PATH; its other outputs go to /dev/null. Answers errno.
int Start(const std::vector<std::string>& arguments, bool withInput, bool withOutput, Child& child)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (withInput && ::pipe2(in, O_CLOEXEC) != 0)
        return errno;
    if (withOutput && ::pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        if (withInput) {
            ::close(in[0]);
            ::close(in[1]);
        }
        return error;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (withOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (withInput)
        ::close(in[0]);
    if (withOutput)
        ::close(out[1]);
    if (spawned != 0) {
        if (withInput)
            ::close(in[1]);
        if (withOutput)
            ::close(out[0]);
        child = {};
        return spawned;
    }
    child.input = withInput ? in[1] : -1;
    child.output = withOutput ? out[0] : -1;
    return 0;
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Writes to a child's input from a thread of the caller's own: SIGPIPE is blocked there, so a
// child that ends before it has read everything makes the write fail rather than end the
// process (the pending signal goes with the thread).
void WriteAll(int fd, const std::string& bytes)
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += std::size_t(wrote);
    }
}

// ---- say

constexpr char kSpeechProgram[] = "espeak-ng";

std::mutex gSpeechMutex;
std::set<pid_t> gSpeaking;  // the speech this process started that still runs

// The synthesizer's voices: language codes and voice names (spaces for underscores), folded
// to lower case, each with the language code to pass to it. Read once.
const std::vector<std::pair<std::string, std::string>>& Voices()
{
    static std::once_flag once;
    static std::vector<std::pair<std::string, std::string>> voices;
    std::call_once(once, [] {
        Child child;
        if (Start({kSpeechProgram, "--voices"}, false, true, child) != 0)
            return;
        std::string listing;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(child.output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0 && listing.size() < 1024 * 1024)
                listing.append(buffer, std::size_t(got));
        ::close(child.output);
        Wait(child.pid);
        auto fold = [](std::string text) {
            for (auto& c : text)
                c = c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        std::size_t at = listing.find('\n');  // past the heading
        while (at != std::string::npos && at + 1 < listing.size()) {
            const std::size_t end = listing.find('\n', at + 1);
            std::vector<std::string> fields;
            std::string line = listing.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            for (std::size_t i = 0; i < line.size();) {
                while (i < line.size() && line[i] == ' ')
                    ++i;
                std::size_t j = line.find(' ', i);
                if (i < line.size())
                    fields.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
                i = j == std::string::npos ? line.size() : j;
            }
            // priority, language, age/gender, voice name, file …
            if (fields.size() >= 4) {
                voices.emplace_back(fold(fields[1]), fields[1]);
                voices.emplace_back(fold(fields[3]), fields[1]);
            }
            at = end;
        }
    });
    return voices;
}

// The language code the synthesizer takes for the voice the script names; empty when it has
// no such voice.
std::string VoiceArgument(const std::u16string& voice)
{
    std::string wanted = ToUtf8(voice);
    for (auto& c : wanted)
        c = c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, language] : Voices())
        if (name == wanted)
            return language;
    return {};
}

std::string Number(double value)
{
    return std::to_string(static_cast<long>(std::lround(value)));
}

OSErr HandleSay(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string text;
    if (OSErr status = TextParameter(event, keyDirect, text))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"Some parameter is missing for say.")
                                           : Fail(reply, errAECoercionFail, u"Can’t make what to say into text.");
    bool waiting = true, stopping = false;
    double rate = 0, pitch = -1, volume = -1;
    std::u16string voice;
    std::string file;
    auto bad = [&](const std::u16string& what) {
        return Fail(reply, errAECoercionFail, u"Can’t make the " + what + u" into the type it needs.");
    };
    if (HasParameter(event, keyWaiting) && BooleanParameter(event, keyWaiting, waiting) != noErr)
        return bad(u"waiting until completion");
    if (HasParameter(event, keyStopping) && BooleanParameter(event, keyStopping, stopping) != noErr)
        return bad(u"stopping current speech");
    if (HasParameter(event, keyRate) && RealParameter(event, keyRate, rate) != noErr)
        return bad(u"speaking rate");
    if (HasParameter(event, keyPitch) && RealParameter(event, keyPitch, pitch) != noErr)
        return bad(u"pitch");
    if (HasParameter(event, keyVolume) && RealParameter(event, keyVolume, volume) != noErr)
        return bad(u"volume");
    if (HasParameter(event, keyUsing) && TextParameter(event, keyUsing, voice) != noErr)
        return bad(u"voice");
    if (HasParameter(event, keySavingTo) && PathParameter(event, keySavingTo, file) != noErr)
        return bad(u"file to save to");

    std::vector<std::string> arguments{kSpeechProgram, "--stdin", "-b", "1"};
    if (!voice.empty()) {
        const std::string language = VoiceArgument(voice);
        if (language.empty()) {
            if (Voices().empty())
                return Fail(reply, errAEEventFailed, u"Speech needs the espeak-ng speech synthesizer, which is not installed.");
            return Fail(reply, paramErr, u"The voice “" + voice + u"” is not one of the speech synthesizer’s voices.");
        }
        arguments.insert(arguments.end(), {"-v", language});
    }
    if (rate > 0 && std::isfinite(rate))
        arguments.insert(arguments.end(), {"-s", Number(std::clamp(rate, 80.0, 500.0))});
    if (pitch >= 0 && std::isfinite(pitch))  // 0 … 127 onto the synthesizer's 0 … 99
        arguments.insert(arguments.end(), {"-p", Number(std::min(pitch, 127.0) * 99.0 / 127.0)});
    if (volume >= 0 && std::isfinite(volume))  // 0.0 … 1.0 onto its amplitude 0 … 100
        arguments.insert(arguments.end(), {"-a", Number(std::min(volume, 1.0) * 100.0)});
    if (!file.empty())
        arguments.push_back("--stdout");

    if (stopping) {
        std::lock_guard lock(gSpeechMutex);
        for (pid_t pid : gSpeaking)
            ::kill(pid, SIGTERM);
    }
    Child child;
    const bool saving = !file.empty();
    if (const int error = Start(arguments, true, saving, child))
        return Fail(reply, errAEEventFailed,
            error == ENOENT ? u"Speech needs the espeak-ng speech synthesizer, which is not installed."
                            : u"The speech synthesizer could not be started.");
    std::string input = ToUtf8(text);
    if (!saving && !waiting) {
        // Speaks on while the script goes on; the thread feeds it and reaps it.
        {
            std::lock_guard lock(gSpeechMutex);
            gSpeaking.insert(child.pid);
        }
        std::thread([child, input = std::move(input)] {
            WriteAll(child.input, input);
            ::close(child.input);
            Wait(child.pid);
            std::lock_guard lock(gSpeechMutex);
            gSpeaking.erase(child.pid);
        }).detach();
        return noErr;
    }
    {
        std::lock_guard lock(gSpeechMutex);
        gSpeaking.insert(child.pid);
    }
    std::thread feeder([&] {
        WriteAll(child.input, input);
        ::close(child.input);
    });
    std::string sound;
    bool tooMuch = false;
    if (saving) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(child.output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got <= 0)
                continue;
            if (sound.size() + std::size_t(got) > kMaxSpeechOutput) {
                tooMuch = true;
                ::kill(child.pid, SIGTERM);
                break;
            }
            sound.append(buffer, std::size_t(got));
        }
        ::close(child.output);
    }
    feeder.join();
    const int exitStatus = Wait(child.pid);
    {
        std::lock_guard lock(gSpeechMutex);
        gSpeaking.erase(child.pid);
    }
    if (tooMuch)
        return Fail(reply, memFullErr, u"The speech is too long to save.");
    if (exitStatus == 128 + SIGTERM && !saving)
        return noErr;  // stopped by a later say … stopping current speech
    if (exitStatus != 0)
        return Fail(reply, errAEEventFailed, u"The speech synthesizer failed.");
    if (!saving)
        return noErr;
    if (sound.size() < 4 || sound.compare(0, 4, "RIFF") != 0)
        return Fail(reply, errAEEventFailed, u"The speech synthesizer made no sound.");
    // Written beside the file under a name nobody can guess and moved over it, so a failed
    // write leaves an earlier file be.
    if (const OSErr status = Files::WriteFileAtomically(file, std::string_view(sound)); status != noErr) {
        std::error_code error;
        const bool folderExists = std::filesystem::is_directory(std::filesystem::path(file).parent_path(), error);
        return Fail(reply, folderExists ? OSErr(ioErr) : OSErr(dirNFErr),
            u"The sound file “" + FromUtf8(file) + u"” could not be written.");
    }
    return noErr;
}

// ---- beep, delay

OSErr HandleBeep(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    SInt32 times = 1;
    if (HasParameter(event, keyDirect) && IntegerParameter(event, keyDirect, times) != noErr)
        return Fail(reply, errAECoercionFail, u"Can’t make the number of beeps into an integer.");
    // The alert sound of a terminal, when there is one to hear it.
    if (::isatty(STDERR_FILENO))
        for (SInt32 i = 0; i < std::min<SInt32>(times, 10); ++i)
            std::fputc('\a', stderr);
    return noErr;
}

OSErr HandleDelay(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    double seconds = 1;
    if (HasParameter(event, keyDirect) && RealParameter(event, keyDirect, seconds) != noErr)
        return Fail(reply, errAECoercionFail, u"Can’t make the delay into a number.");
    if (!(seconds > 0) || !std::isfinite(seconds))
        return noErr;
    // Slept in short steps, so that a stopped script does not sleep on.
    const auto end = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::min(seconds, 86400.0)));
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        if (StopRequested())
            return Fail(reply, userCanceledErr, u"User canceled.");
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(kStopCheckMilliseconds)));
    }
    return noErr;
}

// ---- open location

// An absolute URL: a scheme (a letter, then letters, digits, "+", "-", "."), a colon and
// something after it, with no spaces or control characters. A URL so made never starts with
// "-", so the opener cannot take it for one of its options.
bool IsURL(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

OSErr HandleOpenLocation(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string text;
    if (OSErr status = TextParameter(event, keyDirect, text))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"Some parameter is missing for open location.")
                                           : Fail(reply, errAECoercionFail, u"Can’t make the location into text.");
    const std::string url = ToUtf8(text);
    if (!IsURL(url))
        return Fail(reply, paramErr, u"“" + text + u"” is not a URL.");
    Child child;
    if (const int error = Start({"xdg-open", url}, false, false, child))
        return Fail(reply, kLSApplicationNotFoundErr,
            error == ENOENT ? u"The desktop’s opener (xdg-open) is not installed." : u"The desktop’s opener could not be started.");
    // The opener hands the URL on and ends; its answer says whether something took it. One
    // that stays (a browser it runs in the foreground) is left to run and reaped later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        std::thread([pid = child.pid] { Wait(pid); }).detach();
        return noErr;
    }
    if (done == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return noErr;
    return Fail(reply, kLSApplicationNotFoundErr, u"No application could open “" + text + u"”.");
}

// ---- display notification

OSErr HandleDisplayNotification(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string body, title, subtitle, sound;
    const struct {
        AEKeyword key;
        std::u16string* value;
        const char16_t* what;
    } parameters[] = {
        {keyDirect, &body, u"notification’s text"},
        {keyTitle, &title, u"title"},
        {keySubtitle, &subtitle, u"subtitle"},
        {keySoundName, &sound, u"sound name"},
    };
    for (const auto& parameter : parameters)
        if (HasParameter(event, parameter.key) && TextParameter(event, parameter.key, *parameter.value) != noErr)
            return Fail(reply, errAECoercionFail,
                u"Can’t make the " + std::u16string(parameter.what) + u" into the type it needs.");
    // The desktop's notifications have a summary and a body: the subtitle heads the body.
    std::u16string text = subtitle.empty() ? body : body.empty() ? subtitle : subtitle + u"\n" + body;
    if (title.empty())
        title = u"Script";
    PostDesktopNotification(ToUtf8(title), ToUtf8(text), ToUtf8(sound));
    return noErr;
}

// ---- what this system cannot do

OSErr HandleMountVolume(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    return Fail(reply, errAEEventFailed,
        u"mount volume is not available on this system: mount the server with the desktop’s file manager.");
}

OSErr HandleSummarize(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    return Fail(reply, errAEEventFailed, u"summarize is not available on this system.");
}

}  // namespace

OSErr InstallDesktopCommands()
{
    return InstallSystemHandlers({
        {"sysottos", HandleSay},
        {"sysobeep", HandleBeep},
        {"sysodela", HandleDelay},
        {"GURLGURL", HandleOpenLocation},
        {"sysonotf", HandleDisplayNotification},
        {"aevtmvol", HandleMountVolume},
        {"fbcssumm", HandleSummarize},
    });
}

}  // namespace StandardAdditions
