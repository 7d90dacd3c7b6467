#pragma once
// The language workloads the benchmarks share: small algorithms written as scripts for the
// engine, with the same algorithm in python for a baseline (the timed part of the python
// version is its whole body).

namespace LanguageBench {

struct Workload {
    const char* name;
    const char* script;  // the engine's version
    const char* python;  // the same algorithm
};

inline constexpr Workload kWorkloads[] = {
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

}  // namespace LanguageBench
