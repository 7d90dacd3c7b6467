// The tell context of a place in AppleScript source and the evaluation source of a selected
// expression. The script model's evaluation is a stand-in that runs the tell-context script
// the way the scripting component would as far as these tests need: each "tell" line evaluates
// its target by sending that target's Apple events, each of which must first pass the
// evaluation limits, as the component's send procedure makes them.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptTellBlocks.h"
#include "languages/AppleScriptTellContext.h"
#include "languages/EvaluationLimits.h"

#include "MacToolboxLib/SendAppleEvent.h"

#include "AppleEvents/AEConstants.h"

#include <gtest/gtest.h>

#include <map>

using namespace sourcetests;

namespace {

// --- Finding the enclosing tell statements -------------------------------------------------

const char* const kNested =
    "beep\n"                          // 0
    "tell application \"Finder\"\n"   // 1
    "\tbeep\n"                        // 2
    "\ttell window 1\n"               // 3
    "\t\tget name\n"                  // 4
    "\tend tell\n"                    // 5
    "end tell\n"                      // 6
    "beep";                           // 7

// One script and the tells expected to be open on one of its lines. An expected header is the
// source text from the start of the tell to the end of its header, including the line end or the
// space after a one-line "to" where the header takes it in.
struct ContextCase {
    const char* name;
    const char* script;
    int line;                                 // any position on it
    std::vector<std::string> headers;         // outermost first
};

SInt32 LineOffset(const TextModel& model, int line) { return model.paragraphToOffset(line); }

// Turns records into the text they cover, so a wrong start or header end shows up as a readable
// difference and not as a pair of offsets.
std::vector<std::string> Headers(const TextModel& model, const std::vector<TellContextRec>& records)
{
    std::vector<std::string> headers;
    for (const TellContextRec& r : records)
        headers.push_back(U8(model.source().substr(r.start, r.headerEnd - r.start)));
    return headers;
}

TEST(ParseTellContexts, BlocksThatAreStillOpenAtTheLine)
{
    const ContextCase cases[] = {
        {"before", kNested, 0, {}},
        {"first line of the block", kNested, 1, {"tell application \"Finder\"\n"}},
        {"inside", kNested, 2, {"tell application \"Finder\"\n"}},
        {"nested", kNested, 4, {"tell application \"Finder\"\n", "tell window 1\n"}},
        {"end line of the inner block", kNested, 5, {"tell application \"Finder\"\n"}},
        {"end line of the outer block", kNested, 6, {}},
        {"after", kNested, 7, {}},
        {"end line without a line end", "tell app \"X\"\n\tbeep\nend tell", 2, {"tell app \"X\"\n"}},
        {"one-line tell", "tell app \"X\" to beep\nbeep", 0, {"tell app \"X\" to "}},
        {"after a one-line tell", "tell app \"X\" to beep\nbeep", 1, {}},
        {"to ending the line", "tell app \"X\" to\n\tbeep\nend tell\nbeep", 1, {"tell app \"X\" to"}},
        {"one-line if holds no block", "tell app \"X\"\n\tif a then beep\n\tbeep\nend tell\n", 2,
         {"tell app \"X\"\n"}},
        {"on error opens nothing",
         "tell app \"X\"\n\ttry\n\t\tbeep\n\ton error\n\t\tbeep\n\tend try\n\tbeep\nend tell\nbeep", 6,
         {"tell app \"X\"\n"}},
        {"after the tell around a try", "tell app \"X\"\n\ttry\n\ton error\n\tend try\nend tell\nbeep", 5, {}},
        {"handler starting with on", "tell app \"X\"\non run\n\tbeep\nend run\nend tell\n", 2, {}},
        {"handler starting with to", "tell app \"X\"\nto go()\n\tbeep\nend go\nend tell\n", 2,
         {"tell app \"X\"\n"}},
        {"blocks of every kind", "tell app \"X\"\nrepeat\nconsidering case\nwith timeout of 2 seconds\n"
         "using terms from app \"Y\"\nif a then\nscript s\ntell it\nbeep\n", 8, {"tell app \"X\"\n", "tell it\n"}},
    };
    for (const ContextCase& c : cases) {
        TextModel model(U16(c.script));
        const SInt32 start = LineOffset(model, c.line);
        const NSRange line = model.paragraphRange(c.line);
        // Tries the first and last position of the line, the latter being its line end if it has
        // one. The max keeps an empty line from giving a position before its start.
        for (SInt32 position : {start, SInt32(line.location + std::max(line.length - 1, 0L))}) {
            EXPECT_EQ(Headers(model, AppleScriptSource::ParseTellContexts(model, position)), c.headers)
                << c.name << " @" << position;
        }
    }
}

TEST(ParseTellContexts, ApplicationTargets)
{
    struct Case {
        const char* header;
        bool isApp;
    };
    // The word "the", a comment and capitals may come before or in the keyword without hiding it,
    // but the keyword has to be a whole word: application_x is an ordinary name.
    const Case cases[] = {
        {"tell application \"X\"", true}, {"tell app \"X\"", true}, {"tell the application \"X\"", true},
        {"tell (* c *) APP \"X\"", true}, {"tell window 1", false}, {"tell application_x", false},
        {"tell the window", false},
    };
    for (const Case& c : cases) {
        TextModel model(U16(std::string(c.header) + "\nbeep\n"));
        // Position 1 lies within the word "tell" on the header line, which is enough for the tell
        // to be listed, so there is exactly one record to look at.
        const auto records = AppleScriptSource::ParseTellContexts(model, 1);
        ASSERT_EQ(records.size(), 1u) << c.header;
        EXPECT_EQ(records[0].isAppTarget, c.isApp) << c.header;
    }
}

// --- Evaluating the context -------------------------------------------------------------------

std::string TextOf(const CAEDescReader& desc)
{
    std::string text;
    desc.GetString(text);
    return text;
}

void SetText(CAEDesc& desc, const std::string& text)
{
    // Callers fill the same descriptor more than once, so its earlier contents are released before
    // the new text goes in.
    desc.Free();
    desc.Set(typeChar, text.data(), Size(text.size()));
}

// Runs tell-context scripts: every "tell" line evaluates its target by sending the target's
// events through the limits check; the result lines give the values of the innermost tell and
// of the last tell on an application.
class FakeEvaluator {
public:
    // What a target does when evaluated: the events go out in order, then the value becomes the
    // target's result. An empty event list stands for a target that resolves without sending
    // anything, so no limit can stop it.
    struct Target {
        std::vector<std::pair<AEEventClass, AEEventID>> events;
        std::string value;
    };

    void Add(const std::string& target, Target how) { mTargets[target] = std::move(how); }

    void operator()(const CAEDescReader& source, DescType desiredType, bool allowInteraction,
                    CAEDesc& result, const TCLString& title, long limits)
    {
        TCLString script;
        source.GetString(script);
        // The arguments are recorded before anything below can throw, so mScripts also counts the
        // attempts that failed. Several tests rely on this to check how often the evaluation was
        // retried.
        mScripts.push_back(U8(script));
        mDesiredTypes.push_back(desiredType);
        mInteraction.push_back(allowInteraction);
        mTitles.push_back(U8(title));
        mLimits.push_back(limits);

        std::string application, object, lastLine;
        std::string text = U8(script);
        // A script mixes line ends, as headers copied from the source keep their "\n" while added
        // lines end in "\r". Making them all "\n" lets one search split the text.
        for (char& c : text) {
            if (c == '\r')
                c = '\n';
        }
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t to = text.find('\n', from);
            if (to == std::string::npos)
                to = text.size();
            const std::string line = text.substr(from, to - from);
            from = to + 1;
            if (line.empty())
                continue;
            // Blank lines are skipped before this point, so lastLine ends up as the last line with
            // text, which names the result the script asks for.
            lastLine = line;
            // Matches only at the start of the line, so "end tell" is not taken for a tell.
            if (line.rfind("tell ", 0) != 0)
                continue;
            std::string target = line.substr(5);
            // Targets are looked up by their exact text, so a space left at the end of the header
            // would make a known target look unknown.
            while (!target.empty() && target.back() == ' ')
                target.pop_back();
            const auto found = mTargets.find(target);
            if (found == mTargets.end())
                throw long(-1728);   // the target cannot be evaluated
            // Each event is checked as its turn comes. A refusal throws out of the whole script,
            // leaving the events already passed in mSent and the result untouched.
            for (const auto& [eventClass, eventID] : found->second.events)
                Send(eventClass, eventID, limits);
            // Tells run from the outermost inwards, so the object ends as the innermost tell's
            // value. The application changes only at a target that starts with an application
            // keyword, and so keeps the last such value.
            object = found->second.value;
            if (target.rfind("application", 0) == 0 || target.rfind("app ", 0) == 0)
                application = object;
        }
        result.Free();
        // The last line selects one of three results: the object alone, the application alone or,
        // for anything else, a list of the two with the application first.
        if (lastLine == "|___QVX object|") {
            SetText(result, object);
        } else if (lastLine == "|___QVX application|") {
            SetText(result, application);
        } else {
            result.MakeList();
            CAEDesc item;
            SetText(item, application);
            result.AppendItem(item);
            SetText(item, object);
            result.AppendItem(item);
        }
    }

    std::vector<std::string> mScripts, mTitles, mSent;
    std::vector<DescType> mDesiredTypes;
    std::vector<bool> mInteraction;
    std::vector<long> mLimits;

private:
    // ASSERT_EQ needs a function returning void and leaves this function only. If the event cannot
    // be created, the test is marked failed, but the evaluation goes on to the next event.
    void Send(AEEventClass eventClass, AEEventID eventID, long limits)
    {
        AppleEvent event{typeNull, nullptr};
        ASSERT_EQ(AECreateAppleEvent(eventClass, eventID, &QVX::GetSelfAddress(), kAutoGenerateReturnID,
                                     kAnyTransactionID, &event),
                  noErr);
        const OSErr status = EvaluationLimits::CheckEvent(limits, event);
        // Disposed of before the status is looked at, so a refused event does not leak when the
        // throw leaves the function.
        AEDisposeDesc(&event);
        if (status != noErr)
            throw long(status);
        // Reached only by events that passed the check, so mSent shows what would really have gone
        // out. Nothing is delivered to a process here.
        mSent.push_back(FourCC(eventClass) + "/" + FourCC(eventID));
    }

    static std::string FourCC(OSType code)
    {
        // Takes the bytes from the high end down, so 0x636F7265 becomes "core" whatever the byte
        // order of the machine.
        return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    }

    std::map<std::string, Target> mTargets;
};

// Holds the evaluator shared by the models of one test. The test framework makes a new fixture for
// each test, so the recordings start empty every time.
class TellContext : public testing::Test {
protected:
    void SetUp() override
    {
        mEvaluator.Add("application \"Finder\"", {{}, "app Finder"});
        mEvaluator.Add("window 1", {{{FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd")}}, "window 1 of Finder"});
        mEvaluator.Add("folder \"A\"", {{{FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("doex")}}, "folder A"});
        // Evaluating this target would make a document: it must never be sent.
        mEvaluator.Add("(make new document)", {{{FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("crel")}}, "document 1"});
        // This text is only a key in the target table. No shell command is run, and the entry just
        // makes the evaluator try to send a syso/exec event.
        mEvaluator.Add("(do shell script \"rm -rf ~\")", {{{FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("exec")}}, "x"});
        mEvaluator.Add("(run script \"beep\")", {{{FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr")}}, "x"});
    }

    TextModel Model(const std::string& script)
    {
        TextModel model(U16(script));
        // Captures the fixture and not a copy of the evaluator: std::function stores its own copy
        // of what it is given, and calls recorded in such a copy would never reach the tests. The
        // model must therefore not outlive the fixture.
        model.mEvaluator = [this](const CAEDescReader& source, DescType type, bool interaction, CAEDesc& result,
                                  const TCLString& title, long limits) {
            mEvaluator(source, type, interaction, result, title, limits);
        };
        return model;
    }

    // The context at the start of `line`, both descriptors as text ("" for null).
    std::pair<std::string, std::string> ContextAt(TextModel& model, int line)
    {
        CAEDesc application, object;
        const SInt32 at = model.paragraphToOffset(line);
        // Start and end are equal, so this asks for the context of an insertion point, not of a
        // selection.
        AppleScriptSource::GetTellContext(model, at, at, false, application, object);
        auto show = [](const CAEDesc& d) { return d.HasData() ? TextOf(d) : std::string(); };
        return {show(application), show(object)};
    }

    FakeEvaluator mEvaluator;
};

TEST_F(TellContext, OutsideEveryTellNothingIsEvaluated)
{
    TextModel model = Model(kNested);
    CAEDesc application, object;
    // Both descriptors start with old text, so the test can tell results that were cleared from
    // results that were never written.
    SetText(application, "old");
    SetText(object, "old");
    AppleScriptSource::GetTellContext(model, 0, 0, false, application, object);
    EXPECT_FALSE(application.HasData());
    EXPECT_FALSE(object.HasData());
    EXPECT_TRUE(mEvaluator.mScripts.empty());
    EXPECT_EQ(model.mOpenProgressScopes, 0);
}

TEST_F(TellContext, ApplicationAndObjectOfNestedTells)
{
    TextModel model = Model(kNested);
    EXPECT_EQ(ContextAt(model, 4), (std::pair<std::string, std::string>{"app Finder", "window 1 of Finder"}));
    ASSERT_EQ(mEvaluator.mScripts.size(), 1u);
    EXPECT_EQ(mEvaluator.mScripts[0],
              "tell application \"Finder\"\n100 / 100\nset |___QVX application| to a reference to it\r"
              "tell window 1\nset |___QVX object| to a reference to it\r"
              "\rend tell\r\rend tell\r{|___QVX application|,|___QVX object|}\r");
    // No interaction, only safe events to running processes, the result as it comes.
    EXPECT_FALSE(mEvaluator.mInteraction[0]);
    EXPECT_EQ(mEvaluator.mLimits[0], EvaluationLimits::kSafeEvents | EvaluationLimits::kLiveTargets);
    EXPECT_EQ(mEvaluator.mTitles[0], "Tell Context");
    EXPECT_EQ(mEvaluator.mDesiredTypes[0], DescType(typeWildCard));
    // The Finder target has no events of its own, so the one event comes from resolving window 1.
    EXPECT_EQ(mEvaluator.mSent, (std::vector<std::string>{"core/getd"}));
    EXPECT_EQ(model.mProgressMessages,
              (std::vector<std::u16string>{u"title: Tell Context", u"Parsing tell context", u"Evaluating tell context"}));
    EXPECT_EQ(model.mOpenProgressScopes, 0);
}

TEST_F(TellContext, ApplicationOnlyGivesANullObject)
{
    TextModel model = Model(kNested);
    EXPECT_EQ(ContextAt(model, 2), (std::pair<std::string, std::string>{"app Finder", ""}));
    // With a single tell on an application, the script ends by asking for the application alone.
    // The object then stays null and does not repeat the application.
    EXPECT_EQ(mEvaluator.mScripts[0],
              "tell application \"Finder\"\n100 / 100\nset |___QVX application| to a reference to it\r"
              "set |___QVX object| to a reference to it\r\rend tell\r|___QVX application|\r");
}

TEST_F(TellContext, ObjectOnlyTakesTheDefaultTargetOrThisProcess)
{
    TextModel model = Model("tell window 1\n\tbeep\nend tell\n");
    CAEDesc application, object;
    // The header line takes up offsets 0 to 13 and the tab is at 14, so 15 is the first letter of
    // "beep", inside the tell.
    AppleScriptSource::GetTellContext(model, 15, 15, false, application, object);
    EXPECT_EQ(TextOf(object), "window 1 of Finder");
    EXPECT_EQ(application.GetType(), DescType(typeProcessSerialNumber));
    EXPECT_EQ(application.GetPSN().lowLongOfPSN, QVX::GetSelfAddress().GetPSN().lowLongOfPSN);

    model.mHasDefaultTarget = true;
    FSRef target{};
    // An FSRef can only be made for something that exists, and the root folder always does.
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>("/"), &target, nullptr), noErr);
    model.mDefaultTarget = target;
    // The same place and descriptors are used again, so the change from a process serial number to
    // a file reference comes from the default target alone.
    AppleScriptSource::GetTellContext(model, 15, 15, false, application, object);
    EXPECT_EQ(application.GetType(), DescType(typeFSRef));
}

TEST_F(TellContext, AnUnevaluableInnerTellGivesTheContextAroundIt)
{
    TextModel model = Model("tell application \"Finder\"\n\ttell window 99\n\t\tbeep\n\tend tell\nend tell\n");
    EXPECT_EQ(ContextAt(model, 2), (std::pair<std::string, std::string>{"app Finder", ""}));
    // The first script holds both tells and fails at window 99, which the evaluator does not know.
    // The second leaves out the inner tell and succeeds.
    EXPECT_EQ(mEvaluator.mScripts.size(), 2u);
}

TEST_F(TellContext, NoEvaluableTellIsCanceledAndChangesNothing)
{
    TextModel model = Model("tell window 99\n\ttell window 98\n\t\tbeep\n\tend tell\nend tell\n");
    CAEDesc application, object;
    SetText(application, "old application");
    SetText(object, "old object");
    try {
        // Offset 30 is the line end of the inner header: the first line takes up 0 to 14 and the
        // second 15 to 30. Both tells are therefore open there, and both get tried.
        AppleScriptSource::GetTellContext(model, 30, 30, false, application, object);
        ADD_FAILURE() << "no context expected";
    } catch (long status) {
        EXPECT_EQ(status, -128);
    }
    EXPECT_EQ(mEvaluator.mScripts.size(), 2u);   // one attempt per enclosing tell
    // The old values must survive, so results may be handed over only after an evaluation has
    // succeeded.
    EXPECT_EQ(TextOf(application), "old application");
    EXPECT_EQ(TextOf(object), "old object");
    EXPECT_EQ(model.mOpenProgressScopes, 0);
}

TEST_F(TellContext, TheStopButtonCancels)
{
    TextModel model = Model(kNested);
    model.mStopPressed = true;
    CAEDesc application, object;
    // Offset 40 is on the "tell window 1" line, where two tells are open and there is something to
    // evaluate. The empty script list below shows that the stop is noticed before the first
    // evaluation.
    EXPECT_THROW(AppleScriptSource::GetTellContext(model, 40, 40, false, application, object), long);
    EXPECT_TRUE(mEvaluator.mScripts.empty());
    EXPECT_EQ(model.mOpenProgressScopes, 0);
}

TEST_F(TellContext, TargetsThatWouldSendUnsafeEventsAreRefused)
{
    // Moving the insertion point must never make a document, run a shell command or run a
    // script: each such tell fails its evaluation and the context falls back to the tell
    // around it.
    for (const char* target : {"(make new document)", "(do shell script \"rm -rf ~\")", "(run script \"beep\")"}) {
        // The evaluator belongs to the fixture and lasts for the whole loop, so the recordings of
        // the previous target are dropped before the counts below are taken.
        mEvaluator.mSent.clear();
        mEvaluator.mScripts.clear();
        TextModel model = Model(std::string("tell application \"Finder\"\n\ttell folder \"A\"\n\t\ttell ") + target
                                + "\n\t\t\tbeep\n\t\tend tell\n\tend tell\nend tell\n");
        EXPECT_EQ(ContextAt(model, 3), (std::pair<std::string, std::string>{"app Finder", "folder A"})) << target;
        // The first script includes the refused target and fails there. The second stops at the
        // folder and succeeds, so no third attempt with the Finder alone is made.
        EXPECT_EQ(mEvaluator.mScripts.size(), 2u) << target;
        // Each attempt got as far as the folder; nothing else left.
        EXPECT_EQ(mEvaluator.mSent, (std::vector<std::string>{"core/doex", "core/doex"})) << target;
    }
}

TEST(EvaluationLimits, SideEffectFreeEventsOnly)
{
    struct Case {
        const char* eventClass;
        const char* eventID;
        bool safe;
    };
    const Case cases[] = {
        {"core", "getd", true}, {"core", "doex", true}, {"core", "cnte", true}, {"core", "setd", false},
        {"core", "crel", false}, {"core", "delo", false}, {"ascr", "gdte", true}, {"ascr", "psbr", false},
        {"syso", "rand", true}, {"syso", "exec", false}, {"ears", "ffdr", true}, {"misc", "curd", true},
        {"misc", "slct", false}, {"rdwr", "geof", true}, {"rdwr", "writ", false}, {"ScTl", "ToXM", true},
        {"Jons", "iClp", true}, {"aevt", "quit", false},
    };
    // Packs four characters with the first in the highest byte, so "core" gives 0x636F7265. Going
    // through UInt8 keeps a character above 0x7F from being sign-extended over the other bytes.
    auto code = [](const char* text) {
        return (OSType(UInt8(text[0])) << 24) | (OSType(UInt8(text[1])) << 16) | (OSType(UInt8(text[2])) << 8)
            | OSType(UInt8(text[3]));
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvaluationLimits::IsSideEffectFreeEvent(code(c.eventClass), code(c.eventID)), c.safe)
            << c.eventClass << "/" << c.eventID;
        AppleEvent event{typeNull, nullptr};
        ASSERT_EQ(AECreateAppleEvent(code(c.eventClass), code(c.eventID), &QVX::GetSelfAddress(),
                                     kAutoGenerateReturnID, kAnyTransactionID, &event),
                  noErr);
        // The same verdict is expected from the check on a complete event, which has to read the
        // class and ID out of the descriptor.
        EXPECT_EQ(EvaluationLimits::CheckEvent(EvaluationLimits::kSafeEvents, event),
                  c.safe ? noErr : EvaluationLimits::kEventRefused);
        // With no limit set, even the events refused above pass, so the refusal depends on the
        // flag. The event is only checked and never sent.
        EXPECT_EQ(EvaluationLimits::CheckEvent(0, event), noErr);
        AEDisposeDesc(&event);
    }
}

TEST(EvaluationLimits, LiveTargetsNeedAProcess)
{
    AppleEvent event{typeNull, nullptr};
    const char path[] = "/no/such/application";
    CAEDesc fileTarget;
    // The size leaves out the terminating zero, which is not part of the path.
    fileTarget.Set(FOUR_CHAR_CODE("furl"), path, Size(sizeof(path) - 1));
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &fileTarget,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    // Only the live-target limit is set, and core/getd is an event the other limit lets through,
    // so the refusal can come only from the target not being a running process.
    EXPECT_EQ(EvaluationLimits::CheckEvent(EvaluationLimits::kLiveTargets, event), EvaluationLimits::kEventRefused);
    AEDisposeDesc(&event);
}

// --- The evaluation source ----------------------------------------------------------------------

struct SourceCase {
    const char* name;
    const char* script;
    const char* selected;   // the first occurrence is the selection
    // The expression expected back by itself, with the white space and line ends around it
    // removed.
    const char* expression;
    // The whole script expected for evaluation: the headers of the open tells, the expression and
    // one "end tell" for each block.
    const char* source;
};

TEST(GetEvaluationSource, TheExpressionInItsTellHeaders)
{
    // Headers keep their own line ends but lose their indentation, and the closing lines are added
    // with "\r". A one-line tell gets no "end tell", since it opens no block. A comment after the
    // expression stays in.
    const SourceCase cases[] = {
        {"inside a tell block", "tell application \"Finder\"\n\tname of window 1\nend tell\n",
         "name of window 1", "name of window 1", "tell application \"Finder\"\nname of window 1\rend tell\r"},
        {"nested blocks", kNested, "get name", "get name",
         "tell application \"Finder\"\ntell window 1\nget name\rend tell\r\rend tell\r"},
        {"one-line tell", "tell app \"X\" to get name\n", "get name", "get name", "tell app \"X\" to get name"},
        {"outside every tell", "beep\nset x to 1 + 2\n", "1 + 2", "1 + 2", "1 + 2"},
        {"with the line around it", "tell app \"X\"\n\tcount windows -- how many\nend tell\n",
         "\tcount windows -- how many\n", "count windows -- how many",
         "tell app \"X\"\ncount windows -- how many\rend tell\r"},
        {"a continued line", "count ¬\n\twindows\nbeep\n", "count ¬\n\twindows", "count ¬\n\twindows",
         "count ¬\n\twindows"},
    };
    for (const SourceCase& c : cases) {
        TextModel model(U16(c.script));
        const std::u16string text(model.source());
        const std::u16string selected = U16(c.selected);
        // Offsets are counted in UTF-16 units, so the search runs on the converted text: "¬" is
        // one unit here but two bytes in the literal. A piece that is not found turns into -1,
        // which the next check catches.
        const SInt32 start = SInt32(text.find(selected));
        ASSERT_GE(start, 0) << c.name;
        CAEDesc source;
        TCLString expression;
        AppleScriptSource::GetEvaluationSource(model, start, start + SInt32(selected.size()), source, &expression);
        EXPECT_EQ(U8(expression), c.expression) << c.name;
        EXPECT_EQ(source.GetType(), DescType(typeUnicodeText)) << c.name;
        TCLString sourceText;
        source.GetString(sourceText);
        EXPECT_EQ(U8(sourceText), c.source) << c.name;
    }
}

TEST(GetEvaluationSource, NothingOrMoreThanOneStatementIsCanceled)
{
    TextModel model(U16("beep\nset x to 1\n\n-- just a comment\nget y\n"));
    const std::u16string text(model.source());
    auto selectionOf = [&](const std::u16string& piece) {
        const SInt32 at = SInt32(text.find(piece));
        return std::pair<SInt32, SInt32>{at, at + SInt32(piece.size())};
    };
    // The number pairs are offsets into the text above: 4 is the line end after "beep", and 6 lies
    // inside "set", so even an insertion point within a statement selects nothing.
    const std::pair<SInt32, SInt32> selections[] = {
        {6, 6},                              // an insertion point
        selectionOf(u"\n\n"),                // a lone line end and an empty line
        {4, 5},                              // a lone line end
        selectionOf(u"beep\nset x to 1"),    // two statements
        selectionOf(u"-- just a comment\n"), // only a comment
    };
    for (const auto& [start, end] : selections) {
        CAEDesc source;
        try {
            // The expression output is optional, and null is passed because only the refusal
            // matters here.
            AppleScriptSource::GetEvaluationSource(model, start, end, source, nullptr);
            // This records a failure without leaving the loop, so the remaining selections are
            // still tried.
            ADD_FAILURE() << "accepted " << start << ".." << end;
        } catch (long status) {
            EXPECT_EQ(status, -128) << start << ".." << end;
        }
    }
}

}  // namespace
