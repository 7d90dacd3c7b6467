// The program's windows driven from another process: their kinds, names, ids, bounds and
// states, the script window's toolbar, a dictionary window's search, closing a window, and the
// refusals.
#include "TellProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class WindowScripting : public testsupport::TellProgram {};

// A small dictionary that opens in a dictionary window.
const char kGadgetsDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Gadgets Terminology">
  <suite name="Gadgets Suite" code="GdGt" description="Gadgets and their parts.">
    <class name="gadget" code="GdGa" description="A frobbing gadget.">
      <property name="spin" code="GdSp" type="integer" description="How fast it frobs."/>
    </class>
    <command name="frob" code="GdGtFrob" description="Frob a gadget."/>
  </suite>
</dictionary>
)";

TEST_F(WindowScripting, ScriptWindowsAnswerTheirPropertiesAndTakeBoundsAndToolbar)
{
    const std::string id = TellOk("id of (make new document with properties {text:\"1\"})");
    const std::string d = "document id " + id;
    // The new document's window is the front window.
    struct Case {
        std::string expression;
        std::string expected;
    } cases[] = {
        {"class of window 1 is script window", "true"},
        {"name of window 1 is name of " + d, "true"},
        {"(script document of window 1) is " + d, "true"},
        {"index of window 1", "1"},
        {"(id of window 1) is (id of script window 1)", "true"},
        {"name of window (name of window 1) is name of " + d, "true"},
        {"{visible, zoomed, miniaturized} of window 1", "true, false, false"},
        {"(count script windows) > 0", "true"},
        {"{exists window 1, exists window 999, exists dictionary window 1}", "true, false, false"},
        {"(get window 1) is (get window id (id of window 1))", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;

    EXPECT_EQ(TellOk("set bounds of window 1 to {40, 60, 640, 460}\nbounds of window 1"), "40, 60, 640, 460");
    EXPECT_EQ(TellOk("set toolbar visible of window 1 to false\ntoolbar visible of window 1"), "false");
    EXPECT_EQ(TellOk("set toolbar visible of window 1 to true\ntoolbar visible of window 1"), "true");

    // Closing the window (not asking, as 'saving no') closes the document.
    const std::string before = TellOk("count documents");
    TellOk("close window 1 saving no");
    EXPECT_EQ(TellOk("exists " + d), "false");
    EXPECT_EQ(std::stoi(TellOk("count documents")), std::stoi(before) - 1);

    // Saving yes saves the window's document in the file given, then closes it; without a file
    // it is refused as for the document, and the window stays.
    const std::string path = (testsupport::MakeScratchFolder("window-save") / "saved.applescript").string();
    const std::string e = "document id " + TellOk("id of (make new document with properties {text:\"6 * 7\"})");
    ExpectRefused("close window 1 saving yes", "(-50)");
    EXPECT_EQ(TellOk("exists " + e), "true");
    TellOk("close window 1 saving yes saving in POSIX file \"" + path + "\"");
    EXPECT_EQ(TellOk("exists " + e), "false");
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The windows of the application are those a user works in: the sheet a failed run leaves on
// its script window is no window of its own, and the script window stays window 1.
TEST_F(WindowScripting, ASheetIsNoWindowOfTheApplication)
{
    const std::string id = TellOk("set d to make new document with properties {text:\"error number 5\"}\nexecute d\n"
                                  "repeat 300 times\nif debugger state of d is stopped then exit repeat\ndelay 0.1\n"
                                  "end repeat\nid of d");
    const std::string d = "document id " + id;
    ASSERT_EQ(TellOk("last error number of " + d), "5");
    EXPECT_EQ(TellOk("(id of window 1) is (id of document window of " + d + ")"), "true");
    EXPECT_EQ(TellOk("name of window 1 is name of " + d), "true");
    EXPECT_EQ(TellOk("count (every window whose name is \"\")"), "0");
    TellOk("close " + d + " saving no");
}

// A dictionary window's search string searches as the search field does; the search options
// travel as a list of codes.
TEST_F(WindowScripting, DictionaryWindowSearchesForTheStringAScriptSets)
{
    const std::filesystem::path file = testsupport::MakeScratchFolder("dictionary") / "Gadgets.sdef";
    std::ofstream(file) << kGadgetsDictionary;
    TellOk("open POSIX file \"" + file.string() + "\"");
    TellOk("repeat 100 times\nif (count dictionary windows) > 0 then exit repeat\ndelay 0.1\nend repeat");
    const std::string w = "dictionary window 1";
    EXPECT_EQ(TellOk("{class of " + w + " is dictionary window, POSIX path of (get dictionary file of " + w + ")}"),
              "true, " + file.string());
    EXPECT_EQ(TellOk("{search string of " + w + ", search results visible of " + w + "}"), ", false");
    EXPECT_EQ(TellOk("set search string of " + w + " to \"frob\"\n"
                     "{search string of " + w + ", search results visible of " + w + "}"),
              "frob, true");
    ExpectRefused("set search string of " + w + " to 3.5", "(-1703)");
    EXPECT_EQ(TellOk("search string of " + w), "frob");

    struct Case {
        const char* set;
        const char* readBack;
    } options[] = {
        {"{}", "{}"},
        {"{search names}", "{search names}"},
        {"{search codes, search suites, search names}", "{search suites, search names, search codes}"},
    };
    for (const Case& c : options)
        EXPECT_EQ(TellOk("set search options of " + w + " to " + c.set + "\n(search options of " + w + ") is " + c.readBack), "true")
            << c.set;

    EXPECT_EQ(TellOk("set show AE codes of " + w + " to true\nset text scale of " + w + " to 1.5\n"
                     "{show AE codes of " + w + ", text scale of " + w + "}"),
              "true, 1.5");
    // The diagram and its hierarchy; the explorer is not offered for a dictionary file, and a
    // code the window does not know changes nothing.
    EXPECT_EQ(TellOk("set showing diagram of " + w + " to true\n"
                     "set dictionary hierarchy of " + w + " to inheritance\n"
                     "set dictionary view of " + w + " to dictionary\n"
                     "set dictionary hierarchy of " + w + " to search names\n"
                     "{showing diagram of " + w + ", dictionary hierarchy of " + w + " is inheritance, "
                     "dictionary view of " + w + " is dictionary}"),
              "true, true, true");
    // A dictionary file has no live objects: asking for the explorer is refused in words, as
    // the window's Explorer button is disabled, and the window stays on the dictionary.
    ExpectRefused("set dictionary view of " + w + " to explorer", "(-10003)", "cannot show the explorer");
    EXPECT_EQ(TellOk("dictionary view of " + w + " is dictionary"), "true");
    TellOk("close " + w);
    EXPECT_EQ(TellOk("count dictionary windows"), "0");
}

// An application's dictionary window switches to the explorer and back as its Explorer and
// Dictionary buttons do.
TEST_F(WindowScripting, AnApplicationsDictionaryWindowSwitchesBetweenDictionaryAndExplorer)
{
    TellOk("open POSIX file \"" TEXTPAD_BUNDLE "\"");
    TellOk("repeat 100 times\nif (count dictionary windows) > 0 then exit repeat\ndelay 0.1\nend repeat");
    const std::string w = "dictionary window 1";
    EXPECT_EQ(TellOk("name of " + w), "TextPad");
    EXPECT_EQ(TellOk("set dictionary view of " + w + " to explorer\ndictionary view of " + w + " is explorer"), "true");
    EXPECT_EQ(TellOk("set dictionary view of " + w + " to dictionary\ndictionary view of " + w + " is dictionary"),
              "true");
    TellOk("close " + w);
    EXPECT_EQ(TellOk("count dictionary windows"), "0");
}

// The scripting additions window is a dictionary window too: every element list of a class
// holds the windows of the classes that inherit from it.
TEST_F(WindowScripting, TheScriptingAdditionsWindowIsAmongTheDictionaryWindows)
{
    const std::filesystem::path file = testsupport::MakeScratchFolder("additions") / "Gadgets.sdef";
    std::ofstream(file) << kGadgetsDictionary;
    TellOk("open POSIX file \"" + file.string() + "\"");
    TellOk("repeat 100 times\nif (count dictionary windows) > 0 then exit repeat\ndelay 0.1\nend repeat");
    TellOk("open scripting additions");
    struct Case {
        std::string expression;
        std::string expected;
    } cases[] = {
        {"{count dictionary windows, count scripting additions windows}", "2, 1"},
        {"(id of additions window) is in (id of every dictionary window)", "true"},
        {"(id of dictionary window id (id of additions window)) is (id of additions window)", "true"},
        {"(id of dictionary window 1) is (id of additions window)", "true"},
        {"class of dictionary window \"Gadgets.sdef\" is dictionary window", "true"},
        {"count (every dictionary window whose class is scripting additions window)", "1"},
        {"(count script windows) + (count dictionary windows) + (count viewer windows) + (count event log windows) "
         "≤ (count windows)",
         "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;

    // It answers every property of a dictionary window: it shows the dictionary, never a
    // diagram or the explorer, and says so when a script asks for them.
    const Case views[] = {
        {"(dictionary view of every dictionary window) = {dictionary, dictionary}", "true"},
        {"(showing diagram of every dictionary window) = {false, false}", "true"},
        {"dictionary hierarchy of additions window is missing value", "true"},
        {"set showing diagram of additions window to false\nset dictionary view of additions window to dictionary\n"
         "{showing diagram of additions window, dictionary view of additions window is dictionary}",
         "false, true"},
    };
    for (const Case& c : views)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;
    ExpectRefused("set dictionary view of additions window to explorer", "(-10003)", "no live objects to explore");
    ExpectRefused("set showing diagram of additions window to true", "(-10003)", "has no class diagram");
    ExpectRefused("set dictionary hierarchy of every dictionary window to inheritance", "(-10003)");
    TellOk("close scripting additions window 1\nclose dictionary window \"Gadgets.sdef\"");
    EXPECT_EQ(TellOk("count dictionary windows"), "0");
}

// The event log window: hidden until a script (or the user) opens it; it shows one
// document's log at a time, with that log's level and format.
TEST_F(WindowScripting, TheEventLogWindowOpensOnADocumentsLogAndTakesItsSettings)
{
    const std::string d = "document id " + TellOk("id of (make new document with properties {text:\"1\"})");
    const std::string e = "document id " + TellOk("id of (make new document with properties {text:\"2\"})");
    // Made with the documents' windows but not shown, the log is no element yet.
    EXPECT_EQ(TellOk("count event log windows"), "0");
    const std::string made = TellOk("make new event log window with data " + d);
    EXPECT_NE(made.find("event log window id"), std::string::npos) << made;
    const std::string w = "event log window 1";

    struct Case {
        std::string expression;
        std::string expected;
    } cases[] = {
        {"{count event log windows, class of " + w + " is event log window, visible of " + w + "}", "1, true, true"},
        {"{(event log document of " + w + ") is " + d + ", (event log container of " + w + ") is " + d + "}",
         "true, true"},
        {"set event log document of " + w + " to " + e + "\n(event log document of " + w + ") is " + e, "true"},
        {"set event log logging of " + w + " to logging comments\n(event log logging of " + w + ") is logging comments",
         "true"},
        {"set event log format of " + w + " to printed format\n(event log format of " + w + ") is printed format", "true"},
        // A code the log does not know changes nothing.
        {"set event log format of " + w + " to search names\n(event log format of " + w + ") is printed format", "true"},
        {"set toolbar visible of " + w + " to false\ntoolbar visible of " + w, "false"},
        {"set wrap lines of " + w + " to false\nset pretty print of " + w + " to true\n{wrap lines, pretty print} of " + w,
         "false, true"},
        {"set wrap lines of " + w + " to true\nwrap lines of " + w, "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;
    // Back on the first document's tab, its own settings.
    EXPECT_EQ(TellOk("set event log document of " + w + " to " + d + "\n(event log logging of " + w +
                     ") is logging comments"),
              "false");

    ExpectRefused("set event log container of " + w + " to " + d, "(-10003)");
    ExpectRefused("set event log document of " + w + " to \"notes\"", "(-1703)");
    ExpectRefused("set event log document of " + w + " to window 1", "(-1703)");
    EXPECT_EQ(TellOk("(event log document of " + w + ") is " + d), "true");

    // Hidden, it drops out of the window lists again.
    const std::string windows = TellOk("count windows");
    TellOk("set visible of " + w + " to false");
    EXPECT_EQ(TellOk("count event log windows"), "0");
    EXPECT_EQ(std::stoi(TellOk("count windows")), std::stoi(windows) - 1);
    TellOk("close " + d + " saving no\nclose " + e + " saving no");
}

// A viewer window of a document's result: its container is the document, its contents the
// value, its display format and options those of its value view; a viewer of a script
// without a result shows nothing.
TEST_F(WindowScripting, AViewerWindowAnswersItsDocumentAndTheValueItShows)
{
    const std::string d =
        "document id " + TellOk("id of (make new document with properties {text:\"{6 * 7, \\\"seven\\\"}\"})");
    TellOk("execute " + d + "\nrepeat 300 times\nif debugger state of " + d +
           " is stopped then exit repeat\ndelay 0.1\nend repeat");
    const std::string before = TellOk("count viewer windows");
    const std::string made = TellOk("make new viewer window with data " + d);
    EXPECT_NE(made.find("viewer window id"), std::string::npos) << made;
    EXPECT_EQ(std::stoi(TellOk("count viewer windows")), std::stoi(before) + 1);
    const std::string w = "viewer window 1";
    EXPECT_EQ(TellOk("{class of " + w + " is viewer window, (viewer container of " + w + ") is " + d + "}"),
              "true, true");
    EXPECT_EQ(TellOk("viewer contents of " + w), "42, seven");
    ExpectRefused("set viewer contents of " + w + " to 1", "(-10003)");
    ExpectRefused("set viewer container of " + w + " to " + d, "(-10003)");

    // The display format and the view options are the value view's; a code the viewer does
    // not know changes nothing, and the value shown stays the same in every form.
    const std::string f = "viewer display format of " + w;
    struct Case {
        std::string script;
        std::string expected;
    } cases[] = {
        {"(" + f + ") is best format", "true"},
        {"set " + f + " to printed format\n(" + f + ") is printed format", "true"},
        {"set " + f + " to source format\n(" + f + ") is source format", "true"},
        {"set " + f + " to search names\n(" + f + ") is source format", "true"},
        {"set " + f + " to logging comments\n(" + f + ") is source format", "true"},
        {"viewer contents of " + w, "42, seven"},
        {"set " + f + " to best format\n(" + f + ") is best format", "true"},
        {"set pretty print of " + w + " to false\nset wrap lines of " + w + " to false\n"
         "set show spaces of " + w + " to true\nset show invisibles of " + w + " to true\n"
         "set show tab stops of " + w + " to true\n"
         "{pretty print, wrap lines, show spaces, show invisibles, show tab stops} of " + w,
         "false, false, true, true, true"},
        {"set pretty print of " + w + " to true\nset show spaces of " + w + " to false\n"
         "{pretty print, show spaces} of " + w,
         "true, false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.script), c.expected) << c.script;
    TellOk("close " + w);

    const std::string fresh = "document id " + TellOk("id of (make new document with properties {text:\"1\"})");
    TellOk("make new viewer window with data " + fresh);
    EXPECT_EQ(TellOk("(viewer contents of viewer window 1) is missing value"), "true");
    ExpectRefused("make new viewer window", "(-1715)");
    TellOk("close viewer window 1\nclose " + fresh + " saving no\nclose " + d + " saving no");
}

TEST_F(WindowScripting, RefusalsLeaveTheWindowAsItWas)
{
    const std::string d = "document id " + TellOk("id of (make new document with properties {text:\"1\"})");
    TellOk("set bounds of window 1 to {10, 20, 410, 320}");
    struct Case {
        std::string body;
        const char* number;
    } cases[] = {
        {"set name of window 1 to \"other\"", "(-10003)"},
        {"set class of window 1 to window", "(-10003)"},
        {"set script document of window 1 to " + d, "(-10003)"},
        {"set bounds of window 1 to \"wide\"", "(-1703)"},
        {"set bounds of window 1 to {1, 2, 3}", "(-1703)"},
        {"set bounds of window 1 to {100, 100, 50, 200}", "(-1703)"},
        {"set toolbar visible of window 1 to {1}", "(-1703)"},
        {"get search string of window 1", "(-1728)"},
        {"get name of window 999", "(-17"},
        {"get name of dictionary window 1", "(-17"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.body, c.number);
    EXPECT_EQ(TellOk("bounds of window 1"), "10, 20, 410, 320");

    // A running script's window stays open.
    TellOk("set text of " + d + " to \"repeat\" & linefeed & \"end repeat\"\nexecute " + d);
    ExpectRefused("close window 1 saving no", "(-30002)", "Cannot close a running script.");
    EXPECT_EQ(TellOk("exists " + d), "true");
    TellOk("halt " + d + "\nrepeat 300 times\ntry\nclose " + d + " saving no\nexit repeat\nend try\ndelay 0.1\nend repeat");
}

}  // namespace

// The log and a viewer reached as plain windows (by name, by a test) still stand for the
// documents their properties hold: a script asks for the document's own properties through them.
TEST_F(WindowScripting, TheLogAndViewerReachedAsWindowsLeadToTheirDocuments)
{
    const std::string d =
        "document id " + TellOk("id of (make new document with properties {text:\"6 * 7\"})");
    TellOk("execute " + d + "\nrepeat 300 times\nif debugger state of " + d +
           " is stopped then exit repeat\ndelay 0.1\nend repeat");
    const std::string name = TellOk("name of " + d);
    TellOk("make new event log window with data " + d);
    EXPECT_EQ(TellOk("name of event log document of window \"Apple Event Log\""), name);
    EXPECT_EQ(TellOk("name of event log container of window \"Apple Event Log\""), name);
    EXPECT_EQ(TellOk("(debugger state of event log document of window \"Apple Event Log\") is stopped"), "true");
    TellOk("make new viewer window with data " + d);
    const std::string viewer = TellOk("name of viewer window 1");
    EXPECT_EQ(TellOk("name of viewer container of window \"" + viewer + "\""), name);
    EXPECT_EQ(TellOk("(text of viewer container of (first window whose name is \"" + viewer + "\")) is text of " + d),
              "true");
    TellOk("close viewer window 1\nset visible of event log window 1 to false\nclose " + d + " saving no");
}
