// Refusals as a script in another process reads them: each one says in words why, whatever its
// number, and a link of a scheme the program does not take is refused and opens nothing.
#include "TellProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

class Refusals : public testsupport::TellProgram {};

TEST_F(Refusals, EachRefusalSaysWhyInWords)
{
    const std::string d = "document id " + TellOk("id of (make new document with properties {text:\"set x to (1 +\"})");
    const std::string folder = testsupport::MakeScratchFolder("refusals").string();
    TellOk("set debugging enabled of " + d + " to true");
    const std::string compileWords = "The script of “" + TellOk("name of " + d) + "” doesn’t compile.";
    struct Case {
        std::string body;
        std::string number;
        std::string words;  // what the message says, when the case shows it
    } cases[] = {
        {"save " + d + " in \"not a file\"", "(-1703)", ""},
        {"get name of documents (document 1) thru (window 1)", "(-1720)", ""},
        {"set selection of " + d + " to 3.5", "(-1703)", ""},
        // Whatever needs the script compiled says, in the same words, that it does not compile.
        {"save " + d + " in POSIX file \"" + folder + "/broken.scpt\" as compiled script", "(-1753)", compileWords},
        {"tell " + d + " to twice(4)", "(-1753)", compileWords},
        {"execute " + d, "(-1753)", compileWords},
        {"step over " + d, "(-1753)", compileWords},
        {"close " + d + " saving yes saving in POSIX file \"" + folder + "/closed.scpt\"", "(-1753)", compileWords},
        // Words of the refusal's own are kept.
        {"save " + d, "(-50)", "The 'in' parameter is required"},
    };
    for (const Case& c : cases) {
        const auto outcome = Tell(c.body);
        EXPECT_FALSE(outcome.succeeded()) << c.body;
        EXPECT_NE(outcome.error.find(c.number), std::string::npos) << c.body << ": " << outcome.error;
        EXPECT_EQ(outcome.error.find("An error of type"), std::string::npos) << c.body << ": " << outcome.error;
        EXPECT_NE(outcome.error.find(c.words), std::string::npos) << c.body << ": " << outcome.error;
    }
    // Nothing ran, and the document is still there to mend.
    EXPECT_EQ(TellOk("{debugger state of " + d + " is stopped, text of " + d + "}"), "true, set x to (1 +");
    TellOk("close " + d + " saving no");
}

// A script the program runs is refused by the program too (a resource its file, which is no
// bundle, does not have): the script's error says why.
TEST_F(Refusals, AScriptOfTheProgramReadsTheWordsOfItsRefusal)
{
    const std::string file = (testsupport::MakeScratchFolder("refused-script") / "plain.applescript").string();
    const std::string message = TellOk(
        "set d to make new document with properties {text:\"path to resource \\\"nothing here.txt\\\"\"}\n"
        "save d in POSIX file \"" + file + "\" as text script\n"
        "execute d\n"
        "repeat 300 times\n"
        "if debugger state of d is stopped then exit repeat\n"
        "delay 0.1\n"
        "end repeat\n"
        "set answer to {last error number of d, last error message of d}\n"
        "close d saving no\n"
        "answer");
    EXPECT_EQ(message, "-192, The resource was not found.");
}

// A script of the program that calls a running script document is refused in the same words as
// a script of another process.
TEST_F(Refusals, ACallToARunningDocumentReadsAlikeFromEitherSide)
{
    const std::string busy = "document id " + TellOk("id of (make new document with properties {text:\"repeat\nend repeat\"})");
    const std::string busyName = TellOk("name of " + busy);
    TellOk("execute " + busy);
    // The same request to run the busy document, from a script of the program and from here.
    const std::string call = "«event aevtoapp» «class docu» \"" + busyName + "\"";
    const std::string quotedCall = "«event aevtoapp» «class docu» \\\"" + busyName + "\\\"";
    const std::string message = TellOk(
        "set d to make new document with properties {text:\"tell current application to " + quotedCall + "\"}\n"
        "execute d\n"
        "repeat 300 times\n"
        "if debugger state of d is stopped then exit repeat\n"
        "delay 0.1\n"
        "end repeat\n"
        "set answer to {last error number of d, last error message of d}\n"
        "close d saving no\n"
        "answer");
    const auto fromOutside = Tell(call);
    TellOk("halt " + busy + "\nrepeat 300 times\nif debugger state of " + busy
           + " is stopped then exit repeat\ndelay 0.1\nend repeat\nclose " + busy + " saving no");

    const std::string words = "The script is running; it answers once it has stopped.";
    EXPECT_EQ(message, "-30002, " + words);
    EXPECT_NE(fromOutside.error.find(words), std::string::npos) << fromOutside.error;
}

// An http link handed to the program is not its own: refused with -1708 as any other scheme,
// not passed on to be opened elsewhere.
TEST_F(Refusals, ALinkOfAnotherSchemeIsRefused)
{
    const std::string documents = TellOk("count documents");
    const auto outcome = Tell("«event GURLGURL» \"http://example.com/?action=new&script=beep\"");
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_NE(outcome.error.find("(-1708)"), std::string::npos) << outcome.error;
    EXPECT_EQ(TellOk("count documents"), documents);
}

}  // namespace

