// Scripts that talk to applications, with the engine's bridge stood in for: what events the
// commands become, how references stay references until a value is wanted, how terms compile
// and print, and how the raw forms read.

#include "FakeApplications.h"

#include "engine/ApplicationObjects.h"
#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/ScriptStorage.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using namespace AppleScript;
using namespace AppleScriptTests;

namespace {

struct EventCase {
    const char* script;
    std::vector<std::string> events;
};

void ExpectEvents(const std::vector<EventCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FakeApplications applications;
        const std::string outcome = RunWithApplications(c.script, applications);
        EXPECT_EQ(outcome.rfind("error", 0), std::string::npos) << outcome;
        EXPECT_EQ(applications.sent, c.events);
    }
}

}  // namespace

TEST(ApplicationScripting, CommandsBecomeEventsWithEveryKindOfSpecifier)
{
    ExpectEvents({
        {"tell application \"TextPad\" to get text of document 1",
            {"TextPad core/getd ----:text of document 1 of application \"TextPad\""}},
        {"tell application \"TextPad\"\nget name of document \"Notes\"\nend tell",
            {"TextPad core/getd ----:name of document \"Notes\" of application \"TextPad\""}},
        {"tell application \"TextPad\" to get document id 3",
            {"TextPad core/getd ----:document id 3 of application \"TextPad\""}},
        {"tell application \"TextPad\" to get paragraphs 2 thru 3 of document 1",
            {"TextPad core/getd ----:paragraphs 2 thru 3 of document 1 of application \"TextPad\""}},
        {"tell application \"TextPad\" to get every paragraph of last document",
            {"TextPad core/getd ----:every paragraph of last document of application \"TextPad\""}},
        {"tell application \"TextPad\" to get first document",
            {"TextPad core/getd ----:first document of application \"TextPad\""}},
        {"tell application \"TextPad\" to get some paragraph of middle document",
            {"TextPad core/getd ----:some paragraph of middle document of application \"TextPad\""}},
        {"tell application \"TextPad\" to get paragraph after paragraph 1 of document 1",
            {"TextPad core/getd ----:paragraph after paragraph 1 of document 1 of application \"TextPad\""}},
        {"tell application \"TextPad\" to get paragraphs of document 1 whose it contains \"b\"",
            {"TextPad core/getd ----:every paragraph of document 1 of application \"TextPad\" whose it contains \"b\""}},
        {"tell application \"TextPad\" to get documents whose name starts with \"N\" and not (modified)",
            {"TextPad core/getd ----:every document of application \"TextPad\" whose name starts with \"N\" and not modified = true"}},
        {"tell application \"TextPad\" to get documents whose \"x\" is in text or name ≠ \"a\"",
            {"TextPad core/getd ----:every document of application \"TextPad\" whose text contains \"x\" or not name = \"a\""}},
        {"tell application \"TextPad\" to get first paragraph of document 1 whose it starts with \"a\"",
            {"TextPad core/getd ----:first paragraph of every paragraph of document 1 of application \"TextPad\" whose it starts with \"a\""}},
        {"tell application \"TextPad\" to make new document at end with properties {name:\"N\", text:\"a\"}",
            {"TextPad core/crel kocl:document insh:end of application \"TextPad\" prdt:{name:\"N\", «class ctxt»:\"a\"}"}},
        {"tell application \"TextPad\" to set text of document 1 to \"x\"",
            {"TextPad core/setd ----:text of document 1 of application \"TextPad\" data:\"x\""}},
        {"tell application \"TextPad\" to count paragraphs of document 1",
            {"TextPad core/cnte ----:every paragraph of document 1 of application \"TextPad\" kocl:paragraph"}},
        {"tell application \"TextPad\" to delete (paragraphs of document 1 whose it is \"\")",
            {"TextPad core/delo ----:every paragraph of document 1 of application \"TextPad\" whose it = \"\""}},
        {"tell application \"TextPad\" to exists document 2",
            {"TextPad core/doex ----:document 2 of application \"TextPad\""}},
        {"tell document 1 of application \"TextPad\" to close saving no",
            {"TextPad core/clos ----:document 1 of application \"TextPad\" savo:no"}},
        {"tell application \"TextPad\" to quit", {"TextPad aevt/quit"}},
        {"tell application id \"org.traceleaf.TextPad\" to get name",
            {"TextPad core/getd ----:name of application id \"org.traceleaf.TextPad\""}},
        {"tell application \"TextPad\"\nset d to document 1\nget its name\nend tell",
            {"TextPad core/getd ----:document 1 of application \"TextPad\"",
                "TextPad core/getd ----:name of application \"TextPad\""}},
        {"run application \"TextPad\"", {"TextPad aevt/oapp"}},
    });
}

TEST(ApplicationScripting, ReferencesStayReferencesUntilAValueIsWanted)
{
    FakeApplications applications;
    applications.answer = [](const EventRequest& request) -> Value {
        if (request.eventID == FOUR_CHAR_CODE("getd"))
            return Value::Text(u"got");
        return {};
    };
    EXPECT_EQ(RunWithApplications("tell application \"TextPad\"\nset r to a reference to text of document 1\nr\nend tell",
                  applications),
        "text of document 1 of application \"TextPad\"");
    EXPECT_TRUE(applications.sent.empty());
    EXPECT_EQ(RunWithApplications("tell application \"TextPad\"\nset r to a reference to text of document 1\ncontents of r\nend tell",
                  applications),
        "\"got\"");
    EXPECT_EQ(RunWithApplications("tell application \"TextPad\" to set t to (text of document 1) & \"!\"", applications),
        "\"got!\"");
}

TEST(ApplicationScripting, TermsCompileAndPrintInBothForms)
{
    FakeApplications applications;
    const char* source = "tell application \"TextPad\"\n"
                         "\tmake new document with properties {name:\"N\", text:\"a\"}\n"
                         "\tdelete (every paragraph of document 1 whose it contains \"b\")\n"
                         "\tget document id 3\n"
                         "\tclose document 1 saving no\n"
                         "end tell\n";
    EXPECT_EQ(Recompiled(source, applications), source);
    EXPECT_EQ(Recompiled(source, applications, true),
        "tell application \"TextPad\"\n"
        "\t«event corecrel» given «class kocl»:«class docu», «class prdt»:{«class pnam»:\"N\", «class ctxt»:\"a\"}\n"
        "\t«event coredelo» (every paragraph of «class docu» 1 whose it contains \"b\")\n"
        "\tget «class docu» id 3\n"
        "\t«event coreclos» «class docu» 1 given «class savo»:no\n"
        "end tell\n");
    // The raw form compiles to the same events.
    FakeApplications raw;
    EXPECT_EQ(RunWithApplications(Recompiled(source, applications, true), raw), "");
    FakeApplications plain;
    RunWithApplications(source, plain);
    EXPECT_EQ(raw.sent, plain.sent);
}

TEST(ApplicationScripting, UnknownApplicationsAndTermsFailToCompile)
{
    FakeApplications applications;
    EXPECT_EQ(RunWithApplications("tell application \"Nowhere\" to quit", applications),
        "compile error -1728: Can’t get application \"Nowhere\".");
    EXPECT_EQ(RunWithApplications("tell application \"TextPad\" to frobnicate document 1", applications),
        "compile error -2741: Expected end of line but found class name.");
}

TEST(ApplicationScripting, RawFormsCompileAndRun)
{
    ExpectEvents({
        {"tell application \"TextPad\" to «event coregetd» «class ctxt» of «class docu» 1",
            {"TextPad core/getd ----:text of document 1 of application \"TextPad\""}},
        {"tell application \"TextPad\" to get «property ctxt» of «class docu» named \"N\"",
            {"TextPad core/getd ----:text of document \"N\" of application \"TextPad\""}},
        {"tell application \"TextPad\" to «event coreclos» «class docu» 1 given «class savo»:«constant ****no  »",
            {"TextPad core/clos ----:document 1 of application \"TextPad\" savo:no"}},
        {"tell application \"TextPad\" to «event abcdefgh» {1, 2} given «class xyzw»:true",
            {"TextPad abcd/efgh ----:{1, 2} xyzw:true"}},
        {"tell application \"TextPad\" to get every «class cpar» of «class docu» id 4",
            {"TextPad core/getd ----:every paragraph of document id 4 of application \"TextPad\""}},
        {"tell application \"TextPad\" to make new «class docu» with properties {«class pnam»:\"x\"}",
            {"TextPad core/crel kocl:document prdt:{name:\"x\"}"}},
    });
    FakeApplications applications;
    EXPECT_EQ(Recompiled("tell application \"TextPad\" to «event abcdefgh» 1 given «class xyzw»:«constant ****no  »", applications),
        "tell application \"TextPad\" to «event abcdefgh» 1 given «class xyzw»:no\n");
    EXPECT_EQ(Recompiled("«class abcd»", applications), "«class abcd»\n");
    EXPECT_EQ(RunWithApplications("{«class abcd», «constant ****efgh»}", applications), "{«class abcd», «constant efgh»}");
}

TEST(ApplicationScripting, ConsideringTimeoutsRepliesAndTransactionsTravelWithTheEvent)
{
    FakeApplications applications;
    std::vector<EventRequest> requests;
    applications.answer = [&](const EventRequest& request) -> Value {
        requests.push_back(request);
        return request.eventID == FOUR_CHAR_CODE("begi") ? Value::Integer(7) : Value();
    };
    EXPECT_EQ(RunWithApplications("tell application \"TextPad\"\n"
                                  "considering case\nget name\nend considering\n"
                                  "with timeout of 2 seconds\nget name\nend timeout\n"
                                  "ignoring application responses\nquit\nend ignoring\n"
                                  "with transaction\nget name\nend transaction\n"
                                  "get name\n"
                                  "end tell",
                  applications),
        "");
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_TRUE(requests[0].considerations.caseSensitive);
    EXPECT_EQ(requests[0].timeoutTicks, kDefaultTimeoutTicks);
    EXPECT_FALSE(requests[1].considerations.caseSensitive);
    EXPECT_EQ(requests[1].timeoutTicks, 120);
    EXPECT_FALSE(requests[2].wantsReply);
    EXPECT_EQ(applications.sent[3], "TextPad misc/begi");
    EXPECT_EQ(requests[4].transactionID, 7);
    EXPECT_EQ(applications.sent[5], "TextPad misc/endt");
    EXPECT_EQ(requests[5].transactionID, 7);
    EXPECT_EQ(requests[6].transactionID, 0);
    EXPECT_TRUE(requests[6].wantsReply);
}

TEST(ApplicationScripting, ApplicationValuesAndTheCurrentApplication)
{
    FakeApplications applications;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"application \"TextPad\"", "application \"TextPad\""},
        {"application id \"org.traceleaf.TextPad\"", "application id \"org.traceleaf.TextPad\""},
        {"application id \"TxPd\"", "application id \"TxPd\""},
        {"current application", "current application"},
        {"tell application \"TextPad\" to it", "application \"TextPad\""},
        {"tell application \"TextPad\" to document 1's name", ""},
        {"application \"TextPad\" = application \"TextPad\"", "true"},
        {"tell application \"TextPad\" to a reference to every document whose name is \"a\"",
            "every document of application \"TextPad\" whose name = \"a\""},
        {"tell application \"TextPad\" to a reference to before paragraph 2 of document 1",
            "before paragraph 2 of document 1 of application \"TextPad\""},
    };
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(RunWithApplications(script, applications), expected);
    }
}

TEST(ApplicationScripting, PostfixExistsAndUsingTermsFrom)
{
    ExpectEvents({
        {"tell application \"TextPad\"\nset e to (document 2 exists)\nend tell",
            {"TextPad core/doex ----:document 2 of application \"TextPad\""}},
        {"set a to application \"TextPad\"\nusing terms from application \"TextPad\"\ntell a to get text of document 1\nend using terms from",
            {"TextPad core/getd ----:text of document 1 of application \"TextPad\""}},
    });
    FakeApplications applications;
    EXPECT_EQ(Recompiled("tell application \"TextPad\" to document 1 exists", applications),
        "tell application \"TextPad\" to exists document 1\n");
    EXPECT_EQ(Recompiled("using terms from application \"TextPad\"\nget paragraphs of text of document 1\nend using terms from",
                  applications),
        "using terms from application \"TextPad\"\n\tget paragraphs of text of document 1\nend using terms from\n");
}

TEST(ApplicationScripting, ApplicationObjectsSurviveStoring)
{
    FakeApplications applications;
    auto program = CompileSource(u"property a : application \"TextPad\"\n"
                                 u"property r : missing value\n"
                                 u"tell application \"TextPad\" to set r to a reference to (paragraphs of document id 3 whose it contains \"x\")",
        &applications);
    Interpreter interpreter;
    interpreter.setApplicationBridge(&applications);
    auto script = interpreter.load(program);
    interpreter.run(script);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(StoreScript(script, false, bytes), noErr);
    Interpreter other;
    LoadedScript loaded;
    ASSERT_EQ(LoadScript(bytes, other, loaded), noErr);
    EXPECT_EQ(ToUtf8(DisplayValue(loaded.script->ownProperty(u"a")->value)), "application \"TextPad\"");
    EXPECT_EQ(ToUtf8(DisplayValue(loaded.script->ownProperty(u"r")->value)),
        "every paragraph of document id 3 of application \"TextPad\" whose it contains \"x\"");
}

TEST(ApplicationScripting, PropertiesOfSeveralWordsFromTheAdditionsReadAnywhere)
{
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"set r to {button returned:\"OK\", gave up:true}\n{button returned of r, gave up of r}", "{\"OK\", true}"},
        {"text returned of {text returned:\"x\"}", "\"x\""},
        {"set {text returned:t, button returned:b} to {button returned:\"OK\", text returned:\"x\"}\n{t, b}",
            "{\"x\", \"OK\"}"},
        {"{text returned, button returned} of {text returned:\"x\", button returned:\"OK\"}", "{\"x\", \"OK\"}"},
        {"set r to {gave up:false}\ntell r to get gave up", "false"},
        // The container is worked out once for all the properties.
        {"property n : 0\non reply()\nset n to n + 1\nreturn {text returned:\"x\", gave up:false}\nend reply\n"
         "{{gave up, text returned} of reply(), n}",
            "{{false, \"x\"}, 1}"},
        {"try\n{text returned, gave up} of {text returned:\"x\"}\non error number n\nn\nend try", "-1728"},
        // A constant of several words is not read as a class-prefixed literal.
        {"class of item 1 of {File servers, Web servers}", "constant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FakeApplications applications;
        EXPECT_EQ(RunWithApplications(c.script, applications), c.expected);
    }
    FakeApplications applications;
    const char* source = "set r to {button returned:\"OK\", text returned:\"x\"}\n"
                         "set {a, b} to {text returned, button returned} of r\n"
                         "mount volume \"share\" as user name \"me\"\n";
    EXPECT_EQ(Recompiled(source, applications), source);
}
