// The script engine beside python3 on the same small algorithms: an arithmetic loop, a
// recursive handler, list building, text concatenation and record field reads. Each script
// runs in this process; the python version runs in a child process that times itself,
// so start-up costs stay out of both figures. Both sides count the processor time of the
// thread that runs the work, not the time on the clock, so that other programs sharing the
// machine do not count against either; each figure is the median of several runs.

#include "BenchTiming.h"
#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/UnicodeText.h"
#include "LanguageWorkloads.h"

#include <algorithm>
#include <ctime>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using bench::ThreadSeconds;
using bench::Median;

using LanguageBench::kWorkloads;

// Each figure is the median of this many runs (an odd number).
constexpr int kRuns = 7;

// Runs the script in a fresh interpreter each time and answers the median time (compiling
// excluded), or nothing when it failed.
std::optional<double> TimeEngine(const char* source)
{
    using namespace AppleScript;
    std::vector<double> times;
    try {
        auto program = CompileSource(FromUtf8(source));
        for (int run = 0; run < kRuns; ++run) {
            Interpreter interpreter;
            auto script = interpreter.load(program);
            const double start = ThreadSeconds();
            interpreter.run(script);
            times.push_back(ThreadSeconds() - start);
        }
        return Median(std::move(times));
    } catch (const ScriptError& e) {
        std::printf("  engine error %d: %s\n", int(e.number), ToUtf8(e.message).c_str());
        return std::nullopt;
    }
}

// The python program prints its own median time, so interpreter start-up is not counted.
std::optional<double> TimePython(const char* body)
{
    std::string program = "import time\ntimes = []\nfor _run in range(" + std::to_string(kRuns) + "):\n";
    program += "    t0 = time.thread_time()\n";
    for (const char* line = body; *line;) {
        const char* end = std::strchr(line, '\n');
        size_t length = end ? size_t(end - line) : std::strlen(line);
        program += "    " + std::string(line, length) + "\n";
        line += length + (end ? 1 : 0);
    }
    program += "    times.append(time.thread_time() - t0)\nprint(sorted(times)[len(times) // 2])\n";
    std::string command = "python3 -c '";
    for (char c : program)
        command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    char line[128] = {};
    bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    int status = pclose(pipe);
    if (!read || status != 0)
        return std::nullopt;
    return std::strtod(line, nullptr);
}

bool PythonAvailable()
{
    return std::system("python3 -c 'pass' >/dev/null 2>&1") == 0;
}

}  // namespace

int main()
{
    const bool python = PythonAvailable();
    if (!python)
        std::printf("python3 is not available: engine times only, no ratios.\n");
    std::printf("%-34s %12s %12s %10s\n", "workload", "engine (s)", "python (s)", "ratio");
    for (const auto& workload : kWorkloads) {
        auto ours = TimeEngine(workload.script);
        auto theirs = python ? TimePython(workload.python) : std::nullopt;
        std::printf("%-34s %12s %12s %10s\n", workload.name,
            ours ? std::to_string(*ours).c_str() : "failed",
            theirs ? std::to_string(*theirs).c_str() : "-",
            ours && theirs && *theirs > 0 ? std::to_string(*ours / *theirs).c_str() : "-");
    }
    return 0;
}
