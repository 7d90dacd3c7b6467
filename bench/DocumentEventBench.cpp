// "get name of document 1" ('core'/'getd') sent to the program, beside the same event sent to
// the sample application TextPad: 2,000 round trips to each per run, the two taking turns so
// that both meet the same load, best of several runs. The program runs offscreen in a scratch
// home and platform root, with one script document made by a script; TextPad gets one
// document of its own. The aim: the program answers within 1.5 times TextPad's time.

#include "ScriptedProgram.h"
#include "support/ScratchFolder.h"
#include "support/Spawn.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 2000;
constexpr int kRuns = 5;

// The pid goes in as an SInt32, the data a typeKernelProcessID address carries. The caller owns
// the descriptor and disposes of it; it stays typeNull if it could not be made.
AEDesc AddressOf(pid_t pid)
{
    AEDesc address{typeNull, nullptr};
    const SInt32 value = pid;
    AECreateDesc(typeKernelProcessID, &value, sizeof value, &address);
    return address;
}

// Polls up to 600 times, 50 ms apart, so it gives up after about 30 seconds. A spawned process has
// a pid before it can take events, and a resolve that answers noErr with an empty socket path
// still counts as not ready.
bool WaitForEventPort(const AEDesc& address)
{
    for (int i = 0; i < 600; ++i) {
        AEResolvedTarget target;
        if (AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The reply's error number, 0 without one; -1 when the send itself failed.
SInt32 SendAndWait(const AppleEvent& event)
{
    AppleEvent reply{typeNull, nullptr};
    // The timeout is in ticks, sixty to the second: 30 * 60 waits 30 seconds.
    const OSErr status = AESendMessage(&event, &reply, kAEWaitReply, 30 * 60);
    SInt32 error = status == noErr ? 0 : -1;
    DescType type;
    Size size;
    // A reply without keyErrorNumber means success, so `error` keeps its 0.
    if (status == noErr && AESizeOfParam(&reply, keyErrorNumber, &type, &size) == noErr)
        AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &error, sizeof error, &size);
    AEDisposeDesc(&reply);
    return error;
}

// 'core'/'getd' of the name of document 1, addressed to `address`.
AppleEvent NameOfDocumentOne(const AEDesc& address)
{
    // The null container `none` stands for the application itself. Passing true to
    // CreateObjSpecifier disposes of its inputs, so the first call uses up `index` and the second
    // `document` and `property`; only `specifier` is left to free here.
    AEDesc none{typeNull, nullptr}, index{typeNull, nullptr}, document{typeNull, nullptr};
    AEDesc property{typeNull, nullptr}, specifier{typeNull, nullptr};
    const SInt32 one = 1;
    AECreateDesc(typeSInt32, &one, sizeof one, &index);
    CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &none, formAbsolutePosition, &index, true, &document);
    const DescType name = FOUR_CHAR_CODE("pnam");
    AECreateDesc(typeType, &name, sizeof name, &property);
    CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &document, formPropertyID, &property, true, &specifier);
    AppleEvent event{typeNull, nullptr};
    AECreateAppleEvent(kAECoreSuite, kAEGetData, &address, kAutoGenerateReturnID, kAnyTransactionID, &event);
    AEPutParamDesc(&event, keyDirectObject, &specifier);
    // The event holds its own copy of the specifier by now. The caller disposes of the event.
    AEDisposeDesc(&specifier);
    return event;
}

// 'core'/'crel' of a new document.
SInt32 MakeDocument(const AEDesc& address)
{
    AppleEvent event{typeNull, nullptr};
    AECreateAppleEvent(kAECoreSuite, FOUR_CHAR_CODE("crel"), &address, kAutoGenerateReturnID, kAnyTransactionID,
                       &event);
    const DescType document = FOUR_CHAR_CODE("docu");
    AEPutParamPtr(&event, FOUR_CHAR_CODE("kocl"), typeType, &document, sizeof document);
    const SInt32 error = SendAndWait(event);
    AEDisposeDesc(&event);
    return error;
}

// Total seconds for kRoundTrips sends of the same event, or -1 at the first send that fails. Only
// the send's status is looked at, not an error number inside the reply.
double Seconds(const AppleEvent& event)
{
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        AppleEvent answer{typeNull, nullptr};
        const OSErr status = AESendMessage(&event, &answer, kAEWaitReply, kAEDefaultTimeout);
        AEDisposeDesc(&answer);
        if (status != noErr)
            return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Measure(const AEDesc& program, const AEDesc& textPad)
{
    // Each event is built once and sent again for every round trip, which keeps the building out
    // of the timings.
    AppleEvent toProgram = NameOfDocumentOne(program);
    AppleEvent toTextPad = NameOfDocumentOne(textPad);
    int status = 0;
    // One checked round trip to each side first: Seconds would time an error reply as if it were
    // an answer.
    if (SendAndWait(toProgram) != 0 || SendAndWait(toTextPad) != 0) {
        std::fprintf(stderr, "DocumentEventBench: the get event failed\n");
        status = 1;
    }
    double programTime = 1e30;
    double textPadTime = 1e30;
    for (int run = 0; run < kRuns && status == 0; ++run) {
        const double a = Seconds(toProgram);
        const double b = Seconds(toTextPad);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "DocumentEventBench: a round trip failed\n");
            status = 1;
            break;
        }
        // Each side keeps its own minimum, so the two bests may come from different runs.
        programTime = std::min(programTime, a);
        textPadTime = std::min(textPadTime, b);
    }
    AEDisposeDesc(&toProgram);
    AEDisposeDesc(&toTextPad);
    if (status != 0)
        return status;
    std::printf("get name of document 1, %d round trips per run, best of %d:\n", kRoundTrips, kRuns);
    // A best run of 0.2 s, for example, prints as 0.2 / 2000 * 1e6 = 100 us each and 2000 / 0.2 =
    // 10000 events/s.
    std::printf("  Traceleaf  %8.1f us each  %9.0f events/s\n", programTime / kRoundTrips * 1e6, kRoundTrips / programTime);
    std::printf("  TextPad    %8.1f us each  %9.0f events/s\n", textPadTime / kRoundTrips * 1e6, kRoundTrips / textPadTime);
    std::printf("  ratio      %8.2fx (aim: at most 1.5x)\n", programTime / textPadTime);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::EnterScratchEnvironment();
    QCoreApplication application(argc, argv);
    // Stays 1 unless Measure succeeds, so the failing branches below only print.
    int status = 1;
    {
        // Lives in an inner block so that it is destroyed before the scratch environment is left.
        testsupport::ScriptedProgram program;
        std::string error;
        if (!program.Start(&error)) {
            std::fprintf(stderr, "DocumentEventBench: the program did not start: %s\n", error.c_str());
            return 1;
        }
        const pid_t textPadPid = testsupport::SpawnApplication(TEXTPAD_EXECUTABLE);
        AEDesc programAddress = AddressOf(program.process().Pid());
        AEDesc textPadAddress = AddressOf(textPadPid);
        // The pid is tested first, so a failed spawn does not sit through the 30-second wait.
        if (textPadPid <= 0 || !WaitForEventPort(textPadAddress)) {
            std::fprintf(stderr, "DocumentEventBench: TextPad did not start\n");
        } else if (MakeDocument(programAddress) != 0 || MakeDocument(textPadAddress) != 0) {
            std::fprintf(stderr, "DocumentEventBench: a document could not be made\n");
        } else {
            status = Measure(programAddress, textPadAddress);
        }
        AEDisposeDesc(&programAddress);
        AEDisposeDesc(&textPadAddress);
        // kill with a pid of 0 or -1 would signal a whole group of processes, hence the test.
        // waitpid then reaps the child.
        if (textPadPid > 0) {
            ::kill(textPadPid, SIGTERM);
            ::waitpid(textPadPid, nullptr, 0);
        }
        program.Quit();
    }
    testsupport::LeaveScratchEnvironment(status == 0);
    return status;
}
