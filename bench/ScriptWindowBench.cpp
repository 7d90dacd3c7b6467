// The script window and the script document while a script runs, offscreen, side by side in
// one run:
//   1. the step round trip: a script paused in a handler that holds 200 locals, stepped over
//      again and again; per step, from the step command to the pause shown. With the window
//      and 10 watched expressions (aim: at most 16 ms), with the window and no expressions
//      (the stack and the 200-local frame refreshed; aim: at most 10 ms), and beside them the
//      bare component calls that read the stack and that frame;
//   2. a workload run to its end, with the window and its 20 Hz run timer beside headless;
//      aim: at most 1.05x;
//   3. a longer workload (ten times the loop), from the same file, through a plain
//      AppleScript document and through build/tools/osascript-host, each side's start-up
//      subtracted as measured the same way on that side (a run of a script that does nothing:
//      a document's run from the Run command to its end, the host's process from start to
//      exit); aim: at most 1.2x. Compared by processor time (the host process's; the bench
//      process's for the document, its script thread and the main thread that waits for the
//      end), which other programs sharing the machine do not change; wall times beside them.
//      Each run's ratio is printed, so that its spread shows;
//   4. the workload in the debugging language, code coverage on and a breakpoint that is never
//      reached, beside the plain document; aim: at most 1.3x;
//   5. two documents running the workload at once beside one alone; aim: at most 1.3x.
// Step times are the main thread's processor time (the window's work all happens there).
// Run times in 2 are the process's processor time (the script's thread and the main thread
// with the timer), so other programs sharing the machine do not count; 4 and 5 compare
// between threads and are wall-clock times. Each figure is a median.
// With the argument "host", only part 3 (for profiling it); with "document FILE", one run of
// that script through a headless plain document (for profiling the document's side alone:
// under callgrind with --separate-threads=yes, the script thread's file is its run); with
// "document FILE debugging", the same in the debugging language as part 4 runs it; with
// "document FILE window", the same with the document's window shown, as part 2 runs it.

#include "BenchHome.h"
#include "BenchTiming.h"
#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
extern char** environ;

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kLocals = 200;
constexpr int kSteps = 41;
constexpr int kRuns = 5;
constexpr int kHostRuns = 9;

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
double ProcessSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Turns the event loop until `done` (at most 60 s); false when it timed out. The loop waits
// for events as the program's does (a run's pause and end reach the main thread as events),
// so that the wait adds no processor time of its own to what is measured; the timer only
// wakes it to look at the deadline.
bool RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    "repeat with i from 1 to 1000000\n"
    "\tset total to total + (i mod 7)\n"
    "end repeat\n"
    "return total\n");

// The workload set against the host: long enough that the host's start-up is small beside it.
const QString kLongWorkload = QString(kWorkload).replace(QStringLiteral("1000000"), QStringLiteral("10000000"));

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

// The bare component calls behind one refresh of a paused script: the stack, each frame's
// record, and the innermost frame's script object, local names and 200 values.
double BareRefreshTime(ScriptDocument* document)
{
    SOSAThreadLocker locker;
    const ComponentInstance ci = document->scriptModel()->component().mComponent;
    const double start = ThreadSeconds();
    CAEDesc stack;
    if (DebuggerComponentCall2104(ci, &stack) != noErr)
        return -1;
    const long frames = stack.CountItems();
    long innermost = 0;
    for (long index = 1; index <= frames; ++index) {
        CAEDesc frameID, frame;
        stack.GetItem(index, frameID, typeSInt32);
        innermost = frameID.GetLong();
        if (DebuggerComponentCall2105(ci, innermost, &frame) != noErr)
            return -1;
    }
    CAEDesc me, names;
    DebuggerComponentCall2109(ci, innermost, &me);
    if (DebuggerComponentCall2106(ci, innermost, &names) != noErr)
        return -1;
    const long count = names.CountItems();
    for (long index = 1; index <= count; ++index) {
        CAEDesc name, value;
        names.GetItem(index, name);
        if (DebuggerComponentCall2107(ci, innermost, &name, &value) != noErr)
            return -1;
    }
    return ThreadSeconds() - start;
}

// The main thread's time of each step over, in the paused handler; empty on failure. With
// `bare`, the bare component calls of a refresh are timed at each pause too.
std::vector<double> StepTimes(bool window, bool expressions = true, std::vector<double>* bare = nullptr)
{
    Document d(SteppedScript(), window, true);
    ScriptDocument* document = d.document.get();
    if (expressions)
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
        if (bare) {
            const double calls = BareRefreshTime(document);
            if (calls < 0)
                return {};
            bare->push_back(calls);
        }
    }
    return times;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A breakpoint on a statement that never runs: the debugging language checks for it at every
// statement all the same.
const QString kNeverCalled = QStringLiteral("\non neverCalled()\n\tlog \"never\"\nend neverCalled\n");

// The wall time of one run of `source` through a headless document to its end (the compile
// is done before); negative on failure.
double DocumentWallTime(const QString& source, bool debugging)
{
    Document d(source, false, debugging);
    ScriptDocument* document = d.document.get();
    if (debugging) {
        const qsizetype at = document->sourceString().indexOf(QStringLiteral("log \"never\""));
        document->editorModel()->setParagraphBP(document->editorModel()->offsetToParagraph(SInt32(at)), kParagraphBP);
    }
    const double start = WallSeconds();
    document->doExecute(nullptr);
    if (!RunUntil([&] { return document->isStopped(); }) || document->scriptModel()->errorNumber() != noErr)
        return -1;
    return WallSeconds() - start;
}

// Wall and processor time of one measured piece of work; negative on failure.
struct Timed {
    double wall = -1;
    double cpu = -1;
    bool ok() const { return wall >= 0 && cpu >= 0; }
    Timed operator-(const Timed& other) const { return {wall - other.wall, cpu - other.cpu}; }
};

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// osascript-host on a script file from its start to its exit, its output thrown away; the
// processor time is the host process's own (user and system).
Timed HostRun(const QString& file)
{
    const QByteArray host = QByteArrayLiteral(OSASCRIPT_HOST), path = file.toLocal8Bit();
    char* const arguments[] = {const_cast<char*>(host.constData()), const_cast<char*>(path.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = WallSeconds();
    const int spawned = posix_spawn(&pid, host.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    const double wall = WallSeconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

// One run of `source` through a headless plain document, from the Run command to its end
// (the compile is done before); the processor time is the bench process's.
// With `debugging`, the document runs in the debugging language, with a breakpoint on the
// never-called handler's statement when the source has one (as in part 4); with `window`, it
// shows its window (as in part 2).
Timed DocumentRun(const QString& source, bool debugging = false, bool window = false)
{
    Document d(source, window, debugging);
    ScriptDocument* document = d.document.get();
    if (const qsizetype at = document->sourceString().indexOf(QStringLiteral("log \"never\"")); debugging && at >= 0)
        document->editorModel()->setParagraphBP(document->editorModel()->offsetToParagraph(SInt32(at)), kParagraphBP);
    const double start = WallSeconds(), startCpu = ProcessSeconds();
    document->doExecute(nullptr);
    if (!RunUntil([&] { return document->isStopped(); }) || document->scriptModel()->errorNumber() != noErr)
        return {};
    return {WallSeconds() - start, ProcessSeconds() - startCpu};
}

// Part 3: the long workload through a plain document and through the host, start-ups
// subtracted on both sides; prints each run and the medians. False on failure.
bool CompareWithHost(const QString& folder)
{
    const QString workloadFile = folder + QStringLiteral("/long-workload.applescript");
    const QString emptyFile = folder + QStringLiteral("/nothing.applescript");
    {
        QFile workload(workloadFile), empty(emptyFile);
        if (!workload.open(QIODevice::WriteOnly) || !empty.open(QIODevice::WriteOnly))
            return false;
        workload.write(kLongWorkload.toUtf8());
        empty.write("return 0\n");
    }
    // The documents read the same files.
    auto read = [](const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    };
    const QString workload = read(workloadFile), nothing = read(emptyFile);
    std::vector<double> cpuRatios, wallRatios, documentCpu, hostCpu, documentStarts, hostStarts;
    std::printf("  workload (10x loop), plain document vs osascript-host, start-ups subtracted:\n");
    for (int run = 0; run < kHostRuns; ++run) {
        const Timed document = DocumentRun(workload), documentStart = DocumentRun(nothing);
        const Timed host = HostRun(workloadFile), hostStart = HostRun(emptyFile);
        if (!document.ok() || !documentStart.ok() || !host.ok() || !hostStart.ok())
            return false;
        const Timed documentOwn = document - documentStart, hostOwn = host - hostStart;
        cpuRatios.push_back(documentOwn.cpu / std::max(1e-6, hostOwn.cpu));
        wallRatios.push_back(documentOwn.wall / std::max(1e-6, hostOwn.wall));
        documentCpu.push_back(documentOwn.cpu);
        hostCpu.push_back(hostOwn.cpu);
        documentStarts.push_back(documentStart.cpu);
        hostStarts.push_back(hostStart.cpu);
        std::printf("    run %d: processor %8.1f ms vs %8.1f ms  %.3fx   wall %8.1f ms vs %8.1f ms  %.3fx   "
                    "(start-ups %.1f ms / %.1f ms processor, subtracted)\n",
                    run + 1, documentOwn.cpu * 1000, hostOwn.cpu * 1000, cpuRatios.back(), documentOwn.wall * 1000,
                    hostOwn.wall * 1000, wallRatios.back(), documentStart.cpu * 1000, hostStart.cpu * 1000);
    }
    // The fastest run of each side is the one least disturbed by the rest of the machine.
    const double ratio = Median(cpuRatios);
    const double bestDocument = *std::min_element(documentCpu.begin(), documentCpu.end());
    const double bestHost = *std::min_element(hostCpu.begin(), hostCpu.end());
    std::printf("  workload, plain document %8.1f ms   osascript-host %8.1f ms (processor, medians)   ratio %.3fx "
                "(runs %.3f-%.3fx; fastest runs %.1f / %.1f ms %.3fx; wall %.3fx) (aim <= 1.2x): %s\n",
                Median(documentCpu) * 1000, Median(hostCpu) * 1000, ratio,
                *std::min_element(cpuRatios.begin(), cpuRatios.end()),
                *std::max_element(cpuRatios.begin(), cpuRatios.end()), bestDocument * 1000, bestHost * 1000,
                bestDocument / bestHost, Median(wallRatios), ratio <= 1.2 ? "met" : "MISSED");
    return true;
}

// The wall time of `count` headless documents running the workload at once, to the end of
// all of them; `cpu` gets the process's processor time meanwhile. Negative on failure.
double DocumentsAtOnceWallTime(int count, double& cpu)
{
    std::vector<std::unique_ptr<Document>> documents;
    for (int i = 0; i < count; ++i)
        documents.push_back(std::make_unique<Document>(kWorkload, false, false));
    const double start = WallSeconds(), startCpu = ProcessSeconds();
    for (const auto& d : documents)
        d->document->doExecute(nullptr);
    if (!RunUntil([&] {
            return std::all_of(documents.begin(), documents.end(), [](const auto& d) { return d->document->isStopped(); });
        }))
        return -1;
    cpu = ProcessSeconds() - startCpu;
    return WallSeconds() - start;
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
    bench::UseScratchHome(home.path());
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
    if (argc > 1 && std::strcmp(argv[1], "host") == 0) {
        std::printf("ScriptWindowBench host: a %d-run workload\n", kHostRuns);
        return CompareWithHost(home.path()) ? 0 : 1;
    }
    if (argc > 2 && std::strcmp(argv[1], "document") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const bool debugging = argc > 3 && std::strcmp(argv[3], "debugging") == 0;
        const bool window = argc > 3 && std::strcmp(argv[3], "window") == 0;
        const QString source = QString::fromUtf8(file.readAll());
        const Timed run = DocumentRun(debugging ? source + kNeverCalled : source, debugging, window);
        if (!run.ok())
            return 1;
        std::printf("ScriptWindowBench document: processor %.1f ms, wall %.1f ms\n", run.cpu * 1000, run.wall * 1000);
        return 0;
    }
    std::printf("ScriptWindowBench: %d locals, %d watched expressions, %d steps; a %d-run workload\n", kLocals,
                int(kExpressions.size()), kSteps, kRuns);
    std::vector<double> windowSteps, headlessSteps, plainSteps, bareCalls;
    for (int run = 0; run < 3; ++run) {
        std::vector<double> bare;
        const std::vector<double> windowed = StepTimes(true), headless = StepTimes(false),
                                  plain = StepTimes(true, false, &bare);
        if (windowed.empty() || headless.empty() || plain.empty()) {
            std::printf("a step did not pause\n");
            return 1;
        }
        // The first step of each run (the first pause's frames in full) is left out.
        windowSteps.insert(windowSteps.end(), windowed.begin() + 1, windowed.end());
        headlessSteps.insert(headlessSteps.end(), headless.begin() + 1, headless.end());
        plainSteps.insert(plainSteps.end(), plain.begin() + 1, plain.end());
        bareCalls.insert(bareCalls.end(), bare.begin() + 1, bare.end());
    }
    const double windowStep = Median(windowSteps) * 1000, headlessStep = Median(headlessSteps) * 1000;
    const double plainStep = Median(plainSteps) * 1000, bareStep = Median(bareCalls) * 1000;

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

    std::vector<double> debugRuns, oneRuns, twoRuns, oneCores, twoCores;
    for (int run = 0; run < kRuns; ++run) {
        const double debugging = DocumentWallTime(kWorkload + kNeverCalled, true),
                     plainWithHandler = DocumentWallTime(kWorkload + kNeverCalled, false);
        double oneCpu = 0, twoCpu = 0;
        const double one = DocumentsAtOnceWallTime(1, oneCpu), two = DocumentsAtOnceWallTime(2, twoCpu);
        if (debugging < 0 || plainWithHandler < 0 || one < 0 || two < 0) {
            std::printf("a side-by-side run failed\n");
            return 1;
        }
        debugRuns.push_back(debugging / plainWithHandler);
        oneRuns.push_back(one);
        twoRuns.push_back(two);
        oneCores.push_back(oneCpu / one);
        twoCores.push_back(twoCpu / two);
    }
    const double debugRatio = Median(debugRuns), oneRun = Median(oneRuns), twoRun = Median(twoRuns);

    std::printf("                        with the window   headless\n");
    std::printf("  step round trip       %9.2f ms     %9.2f ms   (aim <= 16 ms with the window): %s\n", windowStep,
                headlessStep, windowStep <= 16 ? "met" : "MISSED");
    std::printf("  step, no expressions  %9.2f ms   bare calls %6.2f ms   (aim <= 10 ms): %s\n", plainStep, bareStep,
                plainStep <= 10 ? "met" : "MISSED");
    std::printf("  workload run          %9.1f ms     %9.1f ms   ratio %.3fx (aim <= 1.05x): %s\n",
                windowRun * 1000, headlessRun * 1000, windowRun / headlessRun,
                windowRun <= 1.05 * headlessRun ? "met" : "MISSED");
    if (!CompareWithHost(home.path())) {
        std::printf("a run beside the host failed\n");
        return 1;
    }
    std::printf("  workload, debugging language (coverage on, breakpoint never reached) / plain: ratio %.3fx "
                "(aim <= 1.3x): %s\n",
                debugRatio, debugRatio <= 1.3 ? "met" : "MISSED");
    std::printf("  two documents at once %8.1f ms   one alone %8.1f ms   ratio %.3fx (aim <= 1.3x): %s\n"
                "    (cores busy on average: %.2f for one, %.2f for two; two near 1 means the two runs did not "
                "overlap, from a lock or from a machine with no core to spare)\n",
                twoRun * 1000, oneRun * 1000, twoRun / oneRun, twoRun <= 1.3 * oneRun ? "met" : "MISSED",
                Median(oneCores), Median(twoCores));
    return 0;
}
