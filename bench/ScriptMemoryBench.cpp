// The program's own memory with a 20,000-line AppleScript script, before and after compiling
// it: the real program runs offscreen in a scratch home, opens the script (plain text) and
// compiles it when a script asks it to, and its resident set is read from /proc after each
// step has settled. Beside it the program idle with the document it starts with. Goal: the
// compiled script at most 1.4 times the memory of the opened one. Three programs, one after
// another; the middle figures count.
// SCRIPT_MEMORY_BENCH_PAUSE=1 waits for Return before the compile and before the quit (to
// attach a heap profiler to the program, whose process ID is printed).

#include "ScriptedProgram.h"
#include "support/ScratchFolder.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kRuns = 3;

// A script of handlers, loops, strings, lists, records and comments.
std::string MakeScript()
{
    std::string script;
    for (int handler = 0, line = 0; line < kLines; ++handler) {
        const std::string n = std::to_string(handler);
        const std::vector<std::string> block = {
            "-- handler " + n + ": sums and strings",
            "on work" + n + "(x, y)",
            "\tset total to x + y * " + n,
            "\tset names to {\"alpha\", \"beta\", \"gamma " + n + "\"}",
            "\trepeat with i from 1 to 3",
            "\t\tset total to total + (i mod 2)",
            "\t\tif total > 100 then set total to total - 100",
            "\tend repeat",
            "\tset info to {name:\"item " + n + "\", size:total, ok:true}",
            "\treturn total",
            "end work" + n,
            "",
        };
        for (const std::string& text : block) {
            script += text + '\n';
            ++line;
        }
    }
    return script;
}

// The resident set of a process in KiB, 0 when it can't be read.
long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The resident set once the program has settled: after a round trip through its event loop,
// when ten readings 100 ms apart no longer change it by more than 1% (at most 15 s).
long SettledKilobytes(testsupport::ScriptedProgram& program)
{
    program.Run("tell application \"Traceleaf\" to count documents");
    std::vector<long> readings;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        readings.push_back(ResidentKilobytes(program.process().Pid()));
        if (readings.size() >= 10) {
            const auto last = readings.end() - 10;
            const auto [low, high] = std::minmax_element(last, readings.end());
            if (*high - *low <= *high / 100)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return readings.back();
}

void PauseIfAsked(const char* step, pid_t pid)
{
    if (!std::getenv("SCRIPT_MEMORY_BENCH_PAUSE"))
        return;
    std::printf("  program %d: press Return %s\n", int(pid), step);
    std::getchar();
}

struct Figures {
    long idle = 0, opened = 0, compiled = 0;
};

bool MeasureOnce(const std::string& scriptPath, Figures* figures)
{
    testsupport::ScriptedProgram program;
    std::string error;
    if (!program.Start(&error)) {
        std::fprintf(stderr, "ScriptMemoryBench: the program did not start: %s\n", error.c_str());
        return false;
    }
    figures->idle = SettledKilobytes(program);
    const std::string tell = "tell application \"Traceleaf\"\n";
    testsupport::ScriptOutcome outcome = program.Run(tell + "open POSIX file \"" + scriptPath + "\"\nend tell", 120);
    if (!outcome.succeeded()) {
        std::fprintf(stderr, "ScriptMemoryBench: the script did not open: %s\n", outcome.error.c_str());
        return false;
    }
    figures->opened = SettledKilobytes(program);
    PauseIfAsked("to compile", program.process().Pid());
    outcome = program.Run(tell + "compile document \"Large.applescript\"\nend tell", 300);
    if (!outcome.succeeded() || outcome.result != "true") {
        std::fprintf(stderr, "ScriptMemoryBench: the script did not compile: %s %s\n", outcome.result.c_str(),
                     outcome.error.c_str());
        return false;
    }
    figures->compiled = SettledKilobytes(program);
    PauseIfAsked("to quit", program.process().Pid());
    program.Quit();
    return true;
}

double MiB(long kilobytes)
{
    return double(kilobytes) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testsupport::EnterScratchEnvironment();
    QCoreApplication application(argc, argv);
    const std::filesystem::path scriptPath = testsupport::MakeScratchFolder("script") / "Large.applescript";
    testsupport::WriteFileBytes(scriptPath, MakeScript());
    std::printf("ScriptMemoryBench: the program's resident memory with a %d-line script\n", kLines);

    std::vector<Figures> runs;
    for (int run = 0; run < kRuns; ++run) {
        Figures figures;
        if (!MeasureOnce(scriptPath.string(), &figures)) {
            testsupport::LeaveScratchEnvironment(false);
            return 1;
        }
        std::printf("  run %d: idle %.1f MiB, script open %.1f MiB, compiled %.1f MiB (%.2fx)\n", run + 1,
                    MiB(figures.idle), MiB(figures.opened), MiB(figures.compiled),
                    double(figures.compiled) / double(figures.opened));
        runs.push_back(figures);
    }
    auto middle = [&](long Figures::*field) {
        std::vector<long> values;
        for (const Figures& f : runs)
            values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const long idle = middle(&Figures::idle), opened = middle(&Figures::opened), compiled = middle(&Figures::compiled);
    std::printf("  idle with its first document: %.1f MiB\n", MiB(idle));
    std::printf("  the script open:              %.1f MiB\n", MiB(opened));
    std::printf("  the script compiled:          %.1f MiB\n", MiB(compiled));
    std::printf("  ratio compiled / open: %.2fx (goal: at most 1.4x)\n", double(compiled) / double(opened));
    testsupport::LeaveScratchEnvironment(true);
    return 0;
}
