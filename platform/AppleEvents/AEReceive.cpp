// The receive port: this process's Apple-event socket and its entry in the process registry.

#include "AppleEvents/AEProcessDirectory.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AETransport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <dirent.h>
#include <unistd.h>

namespace {

struct ReceivePort {
    std::mutex mutex;
    std::string path;
};

ReceivePort& Port()
{
    static ReceivePort port;
    return port;
}

// The socket's path where a signal handler can read it: a fixed buffer, written before the
// handlers are installed and emptied (its first byte) before the socket goes.
char gSocketPathForSignals[256];

// A process ended by one of these signals takes its socket file with it; then the signal ends
// it as it would have.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Installed with SA_RESETHAND: the signal raised again takes its default action once the
// handler returns.
void RemoveSocketAndEnd(int signal)
{
    const int saved = errno;
    if (gSocketPathForSignals[0] != '\0')
        ::unlink(gSocketPathForSignals);
    ::raise(signal);
    errno = saved;
}

// Only where the program left the signal's default (which ends the process): a handler of the
// program's own is left alone.
void RemoveSocketOnEndingSignals(const std::string& path)
{
    if (path.size() >= sizeof gSocketPathForSignals)
        return;
    std::memcpy(gSocketPathForSignals, path.c_str(), path.size() + 1);
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction handler {};
        handler.sa_handler = RemoveSocketAndEnd;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &handler, nullptr);
    }
}

// Removes the socket files that processes which no longer run left in the folder (killed, or
// crashed): "<pid>.sock" of a pid that names no process. A live process's socket is never
// touched, whoever that process is now.
void RemoveSocketsOfEndedProcesses(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        constexpr std::string_view kSuffix = ".sock";
        if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        const std::string number = name.substr(0, name.size() - kSuffix.size());
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(number.c_str(), &end, 10);
        if (errno != 0 || end == number.c_str() || *end != '\0' || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

}  // namespace

OSStatus AEOpenReceivePort(const AEReceivePortInfo& info)
{
    ReceivePort& port = Port();
    std::lock_guard lock(port.mutex);
    if (port.path.empty()) {
        std::string folder;
        if (OSStatus status = AETransport::SocketFolder(folder); status != noErr)
            return status;
        RemoveSocketsOfEndedProcesses(folder);
        std::string path = folder + "/" + std::to_string(::getpid()) + ".sock";
        if (OSStatus status = AETransport::OpenListener(path); status != noErr)
            return status;
        port.path = path;
        RemoveSocketOnEndingSignals(path);
    }
    OSStatus status = AEInternal::RegisterWithEventSocket(info, port.path);
    if (status != noErr) {
        AETransport::CloseListener();
        ::unlink(port.path.c_str());
        port.path.clear();
    }
    return status;
}

void AECloseReceivePort()
{
    ReceivePort& port = Port();
    std::lock_guard lock(port.mutex);
    if (port.path.empty())
        return;
    AEInternal::UnregisterCurrentProcess();
    AETransport::CloseListener();
    gSocketPathForSignals[0] = '\0';
    ::unlink(port.path.c_str());
    port.path.clear();
}

std::string AEReceivePortPath()
{
    ReceivePort& port = Port();
    std::lock_guard lock(port.mutex);
    return port.path;
}
