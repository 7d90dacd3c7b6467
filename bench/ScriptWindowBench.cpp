// The script window while a script runs, offscreen, beside the same document with no window:
//   1. the step round trip: a script paused in a handler that holds 200 locals, with 10
//      expressions watched, stepped over again and again; per step, from the step command to
//      the pause shown (stack, variables, expressions); aim: at most 16 ms with the window.
//   2. a workload run to its end, with the window and its 20 Hz run timer beside headless;
//      aim: at most 1.05x.
// Step times are the main thread's processor time (the window's work all happens there).
// Run times are the process's processor time (the script's thread and the main thread with
// the timer), so other programs sharing the machine do not count. Each figure is a median.

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kLocals = 200;
constexpr int kSteps = 41;
constexpr int kRuns = 5;

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
double ThreadSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Turns the event loop until `done` (at most 60 s); false when it timed out.
bool RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void InstallComponents()
{
    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    auto install = [](FSVolumeRefNum domain, const char* bundle, const char* name) {
        const fs::path folder = Files::FolderPathForType(domain, kComponentsFolderType);
        fs::create_directories(folder);
        if (!fs::exists(folder / name))
            fs::copy(bundle, folder / name, fs::copy_options::recursive);
    };
    install(kSystemDomain, APPLESCRIPT_COMPONENT_BUNDLE, "AppleScript.component");
    install(kUserDomain, TRACELEAF_DEBUGGING_COMPONENT_BUNDLE, "Traceleaf 4.5.component");
    gApplicationModel.ScanOSAComponents();
}

// A handler with 200 locals that then loops; the steps are taken inside the loop.
QString SteppedScript()
{
    QString script = QStringLiteral("on work()\n");
    for (int i = 1; i <= kLocals; ++i)
        script += QStringLiteral("\tset v%1 to %1\n").arg(i);
    script += QStringLiteral(
        "\tset total to 0\n"
        "\trepeat with i from 1 to 100000\n"
        "\t\tset total to total + i\n"
        "\t\tset v1 to v1 + 1\n"
        "\tend repeat\n"
        "\treturn total\n"
        "end work\n"
        "work()\n");
    return script;
}

const QStringList kExpressions = {
    QStringLiteral("v1"), QStringLiteral("v2 + v3"), QStringLiteral("total"), QStringLiteral("i"),
    QStringLiteral("v10 * 2"), QStringLiteral("v50 as text"), QStringLiteral("{v1, v2, v3}"),
    QStringLiteral("total > 5"), QStringLiteral("v200 - v199"), QStringLiteral("{a:v4, b:v5}"),
};

const QString kWorkload = QStringLiteral(
    "set total to 0\n"
    "repeat with i from 1 to 200000\n"
    "\tset total to total + (i mod 7)\n"
    "end repeat\n"
    "return total\n");

struct Document {
    std::unique_ptr<ScriptDocument> document = std::make_unique<ScriptDocument>();

    Document(const QString& source, bool window, bool debugging)
    {
        document->setSourceString(source);
        if (window) {
            document->makeWindowControllers();
            document->showWindows();
        }
        if (debugging)
            document->doToggleDebugging(nullptr);
        document->ensureCompiled(true, false);
        QCoreApplication::processEvents();
    }
    ~Document()
    {
        if (!document->isStopped()) {
            document->doStop(nullptr);
            RunUntil([&] { return document->isStopped(); });
        }
    }
    bool pausedOrStopped() const { return document->state() == kStatePaused || document->isStopped(); }
};

// The main thread's time of each step over, in the paused handler; empty on failure.
std::vector<double> StepTimes(bool window)
{
    Document d(SteppedScript(), window, true);
    ScriptDocument* document = d.document.get();
    document->setExpressions(kExpressions);
    const qsizetype at = document->sourceString().indexOf(QStringLiteral("set total to total + i"));
    document->editorModel()->setParagraphBP(document->editorModel()->offsetToParagraph(SInt32(at)), kParagraphBP);
    document->doExecute(nullptr);
    if (!RunUntil([&] { return d.pausedOrStopped(); }) || document->state() != kStatePaused)
        return {};
    // The breakpoint is forgotten so that each step pauses at the next statement only.
    document->editorModel()->setParagraphBP(document->editorModel()->offsetToParagraph(SInt32(at)), 0);
    std::vector<double> times;
    for (int step = 0; step < kSteps; ++step) {
        const double start = ThreadSeconds();
        document->doStepOver(nullptr);
        if (!RunUntil([&] { return d.pausedOrStopped(); }) || document->state() != kStatePaused)
            return {};
        QCoreApplication::processEvents();
        times.push_back(ThreadSeconds() - start);
    }
    return times;
}

// The process's time of one run of the workload to its end; negative on failure.
double RunTime(bool window)
{
    Document d(kWorkload, window, false);
    ScriptDocument* document = d.document.get();
    const double start = ProcessSeconds();
    document->doExecute(nullptr);
    if (!RunUntil([&] { return document->isStopped(); }))
        return -1;
    return ProcessSeconds() - start;
}

// The offscreen platform's notes on what it cannot do (raise a window, and the like) are
// left out of the report.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qInstallMessageHandler(QuietOffscreenNotes);
    QApplication app(argc, argv);
    Foundation::SetMainThread();
    InstallComponents();
    new AppKit::Application;
    new MainController;
    if (!gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype)) {
        std::printf("the debugging component is not installed\n");
        return 1;
    }

    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("ScriptWindowBench: %d locals, %d watched expressions, %d steps; a %d-run workload\n", kLocals,
                int(kExpressions.size()), kSteps, kRuns);
    std::vector<double> windowSteps, headlessSteps;
    for (int run = 0; run < 3; ++run) {
        const std::vector<double> windowed = StepTimes(true), headless = StepTimes(false);
        if (windowed.empty() || headless.empty()) {
            std::printf("a step did not pause\n");
            return 1;
        }
        // The first step of each run (the first pause's frames in full) is left out.
        windowSteps.insert(windowSteps.end(), windowed.begin() + 1, windowed.end());
        headlessSteps.insert(headlessSteps.end(), headless.begin() + 1, headless.end());
    }
    const double windowStep = Median(windowSteps) * 1000, headlessStep = Median(headlessSteps) * 1000;

    std::vector<double> windowRuns, headlessRuns;
    for (int run = 0; run < kRuns; ++run) {
        const double windowed = RunTime(true), headless = RunTime(false);
        if (windowed < 0 || headless < 0) {
            std::printf("the workload did not end\n");
            return 1;
        }
        windowRuns.push_back(windowed);
        headlessRuns.push_back(headless);
    }
    const double windowRun = Median(windowRuns), headlessRun = Median(headlessRuns);

    std::printf("                        with the window   headless\n");
    std::printf("  step round trip       %9.2f ms     %9.2f ms   (aim <= 16 ms with the window): %s\n", windowStep,
                headlessStep, windowStep <= 16 ? "met" : "MISSED");
    std::printf("  workload run          %9.1f ms     %9.1f ms   ratio %.3fx (aim <= 1.05x): %s\n",
                windowRun * 1000, headlessRun * 1000, windowRun / headlessRun,
                windowRun <= 1.05 * headlessRun ? "met" : "MISSED");
    return 0;
}
