// The reference forms of the program's objects sent from another process: ranges of every
// element class with every kind of boundary, properties that hold objects as containers and
// inside whose tests, and the pieces of a source text that lie before or after another.
#include "TellProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

class ReferenceForms : public testsupport::TellProgram {};

// A small dictionary that opens in a dictionary window.
const char kGadgetsDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Gadgets Terminology">
  <suite name="Gadgets Suite" code="GdGt" description="Gadgets and their parts.">
    <class name="gadget" code="GdGa" description="A frobbing gadget."/>
  </suite>
</dictionary>
)";

struct Case {
    std::string expression;
    std::string expected;
};

// Documents saved as a, b and c (c in front), each with a viewer of its result, the event log,
// a dictionary window and the scripting additions' window.
void OpenEveryKindOfWindow(const std::function<std::string(const std::string&)>& tellOk)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("references");
    const std::filesystem::path gadgets = folder / "Gadgets.sdef";
    std::ofstream(gadgets) << kGadgetsDictionary;
    std::string script = "make new event log window with data (make new document)\nclose every document saving no\n";
    for (const char* name : {"a", "b", "c"}) {
        script += std::string("set d to make new document with properties {text:\"\\\"") + name + "\\\"\"}\n"
                  "save d in POSIX file \"" + (folder / (std::string(name) + ".applescript")).string() +
                  "\" as text script\nexecute d\n"
                  "repeat 300 times\nif debugger state of d is stopped then exit repeat\ndelay 0.1\nend repeat\n"
                  "make new viewer window with data d\n";
    }
    script += "open POSIX file \"" + gadgets.string() + "\"\n"
              "repeat 100 times\nif (count dictionary windows) > 0 then exit repeat\ndelay 0.1\nend repeat\n"
              "open scripting additions\nopen event log";
    tellOk(script);
}

TEST_F(ReferenceForms, EveryElementClassAnswersRangesBoundedByIndexesObjectsAndNames)
{
    OpenEveryKindOfWindow(TellOk);
    ASSERT_EQ(TellOk("{count documents, count viewer windows, count dictionary windows, "
                     "count scripting additions windows, count event log windows, (count windows) ≥ 9}"),
              "3, 3, 2, 1, 1, true");

    // For each class, `plural first thru last` as indexes is what the other boundaries must name:
    // the elements themselves, their names as texts, and elements named by name.
    const struct {
        std::string singular, plural, key;
        int first, last;
    } classes[] = {
        {"document", "documents", "id", 3, 1},
        {"window", "windows", "id", 2, 4},
        {"window", "windows", "id", -1, 1},
        {"script window", "script windows", "id", 1, 3},
        {"viewer window", "viewer windows", "id", 2, 3},
        {"dictionary window", "dictionary windows", "id", 1, 1},
        {"event log window", "event log windows", "id", 1, 1},
        {"scripting additions window", "scripting additions windows", "id", 1, 1},
        {"source style", "source styles", "name", 2, 5},
        {"language", "languages", "name", 1, -1},
    };
    for (const auto& c : classes) {
        const std::string first = c.singular + " " + std::to_string(c.first);
        const std::string last = c.singular + " " + std::to_string(c.last);
        const std::string answer = c.key + " of " + c.plural + " " + std::to_string(c.first) + " thru " +
                                   std::to_string(c.last);
        const std::string script =
            "set answer to " + answer + "\n"
            "set firstName to name of " + first + "\nset lastName to name of " + last + "\n"
            "{(" + c.key + " of " + c.plural + " (" + first + ") thru (" + last + ")) = answer, "
            "(" + c.key + " of " + c.plural + " firstName thru lastName) = answer, "
            "(" + c.key + " of " + c.plural + " (" + c.singular + " firstName) thru (" + c.singular +
            " lastName)) = answer, (count answer) > 0}";
        EXPECT_EQ(TellOk(script), "true, true, true, true") << script;
    }

    // Documents by the names of their files, and windows bounded by windows of a kind: the
    // windows between them.
    const Case cases[] = {
        {"name of documents \"b.applescript\" thru \"a.applescript\"", "b.applescript, a.applescript"},
        {"name of documents (document \"c.applescript\") thru \"b.applescript\"", "c.applescript, b.applescript"},
        {"(id of windows (script window 1) thru (event log window 1)) = "
         "(id of windows (index of script window 1) thru (index of event log window 1))",
         "true"},
        {"(id of windows (viewer window -1) thru (dictionary window 1)) = "
         "(id of windows (index of viewer window -1) thru (index of dictionary window 1))",
         "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;

    // A name no element has, and a boundary that is none of the elements.
    ExpectRefused("documents \"a.applescript\" thru \"z.applescript\"", "(-1728)");
    ExpectRefused("windows (window 1) thru (window \"no such window\")", "(-1728)");
    ExpectRefused("windows (source style 1) thru (window 2)", "(-1720)");
    ExpectRefused("id of script windows (window 1) thru (dictionary window 1)", "(-1720)");
    TellOk("close every document saving no");
}

// An element before or after an element of another kind is the nearest element of the asked
// kind in window order; none is -1728. Every element class answers exists, and a document's
// id is its window's.
TEST_F(ReferenceForms, NeighboursOfAnotherKindExistsAndIDs)
{
    OpenEveryKindOfWindow(TellOk);
    const struct {
        std::string asked, plural, base;
        bool after;
    } neighbours[] = {
        {"script window", "script windows", "window 1", true},
        {"window", "windows", "dictionary window 1", false},
        {"viewer window", "viewer windows", "script window 1", false},
        {"viewer window", "viewer windows", "script window 1", true},
        {"script window", "script windows", "event log window 1", true},
        {"event log window", "event log windows", "viewer window -1", false},
        {"scripting additions window", "scripting additions windows", "window 1", true},
        {"dictionary window", "dictionary windows", "script window -1", true},
    };
    for (const auto& n : neighbours) {
        // What the asked element must be, found from the indexes of the windows.
        const std::string expected =
            "set b to index of (" + n.base + ")\nset ids to id of every " + n.asked + "\n"
            "set places to index of every " + n.asked + "\nset expected to -1728\n"
            "repeat with k from 1 to count places\n" +
            (n.after ? "if item k of places > b then\nset expected to item k of ids\nexit repeat\nend if\n"
                     : "if item k of places < b then set expected to item k of ids\n") +
            "end repeat\n";
        const std::string script = expected + "try\nset answer to id of " + n.asked + (n.after ? " after " : " before ") +
                                   n.base + "\non error number e\nset answer to e\nend try\nanswer = expected";
        EXPECT_EQ(TellOk(script), "true") << script;
    }
    EXPECT_EQ(TellOk("(name of script window after window 1) = (name of script window 1)"), "true");
    ExpectRefused("id of script window before window 1", "(-1728)");
    ExpectRefused("document after window 1", "(-1728)");
    ExpectRefused("id of viewer window after window -1", "(-1728)");

    const Case cases[] = {
        {"{exists source style 1, exists source style 8, exists source style 9}", "true, true, false"},
        {"{exists language 1, exists language \"AppleScript\", exists language \"No Such Language\"}",
         "true, true, false"},
        {"{exists window 1, exists (script window 1), exists viewer window 1, exists event log window 1, "
         "exists dictionary window 1, exists scripting additions window 1, exists dictionary window 99}",
         "true, true, true, true, true, true, false"},
        {"{exists document 1, exists document \"a.applescript\", exists document \"z.applescript\"}",
         "true, true, false"},
        {"{exists paragraph 1 of text of document 1, exists paragraph 99 of text of document 1}", "true, false"},
        // A property exists while its object does and it has a value.
        {"{exists selection of document 1, exists document window of document 1, exists name of source style 1, "
         "exists name of document \"z.applescript\", exists document window of document \"z.applescript\", "
         "exists last error range of document 1, exists name of every document, "
         "exists name of (every document whose name is \"z.applescript\")}",
         "true, true, true, false, false, false, true, false"},
        {"(id of document \"b.applescript\") = (id of document window of document \"b.applescript\")", "true"},
        {"name of document id (id of document window of document \"c.applescript\")", "c.applescript"},
        {"(id of every document) = (id of document window of every document)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;
    TellOk("close every document saving no");
}

// A class or property whose name begins with a word of the language ("script window",
// "script language", "log window") is written as plainly as any other: after a command, at the start of a
// statement, and in a close.
TEST_F(ReferenceForms, TermsNamedWithAKeywordNeedNoParentheses)
{
    TellOk("make new event log window with data (make new document)\nclose every document saving no\n"
           "make new document");
    const Case cases[] = {
        {"exists script window 1", "true"},
        {"exists script window 99", "false"},
        {"script window 1 exists", "true"},
        {"script window 1\n(class of result) is script window", "true"},
        {"count script window 1", "1"},
        {"script language of document 1 is language \"AppleScript\"", "true"},
        {"exists script document of script window 1", "true"},
        {"last error number of document 1\nresult is missing value", "true"},
        {"log window\nclass of result is event log window", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;
    ExpectRefused("close script window 99 saving no", "(-1728)");
    TellOk("close script window 1 saving no");
    EXPECT_EQ(TellOk("exists script window 1"), "false");
}

// The application's own properties exist while they have a value: a window while it is shown,
// a folder of the support folder while it is there.
TEST_F(ReferenceForms, TheApplicationsPropertiesExistWhileTheyHaveAValue)
{
    EXPECT_EQ(TellOk("{exists scripts folder, exists editor background color, exists name}"), "true, true, true");
    EXPECT_EQ(TellOk("open event log\nexists log window"), "true");
    EXPECT_EQ(TellOk("close (get log window)\nexists log window"), "false");

    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const std::filesystem::path clippings = std::filesystem::path(data) / "Traceleaf" / "Clippings";
    const std::filesystem::path aside = clippings.parent_path() / "Clippings aside";
    ASSERT_TRUE(std::filesystem::is_directory(clippings));
    std::filesystem::rename(clippings, aside);
    EXPECT_EQ(TellOk("exists clippings folder"), "false");
    std::filesystem::rename(aside, clippings);
    EXPECT_EQ(TellOk("exists clippings folder"), "true");
}

// Properties whose value is one of the program's objects: a container in one reference, and
// inside whose tests both a container and an object compared with others.
TEST_F(ReferenceForms, PropertiesThatHoldObjectsReachThroughInWhoseTestsAndReferences)
{
    // The event log keeps a window open while the documents close.
    EXPECT_EQ(TellOk("make new event log window with data (make new document)\nclose every document saving no\n"
                     "set d to make new document with properties {text:\"6 * 7\"}\n"
                     "set p to make new document with properties {text:\"1\"}\n"
                     "make new document with properties {text:\"2\"}\n"
                     "set parent script of d to p\nexecute d\n"
                     "repeat 300 times\nif debugger state of d is stopped then exit repeat\ndelay 0.1\nend repeat\n"
                     "make new viewer window with data d\n"
                     "{name of viewer container of viewer window 1 is name of d, "
                     "paragraph 1 of text of viewer container of viewer window 1, (viewer container of viewer window 1) is d}"),
              "true, 6 * 7, true");

    const Case cases[] = {
        {"(count (every document whose name of script language is \"AppleScript\")) = (count documents)", "true"},
        {"count (every document whose name of script language is \"JavaScript\")", "0"},
        {"(count (every document whose script language is language \"AppleScript\")) = (count documents)", "true"},
        {"(count (every document whose script language is language 1)) = "
         "(count (every document whose id of script language is id of language 1))",
         "true"},
        {"(name of every document whose parent script is document 2) = {name of document 3}", "true"},
        {"(name of every document whose name of parent script is name of document 2) = {name of document 3}", "true"},
        {"count (every document whose parent script is missing value)", "2"},
        {"count (every document whose parent script is not missing value)", "1"},
        {"(id of every window whose name of script document is name of document 1) = "
         "{id of document window of document 1}",
         "true"},
        {"(id of every script window whose script document is document 2) = {id of document window of document 2}",
         "true"},
        {"count (every viewer window whose viewer container is document 3)", "1"},
        {"count (every viewer window whose name of viewer container is name of document 3)", "1"},
        {"count (every document whose script language is \"AppleScript\")", "0"},
        {"(name of every document whose last result is 42) = {name of document 3}", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;
    // Outside a test, an object's elements are its own: a window holds no documents.
    ExpectRefused("count documents of window 1", "(-17");
    TellOk("close every document saving no");
}

// Pieces of a source text before and after another: among the elements of the piece's own
// container, read and written as any piece is.
TEST_F(ReferenceForms, PiecesBeforeAndAfterAPieceOfTheSource)
{
    const std::string id =
        TellOk("make new event log window with data (make new document)\nid of (make new document with properties {text:\"set x to 1\" & linefeed & \"set y to 22\" & "
               "linefeed & \"set z to 3\"})");
    const std::string text = "text of document id " + id;
    const Case cases[] = {
        {"paragraph after paragraph 1 of " + text, "set y to 22"},
        {"paragraph before paragraph 3 of " + text, "set y to 22"},
        {"paragraph after paragraph after paragraph 1 of " + text, "set z to 3"},
        {"word before word 3 of " + text, "x"},
        {"word after word 4 of " + text, "set"},
        {"word after paragraph 1 of " + text, "set"},
        {"word after word 1 of paragraph 2 of " + text, "y"},
        {"character after character 1 of word 4 of paragraph 2 of " + text, "2"},
        {"character range of insertion point after word 2 of " + text, "6, 0"},
        {"character range of insertion point before paragraph 2 of " + text, "12, 0"},
        {"count words of paragraph after paragraph 1 of " + text, "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TellOk(c.expression), c.expected) << c.expression;

    // The neighbours of a piece are in the piece's own container.
    ExpectRefused("word after word 4 of paragraph 1 of " + text, "(-1728)");
    ExpectRefused("word before word 1 of paragraph 2 of " + text, "(-1728)");
    ExpectRefused("paragraph after paragraph -1 of " + text, "(-1728)");
    ExpectRefused("paragraph after every paragraph of " + text, "(-10014)");

    EXPECT_EQ(TellOk("set paragraph after paragraph 1 of " + text + " to \"set w to 0\"\n"
                     "set word before word 2 of paragraph 3 of " + text + " to \"copy\"\nparagraphs of " + text),
              "set x to 1, set w to 0, copy z to 3");
    TellOk("close every document saving no");
}

}  // namespace
