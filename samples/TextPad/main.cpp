// TextPad: a small scriptable application. It keeps text documents in memory and answers the
// standard commands on them through the Apple-event object model. It registers with the
// process registry, serves Apple events until it is asked to quit (or gets SIGTERM or SIGINT),
// then unregisters.
//
// Paths given as arguments are opened as documents, as the open command would.

#include "TextPadCommands.h"
#include "TextPadFiles.h"
#include "TextPadModel.h"
#include "TextPadObjects.h"

#include "AppleEvents/AEReceive.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace {

volatile std::sig_atomic_t gTerminate = 0;

extern "C" void OnTerminate(int)
{
    gTerminate = 1;
}

void InstallSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The bundle the program runs from: its executable lies in <bundle>/Contents/MacOS. Empty when
// it runs from elsewhere.
std::string BundlePath()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path bundle = executable.parent_path().parent_path().parent_path();
    return !error && bundle.extension() == ".app" ? bundle.string() : std::string();
}

void OpenArguments(TextPad::Model& model, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::u16string name, text;
        if (OSErr err = TextPad::ReadTextFile(argv[i], name, text))
            std::fprintf(stderr, "TextPad: cannot open %s (error %d)\n", argv[i], err);
        else
            model.Add(std::move(name), std::move(text));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    InstallSignalHandlers();
    TextPad::Model model;
    TextPad::InstallObjectModel(model);
    TextPad::InstallCommands(model);
    TextPad::InstallTerminologyHandler(BundlePath());
    OpenArguments(model, argc, argv);

    // Events are read and handled on this thread, as they come.
    AEServeEventsOnThisThread();

    AEReceivePortInfo info;
    info.bundleIdentifier = "org.traceleaf.TextPad";
    info.name = "TextPad";
    info.signature = FOUR_CHAR_CODE("TxPd");
    info.bundlePath = BundlePath();
    if (OSStatus status = AEOpenReceivePort(info)) {
        std::fprintf(stderr, "TextPad: cannot receive Apple events (error %d)\n", int(status));
        AESetMainThreadDispatcher({});
        return 1;
    }

    // The wait ends early when a signal comes, and at least every 100 ms.
    while (!model.QuitRequested() && !gTerminate)
        AEWaitForEvents(std::chrono::milliseconds(100));

    AECloseReceivePort();
    AESetMainThreadDispatcher({});
    return 0;
}
