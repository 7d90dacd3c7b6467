// The Apple-event log under load, side by side in one run: a script document, offscreen, runs
// a loop that sends 100,000 events to TextPad (running as its own process) three times: with
// no log window; with its tab of the log window open and shown but logging nothing; and with
// the same tab logging events and their replies.
// Prints for each run the events per second, the longest stall of the main loop (the largest
// gap between the ticks of a 1 ms timer while the script runs) and the peak memory the run
// adds (the process's peak resident size, reset before the run, less its size at the start;
// memory the allocator kept from earlier runs is handed back first, so that no run is credited
// with what an earlier one freed).
// Goals: events/s with no log window at most 1.5x those with the log; the longest stall with
// the log at most 100 ms; the peak memory with the log less that of the same window logging
// nothing at most the log's cap (the window's own fixed cost, its backing store and fonts, is
// not the log's text; it is printed beside, against the run with no window).
// An argument sets the number of events (for profiling with fewer).

#include "BenchHome.h"
#include "BenchTextPad.h"
#include "BenchProgram.h"
#include "Application/MainController.h"
#include "monitors/EventLogViewer.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "languages/ApplicationModel.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
extern char** environ;

namespace {

constexpr int kEvents = 100000;

using bench::CopyBundle;
using bench::StartTextPad;

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + key.size()) * 1024;
    return -1;
}

// Starts the peak resident size again from the present size.
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Run {
    double seconds = 0;
    double eventsPerSecond = 0;
    double longestStallMs = 0;
    long long peakBytes = 0;
    int error = 0;
    bool finished = false;
};

// Runs the document's script to its end, probing the main loop meanwhile.
Run RunToEnd(ScriptDocument* document, int events)
{
    Run run;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });

    QCoreApplication::processEvents();
    ::malloc_trim(0);
    ResetPeakMemory();
    const long long startBytes = StatusBytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::minutes(30);
    sinceTick.start();
    probe.start();
    document->doExecute(nullptr);
    while (!document->isStopped() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe.stop();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.finished = document->isStopped();
    run.eventsPerSecond = events / run.seconds;
    run.longestStallMs = double(longest) / 1e6;
    run.peakBytes = StatusBytes("VmHWM") - startBytes;
    run.error = document->scriptModel()->errorNumber();
    return run;
}

void Print(const char* name, const Run& run)
{
    std::printf("  %-13s %7.2f s, %8.0f events/s, longest main-loop stall %6.1f ms, peak memory +%.1f MB%s\n", name,
                run.seconds, run.eventsPerSecond, run.longestStallMs, double(run.peakBytes) / 1048576.0,
                !run.finished ? " (DID NOT FINISH)" : run.error ? " (SCRIPT ERROR)" : "");
}

}  // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : kEvents;
    bench::OffscreenProgram program(argc, argv, bench::OffscreenProgram::kRuntimeFolder);
    const fs::path textPad = program.platformRoot() / "Applications/TextPad.app";
    CopyBundle(TEXTPAD_BUNDLE, textPad);
    program.makeControllers();
    const pid_t textPadPid = StartTextPad(textPad);
    if (textPadPid <= 0) {
        std::printf("EventLogBench: TextPad does not start\n");
        return 1;
    }

    auto* document = new ScriptDocument;
    document->setSourceString(QStringLiteral("tell application \"TextPad\"\n"
                                             "\trepeat %1 times\n"
                                             "\t\tcount documents\n"
                                             "\tend repeat\n"
                                             "end tell\n")
                                  .arg(events));
    document->makeWindowControllers();
    document->showWindows();
    if (!document->ensureCompiled(true, false)) {
        std::printf("EventLogBench: the script does not compile\n");
        return 1;
    }

    // No log window: the document keeps its records of what was sent, nothing is shown.
    const Run without = RunToEnd(document, events);

    // The log window with the document's tab, logging nothing, then events and replies.
    EventLogViewer* viewer = EventLogViewer::instance();
    viewer->showScriptDocument(document);
    viewer->window()->show();
    EventLogView* log = document->eventLogView();
    if (!log) {
        std::printf("EventLogBench: the document has no tab in the log window\n");
        return 1;
    }
    log->setLogging(EventLogView::kLogNothing);
    const Run silent = RunToEnd(document, events);
    log->setLogging(EventLogView::kLogReplies);
    const Run with = RunToEnd(document, events);
    const qsizetype kept = log->characterCount();

    ::kill(textPadPid, SIGKILL);
    ::waitpid(textPadPid, nullptr, 0);

    const long long cap = EventLogView::kMaximumLogLength;
    std::printf("EventLogBench: %d events to TextPad from a loop (count documents), log at level %d\n", events,
                EventLogView::kLogReplies);
    Print("without log:", without);
    Print("logging off:", silent);
    Print("with log:", with);
    const double ratio = without.eventsPerSecond / with.eventsPerSecond;
    const long long extra = with.peakBytes - silent.peakBytes;
    std::printf("  events/s without / with: %.2fx (goal <= 1.5x)\n", ratio);
    std::printf("  longest stall with the log: %.1f ms (goal <= 100 ms)\n", with.longestStallMs);
    std::printf("  peak memory with the log - logging off: %.2f MB (goal <= the cap, %.2f MB); the log keeps %lld "
                "characters, %.2f bytes each\n",
                double(extra) / 1048576.0, double(cap) / 1048576.0, static_cast<long long>(kept),
                kept > 0 ? double(extra) / double(kept) : 0.0);
    std::printf("  peak memory with the log - without the window: %.2f MB (the window's own cost included)\n",
                double(with.peakBytes - without.peakBytes) / 1048576.0);
    const bool met = without.finished && silent.finished && with.finished && !without.error && !silent.error
                     && !with.error && ratio <= 1.5 && with.longestStallMs <= 100 && extra <= cap;
    std::printf("  goals %s\n", met ? "met" : "missed");
    delete document;
    return 0;
}
