// The debugging component driven as a host drives it: script information and the private
// selectors, a script run on its own thread that stops in the debugger callback, the stack,
// frames, locals and `me` read while it waits, steps, pauses, stops, exceptions, coverage,
// and the settings stored with the script.

#include "ComponentFixture.h"
#include "SharedInstanceChecks.h"
#include "TypedScripts.h"

#include "CarbonCore/MacErrors.h"
#include "debugger/DebuggerInterface.h"
#include "engine/ScriptLibraries.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Copies the debugging component's bundle into the scratch platform root, next to what
// InstallComponentBundle put there. The flag is set as the last step, so a copy that throws is
// tried again on the next call, while a finished one is not repeated within the process.
void InstallDebuggingComponent()
{
    static bool installed = false;
    if (installed)
        return;
    InstallComponentBundle();
    const fs::path components = testsupport::ScratchRoot() / "platform-root/Library/Components";
    fs::create_directories(components);
    // A bundle is a folder, hence the recursive copy. Overwriting lets the copy succeed when an
    // earlier run left its files in the same place; without it the copy would throw.
    fs::copy(DEBUGGING_COMPONENT_BUNDLE, components / "Traceleaf 4.5.component",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    installed = true;
}

// What the script thread reports: a stop in the callback, or the end of the run.
struct Event {
    // A finished event carries zero as reason and offset, so those two mean something only while
    // this is false. A stop carries noErr as its status.
    bool finished = false;
    UInt32 reason = 0;
    UInt32 offset = 0;
    OSAError status = noErr;  // of a finished run
};

// The test host: runs a script on a thread of its own, turns each callback into an event for
// the test and makes the script wait until the test answers.
class Host {
public:
    // The component takes a plain function and a reference value, so this is static and gets its
    // Host back from refCon, which InstallCallback set. It runs on the script's thread and returns
    // only when the test has answered or the Host is closing.
    static SInt32 Callback(SInt32 reason, SInt32 offset, void* refCon)
    {
        return static_cast<Host*>(refCon)->stopped(UInt32(reason), UInt32(offset));
    }

    void start(ComponentInstance ci, OSAID script)
    {
        start([ci, script](OSAID& result) { return OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result); });
    }

    // Any call that runs a script.
    void start(std::function<OSAError(OSAID& result)> run)
    {
        // The new thread uses this object, which is why the destructor joins it. Assigning over a
        // thread that is still joinable would end the process, so a Host runs one script until it
        // is joined; tests that run a second script make a second Host.
        thread_ = std::thread([this, run] {
            OSAID result = kOSANullScript;
            OSAError status = run(result);
            // Taken only after the run has returned. Held during the run, it would keep stopped()
            // from reporting on this same thread and the test from answering.
            std::lock_guard lock(mutex_);
            // Stored before the finished event goes into the queue and under the same lock, so a
            // test that has seen that event can read the result.
            result_ = result;
            events_.push_back({true, 0, 0, status});
            changed_.notify_all();
        });
    }

    // The next event; fails the test after a while without one.
    Event next()
    {
        // On a timeout the caller gets a finished event with status -1, not an exception. A test
        // that expects a stop then fails its ASSERT_FALSE and leaves, and a loop that runs until
        // the finished event ends too.
        if (auto event = next(10s))
            return *event;
        ADD_FAILURE() << "the script neither stopped nor finished";
        return {true, 0, 0, -1};
    }

    // Waits on the queue, not on a single notification, so an event that came before the test
    // asked is found at once. Events leave in the order they came. An empty optional means the
    // time ran out.
    std::optional<Event> next(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, wait, [&] { return !events_.empty(); }))
            return std::nullopt;
        Event event = events_.front();
        events_.pop_front();
        return event;
    }

    // To be called after next() has handed over the stop. stopped() clears the stored action when
    // it is entered, so an answer given before the stop would be dropped and the script would go
    // on waiting.
    void answer(SInt32 action)
    {
        std::lock_guard lock(mutex_);
        action_ = action;
        changed_.notify_all();
    }

    // Reads without the lock, so it is meant for the time after the finished event. Before that it
    // is kOSANullScript, and it stays so if the run yields no value.
    OSAID result() const { return result_; }

    // A test that ends early stops its script rather than leaving it waiting.
    ~Host()
    {
        {
            // The inner block releases the lock before join(); the script thread needs it to leave
            // its wait and to post its last event. Once closing_ is set, later stops do not wait
            // either and are answered with stop. A script that makes no callback is simply waited
            // for.
            std::lock_guard lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        join();
    }

    // Tests may call this themselves and the destructor calls it again, so a thread already
    // joined, or one that was not started, is passed over.
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    SInt32 stopped(UInt32 reason, UInt32 offset)
    {
        std::unique_lock lock(mutex_);
        // Drops the answer to the previous stop. Left in place, it would satisfy the wait below at
        // once and the script would run on before the test had looked at it.
        action_.reset();
        events_.push_back({false, reason, offset, noErr});
        changed_.notify_all();
        // Waiting releases the mutex, which lets next() take the event and answer() store the
        // action. The condition is checked again after each wake, because the same variable also
        // announces events and may wake the script thread for its own notification.
        changed_.wait(lock, [&] { return action_.has_value() || closing_; });
        // Without an action the wait ended because the Host is closing, and the script is told to
        // stop.
        return action_.value_or(kTLDebugActionStop);
    }

    std::thread thread_;
    std::mutex mutex_;
    // Serves both directions: new events for the test, answers and closing for the script. That is
    // why notify_all is used and both waits test a condition of their own.
    std::condition_variable changed_;
    std::deque<Event> events_;
    // Empty from the moment a stop is reported until the test answers it.
    std::optional<SInt32> action_;
    bool closing_ = false;
    OSAID result_ = kOSANullScript;
};

// One entry of the call stack as Frame() reads it. An offset of -1 and an empty name mean that the
// component's record did not give them.
struct FrameInfo {
    std::string name;
    long offset = -1;
};

// Gives each test an instance of its own, with helpers that wrap the private selectors and turn
// their descriptors into plain C++ values. Test and script threads share that instance: the
// helpers are called while the script waits in the callback. A Host is a local of the test body,
// so its thread is joined before TearDown closes the instance, even when an assertion ends the
// test early.
class DebuggerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallDebuggingComponent(); }

    void SetUp() override
    {
        ci = OpenDefaultComponent(kOSAComponentType, kTLDebuggingComponentSubtype);
        ASSERT_NE(ci, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp's assertion has failed, and then there is no instance to
        // close.
        if (ci)
            CloseComponent(ci);
    }

    OSAID Compile(const std::string& source)
    {
        Desc text;
        MakeText(source, &text);
        OSAID id = kOSANullScript;
        EXPECT_EQ(OSACompile(ci, &text, kOSAModeNull, &id), noErr);
        return id;
    }

    // Kept as UTF-16 text, so that positions found in it count the same units as the offsets they
    // are compared with. A source converted to UTF-8 first would shift them after a character
    // outside ASCII.
    std::u16string Source(OSAID script)
    {
        Desc source;
        EXPECT_EQ(OSAGetSource(ci, script, typeUnicodeText, &source), noErr);
        return TextOf(source.desc);
    }

    // Where `text` stands in the script's source, and where its line starts (what a host
    // passes for a breakpoint on that line).
    long OffsetOf(OSAID script, const std::string& text)
    {
        // Finds the first occurrence, so the searched text must be long enough to tell the wanted
        // statement from an earlier one that begins alike.
        const auto at = Source(script).find(U16(text));
        EXPECT_NE(at, std::u16string::npos) << text;
        return at == std::u16string::npos ? -1 : long(at);
    }
    // Goes back to just after the previous newline, so the indentation belongs to the line. In
    // kHandlerScript the line of "set y to x * 2" starts at 34, with its tab, while OffsetOf gives
    // 35 for the statement itself. Breakpoints are set with the first number and stops report the
    // second.
    long LineOf(OSAID script, const std::string& text)
    {
        const std::u16string source = Source(script);
        auto at = source.find(U16(text));
        EXPECT_NE(at, std::u16string::npos) << text;
        if (at == std::u16string::npos)
            return -1;
        while (at > 0 && source[at - 1] != u'\n')
            --at;
        return long(at);
    }

    long Info(OSAID script, OSType selector)
    {
        // No test expects -99, so a call that reports success without writing an answer still
        // shows up as a failure.
        long value = -99;
        EXPECT_EQ(OSAGetScriptInfo(ci, script, selector, &value), noErr) << selector;
        return value;
    }
    void SetInfo(OSAID script, OSType selector, long value)
    {
        EXPECT_EQ(OSASetScriptInfo(ci, script, selector, value), noErr) << selector;
    }

    // The Boolean is a value kept with the breakpoint, not a switch: the stops in these tests come
    // from breakpoints set with false. Removing one takes the clear selectors.
    void SetBreakpoint(OSAID script, long offset, bool value = false)
    {
        Desc flag;
        const Boolean b = value;
        AECreateDesc(typeBoolean, &b, sizeof b, &flag);
        EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectSetBreakpoint, script, offset, &flag), noErr);
    }

    // The component gets the Host's address, so the Host must outlive any run that may call back.
    // Installing another Host's callback sends later stops there. The assertion only leaves this
    // helper; the test itself goes on.
    void InstallCallback(Host& host)
    {
        ASSERT_EQ(CallComponentSelector(ci, kTLDebugSelectSetCallback, &Host::Callback, &host), noErr);
    }

    // Anything that is not a list gives an empty vector, so a null answer and an empty list look
    // the same here. Coverage() looks at the descriptor type itself where the difference matters.
    std::vector<long> Longs(const AEDesc& list)
    {
        std::vector<long> values;
        long count = 0;
        if (list.descriptorType != typeAEList || AECountItems(&list, &count) != noErr)
            return values;
        for (long i = 1; i <= count; ++i) {
            SInt32 value = 0;
            AEGetNthPtr(&list, i, typeSInt32, nullptr, nullptr, &value, sizeof value, nullptr);
            values.push_back(value);
        }
        return values;
    }

    // Frame IDs from the outermost call to the innermost: stack[0] is where the run began and
    // back() is the stopped statement's frame. With nothing stopped the call still succeeds and
    // the list is empty.
    std::vector<long> Stack()
    {
        Desc stack;
        EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectCallStack, &stack), noErr);
        return Longs(stack.desc);
    }

    FrameInfo Frame(long frameID)
    {
        Desc record;
        FrameInfo info;
        EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectFrameInfo, frameID, &record), noErr);
        Desc name;
        if (AEGetKeyDesc(&record.desc, kTLDebugKeyFrameName, typeUnicodeText, &name) == noErr)
            info.name = U8(TextOf(name.desc));
        // Read into a four-byte variable because the record is asked for a typeSInt32; a long may
        // be wider. The -1 stays if the key is missing.
        SInt32 offset = -1;
        AEGetKeyPtr(&record.desc, kTLDebugKeyFrameOffset, typeSInt32, nullptr, &offset, sizeof offset, nullptr);
        info.offset = offset;
        return info;
    }

    // A descriptor as the instance displays it once made a script value again.
    std::string Shown(const AEDesc& desc)
    {
        OSAID value = kOSANullScript;
        // Goes from descriptor to script value to display text, which gives the AppleScript
        // notation: a text keeps its quotation marks and a list its braces. A descriptor that
        // cannot be made a value gives "?".
        if (OSACoerceFromDesc(ci, &desc, kOSAModeNull, &value) != noErr)
            return "?";
        Desc text;
        OSADisplay(ci, value, typeUnicodeText, kOSAModeNull, &text);
        OSADispose(ci, value);
        return U8(TextOf(text.desc));
    }

    // Maps each local's name to its displayed value. The names come as a list and each is handed
    // back as the descriptor it came in, so the lookup does not depend on a conversion made here.
    // Texts carry their quotes, so the expected value for 21! is written "\"21!\"".
    std::map<std::string, std::string> Locals(long frameID)
    {
        std::map<std::string, std::string> locals;
        Desc names;
        EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectLocalNames, frameID, &names), noErr);
        long count = 0;
        AECountItems(&names.desc, &count);
        for (long i = 1; i <= count; ++i) {
            Desc name, value;
            AEGetNthDesc(&names.desc, i, typeWildCard, nullptr, &name);
            EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectLocalValue, frameID, &name, &value), noErr);
            locals[U8(TextOf(name.desc))] = Shown(value.desc);
        }
        return locals;
    }

    // A null descriptor is reported as "none", so a frame without a `me` can be told from one
    // whose `me` is displayed.
    std::string Me(long frameID)
    {
        Desc me;
        EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectFrameMe, frameID, &me), noErr);
        return me.desc.descriptorType == typeNull ? "none" : Shown(me.desc);
    }

    // Pairs of (offset, count), empty for a null answer.
    std::map<long, long> Coverage(OSAID script, bool* isNull = nullptr)
    {
        Desc counts;
        EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectCoverage, script, &counts), noErr);
        if (isNull)
            *isNull = counts.desc.descriptorType == typeNull;
        std::map<long, long> pairs;
        const auto values = Longs(counts.desc);
        // The list is flat, offset then count: 0, 1, 11, 3 becomes {0: 1, 11: 3}. Testing i + 1
        // keeps a last item without a partner from being read past the end.
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            pairs[values[i]] = values[i + 1];
        return pairs;
    }

    std::string Result(OSAID value)
    {
        if (value == kOSANullScript)
            return "";
        Desc text;
        OSADisplay(ci, value, typeUnicodeText, kOSAModeNull, &text);
        return U8(TextOf(text.desc));
    }

    // Gives 0 when the component has no error number to offer, so a test that expects a certain
    // error fails instead of reading an old value.
    long LastErrorNumber()
    {
        Desc number;
        SInt32 value = 0;
        if (OSAScriptError(ci, kOSAErrorNumber, typeSInt32, &number) == noErr)
            AEGetDescData(&number.desc, &value, sizeof value);
        return value;
    }

    std::string Identity(OSAID script)
    {
        // This selector writes a Pascal string through the long pointer, not a long: a length byte
        // followed by up to 255 characters, which is why the buffer has 256 bytes. It cannot go
        // through Info(), whose long would be too small.
        unsigned char buffer[256] = {};
        EXPECT_EQ(OSAGetScriptInfo(ci, script, kTLDebugInfoIdentity, reinterpret_cast<long*>(buffer)), noErr);
        return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
    }

    // Null until SetUp opens it. The script thread runs inside it while the test thread calls it,
    // so it must stay open until the Host has joined.
    ComponentInstance ci = nullptr;
};

// Its run gives a = 1, then b = double(2) = 4, then 4 + 5 = 9. Keep it exactly as the component
// prints it, tabs and the name after end included: the first test compares the printed source with
// this text.
constexpr const char* kHandlerScript =
    "property counter : 5\n"
    "on double(x)\n"
    "\tset y to x * 2\n"
    "\treturn y\n"
    "end double\n"
    "set a to 1\n"
    "set b to double(a + 1)\n"
    "b + counter\n";

}  // namespace

TEST_F(DebuggerTest, BreakpointStopsWithStackFramesLocalsAndMe)
{
    OSAID script = Compile(kHandlerScript);
    ASSERT_EQ(U8(Source(script)), kHandlerScript);  // already in the printed form
    SetBreakpoint(script, LineOf(script, "set y to x * 2"));
    // A breakpoint on a line without a statement never stops.
    SetBreakpoint(script, LineOf(script, "end double"));
    Host host;
    InstallCallback(host);
    host.start(ci, script);

    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonBreakpoint);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "set y to x * 2"));
    // The current offset can also be asked for through script information, and must agree with
    // what the callback was told.
    EXPECT_EQ(Info(script, kTLDebugInfoCurrentOffset), OffsetOf(script, "set y to x * 2"));

    const auto stack = Stack();
    ASSERT_EQ(stack.size(), 2u);
    // The outer frame's offset is the statement that waits for the call to return, not the one
    // after it.
    const FrameInfo outer = Frame(stack[0]);
    const FrameInfo inner = Frame(stack[1]);
    EXPECT_EQ(outer.name, "run");
    EXPECT_EQ(outer.offset, OffsetOf(script, "set b to double"));
    EXPECT_EQ(inner.name, "double");
    EXPECT_EQ(inner.offset, OffsetOf(script, "set y to x * 2"));

    // The stop comes before the statement is run, so y does not exist yet and x is 1 + 1 = 2. In
    // the outer frame b is missing for the same reason, and counter is a property, not a local.
    EXPECT_EQ(Locals(stack[1]), (std::map<std::string, std::string>{{"x", "2"}}));
    EXPECT_EQ(Locals(stack[0]), (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_EQ(Me(stack[1]), "«script»");
    Desc missing;
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectFrameInfo, 9999L, &missing), errOSAInvalidID);

    // While the script waits, the host evaluates an expression in its context, outside the
    // debugger, as it does for watch expressions.
    OSAID expression = Compile("counter * 10");
    // The expression runs on the test's own thread, the one that answers stops. A stop inside it
    // would wait for an answer that could not come, so debugging is turned off for it first.
    SetInfo(expression, kTLDebugInfoEnabled, 0);
    OSAID evaluated = kOSANullScript;
    // The stopped script is passed as the context, which is where counter is found: 5 * 10 = 50.
    // The stack is compared afterwards to show that the evaluation left the waiting call as it
    // was.
    ASSERT_EQ(OSAExecute(ci, expression, script, kOSAModeNull, &evaluated), noErr);
    EXPECT_EQ(Result(evaluated), "50");
    OSADispose(ci, evaluated);
    EXPECT_EQ(Stack(), stack);

    // The result so far of the stopped call, as the null script's `result` property.
    Desc resultName;
    const DescType rslt = FOUR_CHAR_CODE("rslt");
    AECreateDesc(FOUR_CHAR_CODE("prop"), &rslt, sizeof rslt, &resultName);
    OSAID sofar = kOSANullScript;
    // At the first statement of the handler nothing has been computed, so there is no result and
    // the request fails. After the step over, "set y to x * 2" has run and the result is 4.
    EXPECT_EQ(OSAGetProperty(ci, kOSAModeNull, kOSANullScript, &resultName, &sofar), errOSAScriptError);
    host.answer(kTLDebugActionStepOver);
    stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "return y"));
    ASSERT_EQ(OSAGetProperty(ci, kOSAModeNull, kOSANullScript, &resultName, &sofar), noErr);
    EXPECT_EQ(Result(sofar), "4");
    OSADispose(ci, sofar);
    // The same frame keeps its ID from one stop to the next.
    EXPECT_EQ(Stack(), stack);

    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(stop.status, noErr);
    EXPECT_EQ(Result(host.result()), "9");
    // The stack and the current offset belong to a stop; once the run has ended they are empty and
    // -1.
    EXPECT_TRUE(Stack().empty());
    EXPECT_EQ(Info(script, kTLDebugInfoCurrentOffset), -1);
}

// A local too deeply nested for a descriptor is still a list to the host: its levels as far as
// a descriptor carries them, then the cut mark "…" in place of the rest. A shallow one is whole.
// While the script waits, the globals it declares are among its properties.
TEST_F(DebuggerTest, ADeepListLocalIsShownCutWithAMark)
{
    // deep starts as 1 and is wrapped 150 times, more than a descriptor carries; shallow has three
    // levels of lists. The run ends with 0 so that neither is its result, and the breakpoint on
    // that line finds both complete.
    OSAID script = Compile("global seen\nset seen to true\nset deep to 1\nrepeat 150 times\n\tset deep to {deep}\nend repeat\n"
                           "set shallow to {{1, {2}}}\nreturn 0\n");
    SetBreakpoint(script, LineOf(script, "return 0"));
    Host host;
    InstallCallback(host);
    host.start(ci, script);
    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    const auto stack = Stack();
    ASSERT_EQ(stack.size(), 1u);

    // Fetches the raw descriptor, since Locals() would turn it into text and the levels could not
    // be counted.
    auto local = [&](const char* name, Desc& value) {
        Desc nameDesc;
        MakeText(name, &nameDesc.desc);
        return CallComponentSelector(ci, kTLDebugSelectLocalValue, stack[0], &nameDesc, &value);
    };
    Desc deep;
    ASSERT_EQ(local("deep", deep), noErr);
    // Walk down the first items while they are lists.
    int levels = 0;
    AEDesc level = deep.desc;
    // Two descriptors take turns. `level` is a plain copy that refers to the data of the one
    // filled last, so that one has to live while its first item is fetched. The other holds the
    // level above, which is done with and can be disposed of before it is filled again.
    Desc items[2];
    while (level.descriptorType == typeAEList) {
        ++levels;
        Desc& next = items[levels % 2];
        AEDisposeDesc(&next.desc);
        ASSERT_EQ(AEGetNthDesc(&level, 1, typeWildCard, nullptr, &next.desc), noErr);
        level = next.desc;
    }
    // Of the 150 lists, 128 come through; the mark stands where the 129th would be and replaces
    // the remaining 22 and the number inside them.
    EXPECT_EQ(levels, 128);
    EXPECT_EQ(level.descriptorType, typeUnicodeText);
    EXPECT_EQ(U8(TextOf(level)), "…");

    Desc shallow;
    ASSERT_EQ(local("shallow", shallow), noErr);
    EXPECT_EQ(Shown(shallow.desc), "{{1, {2}}}");

    Desc names;
    ASSERT_EQ(OSAGetPropertyNames(ci, kOSAModeNull, script, &names), noErr);
    long count = 0;
    AECountItems(&names.desc, &count);
    // Only the declared global is listed; deep and shallow, set by the same run, are not.
    ASSERT_EQ(count, 1);
    Desc name;
    AEGetNthDesc(&names.desc, 1, typeWildCard, nullptr, &name.desc);
    EXPECT_EQ(U8(TextOf(name.desc)), "seen");

    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(stop.status, noErr);
}

TEST_F(DebuggerTest, StepsIntoOverAndOutOfHandlersScriptObjectsAndContinue)
{
    OSAID script = Compile(
        "script Greeter\n"
        "\ton greet(x)\n"
        "\t\treturn \"hi \" & x\n"
        "\tend greet\n"
        "end script\n"
        "script Loud\n"
        "\tproperty parent : Greeter\n"
        "\ton greet(x)\n"
        "\t\tset louder to (x as text) & \"!\"\n"
        "\t\tcontinue greet(louder)\n"
        "\tend greet\n"
        "end script\n"
        "on inner(n)\n"
        "\tset m to n + 1\n"
        "\treturn m\n"
        "end inner\n"
        "on outer(n)\n"
        "\tset k to inner(n)\n"
        "\treturn k * 10\n"
        "end outer\n"
        "set r to outer(1)\n"
        "set s to r + 1\n"
        "tell Loud\n"
        "\tgreet(s)\n"
        "end tell\n");
    SetBreakpoint(script, LineOf(script, "set k to inner(n)"));
    Host host;
    InstallCallback(host);
    host.start(ci, script);

    struct Step {
        SInt32 action;     // answered at the previous stop
        const char* at;    // the next stop
        size_t depth;
    };
    // Depth counts frames: run, outer and inner make 3 after the first step. Stepping out lands on
    // the caller's next statement once the pending assignment is done. A tell block adds no frame,
    // so greet(s) is still at depth 1, while the call through continue adds one for the parent's
    // greet.
    const Step steps[] = {
        {kTLDebugActionStepInto, "set m to n + 1", 3},
        {kTLDebugActionStepOver, "return m", 3},
        {kTLDebugActionStepOut, "return k * 10", 2},
        {kTLDebugActionStepOut, "set s to r + 1", 1},
        {kTLDebugActionStepOver, "tell Loud", 1},
        {kTLDebugActionStepInto, "greet(s)", 1},
        {kTLDebugActionStepInto, "set louder to (x as text)", 2},
        {kTLDebugActionStepOver, "continue greet(louder)", 2},
        {kTLDebugActionStepInto, "return \"hi \" & x", 3},
    };
    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "set k to inner(n)"));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        host.answer(step.action);
        stop = host.next();
        ASSERT_FALSE(stop.finished);
        EXPECT_EQ(stop.reason, kTLDebugReasonStopped);
        EXPECT_EQ(long(stop.offset), OffsetOf(script, step.at));
        const auto stack = Stack();
        EXPECT_EQ(stack.size(), step.depth);
        // The size check above does not end the test, and back() must not be called on an empty
        // vector.
        if (!stack.empty()) {
            EXPECT_EQ(Frame(stack.back()).offset, OffsetOf(script, step.at));
        }
    }
    const auto stack = Stack();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(Frame(stack[1]).name, "greet");
    EXPECT_EQ(Frame(stack[2]).name, "greet");
    // The values tell which path was taken: inner(1) is 2, times 10 is 20, plus 1 is 21, and Loud
    // adds the exclamation mark before it continues to Greeter.
    EXPECT_EQ(Locals(stack[2]), (std::map<std::string, std::string>{{"x", "\"21!\""}}));
    // The statement belongs to Greeter, yet `me` is still Loud: continue hands the call to the
    // parent without changing the object it is made for.
    EXPECT_EQ(Me(stack[2]), "«script Loud»");

    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(stop.status, noErr);
    EXPECT_EQ(Result(host.result()), "\"hi 21!\"");
}

TEST_F(DebuggerTest, StepsIntoTheHandlersOfAScriptLibrary)
{
    // The library is loaded by the debugging component too, and its handlers stepped into.
    const std::string librarySource = "on double(n)\n\tset d to n * 2\n\treturn d\nend double\n";
    const fs::path libraries = fs::path(AppleScript::ScriptLibraryFolders().front());
    // The library is written before the script is compiled, so it is in place whenever the use
    // clause is looked up.
    fs::create_directories(libraries);
    testsupport::WriteFileBytes(libraries / "Debugged Library.applescript", librarySource);
    OSAID script = Compile(
        "use L : script \"Debugged Library\"\n"
        "set r to L's double(4)\n"
        "r + 1\n");
    SetBreakpoint(script, LineOf(script, "set r to"));
    Host host;
    InstallCallback(host);
    host.start(ci, script);
    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "set r to"));

    host.answer(kTLDebugActionStepInto);
    stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonStopped);
    // A statement of another script keeps the offset it has in that script's own text.
    EXPECT_EQ(long(stop.offset), long(librarySource.find("set d to")));
    auto stack = Stack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(Frame(stack[1]).name, "double");
    EXPECT_EQ(Locals(stack[1]), (std::map<std::string, std::string>{{"n", "4"}}));

    host.answer(kTLDebugActionStepOut);
    stop = host.next();
    ASSERT_FALSE(stop.finished);
    // Back in the main script, offsets count in its own printed source again. The assignment has
    // been completed on the way, so r is 8 and the run ends with 9.
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "r + 1"));
    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(stop.status, noErr);
    EXPECT_EQ(Result(host.result()), "9");
}

TEST_F(DebuggerTest, PauseRequestFromAnotherThreadStopsALoopAndStopEndsTheRun)
{
    // A try around the loop does not keep the run from ending when it is told to stop.
    OSAID script = Compile(
        "set i to 0\n"
        "try\n"
        "\trepeat until i > 100000000\n"
        "\t\tset i to i + 1\n"
        "\tend repeat\n"
        "on error\n"
        "\tset caught to true\n"
        "end try\n"
        "set finished to true\n");
    Host host;
    InstallCallback(host);
    host.start(ci, script);
    // Set while the script runs and holds the instance (or, when the thread has not begun
    // yet, met at its first statement). A pause that comes before the loop has counted lets
    // the script go on and asks again: each request stops the script a statement further on,
    // so the loop is soon under way, however slowly its thread started.
    Event stop;
    long counted = 0;
    for (int request = 0; request < 20 && counted == 0; ++request) {
        // From the second round on the script is waiting in the callback, so it has to be let go
        // before another pause can take effect. In the first round it is still running, or about
        // to start.
        if (request > 0)
            host.answer(kTLDebugActionContinue);
        EXPECT_EQ(OSASetScriptInfo(ci, script, kTLDebugInfoPauseRequest, 1), noErr);
        stop = host.next();
        ASSERT_FALSE(stop.finished);
        EXPECT_EQ(stop.reason, kTLDebugReasonStopped);
        const auto stack = Stack();
        ASSERT_EQ(stack.size(), 1u);
        const auto locals = Locals(stack[0]);
        // A pause at the very first statement finds no i yet, and one just after it finds 0. In
        // both cases counted stays 0 and the loop asks again.
        if (locals.count("i"))
            counted = std::stol(locals.at("i"));
    }
    EXPECT_GT(counted, 0) << "the pauses never found the loop under way";

    host.answer(kTLDebugActionStop);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    // Being stopped by the host ends the run like a script error with the number for a user's
    // cancel, and without a result.
    EXPECT_EQ(stop.status, errOSAScriptError);
    EXPECT_EQ(LastErrorNumber(), userCanceledErr);
    EXPECT_EQ(host.result(), kOSANullScript);

    // Neither the handler nor the statement after the try ran.
    Desc name;
    MakeText("caught", &name);
    OSAID value = kOSANullScript;
    // A global set by the script would be readable as a property afterwards; failing to find the
    // name shows that the assignment was not made.
    EXPECT_NE(OSAGetProperty(ci, kOSAModeNull, script, &name, &value), noErr);
    Desc finishedName;
    MakeText("finished", &finishedName);
    EXPECT_NE(OSAGetProperty(ci, kOSAModeNull, script, &finishedName, &value), noErr);

    // A request for a script that is not running waits for its next statement; 0 withdraws it.
    SetInfo(script, kTLDebugInfoPauseRequest, 1);
    EXPECT_EQ(Info(script, kTLDebugInfoPauseRequest), 1);
    SetInfo(script, kTLDebugInfoPauseRequest, 0);
    EXPECT_EQ(Info(script, kTLDebugInfoPauseRequest), 0);
    // No script has this ID, and the request is refused, not kept for later.
    EXPECT_EQ(OSASetScriptInfo(ci, 4242, kTLDebugInfoPauseRequest, 1), errOSAInvalidID);
}

TEST_F(DebuggerTest, BreaksOnAnExceptionWhereItIsThrownBeforeTheTryHandler)
{
    OSAID script = Compile(
        "on risky(n)\n"
        "\treturn 10 / n\n"
        "end risky\n"
        "try\n"
        "\tset x to risky(0)\n"
        "on error msg number num\n"
        "\tset handled to num\n"
        "end try\n"
        "handled\n");
    // The flag that an exception was thrown is a setting apart from the break itself: it starts at
    // 0, is raised by the error and stays up until the host clears it.
    SetInfo(script, kTLDebugInfoBreakOnExceptions, 1);
    EXPECT_EQ(Info(script, kTLDebugInfoExceptionThrown), 0);
    Host host;
    InstallCallback(host);
    host.start(ci, script);

    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonException);
    // The stop is at the failing division inside the handler, not at the call in the try block, so
    // both frames are still there to be looked at. -2701 is AppleScript's number for division by
    // zero.
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "return 10 / n"));
    EXPECT_EQ(Info(script, kTLDebugInfoExceptionThrown), 1);
    EXPECT_EQ(LastErrorNumber(), -2701);
    const auto stack = Stack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(Frame(stack[1]).name, "risky");
    EXPECT_EQ(Locals(stack[0]).count("handled"), 0u);  // the try handler has not run

    // Stepping on goes into the handler of the try.
    host.answer(kTLDebugActionStepInto);
    stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonStopped);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "set handled to num"));
    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(Result(host.result()), "-2701");

    // Cleared by hand so that the 1 read after the second run can only come from that run.
    SetInfo(script, kTLDebugInfoExceptionThrown, 0);
    EXPECT_EQ(Info(script, kTLDebugInfoExceptionThrown), 0);

    // With break on exceptions off the error only raises the flag.
    SetInfo(script, kTLDebugInfoBreakOnExceptions, 0);
    // A second Host, because the first still owns its thread. Its first event must be the end of
    // the run; a stop would show as an event that is not finished.
    Host quiet;
    InstallCallback(quiet);
    quiet.start(ci, script);
    stop = quiet.next();
    EXPECT_TRUE(stop.finished);
    EXPECT_EQ(Info(script, kTLDebugInfoExceptionThrown), 1);
}

// A guard's lone return (if n < 1 then return …) is a statement of its own: a step stops
// at it, and its error breaks there, in the handler's frame.
TEST_F(DebuggerTest, StepsToAGuardsReturnAndBreaksOnItsException)
{
    OSAID script = Compile(
        "on pick(n)\n"
        "\tif n < 1 then return 10 / n\n"
        "\treturn n\n"
        "end pick\n"
        "set a to pick(0)\n");
    SetBreakpoint(script, LineOf(script, "set a to pick(0)"));
    SetInfo(script, kTLDebugInfoBreakOnExceptions, 1);
    Host host;
    InstallCallback(host);
    host.start(ci, script);

    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "set a to pick(0)"));
    // One line holds two statements, and each gets a stop at its own offset. With n = 0 the
    // condition holds, so the second step reaches the return instead of the line below it.
    for (const char* at : {"if n < 1", "return 10 / n"}) {
        SCOPED_TRACE(at);
        host.answer(kTLDebugActionStepInto);
        stop = host.next();
        ASSERT_FALSE(stop.finished);
        EXPECT_EQ(stop.reason, kTLDebugReasonStopped);
        EXPECT_EQ(long(stop.offset), OffsetOf(script, at));
    }
    // The same statement now stops a second time: the step halted before it was run, the exception
    // when 10 / 0 failed. Nothing catches the error, so the next continue ends the run with it.
    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonException);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "return 10 / n"));
    EXPECT_EQ(LastErrorNumber(), -2701);
    const auto stack = Stack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(Frame(stack[1]).name, "pick");
    host.answer(kTLDebugActionContinue);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(stop.status, errOSAScriptError);
    EXPECT_EQ(LastErrorNumber(), -2701);
}

TEST_F(DebuggerTest, CountsStatementsForCoverageUntilReset)
{
    OSAID script = Compile(
        "set total to 0\n"
        "repeat with i from 1 to 3\n"
        "\tset total to total + i\n"
        "\tif i > 5 then\n"
        "\t\tset total to 0\n"
        "\tend if\n"
        "end repeat\n"
        "total\n");
    EXPECT_EQ(Info(script, kTLDebugInfoCodeCoverage), 1);
    // Before the first run the answer is a null descriptor, not an empty list, and a reset brings
    // that state back. The flag is needed because the map is empty either way.
    bool isNull = false;
    EXPECT_TRUE(Coverage(script, &isNull).empty());
    EXPECT_TRUE(isNull);

    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(Result(result), "6");
    // The repeat statement counts once for the whole loop, its body once for each of the three
    // passes. The assignment inside the if is not reached, since i stays below 5, and is missing
    // from the list, not listed with 0. The total is 1 + 2 + 3 = 6.
    const std::map<long, long> expected = {
        {OffsetOf(script, "set total to 0\nrepeat"), 1},
        {OffsetOf(script, "repeat with"), 1},
        {OffsetOf(script, "set total to total + i"), 3},
        {OffsetOf(script, "if i > 5"), 3},
        {OffsetOf(script, "total\n"), 1},
    };
    EXPECT_EQ(Coverage(script), expected);

    // A second run adds to the counts; a reset clears them.
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(Coverage(script).at(OffsetOf(script, "set total to total + i")), 6);
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectResetCoverage, script), noErr);
    EXPECT_TRUE(Coverage(script, &isNull).empty());
    EXPECT_TRUE(isNull);

    // Follows the reset, so the empty answer shows that this run added nothing.
    SetInfo(script, kTLDebugInfoCodeCoverage, 0);
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_TRUE(Coverage(script).empty());
}

TEST_F(DebuggerTest, StopsAtTheFirstStatementOnceAndTracesEveryStatement)
{
    OSAID script = Compile("set a to 1\nset b to 2\na + b\n");
    // Holds for one run: the setting goes back to 0 when it has caused its stop, and the host sets
    // it again for the next one.
    SetInfo(script, kTLDebugInfoStopAtFirstStatement, 1);
    Host first;
    InstallCallback(first);
    first.start(ci, script);
    Event stop = first.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonStopped);
    EXPECT_EQ(long(stop.offset), 0);
    first.answer(kTLDebugActionContinue);
    EXPECT_TRUE(first.next().finished);
    EXPECT_EQ(Info(script, kTLDebugInfoStopAtFirstStatement), 0);  // used up

    SetInfo(script, kTLDebugInfoTracing, 1);
    Host tracing;
    InstallCallback(tracing);
    tracing.start(ci, script);
    std::vector<long> offsets;
    // A traced statement waits for an answer like any other stop, so each has to be continued. The
    // loop also ends if no event comes, since next() then returns a finished one.
    for (Event event = tracing.next(); !event.finished; event = tracing.next()) {
        EXPECT_EQ(event.reason, kTLDebugReasonTrace);
        offsets.push_back(long(event.offset));
        tracing.answer(kTLDebugActionContinue);
    }
    // Each of the first two lines has eleven characters with its newline, so the three statements
    // are at 0, 11 and 22.
    EXPECT_EQ(offsets, (std::vector<long>{0, OffsetOf(script, "set b"), OffsetOf(script, "a + b")}));
}

TEST_F(DebuggerTest, DebuggingOffRunsWithoutStopsOrCounts)
{
    OSAID script = Compile("set a to 1\nset b to 2\n");
    // A breakpoint on the first statement and tracing would each stop this run. Turning debugging
    // off for the script overrides both, and coverage, which a compiled script has on, records
    // nothing.
    SetBreakpoint(script, 0);
    SetInfo(script, kTLDebugInfoTracing, 1);
    SetInfo(script, kTLDebugInfoEnabled, 0);
    Host host;
    InstallCallback(host);
    host.start(ci, script);
    EXPECT_TRUE(host.next().finished);
    EXPECT_TRUE(Coverage(script).empty());
}

TEST_F(DebuggerTest, SettingsBreakpointsAndIdentitySurviveStoreAndLoad)
{
    OSAID script = Compile(kHandlerScript);
    // These values differ from the defaults other tests show: enabled, breakpoints enabled and
    // coverage start at 1, break on exceptions and exception thrown at 0. A load that ignored the
    // stored settings would therefore be noticed.
    SetInfo(script, kTLDebugInfoBreakpointsEnabled, 0);
    SetInfo(script, kTLDebugInfoBreakOnExceptions, 1);
    SetInfo(script, kTLDebugInfoCodeCoverage, 0);
    SetInfo(script, kTLDebugInfoTracing, 1);
    SetInfo(script, kTLDebugInfoExceptionThrown, 1);
    SetInfo(script, kTLDebugInfoStopAtFirstStatement, 1);
    SetInfo(script, kTLDebugInfoEnabled, 0);
    const long first = LineOf(script, "set y to x * 2");
    const long second = LineOf(script, "set b to double");
    // The later breakpoint is set first. The list read back below has them in order of offset,
    // which shows that it does not follow the order of the calls.
    SetBreakpoint(script, second, true);
    SetBreakpoint(script, first, false);
    const std::string identity = Identity(script);
    EXPECT_FALSE(identity.empty());

    Desc stored;
    ASSERT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModeNull, &stored), noErr);
    const std::string bytes = BytesOf(stored.desc);
    // The four bytes that start eight from the end name the subtype of the component the data
    // belongs to. A script stored by the plain component has ascr in this place.
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "daDU");

    // Loading into another instance makes sure that the settings come from the stored bytes and
    // not from what the first instance still holds.
    ComponentInstance other = OpenDefaultComponent(kOSAComponentType, kTLDebuggingComponentSubtype);
    ASSERT_NE(other, nullptr);
    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSALoad(other, &stored, kOSAModeNull, &loaded), noErr);
    const std::pair<OSType, long> expected[] = {
        {kTLDebugInfoBreakpointsEnabled, 0}, {kTLDebugInfoBreakOnExceptions, 1}, {kTLDebugInfoCodeCoverage, 0},
        {kTLDebugInfoTracing, 1}, {kTLDebugInfoExceptionThrown, 1}, {kTLDebugInfoStopAtFirstStatement, 1},
        {kTLDebugInfoEnabled, 0},
    };
    for (const auto& [selector, value] : expected) {
        long read = -1;
        EXPECT_EQ(OSAGetScriptInfo(other, loaded, selector, &read), noErr);
        EXPECT_EQ(read, value) << selector;
    }
    Desc all;
    ASSERT_EQ(CallComponentSelector(other, kTLDebugSelectAllBreakpoints, loaded, &all), noErr);
    long count = 0;
    AECountItems(&all.desc, &count);
    // Two breakpoints make four items, since the list alternates between an offset and its
    // Boolean.
    ASSERT_EQ(count, 4);
    SInt32 offset = 0;
    // Starts as true, so the false expected of the first breakpoint has to come from the list.
    Boolean value = true;
    AEGetNthPtr(&all.desc, 1, typeSInt32, nullptr, nullptr, &offset, sizeof offset, nullptr);
    AEGetNthPtr(&all.desc, 2, typeBoolean, nullptr, nullptr, &value, sizeof value, nullptr);
    EXPECT_EQ(std::make_pair(long(offset), bool(value)), std::make_pair(first, false));
    AEGetNthPtr(&all.desc, 3, typeSInt32, nullptr, nullptr, &offset, sizeof offset, nullptr);
    AEGetNthPtr(&all.desc, 4, typeBoolean, nullptr, nullptr, &value, sizeof value, nullptr);
    EXPECT_EQ(std::make_pair(long(offset), bool(value)), std::make_pair(second, true));

    // Read by hand because Identity() asks the fixture's instance, and the loaded script belongs
    // to the other one.
    unsigned char buffer[256] = {};
    ASSERT_EQ(OSAGetScriptInfo(other, loaded, kTLDebugInfoIdentity, reinterpret_cast<long*>(buffer)), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]), identity);

    // A new identity, and the old one set back as a host does after saving a copy.
    EXPECT_EQ(OSASetScriptInfo(ci, script, kTLDebugInfoNewIdentity, 1), noErr);
    const std::string renewed = Identity(script);
    EXPECT_NE(renewed, identity);
    EXPECT_FALSE(renewed.empty());
    // Builds the Pascal string the selector expects, length first. The identity was itself read
    // from such a string, so its size fits into one byte. The address of the buffer is passed in
    // the place of the long value.
    unsigned char saved[256] = {};
    saved[0] = static_cast<unsigned char>(identity.size());
    identity.copy(reinterpret_cast<char*>(saved + 1), identity.size());
    EXPECT_EQ(OSASetScriptInfo(ci, script, kTLDebugInfoIdentity, reinterpret_cast<long>(saved)), noErr);
    EXPECT_EQ(Identity(script), identity);

    // Through the generic component the data goes back to the debugging component.
    ComponentInstance generic = OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype);
    ASSERT_NE(generic, nullptr);
    OSAID viaGeneric = kOSANullScript;
    ASSERT_EQ(OSALoad(generic, &stored, kOSAModeNull, &viaGeneric), noErr);
    long breakOnExceptions = 0;
    // The generic component does not debug anything itself, so an answer to this private selector
    // shows that the script was given to the debugging component.
    EXPECT_EQ(OSAGetScriptInfo(generic, viaGeneric, kTLDebugInfoBreakOnExceptions, &breakOnExceptions), noErr);
    EXPECT_EQ(breakOnExceptions, 1);
    CloseComponent(generic);
    CloseComponent(other);
}

TEST_F(DebuggerTest, LoadsPlainAndOlderScriptsAndRefusesDamagedSettings)
{
    ComponentInstance plain = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    ASSERT_NE(plain, nullptr);
    Desc text;
    MakeText("property p : 3\np * 2", &text);
    OSAID plainScript = kOSANullScript;
    ASSERT_EQ(OSACompile(plain, &text, kOSAModeNull, &plainScript), noErr);
    Desc plainStored;
    ASSERT_EQ(OSAStore(plain, plainScript, typeOSAGenericStorage, kOSAModeNull, &plainStored), noErr);
    CloseComponent(plain);

    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSALoad(ci, &plainStored, kOSAModeNull, &loaded), noErr);
    // Plain data carries no debugger settings, so the script starts with the defaults, and it is
    // given an identity although none was stored.
    EXPECT_EQ(Info(loaded, kTLDebugInfoEnabled), 1);
    EXPECT_EQ(Info(loaded, kTLDebugInfoBreakpointsEnabled), 1);
    EXPECT_EQ(Info(loaded, kTLDebugInfoBreakOnExceptions), 0);
    EXPECT_FALSE(Identity(loaded).empty());
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, loaded, 0, 0, &result), noErr);
    EXPECT_EQ(Result(result), "6");

    // Damaged or newer settings in front of a sound script.
    OSAID script = Compile("1");
    Desc stored;
    ASSERT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModeNull, &stored), noErr);
    const std::string good = BytesOf(stored.desc);
    // The settings stand in front of the script and begin with this mark. The byte positions
    // changed below are counted from it, so the cases depend on it.
    ASSERT_EQ(good.substr(0, 4), "TLdb");
    auto withByte = [&](size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Each case spoils one thing. Byte 7 belongs to the version, where 2 is refused as too new and
    // 0 as damaged. 0x7F in byte 8 or 16 makes a length exceed what follows. The last case keeps
    // six bytes of the header and the eight at the end, so the data still names its component but
    // breaks off before the version is complete.
    const struct {
        const char* what;
        std::string bytes;
        OSAError status;
    } cases[] = {
        {"later version", withByte(7, 2), errOSADataFormatTooNew},
        {"version zero", withByte(7, 0), errOSACorruptData},
        {"records longer than the data", withByte(8, 0x7F), errOSACorruptData},
        {"record longer than the records", withByte(16, 0x7F), errOSACorruptData},
        {"cut inside the header", good.substr(0, 6) + good.substr(good.size() - 8), errOSACorruptData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Desc damaged;
        ASSERT_EQ(AECreateDesc(typeOSAGenericStorage, c.bytes.data(), Size(c.bytes.size()), &damaged), noErr);
        OSAID id = kOSANullScript;
        EXPECT_EQ(OSALoad(ci, &damaged, kOSAModeNull, &id), c.status);
        EXPECT_EQ(id, kOSANullScript);
    }
}

TEST_F(DebuggerTest, PlainCopyStoresAsAPlainAppleScript)
{
    OSAID script = Compile("property runs : 0\nset runs to runs + 1\nruns\n");
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    // Both answers come as longs: the first is the address of a component instance, the second a
    // script ID. The ID is valid in that plain instance, not in the debugging one, so the store
    // below is made there.
    long instance = 0, copy = 0;
    ASSERT_EQ(OSAGetScriptInfo(ci, script, kTLDebugInfoPlainInstance, &instance), noErr);
    ASSERT_EQ(OSAGetScriptInfo(ci, script, kTLDebugInfoPlainScriptID, &copy), noErr);
    ComponentInstance plain = reinterpret_cast<ComponentInstance>(instance);
    ASSERT_NE(plain, nullptr);
    ComponentDescription description;
    ASSERT_EQ(GetComponentInfo(GetComponentFromInstance(plain), &description, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(description.componentSubType, FOUR_CHAR_CODE("ascr"));

    Desc stored;
    ASSERT_EQ(OSAStore(plain, OSAID(copy), typeOSAGenericStorage, kOSAModeNull, &stored), noErr);
    const std::string bytes = BytesOf(stored.desc);
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "ascr");
    // The copy carries the script's state: the property kept from the run.
    ComponentInstance other = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    OSAID reloaded = kOSANullScript;
    ASSERT_EQ(OSALoad(other, &stored, kOSAModeNull, &reloaded), noErr);
    OSAID again = kOSANullScript;
    ASSERT_EQ(OSAExecute(other, reloaded, 0, 0, &again), noErr);
    Desc shown;
    OSADisplay(other, again, typeUnicodeText, kOSAModeNull, &shown);
    // The first run raised the property from 0 to 1 and the copy was stored with it, so the run
    // after loading gives 2. A copy made from the source alone would give 1.
    EXPECT_EQ(U8(TextOf(shown.desc)), "2");
    CloseComponent(other);
}

TEST_F(DebuggerTest, BreakpointCallsAndTheirChecks)
{
    OSAID script = Compile("set a to 1\nset b to 2\n");
    SetBreakpoint(script, 0, true);
    Desc value;
    ASSERT_EQ(CallComponentSelector(ci, kTLDebugSelectGetBreakpoint, script, 0L, &value), noErr);
    EXPECT_EQ(value.desc.descriptorType, typeBoolean);
    Desc none;
    // Offset 5 lies within the first line, whose breakpoint is at 0. The null answer shows that
    // breakpoints are looked up by their exact offset and not by line.
    ASSERT_EQ(CallComponentSelector(ci, kTLDebugSelectGetBreakpoint, script, 5L, &none), noErr);
    EXPECT_EQ(none.desc.descriptorType, typeNull);
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectClearBreakpoint, script, 0L), noErr);
    // Clearing a breakpoint that is no longer there counts as success, so a host need not check
    // first.
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectClearBreakpoint, script, 0L), noErr);
    SetBreakpoint(script, 0);
    SetBreakpoint(script, 11);
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectClearAllBreakpoints, script), noErr);
    Desc all;
    ASSERT_EQ(CallComponentSelector(ci, kTLDebugSelectAllBreakpoints, script, &all), noErr);
    // Starts at -1 so that the 0 must have been counted.
    long count = -1;
    AECountItems(&all.desc, &count);
    EXPECT_EQ(count, 0);

    // Wrong sizes, unknown IDs, no stopped script, reserved and unknown selectors.
    ComponentParameters block;
    block.what = kTLDebugSelectClearAllBreakpoints;
    // The block is filled by hand so that the size can be wrong for this selector; the component
    // must refuse it before it uses the parameters.
    block.paramSize = 8;
    block.params[2] = reinterpret_cast<long>(ci);
    EXPECT_EQ(CallComponentDispatch(&block), paramErr);
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectClearAllBreakpoints, 4242), errOSAInvalidID);
    Desc noCoverage;
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectCoverage, 4242, &noCoverage), errOSAInvalidID);
    Desc names;
    // No script is stopped here, so there is no frame for an ID to name. Asking for the stack in
    // the same state is no error and gives an empty list.
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectLocalNames, 1L, &names), errOSAInvalidID);
    EXPECT_TRUE(Stack().empty());
    // The reserved selectors are accepted and report success, while a number outside the known
    // ones is refused.
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectReserved2103, 1L, 2L), noErr);
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectReserved2108, 1L, 2L, 3L), noErr);
    EXPECT_EQ(CallComponentSelector(ci, SInt16(0x210A), 1L), badComponentSelector);
    EXPECT_EQ(CallComponentSelector(ci, kTLDebugSelectCallStack, static_cast<AEDesc*>(nullptr)), paramErr);

    long ignored = 0;
    EXPECT_EQ(OSAGetScriptInfo(ci, 4242, kTLDebugInfoTracing, &ignored), errOSAInvalidID);
    // The current offset can be read but not set. The identity can be set, but its value must be a
    // pointer to a string, so 0 is refused.
    EXPECT_EQ(OSASetScriptInfo(ci, script, kTLDebugInfoCurrentOffset, 1), errOSABadSelector);
    EXPECT_EQ(OSASetScriptInfo(ci, script, kTLDebugInfoIdentity, 0), paramErr);
}

TEST_F(DebuggerTest, ActiveProcedureLetsOtherThreadsUseTheInstance)
{
    // While the host's procedure runs, another thread sets a breakpoint on the running
    // script; the procedure sees the statement being run through 'dbg4'.
    struct Probe {
        ComponentInstance ci;
        OSAID script;
        std::vector<long> offsets;
        int calls = 0;
        long breakAt = -1;
    };
    // Static because the active procedure has to be a plain function, so its lambda and the
    // setter's inside it cannot capture anything and reach the test's data through this pointer.
    static Probe* probe = nullptr;
    OSAID script = Compile("set a to 1\nset b to 2\nset c to 3\n");
    Probe p{ci, script, {}, 0, OffsetOf(script, "set c")};
    probe = &p;
    auto active = [](SRefCon) -> OSErr {
        long offset = -2;
        OSAGetScriptInfo(probe->ci, probe->script, kTLDebugInfoCurrentOffset, &offset);
        probe->offsets.push_back(offset);
        // Only the first call sets the breakpoint, while the first statement is current, so the
        // script still has to reach "set c".
        if (++probe->calls == 1) {
            std::thread setter([] {
                Desc flag;
                const Boolean b = false;
                AECreateDesc(typeBoolean, &b, sizeof b, &flag);
                CallComponentSelector(probe->ci, kTLDebugSelectSetBreakpoint, probe->script, probe->breakAt, &flag);
            });
            // The script's thread waits here for the other thread's call to finish. That call can
            // finish only if the instance is open to other threads while the host's procedure
            // runs; otherwise both would wait for each other.
            setter.join();
        }
        return noErr;
    };
    ASSERT_EQ(OSASetActiveProc(ci, active, &p), noErr);
    OSAActiveUPP installed = nullptr;
    SRefCon installedRefCon = nullptr;
    ASSERT_EQ(OSAGetActiveProc(ci, &installed, &installedRefCon), noErr);
    EXPECT_EQ(installed, static_cast<OSAActiveUPP>(active));  // the host's own, given back
    EXPECT_EQ(installedRefCon, &p);
    Host host;
    InstallCallback(host);
    host.start(ci, script);
    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(stop.reason, kTLDebugReasonBreakpoint);
    EXPECT_EQ(long(stop.offset), p.breakAt);
    host.answer(kTLDebugActionContinue);
    EXPECT_TRUE(host.next().finished);
    // One call for each statement, made with the current offset already set: 0, 11 and 22. The
    // last one is also where the new breakpoint stops the run.
    EXPECT_EQ(p.offsets, (std::vector<long>{0, OffsetOf(script, "set b"), p.breakAt}));
    // The procedure reads a local of this test through the pointer, so it is taken out of the
    // instance before that local goes away.
    OSASetActiveProc(ci, nullptr, nullptr);
    probe = nullptr;
}

TEST_F(DebuggerTest, OffsetsAreThoseOfThePrintedSource)
{
    // Typed another way, the script compiles from its printed form.
    OSAID script = Compile("on f(x)\nset y to x+1\nreturn y\nend\nf(1)");
    EXPECT_EQ(U8(Source(script)), "on f(x)\n\tset y to x + 1\n\treturn y\nend f\nf(1)\n");
    // In the typed text "return y" would be at 21. The printed form adds a tab to each of the two
    // lines and two spaces around the plus sign, which puts it at 25 and the start of its line at
    // 24. Breakpoints and stops use the printed numbers.
    SetBreakpoint(script, LineOf(script, "return y"));
    Host host;
    InstallCallback(host);
    host.start(ci, script);
    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "return y"));
    host.answer(kTLDebugActionContinue);
    EXPECT_TRUE(host.next().finished);
    // The finished event is posted from the script thread just before it ends. Joining here makes
    // sure the thread is gone before the next script is loaded and run.
    host.join();

    // Stored from the typed text (as a component that compiled it as typed stored it), it
    // keeps its tree's ranges: the breakpoint and the offsets still follow the printed source.
    Desc stored;
    StoreTypedScript("on f(x)\nset y to x+1\nreturn y\nend\nf(1)", &stored.desc);
    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSALoad(ci, &stored, kOSAModeNull, &loaded), noErr);
    SetBreakpoint(loaded, LineOf(loaded, "return y"));
    Host again;
    InstallCallback(again);
    again.start(ci, loaded);
    stop = again.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(loaded, "return y"));
    const auto stack = Stack();
    ASSERT_EQ(stack.size(), 2u);
    // The calling frame's offset has to follow the printed source as well, not just that of the
    // stopped statement.
    EXPECT_EQ(Frame(stack[0]).offset, OffsetOf(loaded, "f(1)\n"));
    again.answer(kTLDebugActionContinue);
    EXPECT_TRUE(again.next().finished);
}

// The plain component's checks hold for the debugging one (scripts run under the debugger,
// as they do by default).
TEST_F(DebuggerTest, HostProceduresLetOtherThreadsUseTheInstance)
{
    CheckHostProceduresLetOtherThreadsIn(ci);
}

TEST_F(DebuggerTest, EveryAnnouncedWaitLetsOtherThreadsIn)
{
    CheckEveryAnnouncedWaitLetsOtherThreadsIn(ci);
}

TEST_F(DebuggerTest, RunsFromOtherThreadsGoOnInTurn)
{
    CheckRunsGoOnInTurn(ci);
}

TEST_F(DebuggerTest, ErrorRangesSelectTheFailingWordsOfThePrintedSource)
{
    CheckErrorRangesSelectTheFailingWords(ci);
}

TEST_F(DebuggerTest, HandlerEventsStopAtTheirFirstStatementAndStopEndsThem)
{
    OSAID script = Compile(kHandlerScript);
    Desc event, name, arguments;
    ASSERT_EQ(AECreateAppleEvent(kASAppleScriptSuite, FOUR_CHAR_CODE("psbr"), nullptr, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event), noErr);
    MakeText("double", &name);
    AEPutParamDesc(&event.desc, FOUR_CHAR_CODE("snam"), &name.desc);
    AECreateList(nullptr, 0, false, &arguments);
    const SInt32 five = 5;
    // Index 0 appends to the list. The handler's arguments travel as one list in the direct
    // object, its name in a parameter of its own.
    AEPutPtr(&arguments.desc, 0, typeSInt32, &five, sizeof five);
    AEPutParamDesc(&event.desc, keyDirectObject, &arguments.desc);

    SetInfo(script, kTLDebugInfoStopAtFirstStatement, 1);
    Host host;
    InstallCallback(host);
    // The lambda refers to locals of this test from the script thread. They are declared before
    // the Host and so are destroyed after its destructor has joined that thread; keep that order.
    host.start([&](OSAID& result) { return OSAExecuteEvent(ci, &event.desc, script, kOSAModeNull, &result); });
    Event stop = host.next();
    ASSERT_FALSE(stop.finished);
    EXPECT_EQ(long(stop.offset), OffsetOf(script, "set y to x * 2"));
    const auto stack = Stack();
    // The event calls the handler directly, so there is no run frame beneath it and the first
    // statement to stop at is the handler's own.
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(Frame(stack[0]).name, "double");
    EXPECT_EQ(Locals(stack[0]), (std::map<std::string, std::string>{{"x", "5"}}));
    host.answer(kTLDebugActionStop);
    stop = host.next();
    ASSERT_TRUE(stop.finished);
    EXPECT_EQ(stop.status, errOSAScriptError);
    EXPECT_EQ(LastErrorNumber(), userCanceledErr);
    host.join();

    // Through OSADoEvent the reply carries the error.
    SetInfo(script, kTLDebugInfoStopAtFirstStatement, 1);
    Desc reply;
    // A record, not a list, because the reply's error number is stored and read back by its key.
    AECreateList(nullptr, 0, true, &reply);
    Host again;
    InstallCallback(again);
    again.start([&](OSAID&) { return OSADoEvent(ci, &event.desc, script, kOSAModeNull, &reply.desc); });
    ASSERT_FALSE(again.next().finished);
    again.answer(kTLDebugActionStop);
    stop = again.next();
    ASSERT_TRUE(stop.finished);
    // The event itself was handled, so the call succeeds although the script was stopped; the
    // cancel is found in the reply alone. The lambda leaves the Host's result untouched, since
    // this call yields none.
    EXPECT_EQ(stop.status, noErr);
    SInt32 number = 0;
    ASSERT_EQ(AEGetParamPtr(&reply.desc, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr), noErr);
    EXPECT_EQ(number, userCanceledErr);
    again.join();
}

TEST_F(DebuggerTest, RegistersAsTheDebuggingComponentOfVersion45)
{
    ComponentDescription description;
    ASSERT_EQ(GetComponentInfo(GetComponentFromInstance(ci), &description, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(description.componentType, kOSAComponentType);
    EXPECT_EQ(description.componentSubType, FOUR_CHAR_CODE("daDU"));
    EXPECT_EQ(description.componentManufacturer, FOUR_CHAR_CODE("qvx "));
    EXPECT_EQ(description.componentFlags & 0x0006u, 0x0006u);  // compiles and gives source
    // The upper sixteen bits of the version hold the family; the lower ones are left out so that a
    // smaller revision does not break the test.
    EXPECT_EQ(UInt32(GetComponentVersion(ci)) >> 16, kTLDebuggingComponentVersionFamily);
    // Reads the copy that InstallDebuggingComponent placed in the scratch root, so this path has
    // to match the one used there.
    const std::string plist = testsupport::ReadFileBytes(
        testsupport::ScratchRoot() / "platform-root/Library/Components/Traceleaf 4.5.component/Contents/Info.plist");
    EXPECT_NE(plist.find("<key>CFBundleVersion</key>"), std::string::npos);
}
