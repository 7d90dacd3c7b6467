// Expressions nested very deep, in every shape the language writes them, through osascript-host
// as a child process: compiled and run, printed, stored and the stored script loaded and run.
// Each is either refused when compiled, with the error that says it is nested too deeply, or
// handled by every one of those passes; no host ever dies or runs out of time or memory.

#include "ComponentFixture.h"
#include "HostProcess.h"

#include "support/ScratchFolder.h"

#include <filesystem>
#include <functional>
#include <string>

using namespace ComponentTests;

namespace {

// Each host gets this long (which only a hang reaches) and this much address space.
constexpr int kSecondsPerHost = 120;
constexpr size_t kHostAddressSpace = size_t(4) << 30;

const char kTooDeep[] = "This script is nested too deeply to compile. (-2740)";

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Shape {
    const char* name;
    std::function<std::string(int terms)> source;
    std::function<std::string(int terms)> result;  // as the host prints it
    int accepted;  // a length that must compile
};

// A script nests its groups and blocks this deep, and writes chains this long, without being
// refused.
constexpr int kGroups = 40;
constexpr int kChain = 900;

const Shape kShapes[] = {
    // Chains of operators, each link one level deeper than the one before.
    {"product", [](int n) { return "return 1" + Repeated(" * 1", n - 1); },
     [](int) { return std::string("1"); }, kChain},
    {"sum", [](int n) { return "set a to 1" + Repeated(" + 1", n - 1) + "\na"; },
     [](int n) { return std::to_string(n); }, kChain},
    {"concatenation", [](int n) { return "return \"a\"" + Repeated(" & \"a\"", n - 1); },
     [](int n) { return Repeated("a", n); }, kChain},
    {"comparison", [](int n) { return "return 1 = 1" + Repeated(" = true", n - 2); },
     [](int) { return std::string("true"); }, kChain},
    {"possessive", [](int n) { return "return 1" + Repeated("'s class", n - 1); },
     [](int) { return std::string("class"); }, kChain},
    // The deepest node of this chain has a slot with nothing in it (the item's container).
    {"element", [](int n) { return "tell {5, 6}\nreturn first item = 5" + Repeated(" = true", n - 2) + "\nend tell"; },
     [](int) { return std::string("true"); }, kChain},
    // Forms that nest to the right: each level a group of its own.
    {"right-deep", [](int n) { return "return " + Repeated("\"a\" & (", n - 1) + "\"a\"" + Repeated(")", n - 1); },
     [](int n) { return Repeated("a", n); }, kGroups},
    {"negation", [](int n) { return "return " + Repeated("- ", n) + "1"; },
     [](int n) { return std::string(n % 2 ? "-1" : "1"); }, kGroups},
    {"not", [](int n) { return "return " + Repeated("not ", n) + "true"; },
     [](int n) { return std::string(n % 2 ? "false" : "true"); }, kGroups},
    {"of", [](int n) { return "return " + Repeated("class of ", n) + "1"; },
     [](int) { return std::string("class"); }, kGroups},
    {"nested lists", [](int n) { return "return " + Repeated("{", n) + "1" + Repeated("}", n); },
     [](int) { return std::string("1"); }, kGroups},
    {"index negation", [](int n) { return "return item " + Repeated("- ", n) + "1 of {2, 3}"; },
     [](int n) { return std::string(n % 2 ? "3" : "2"); }, kGroups},
};

// Far longer than any shape is accepted.
constexpr int kFarTerms = 40000;

class LongExpressionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallComponentBundle(); }

    HostRun Host(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return RunHost(arguments, input, kSecondsPerHost, kHostAddressSpace);
    }

    std::string ScriptFile(const std::string& name, const std::string& source)
    {
        const auto path = folder_ / (name + ".applescript");
        testsupport::WriteFileBytes(path, source);
        return path.string();
    }

    // The most terms of the shape the compiler accepts, found by halving: one accepted, the
    // next refused.
    int LongestAccepted(const Shape& shape)
    {
        int accepted = 1, refused = kFarTerms;
        while (refused - accepted > 1) {
            const int terms = accepted + (refused - accepted) / 2;
            const HostRun run = Host({"--print-source", ScriptFile("probe", shape.source(terms))});
            if (run.exitCode == 0)
                accepted = terms;
            else
                refused = terms;
        }
        return accepted;
    }

    std::filesystem::path folder_ = testsupport::MakeScratchFolder("long-expressions");
};

TEST_F(LongExpressionTest, EveryPassHandlesWhatCompilesAndTheRestIsRefused)
{
    for (const Shape& shape : kShapes) {
        const int longest = LongestAccepted(shape);
        EXPECT_GE(longest, shape.accepted) << shape.name;
        {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(longest) + " terms");
            const std::string expected = shape.result(longest) + "\n";
            const std::string file = ScriptFile(shape.name, shape.source(longest));
            HostRun run = Host({file});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, expected);

            // The printed script compiles again to the same script.
            run = Host({"--print-source", file});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            run = Host({"-"}, run.out);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, expected);

            // Stored, it loads again: to run and to print.
            const std::string stored = (folder_ / (std::string(shape.name) + ".scpt")).string();
            run = Host({"-o", stored, file});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            run = Host({stored});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, expected);
            run = Host({"--print-source", stored});
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        for (int terms : {longest + 1, kFarTerms}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(terms) + " terms");
            const std::string file = ScriptFile(shape.name, shape.source(terms));
            const std::string stored = (folder_ / (std::string(shape.name) + "-refused.scpt")).string();
            const std::vector<std::string> runs[] = {{file}, {"--print-source", file}, {"-o", stored, file}};
            for (const auto& arguments : runs) {
                const HostRun run = Host(arguments);
                EXPECT_FALSE(run.timedOut);
                EXPECT_EQ(run.exitCode, 1) << run.err.substr(0, 300);
                EXPECT_NE(run.err.find(kTooDeep), std::string::npos) << run.err.substr(0, 300);
            }
            EXPECT_FALSE(std::filesystem::exists(stored));
        }
    }
}

}  // namespace
