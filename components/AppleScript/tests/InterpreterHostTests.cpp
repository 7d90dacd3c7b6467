// What hosts rely on: the active procedure between statements, the log, calling handlers by
// name, error ranges, values kept between runs, and two interpreters on two threads.

#include "engine/Display.h"
#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

using namespace AppleScript;

// The script's loop has no end of its own, so the run stops only because the active procedure
// returns a status other than zero, which reaches the caller as a ScriptError with that number.
TEST(InterpreterHost, ActiveProcRunsBetweenStatementsAndCanStopTheRun)
{
    auto program = CompileSource(u"set n to 0\nrepeat\nset n to n + 1\nend repeat");
    Interpreter interpreter;
    std::vector<SourceRange> seen;
    interpreter.setActiveProc([&](const Node& statement) -> OSStatus {
        seen.push_back(statement.range);
        // The statement is recorded before the count is tested, so the tenth call is itself in the
        // list and is the one that stops the run.
        return seen.size() >= 10 ? -128 : 0;
    });
    auto script = interpreter.load(program);
    try {
        interpreter.run(script);
        FAIL() << "the run should have been stopped";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.number, -128);
        EXPECT_EQ(e.message, u"User canceled.");
    }
    // The first statement, the repeat statement, then the statement inside at every pass
    // (a pass that runs a statement asks through it, not a second time for the pass).
    ASSERT_EQ(seen.size(), 10u);
    // Ranges are half-open offsets into the source. "set n to 0" takes 0 to 10, the line end is at
    // 10, the whole repeat block runs from 11 to 43, and the statement inside it from 18 to 32.
    EXPECT_EQ(seen[0], (SourceRange{0, 10}));
    EXPECT_EQ(seen[1], (SourceRange{11, 43}));
    for (size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (SourceRange{18, 32})) << i;
}

TEST(InterpreterHost, ActiveProcStopsALoopWithoutStatements)
{
    // Comments and declarations run nothing: the passes themselves ask the host.
    for (const char16_t* source : {u"repeat 100000000 times\nend repeat", u"repeat 100000000 times\n-- waiting\nend repeat",
                                   u"repeat\nend repeat", u"repeat with i from 1 to 100000000\n(* nothing *)\nend repeat"}) {
        auto program = CompileSource(source);
        Interpreter interpreter;
        int calls = 0;
        // Calls 1 to 50 return 0 and call 51 stops the run. The exact count checked below shows
        // that the loop ends at the first refusal; if empty passes did not ask, these loops would
        // run for a hundred million passes or forever.
        interpreter.setActiveProc([&](const Node&) -> OSStatus { return ++calls > 50 ? -128 : 0; });
        EXPECT_THROW(interpreter.run(interpreter.load(program)), ScriptError);
        EXPECT_EQ(calls, 51);
    }
}

TEST(InterpreterHost, LogReceivesTextAndDisplayedValues)
{
    // The list is logged between stop log and start log and still reaches the host. The
    // interpreter passes the two on as requests and goes on sending comments, so leaving them out
    // is up to the host.
    auto program = CompileSource(u"log \"hello\"\nstop log\nlog {1, \"a\"}\nstart log");
    Interpreter interpreter;
    std::vector<std::u16string> lines;
    interpreter.setLogProc([&](Interpreter::LogRequest request, const Value& value) {
        // Text arrives as a plain value and is taken without quotes; other values go through
        // DisplayValue, which quotes the text inside a list.
        if (request == Interpreter::LogRequest::Comment)
            lines.push_back(value.kind() == ValueKind::Text ? value.text() : DisplayValue(value));
        else
            lines.push_back(request == Interpreter::LogRequest::Start ? u"(start)" : u"(stop)");
    });
    interpreter.run(interpreter.load(program));
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"hello", u"(stop)", u"{1, \"a\"}", u"(start)"}));
}

TEST(InterpreterHost, RunTimeErrorsCarryTheRangeOfTheFailingExpression)
{
    auto program = CompileSource(u"set L to {1, 2}\nset y to (item 5 of L) + 1");
    Interpreter interpreter;
    try {
        interpreter.run(interpreter.load(program));
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.number, -1728);
        ASSERT_TRUE(e.range.has_value());
        // The range covers the parentheses but not the "+ 1" after them, so the host can mark just
        // the part that failed.
        EXPECT_EQ(program->source.substr(e.range->start, e.range->length()), u"(item 5 of L)");
        // The object names its container by value: L shows as {1, 2}.
        EXPECT_EQ(DisplayValue(e.offendingObject), u"item 5 of {1, 2}");
    }
}

TEST(InterpreterHost, HandlersAreCalledByNameAndStateSurvivesBetweenRuns)
{
    // The count of items is added to a property, so the calls below give 2 and then 2 + 1 = 3 only
    // if the loaded script keeps its properties from one call to the next.
    auto program = CompileSource(u"property hits : 0\non open theItems\nset hits to hits + (count theItems)\n"
                                 u"return hits\nend open\non add(a, b)\nreturn a + b\nend add\nset runs to 1");
    Interpreter interpreter;
    auto script = interpreter.load(program);
    // Handlers can be called before the script has ever been run.
    EXPECT_EQ(DisplayValue(interpreter.call(script, u"open", {Value::List({Value::Integer(1), Value::Integer(2)})})), u"2");
    // Handler names are matched without regard to case.
    EXPECT_EQ(DisplayValue(interpreter.call(script, u"OPEN", {Value::List({Value::Integer(1)})})), u"3");
    EXPECT_EQ(DisplayValue(interpreter.call(script, u"add", {Value::Integer(2), Value::Integer(5)})), u"7");
    EXPECT_THROW(interpreter.call(script, u"missing", {}), ScriptError);
    // Only this run executes the top-level statement, so only now does runs appear among the
    // variables the script keeps.
    interpreter.run(script);
    EXPECT_EQ(script->runVariables.count(u"runs"), 1u);
}

TEST(InterpreterHost, TwoInterpretersRunOnTwoThreadsAtOnce)
{
    // The variable d is never set by the script; the host supplies it. The loop adds 1 to 20000,
    // which is 20000 * 20001 / 2 = 200010000, and gives the two runs time to overlap. The
    // delimiter is set before the loop and used after it, so one shared between interpreters could
    // show up in the other's result.
    auto program = CompileSource(u"set AppleScript's text item delimiters to d\n"
                                 u"set s to 0\nrepeat with i from 1 to 20000\nset s to s + i\nend repeat\n"
                                 u"{s, {\"a\", \"b\"} as text}");
    auto runWith = [&](const char16_t* delimiter, std::u16string& out) {
        Interpreter interpreter;
        auto script = interpreter.load(program);
        // This has to come after load, which makes the script that holds the variables, and before
        // run, which reads d in its first statement.
        script->runVariables[u"d"] = std::make_shared<Variable>(Variable{Value::Text(delimiter), true});
        out = DisplayValue(interpreter.run(script));
    };
    // Each thread writes a string of its own, and both are read only after the joins.
    std::u16string first, second;
    std::thread a([&] { runWith(u"-", first); });
    std::thread b([&] { runWith(u"+", second); });
    a.join();
    b.join();
    EXPECT_EQ(first, u"{200010000, \"a-b\"}");
    EXPECT_EQ(second, u"{200010000, \"a+b\"}");
}

// A thread with a small stack: deep recursion, and deeply nested expressions, end the run
// with a stack-overflow error long before the thread's stack runs out. (The scripts are
// compiled beforehand: only running is bounded by the stack.)
TEST(InterpreterHost, DeepRecursionOnASmallStackEndsWithAnError)
{
    struct Work {
        std::shared_ptr<Program> recursion = CompileSource(u"on f(n)\nif n = 0 then return 0\nreturn f(n - 1) + 1\nend f\nf(190)");
        std::shared_ptr<Program> nesting = CompileSource(u"on g(n)\nif n = 0 then return {{{{{{{{{{1}}}}}}}}}}\n"
                                                         u"return {(((((((((((g(n - 1)))))))))))), 1 + (2 * (3 - (4 + (5 * 6))))}\nend g\ng(190)");
        std::string recursionOutcome, nestingOutcome;
    } work;
    // The lambda captures nothing, so that it converts to the function pointer pthread_create
    // takes; everything it needs comes through the argument.
    auto body = [](void* argument) -> void* {
        auto& w = *static_cast<Work*>(argument);
        auto runOn = [](const std::shared_ptr<Program>& program) {
            Interpreter interpreter;
            // Errors are caught inside the thread, because an exception that left the thread
            // function would end the process. The outcome is the displayed value or the bare error
            // number.
            try {
                return ToUtf8(DisplayValue(interpreter.run(interpreter.load(program))));
            } catch (const ScriptError& e) {
                return std::to_string(e.number);
            }
        };
        w.recursionOutcome = runOn(w.recursion);
        w.nestingOutcome = runOn(w.nesting);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 160 KB, far below the usual default. std::thread offers no way to set a stack size, so this
    // test uses pthreads directly.
    pthread_attr_setstacksize(&attributes, 160 * 1024);
    pthread_t thread;
    // Joining is valid only for a thread that was really created, so a failure has to end the test
    // here.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // A recursion that got all the way down would give "190", one for each level.
    EXPECT_EQ(work.recursionOutcome, "-2706");
    EXPECT_EQ(work.nestingOutcome, "-2706");
}
