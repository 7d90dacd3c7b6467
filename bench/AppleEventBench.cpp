// Apple-event round trips to another process beside a raw Unix-socket ping-pong that moves
// the same bytes: an echo event with a short text sent to the helper process and waited for,
// against a child process that reads the request's bytes and writes back the reply's.
// Each figure is the best of several runs.

#include "AEHelperLauncher.h"

#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    aetest::HelperProcess helper("TlBn");
    if (!helper.Ready()) {
        std::fprintf(stderr, "AppleEventBench: the helper process did not start\n");
        return 1;
    }
    SInt32 pid = helper.Pid();
    AEAddressDesc address{typeNull, nullptr};
    AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &address);
    AppleEvent event{typeNull, nullptr};
    AECreateAppleEvent(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("echo"), &address,
                       kAutoGenerateReturnID, kAnyTransactionID, &event);
    const std::string text = "the name of the front window";
    AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, text.data(), Size(text.size()));

    AppleEvent reply{typeNull, nullptr};
    if (AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout) != noErr) {
        std::fprintf(stderr, "AppleEventBench: the echo event failed\n");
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
    helper.Kill();
    AEDisposeDesc(&event);
    AEDisposeDesc(&address);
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
    std::printf("  ratio       %8.2fx (aim: at most 3x)\n", events / raw);
    return 0;
}
