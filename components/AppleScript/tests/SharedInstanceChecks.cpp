#include "SharedInstanceChecks.h"

#include "ComponentFixture.h"
#include "TypedScripts.h"

#include "OSA/OSAHostWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <vector>
#include <string>
#include <thread>

namespace ComponentTests {

namespace {

using namespace std::chrono_literals;

// How long the host's procedure waits for the other thread: far longer than the calls take.
constexpr auto kGenerousWait = 30s;

enum class Through { ActiveProc, SendProc };
enum class Then { DisposeRunningScript, RecompileRunningScript };

struct HandOver {
    ComponentInstance ci = nullptr;
    OSAID script = kOSANullScript;  // the running script
    OSAID value = kOSANullScript;   // a value made before the run
    OSAID other = kOSANullScript;   // another compiled script
    Through through = Through::ActiveProc;
    Then then = Then::DisposeRunningScript;
    int calls = 0;
    int handOverAt = 1;
    // Whether the run's thread announces its waits (OSA/OSAHostWaits.h): the procedure then
    // announces before it waits, and whether the other thread got in before that is noted.
    bool announced = false;
    bool servedBeforeAnnouncing = false;
    // Kept beyond the procedure: when the instance keeps its lock, the other thread can only
    // finish once the run has ended, and the future's end waits for it.
    std::future<void> thread;
    bool timedOut = false;

    // What the other thread saw.
    std::string shown, source, otherResult;
    OSAError infoStatus = 1, lastStatus = 1;
};

struct ErrorRange {
    SInt32 start = -1;
    SInt32 end = -1;
};

ErrorRange LastErrorRange(ComponentInstance ci)
{
    Desc range;
    ErrorRange r;
    EXPECT_EQ(OSAScriptError(ci, kOSAErrorRange, typeOSAErrorRange, &range.desc), noErr);
    AEGetKeyPtr(&range.desc, keyOSASourceStart, typeSInt32, nullptr, &r.start, sizeof r.start, nullptr);
    AEGetKeyPtr(&range.desc, keyOSASourceEnd, typeSInt32, nullptr, &r.end, sizeof r.end, nullptr);
    return r;
}

std::u16string Selected(const std::u16string& text, ErrorRange r)
{
    if (r.start < 0 || r.end < r.start || size_t(r.end) > text.size())
        return u"<range " + U16(std::to_string(r.start) + ".." + std::to_string(r.end)) + u">";
    return text.substr(size_t(r.start), size_t(r.end - r.start));
}

std::string Text(OSAError status, Desc& text)
{
    return status == noErr ? U8(TextOf(text.desc)) : "status " + std::to_string(status);
}

void UseTheInstance(HandOver& h)
{
    Desc shown, source, otherShown;
    h.shown = Text(OSADisplay(h.ci, h.value, typeUnicodeText, kOSAModeNull, &shown.desc), shown);
    h.source = Text(OSAGetSource(h.ci, h.script, typeUnicodeText, &source.desc), source);
    h.infoStatus = OSASetScriptInfo(h.ci, h.script, kOSAScriptIsModified, 1);
    // Another script runs on this thread while the first waits in the host's procedure.
    OSAID result = kOSANullScript;
    OSAError status = OSAExecute(h.ci, h.other, kOSANullScript, kOSAModeNull, &result);
    h.otherResult = status == noErr ? Text(OSADisplay(h.ci, result, typeUnicodeText, kOSAModeNull, &otherShown.desc),
                                          otherShown)
                                    : "status " + std::to_string(status);
    OSADispose(h.ci, result);
    if (h.then == Then::DisposeRunningScript) {
        h.lastStatus = OSADispose(h.ci, h.script);
    } else {
        Desc text;
        MakeText("\"recompiled\"", &text.desc);
        OSAID into = h.script;
        h.lastStatus = OSACompile(h.ci, &text.desc, kOSAModeNull, &into);
    }
}

OSErr HandOverOnce(HandOver& h)
{
    if (++h.calls != h.handOverAt)
        return noErr;
    h.thread = std::async(std::launch::async, [&h] { UseTheInstance(h); });
    if (h.announced) {
        h.servedBeforeAnnouncing = h.thread.wait_for(200ms) == std::future_status::ready;
        OSAHostWillWait();
    }
    if (h.thread.wait_for(kGenerousWait) != std::future_status::ready) {
        // The other thread waits for the instance: stop the run, which lets it in.
        h.timedOut = true;
        return userCanceledErr;
    }
    return noErr;
}

OSErr HandingActiveProc(SRefCon refCon)
{
    return HandOverOnce(*static_cast<HandOver*>(refCon));
}

OSErr HandingSendProc(const AppleEvent*, AppleEvent*, AESendMode, AESendPriority, SInt32, AEIdleUPP, AEFilterUPP,
    SRefCon refCon)
{
    // Answers the event itself, with no result.
    auto& h = *static_cast<HandOver*>(refCon);
    return h.through == Through::SendProc ? HandOverOnce(h) : OSErr(noErr);
}

OSAID CompileIn(ComponentInstance ci, const std::string& source)
{
    Desc text;
    MakeText(source, &text.desc);
    OSAID id = kOSANullScript;
    EXPECT_EQ(OSACompile(ci, &text.desc, kOSAModeNull, &id), noErr) << source;
    return id;
}

}  // namespace

void CheckHostProceduresLetOtherThreadsIn(ComponentInstance ci)
{
    const struct {
        Through through;
        Then then;
        bool announced;
    } cases[] = {
        {Through::ActiveProc, Then::DisposeRunningScript, false},
        {Through::ActiveProc, Then::RecompileRunningScript, false},
        {Through::SendProc, Then::DisposeRunningScript, false},
        {Through::SendProc, Then::RecompileRunningScript, false},
        {Through::ActiveProc, Then::DisposeRunningScript, true},
        {Through::ActiveProc, Then::RecompileRunningScript, true},
        {Through::SendProc, Then::RecompileRunningScript, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "through " << (c.through == Through::ActiveProc ? "active" : "send")
                                        << " procedure, then "
                                        << (c.then == Then::DisposeRunningScript ? "dispose" : "recompile")
                                        << (c.announced ? ", waits announced" : ""));
        HandOver h;
        h.ci = ci;
        h.through = c.through;
        h.then = c.then;
        h.announced = c.announced;
        OSAID valueScript = CompileIn(ci, "\"kept\"");
        ASSERT_EQ(OSAExecute(ci, valueScript, kOSANullScript, kOSAModeNull, &h.value), noErr);
        OSADispose(ci, valueScript);
        h.other = CompileIn(ci, "6 * 7");
        // The send procedure sees the script's one event, to the current application; the
        // active procedure hands over at its third call, inside the loop.
        h.script = CompileIn(ci, "set total to 0\nrepeat with i from 1 to 5\nset total to total + i\nend repeat\n"
                                 "«event TlTsPing»\ntotal");
        h.handOverAt = c.through == Through::ActiveProc ? 3 : 1;
        ASSERT_EQ(OSASetSendProc(ci, &HandingSendProc, &h), noErr);
        if (c.through == Through::ActiveProc) {
            ASSERT_EQ(OSASetActiveProc(ci, &HandingActiveProc, &h), noErr);
        }

        OSAID result = kOSANullScript;
        std::optional<OSAAnnouncedHostWaits> announcing;
        if (c.announced)
            announcing.emplace();
        const OSAError status = OSAExecute(ci, h.script, kOSANullScript, kOSAModeNull, &result);
        announcing.reset();
        if (h.thread.valid())
            h.thread.wait();
        OSASetActiveProc(ci, nullptr, nullptr);
        OSASetSendProc(ci, nullptr, nullptr);

        EXPECT_FALSE(h.timedOut) << "the instance kept its lock while the host's procedure ran";
        // The active procedure keeps the lock until a wait is announced (sends let it go at once).
        if (c.announced && c.through == Through::ActiveProc) {
            EXPECT_FALSE(h.servedBeforeAnnouncing) << "the instance let its lock go before a wait was announced";
        }
        EXPECT_GE(h.calls, h.handOverAt);
        EXPECT_EQ(h.shown, "\"kept\"");
        EXPECT_EQ(h.source, "set total to 0\nrepeat with i from 1 to 5\n\tset total to total + i\nend repeat\n"
                            "«event TlTsPing»\ntotal\n");
        EXPECT_EQ(h.infoStatus, noErr);
        EXPECT_EQ(h.otherResult, "42");
        EXPECT_EQ(h.lastStatus, noErr);
        // The run went on with the script it started with.
        ASSERT_EQ(status, noErr);
        Desc shown;
        ASSERT_EQ(OSADisplay(ci, result, typeUnicodeText, kOSAModeNull, &shown.desc), noErr);
        EXPECT_EQ(U8(TextOf(shown.desc)), "15");
        OSADispose(ci, result);
        // Afterwards the ID is gone, or stands for what was compiled into it.
        Desc source;
        if (c.then == Then::DisposeRunningScript) {
            EXPECT_EQ(OSAGetSource(ci, h.script, typeUnicodeText, &source.desc), errOSAInvalidID);
        } else {
            OSAID again = kOSANullScript;
            ASSERT_EQ(OSAExecute(ci, h.script, kOSANullScript, kOSAModeNull, &again), noErr);
            Desc text;
            ASSERT_EQ(OSADisplay(ci, again, typeUnicodeText, kOSAModeNull, &text.desc), noErr);
            EXPECT_EQ(U8(TextOf(text.desc)), "\"recompiled\"");
            OSADispose(ci, again);
            OSADispose(ci, h.script);
        }
        OSADispose(ci, h.value);
        OSADispose(ci, h.other);
    }
}


namespace {

struct Turns {
    ComponentInstance ci = nullptr;
    OSAID first = kOSANullScript;
    OSAID later = kOSANullScript;
    std::thread::id firstThread;
    bool handedOver = false;
    std::promise<void> laterWaits;      // the later run is in its active procedure
    std::future<std::string> laterRun;  // its result
    bool timedOut = false;
    std::string progressSeen;           // the first script's property, read by the later run
};

std::string PropertyShown(ComponentInstance ci, OSAID script, const char* name)
{
    Desc text, shown;
    MakeText(name, &text.desc);
    OSAID value = kOSANullScript;
    if (OSAError status = OSAGetProperty(ci, kOSAModeNull, script, &text.desc, &value))
        return "status " + std::to_string(status);
    const std::string result = Text(OSADisplay(ci, value, typeUnicodeText, kOSAModeNull, &shown.desc), shown);
    OSADispose(ci, value);
    return result;
}

OSErr TurnsActiveProc(SRefCon refCon)
{
    auto& t = *static_cast<Turns*>(refCon);
    if (std::this_thread::get_id() == t.firstThread) {
        if (t.handedOver)
            return noErr;
        t.handedOver = true;
        t.laterRun = std::async(std::launch::async, [&t] {
            OSAID result = kOSANullScript;
            OSAError status = OSAExecute(t.ci, t.later, kOSANullScript, kOSAModeNull, &result);
            Desc shown;
            std::string text = status == noErr ? Text(OSADisplay(t.ci, result, typeUnicodeText, kOSAModeNull,
                                                                 &shown.desc), shown)
                                               : "status " + std::to_string(status);
            OSADispose(t.ci, result);
            return text;
        });
        // Back to the first run once the later one waits in its own procedure.
        if (t.laterRun.wait_for(0s) != std::future_status::ready
            && t.laterWaits.get_future().wait_for(kGenerousWait) != std::future_status::ready) {
            t.timedOut = true;
            return userCanceledErr;
        }
        return noErr;
    }
    // The later run, at its first statement: the host lets the first run's procedure come
    // back, gives it time to go on if the instance let it, and looks at how far it got.
    if (t.progressSeen.empty()) {
        t.progressSeen = "waiting";
        t.laterWaits.set_value();
        std::this_thread::sleep_for(200ms);
        t.progressSeen = PropertyShown(t.ci, t.first, "progress");
    }
    return noErr;
}

}  // namespace

void CheckRunsGoOnInTurn(ComponentInstance ci)
{
    Turns t;
    t.ci = ci;
    t.first = CompileIn(ci, "property progress : 0\nset progress to 1\nset progress to 2\nset progress to 3\nprogress");
    t.later = CompileIn(ci, "set y to 1\nset y to y + 1\ny");
    t.firstThread = std::this_thread::get_id();
    ASSERT_EQ(OSASetActiveProc(ci, &TurnsActiveProc, &t), noErr);
    OSAID result = kOSANullScript;
    const OSAError status = OSAExecute(ci, t.first, kOSANullScript, kOSAModeNull, &result);
    std::string later = "not run";
    if (t.laterRun.valid()) {
        if (t.laterRun.wait_for(kGenerousWait) == std::future_status::ready)
            later = t.laterRun.get();
        else
            ADD_FAILURE() << "the later run did not finish";
    }
    OSASetActiveProc(ci, nullptr, nullptr);
    EXPECT_FALSE(t.timedOut) << "the later run could not start while the first waited in its procedure";
    EXPECT_EQ(t.progressSeen, "0") << "the first run went on while the later one was let go";
    EXPECT_EQ(later, "2");
    ASSERT_EQ(status, noErr);
    Desc shown;
    EXPECT_EQ(Text(OSADisplay(ci, result, typeUnicodeText, kOSAModeNull, &shown.desc), shown), "3");
    OSADispose(ci, result);
    OSADispose(ci, t.first);
    OSADispose(ci, t.later);
}

void CheckErrorRangesSelectTheFailingWords(ComponentInstance ci)
{
    // Typed otherwise than printed: extra spaces, keywords in capitals, abbreviations
    // ("thru", "<=", "end"), no indentation, Return line ends.
    const struct {
        const char* typed;
        const char* selected;
    } cases[] = {
        {"set   L  to {1,2}\nset y to   item 5   of L", "item 5 of L"},
        {"SET x TO 1\nIF x = 1 THEN\nERROR \"boom\" NUMBER 7\nEND IF", "error \"boom\" number 7"},
        {"set s to characters 1 thru 2 of \"abc\"\rset t to   item 9 of s", "item 9 of s"},
        {"if 1<=2 then\nset y to item 3 of {1}\nend", "item 3 of {1}"},
        {"on f(x)\nreturn x+\"a\" \nend\nf(1)", "x + \"a\""},
        {"tell  me\nset y to (1/0)\nend", "(1 / 0)"},
    };
    for (const auto& c : cases) {
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.typed << (stored ? " (stored from the typed text)" : ""));
            OSAID script = kOSANullScript;
            if (stored) {
                Desc data;
                StoreTypedScript(c.typed, &data.desc);
                ASSERT_EQ(OSALoad(ci, &data.desc, kOSAModeNull, &script), noErr);
            } else {
                script = CompileIn(ci, c.typed);
            }
            Desc source;
            ASSERT_EQ(OSAGetSource(ci, script, typeUnicodeText, &source.desc), noErr);
            const std::u16string printed = TextOf(source.desc);
            EXPECT_NE(U8(printed), c.typed);
            OSAID result = kOSANullScript;
            EXPECT_EQ(OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result), errOSAScriptError);
            EXPECT_EQ(U8(Selected(printed, LastErrorRange(ci))), c.selected);
            OSADispose(ci, script);
        }
    }

    // Text that does not compile has no printed form: the range is in the text as typed.
    const std::string typed = "SET   x TO 1\nset y to   2 2";
    Desc text;
    MakeText(typed, &text.desc);
    OSAID script = kOSANullScript;
    ASSERT_EQ(OSACompile(ci, &text.desc, kOSAModeNull, &script), errOSAScriptError);
    const ErrorRange r = LastErrorRange(ci);
    EXPECT_EQ(r.start, SInt32(typed.rfind('2')));
    EXPECT_EQ(U8(Selected(U16(typed), r)), "2");
}



namespace {

struct AnnouncedWaits {
    ComponentInstance ci = nullptr;
    OSAID value = kOSANullScript;   // shown from another thread at each wait
    OSAID nested = kOSANullScript;  // run from inside the procedure, on the run's thread
    bool announce = true;
    std::set<int> waitAt;           // the procedure's calls that wait for the other thread
    int nestedAt = 0;               // the call that runs `nested` before it waits, if it does
    int calls = 0;
    int served = 0;
    bool timedOut = false;
    OSAError nestedStatus = 1;
    std::string nestedResult;
    // Kept beyond the procedure: a thread the instance did not let in finishes only once the
    // run has ended.
    std::vector<std::future<std::string>> others;
};

OSErr AnnouncingActiveProc(SRefCon refCon)
{
    auto& w = *static_cast<AnnouncedWaits*>(refCon);
    const int call = ++w.calls;
    if (call == w.nestedAt) {
        OSAID result = kOSANullScript;
        w.nestedStatus = OSAExecute(w.ci, w.nested, kOSANullScript, kOSAModeNull, &result);
        Desc shown;
        if (w.nestedStatus == noErr)
            w.nestedResult = Text(OSADisplay(w.ci, result, typeUnicodeText, kOSAModeNull, &shown.desc), shown);
        OSADispose(w.ci, result);
    }
    if (!w.waitAt.count(call) || w.timedOut)
        return noErr;
    w.others.push_back(std::async(std::launch::async, [&w] {
        Desc shown;
        return Text(OSADisplay(w.ci, w.value, typeUnicodeText, kOSAModeNull, &shown.desc), shown);
    }));
    if (w.announce)
        OSAHostWillWait();
    if (w.others.back().wait_for(kGenerousWait) != std::future_status::ready) {
        w.timedOut = true;
        return userCanceledErr;
    }
    ++w.served;
    return noErr;
}

}  // namespace

void CheckEveryAnnouncedWaitLetsOtherThreadsIn(ComponentInstance ci)
{
    OSAID valueScript = CompileIn(ci, "\"kept\"");
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, valueScript, kOSANullScript, kOSAModeNull, &value), noErr);
    OSADispose(ci, valueScript);
    const OSAID script = CompileIn(ci, "set total to 0\nrepeat with i from 1 to 10\nset total to total + i\nend repeat\ntotal");
    const OSAID nested = CompileIn(ci, "set x to 20\nset y to 22\nx + y");
    // Announcing first: a hold left behind by that run would be taken up by the next one.
    for (const bool announce : {true, false}) {
        SCOPED_TRACE(announce ? "waits announced" : "waits not announced");
        AnnouncedWaits w;
        w.ci = ci;
        w.value = value;
        w.nested = nested;
        w.announce = announce;
        // Call 3 runs the nested script, whose statements are calls 4 to 6 (5 waits), then
        // waits itself; 8 and 10 wait in later statements of the first run.
        w.nestedAt = 3;
        w.waitAt = {3, 5, 8, 10};
        ASSERT_EQ(OSASetActiveProc(ci, &AnnouncingActiveProc, &w), noErr);
        OSAID result = kOSANullScript;
        std::optional<OSAAnnouncedHostWaits> announcing;
        if (announce)
            announcing.emplace();
        const OSAError status = OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result);
        announcing.reset();
        for (auto& other : w.others)
            EXPECT_EQ(other.get(), "\"kept\"");
        OSASetActiveProc(ci, nullptr, nullptr);

        EXPECT_FALSE(w.timedOut) << "a wait at call " << w.calls << " found the instance locked";
        EXPECT_EQ(w.served, 4);
        EXPECT_EQ(w.nestedStatus, noErr);
        EXPECT_EQ(w.nestedResult, "42");
        ASSERT_EQ(status, noErr);
        Desc shown;
        ASSERT_EQ(OSADisplay(ci, result, typeUnicodeText, kOSAModeNull, &shown.desc), noErr);
        EXPECT_EQ(U8(TextOf(shown.desc)), "55");
        OSADispose(ci, result);
    }
    OSADispose(ci, script);
    OSADispose(ci, nested);
    OSADispose(ci, value);
}

}  // namespace ComponentTests
