// Calls of a script's own handlers: the short way a call takes once it has found its handler
// must give what the general way gives, in results, errors and the frames a debugger sees.

#include "ScriptRunner.h"

#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AppleScriptTests {
namespace {

using namespace AppleScript;

// The handlers of the frames running now, innermost first ("run" for a script's statements).
std::string CallStack(const Interpreter& interpreter)
{
    std::string stack;
    for (const auto* frame = interpreter.innermostFrame(); frame; frame = frame->caller) {
        if (!stack.empty())
            stack += " < ";
        stack += frame->definition ? ToUtf8(frame->definition->name) : std::string("run");
    }
    return stack;
}

}  // namespace

// Each call runs more than once, so that the second finds the handler it remembered.
TEST(HandlerCalls, RepeatedCallsGiveTheLanguagesOutcomes)
{
    ExpectOutcomes({
        {"on f(a, b)\nreturn a * 10 + b\nend f\nset L to {}\nrepeat with i from 1 to 3\nset end of L to f(i, i + 1)\nend repeat\nL",
            "{12, 23, 34}"},
        // The last statement's result when there is no return.
        {"on f(x)\nx + 1\nend f\n{f(1), f(2)}", "{2, 3}"},
        // A parameter's value is its own: changing it leaves the caller's variable alone.
        {"on f(x)\nset x to x + 1\nreturn x\nend f\nset y to 1\nrepeat 2 times\nf(y)\nend repeat\n{f(y), y}", "{2, 1}"},
        // An argument whose value does not fit the integers becomes a real.
        {"on f(x)\nreturn class of x\nend f\nrepeat 2 times\nset c to f(536870911 + 1)\nend repeat\nc", "real"},
        {"on f(x)\nreturn x\nend f\nset r to {}\nrepeat with i from 1 to 2\nset end of r to f(100000 * 100000 * i)\nend repeat\nr",
            "{1.0E+10, 2.0E+10}"},
        // Operands that are not integers, and operators worked out the general way.
        {"on f(x)\nreturn x\nend f\nset y to 2.5\nset t to \"3\"\nrepeat 2 times\nset r to {f(y - 1), f(t + 1), f(7 mod 3), f(-2 * 3)}\nend repeat\nr",
            "{1.5, 4, 1, -6}"},
        {"on f(a, b)\nreturn a + b\nend f\nrepeat 2 times\ntry\nf(1)\non error m number n\nset r to n\nend try\nend repeat\nr",
            "-1721"},
        {"on f(a, b)\nreturn a + b\nend f\nset r to {}\nrepeat 2 times\ntry\nf(1, zz)\non error m number n\nset end of r to n\nend try\nend repeat\nr",
            "{-2753, -2753}"},
        // An argument that calls a handler itself, and one that changes a variable the next reads.
        {"on f(a, b)\nreturn {a, b}\nend f\non g(x)\nreturn x * 2\nend g\nrepeat 2 times\nset r to f(g(3), g(g(1)))\nend repeat\nr",
            "{6, 4}"},
        {"property n : 0\non bump()\nset n to n + 1\nreturn n\nend bump\non f(a, b)\nreturn {a, b}\nend f\nrepeat 2 times\nset r to f(bump(), bump())\nend repeat\nr",
            "{3, 4}"},
        // A handler of another script object is not taken for the script's own.
        {"script S\non f(x)\nreturn \"S\"\nend f\nend script\non f(x)\nreturn \"top\"\nend f\nset r to {}\nrepeat 2 times\nset end of r to f(1)\nset end of r to S's f(1)\nend repeat\nr",
            "{\"top\", \"S\", \"top\", \"S\"}"},
    });
}

// A debugger sees the call's frame only once its arguments are made: a handler called by an
// argument runs with the caller's frame as its caller.
TEST(HandlerCalls, ArgumentsAreMadeBeforeTheCallJoinsTheStack)
{
    auto program = CompileSource(FromUtf8(
        "on f(a)\nreturn a\nend f\non g()\nreturn 1\nend g\non h(x)\nreturn f(g())\nend h\nh(0)\nh(0)"));
    Interpreter interpreter;
    std::vector<std::string> stacks;
    interpreter.setActiveProc([&](const Node&) {
        stacks.push_back(CallStack(interpreter));
        return OSStatus(0);
    });
    interpreter.run(interpreter.load(program));
    EXPECT_EQ(stacks, (std::vector<std::string>{"run", "h < run", "g < h < run", "f < h < run", "run", "h < run",
                          "g < h < run", "f < h < run"}));
    EXPECT_EQ(interpreter.innermostFrame(), nullptr);
}

// An error while the arguments are made leaves no frame of the call behind.
TEST(HandlerCalls, AnArgumentsErrorLeavesTheStackAsItWas)
{
    auto program = CompileSource(FromUtf8(
        "on f(a)\nreturn a\nend f\non g()\nerror \"no\" number 7\nend g\non h()\ntry\nf(g())\nend try\nreturn 5\nend h\n{h(), h()}"));
    Interpreter interpreter;
    std::vector<std::string> stacks;
    interpreter.setActiveProc([&](const Node& statement) {
        if (statement.kind == NodeKind::Return)
            stacks.push_back(CallStack(interpreter));
        return OSStatus(0);
    });
    EXPECT_EQ(ToUtf8(DisplayValue(interpreter.run(interpreter.load(program)))), "{5, 5}");
    EXPECT_EQ(stacks, (std::vector<std::string>{"h < run", "h < run"}));
}

// A program that goes while a call makes its arguments may have held the handler the call
// found before: the call looks its handler up again and still runs it with the values made.
TEST(HandlerCalls, AProgramGoneWhileArgumentsAreMadeLooksTheHandlerUpAgain)
{
    auto program = CompileSource(FromUtf8(
        "on f(a, b)\nreturn a * 10 + b\nend f\non g(x)\nreturn x\nend g\nset L to {}\nrepeat 3 times\nset end of L to f(g(1), g(2))\nend repeat\nL"));
    Interpreter interpreter;
    std::shared_ptr<Program> other = CompileSource(FromUtf8("1"));
    const uint64_t endedBefore = Program::Ended.load();
    int statements = 0;
    interpreter.setActiveProc([&](const Node& statement) {
        // Inside g on the second pass, after f's call was remembered on the first.
        if (statement.kind == NodeKind::Return && ++statements == 5)
            other.reset();
        return OSStatus(0);
    });
    EXPECT_EQ(ToUtf8(DisplayValue(interpreter.run(interpreter.load(program)))), "{12, 12, 12}");
    EXPECT_EQ(other, nullptr);
    EXPECT_GT(Program::Ended.load(), endedBefore);
}

}  // namespace AppleScriptTests
