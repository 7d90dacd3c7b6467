// The script engine beside python3 on the same small algorithms: an arithmetic loop, a
// recursive handler, list building, text concatenation and record field reads. Each script
// runs in this process; the python version runs in a child process that times itself,
// so start-up costs stay out of both figures.

#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/UnicodeText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

struct Workload {
    const char* name;
    const char* script;  // the engine's version
    const char* python;  // the same algorithm; the timed part is between t0 and t1
};

const Workload kWorkloads[] = {
    {"arithmetic loop (1,000,000)",
        "set s to 0\nrepeat with i from 1 to 1000000\nset s to (s + i * 3) mod 1000003\nend repeat\ns",
        "s = 0\nfor i in range(1, 1000001):\n    s = (s + i * 3) % 1000003\n"},
    {"recursive fib(25)",
        "on fib(n)\nif n < 2 then return n\nreturn fib(n - 1) + fib(n - 2)\nend fib\nfib(25)",
        "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nfib(25)\n"},
    {"list append (100,000)",
        "set L to {}\nrepeat with i from 1 to 100000\nset end of L to i\nend repeat\ncount L",
        "L = []\nfor i in range(1, 100001):\n    L.append(i)\n"},
    {"text concatenation (100,000)",
        "set t to \"\"\nrepeat 100000 times\nset t to t & \"x\"\nend repeat\nlength of t",
        "t = ''\nfor _ in range(100000):\n    t = t + 'x'\n"},
    {"record field reads (1,000,000)",
        "set r to {alpha:1, beta:2, gamma:3}\nset s to 0\nrepeat 1000000 times\nset s to s + (gamma of r)\nend repeat\ns",
        "r = {'alpha': 1, 'beta': 2, 'gamma': 3}\ns = 0\nfor _ in range(1000000):\n    s = s + r['gamma']\n"},
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each figure is the best of a few runs, so that a busy machine disturbs it less.
constexpr int kRuns = 3;

// Runs the script in a fresh interpreter and answers the best time (compiling excluded), or
// nothing when it failed.
std::optional<double> TimeEngine(const char* source)
{
    using namespace AppleScript;
    double best = 1e9;
    try {
        auto program = CompileSource(FromUtf8(source));
        for (int run = 0; run < kRuns; ++run) {
            Interpreter interpreter;
            auto script = interpreter.load(program);
            auto start = std::chrono::steady_clock::now();
            interpreter.run(script);
            best = std::min(best, SecondsSince(start));
        }
        return best;
    } catch (const ScriptError& e) {
        std::printf("  engine error %d: %s\n", int(e.number), ToUtf8(e.message).c_str());
        return std::nullopt;
    }
}

// The python program prints its own best time, so interpreter start-up is not counted.
std::optional<double> TimePython(const char* body)
{
    std::string program = "import time\nbest = 1e9\nfor _run in range(" + std::to_string(kRuns) + "):\n";
    program += "    t0 = time.perf_counter()\n";
    for (const char* line = body; *line;) {
        const char* end = std::strchr(line, '\n');
        size_t length = end ? size_t(end - line) : std::strlen(line);
        program += "    " + std::string(line, length) + "\n";
        line += length + (end ? 1 : 0);
    }
    program += "    best = min(best, time.perf_counter() - t0)\nprint(best)\n";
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
