// Apple-event round trips to the sample application beside a raw Unix-socket ping-pong that
// moves the same bytes: "get name of application" sent to TextPad and waited for, against a
// child process that reads the request's bytes and writes back the reply's. Each figure is
// the best of several runs. TextPad runs with a private runtime folder, so the benchmark
// leaves nothing in the user's.

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 2000;
constexpr int kRuns = 5;

double Seconds(const std::function<bool()>& work)
{
    const auto start = Clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool ReadAll(int fd, char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t count = ::read(fd, bytes, size);
        if (count <= 0)
            return false;
        bytes += count;
        size -= std::size_t(count);
    }
    return true;
}

bool WriteAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t count = ::write(fd, bytes, size);
        if (count <= 0)
            return false;
        bytes += count;
        size -= std::size_t(count);
    }
    return true;
}

// The raw baseline: a child process that answers `request` bytes with `reply` bytes.
class RawEchoProcess {
public:
    RawEchoProcess(std::size_t request, std::size_t reply) : m_out(request, 'q'), m_in(reply, '\0')
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(pair[0]);
            std::string in(request, '\0'), out(reply, 'r');
            while (ReadAll(pair[1], in.data(), in.size()) && WriteAll(pair[1], out.data(), out.size())) {
            }
            ::_exit(0);
        }
        ::close(pair[1]);
        m_fd = pair[0];
    }
    ~RawEchoProcess()
    {
        ::close(m_fd);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    bool RoundTrip()
    {
        return WriteAll(m_fd, m_out.data(), m_out.size()) && ReadAll(m_fd, m_in.data(), m_in.size());
    }

private:
    std::string m_out, m_in;
    pid_t m_child = 0;
    int m_fd = -1;
};

// TextPad started from the build tree; ready once its event socket is in the registry.
class TextPadProcess {
public:
    TextPadProcess()
    {
        std::string path = TEXTPAD_EXECUTABLE;
        char* argv[] = {path.data(), nullptr};
        if (::posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            m_pid = 0;
            return;
        }
        const SInt32 pid = m_pid;
        AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &m_address);
        for (int i = 0; i < 300 && !m_ready; ++i) {
            AEResolvedTarget target;
            m_ready = AEResolveAddress(&m_address, &target) == noErr && !target.socketPath.empty();
            if (!m_ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~TextPadProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        AEDisposeDesc(&m_address);
    }

    bool Ready() const { return m_ready; }
    const AEAddressDesc& Address() const { return m_address; }

private:
    pid_t m_pid = 0;
    bool m_ready = false;
    AEAddressDesc m_address{typeNull, nullptr};
};

// "get name of application" to the target, as a script sends it.
int Measure(const AEAddressDesc& address)
{
    AEDesc application{typeNull, nullptr}, property{typeNull, nullptr}, specifier{typeNull, nullptr};
    const DescType name = pName;
    AECreateDesc(typeType, &name, sizeof name, &property);
    CreateObjSpecifier(cProperty, &application, formPropertyID, &property, true, &specifier);
    AppleEvent event{typeNull, nullptr};
    AECreateAppleEvent(kAECoreSuite, kAEGetData, &address, kAutoGenerateReturnID,
                       kAnyTransactionID, &event);
    AEPutParamDesc(&event, keyDirectObject, &specifier);
    AEDisposeDesc(&specifier);

    AppleEvent reply{typeNull, nullptr};
    DescType type;
    Size size;
    if (AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout) != noErr ||
        AESizeOfParam(&reply, keyErrorNumber, &type, &size) == noErr) {
        std::fprintf(stderr, "AppleEventBench: the get event failed\n");
        return 1;
    }
    // Frames carry 8 bytes of length and flags before the flattened descriptor.
    const std::size_t requestBytes = std::size_t(AESizeOfFlattenedDesc(&event)) + 8;
    const std::size_t replyBytes = std::size_t(AESizeOfFlattenedDesc(&reply)) + 8;
    AEDisposeDesc(&reply);

    // The two kinds of round trip take turns, so that both meet the same load on the machine.
    RawEchoProcess rawEcho(requestBytes, replyBytes);
    double events = 1e30;
    double raw = 1e30;
    for (int run = 0; run < kRuns && events > 0 && raw > 0; ++run) {
        events = std::min(events, Seconds([&] {
            for (int i = 0; i < kRoundTrips; ++i) {
                AppleEvent answer{typeNull, nullptr};
                OSErr err = AESendMessage(&event, &answer, kAEWaitReply, kAEDefaultTimeout);
                AEDisposeDesc(&answer);
                if (err != noErr)
                    return false;
            }
            return true;
        }));
        raw = std::min(raw, Seconds([&] {
            for (int i = 0; i < kRoundTrips; ++i)
                if (!rawEcho.RoundTrip())
                    return false;
            return true;
        }));
    }
    AEDisposeDesc(&event);
    if (events < 0 || raw < 0) {
        std::fprintf(stderr, "AppleEventBench: a round trip failed\n");
        return 1;
    }
    std::printf("Apple-event round trips (%zu bytes out, %zu back), %d per run, best of %d:\n",
                requestBytes, replyBytes, kRoundTrips, kRuns);
    std::printf("  events      %8.1f us each  %9.0f events/s\n", events / kRoundTrips * 1e6,
                kRoundTrips / events);
    std::printf("  raw socket  %8.1f us each  %9.0f round trips/s\n", raw / kRoundTrips * 1e6,
                kRoundTrips / raw);
    std::printf("  ratio       %8.2fx (aim: at most 2x)\n", events / raw);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A private runtime folder for the registry and the event sockets of this run.
    char runtime[] = "/tmp/traceleaf-bench-XXXXXX";
    if (!::mkdtemp(runtime)) {
        std::fprintf(stderr, "AppleEventBench: no temporary folder\n");
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    QCoreApplication application(argc, argv);
    int status = 1;
    {
        TextPadProcess textPad;
        if (textPad.Ready())
            status = Measure(textPad.Address());
        else
            std::fprintf(stderr, "AppleEventBench: TextPad did not start\n");
    }
    std::filesystem::remove_all(runtime);
    return status;
}
