// The program's whole dictionary sent from another process: every class with each of its
// properties, every element form of the application's element lists and every command, each
// row a script told to the running program and the answer it must give. The table is checked
// against the dictionary itself, so a term added to it without a row here fails.
#include "TellProgram.h"
#include "support/ScratchFolder.h"

#include <QFile>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Adds nothing to TellProgram but a suite name of its own; TellOk, which sends a script to the
// program and gives back its answer, comes from there.
class DictionaryTable : public testsupport::TellProgram {};

// One script and its answer; `terms` names what of the dictionary it sends, as
// "class/property", "command/name" or "elements/class".
struct Row {
    // Used only by the coverage check, which does not compare the names with the script, so list a
    // term only where the script really exercises it. Rows that try a further form of a term
    // already covered leave this empty.
    std::vector<std::string> terms;
    // The statements alone, separated by newlines, without a tell block around them. The value of
    // the last statement is the row's answer, so setters come first and the reading comes last.
    std::string script;
    // Compared exactly with the text TellOk gives. Lists appear there without braces or quotes,
    // and nested ones run together: a character range of {14, 5} followed by true reads "14, 5,
    // true".
    std::string answer;
};

// What the dictionary declares: each class's own properties, each command, and the classes of
// the application's elements.
std::vector<std::string> DeclaredTerms()
{
    // The dictionary is read from the source tree, relative to the test data folder, so a term
    // added there is seen by the coverage check without a copy to update.
    QFile file(QStringLiteral(TRACELEAF_TEST_DATA "/../../Sources/Resources/Traceleaf.sdef"));
    // An ASSERT cannot stand in a function that returns a value. The failed EXPECT still marks the
    // test as failed, so an empty list of terms cannot pass for full coverage.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> terms;
    QXmlStreamReader xml(&file);
    // Property and element tags do not say which class they belong to, so the name from the latest
    // class start tag is remembered for them.
    QString className;
    // Record types hold property tags too. Without this flag they would be booked under the class
    // read before them: after the class document, a record's property "x" would become
    // "document/x" and demand a row.
    bool inRecordType = false;
    // atEnd also turns true after a parse error, so malformed XML ends the loop instead of
    // repeating it forever.
    while (!xml.atEnd()) {
        xml.readNext();
        // This has to come before the test for start tags below, which skips end tags; otherwise
        // the flag would stay set and the properties of every later class would be left out.
        if (xml.isEndElement() && xml.name() == QLatin1String("record-type"))
            inRecordType = false;
        if (!xml.isStartElement())
            continue;
        // Empty when the tag has no such attribute. Element tags are identified by their type
        // instead, which is read in their own branch.
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        if (xml.name() == QLatin1String("class")) {
            className = name;
        } else if (xml.name() == QLatin1String("record-type")) {
            inRecordType = true;
        } else if (xml.name() == QLatin1String("property") && !inRecordType) {
            // The property bounds inside the class window becomes "window/bounds". The same
            // property name in two classes gives two terms, so toolbar visible needs a row for
            // script windows and another for documents.
            terms.push_back((className + QLatin1Char('/') + name).toStdString());
        } else if (xml.name() == QLatin1String("command")) {
            // The fixed prefix keeps commands apart from classes and properties; the command
            // count, for example, becomes "command/count".
            terms.push_back("command/" + name.toStdString());
        } else if (xml.name() == QLatin1String("element") && className == QLatin1String("application")) {
            // Only the application's elements are listed, because className still names the class
            // whose tag encloses them. The type document becomes "elements/document"; elements of
            // other classes need no row.
            terms.push_back("elements/" + xml.attributes().value(QLatin1String("type")).toString().toStdString());
        }
    }
    // The loop ends quietly on an error, and the terms after the bad spot would then go unchecked,
    // so the error is reported here.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return terms;
}

// A small dictionary that opens in a dictionary window.
const char kGadgetsDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Gadgets Terminology">
  <suite name="Gadgets Suite" code="GdGt" description="Gadgets and their parts.">
    <class name="gadget" code="GdGa" description="A frobbing gadget."/>
  </suite>
</dictionary>
)";

// The script must have put its document in d before this. The delays add up to 300 * 0.1 = 30 s at
// most; when the time is up the loop simply ends, and the statements after it run in whatever
// state the debugger has. As a char array it needs a std::string on one side of a +, hence the
// conversion in the row for execute.
const char kWaitUntilStopped[] =
    "repeat 300 times\n"
    "if debugger state of d is stopped then exit repeat\n"
    "delay 0.1\n"
    "end repeat\n";
// The same wait for scripts that set no variable d: it asks the front document by index, so that
// document must still be in front while the loop runs.
const std::string kWaitUntilStoppedFront =
    "repeat 300 times\n"
    "if debugger state of document 1 is stopped then exit repeat\n"
    "delay 0.1\n"
    "end repeat\n";

// Sets up a known scene of documents and windows, builds the table against it, checks that the
// table covers the dictionary, then sends the rows one after another to the same running program.
// The scene is made once and not restored between rows, so the expected answers depend both on
// this setup and on the rows before them.
TEST_F(DictionaryTable, EveryTermOfTheDictionaryAnswers)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("table");
    // Saving under this path also names the document, which is how the rows address it later. The
    // path itself is the expected answer for the document's file, and the row for open uses it
    // again.
    const std::string saved = (folder / "saved.applescript").string();
    // Target of the row for flatten. That row's script ends with the literal "written", a
    // statement that is reached only when flatten raised no error.
    const std::string flattened = (folder / "flat.scpt").string();
    const std::filesystem::path gadgets = folder / "Gadgets.sdef";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the program is told to open it. Its file name is what the dictionary window is
    // addressed by.
    std::ofstream(gadgets) << kGadgetsDictionary;

    // Three documents, the first saved (so not modified) and run, the others new; the front
    // one is the newest. A viewer of the first's result, the event log, a dictionary window and
    // the scripting additions' window.
    TellOk("make new event log window with data (make new document)\nclose every document saving no\n"
           "set d to make new document with properties {text:\"{6 * 7, \\\"seven\\\"}\"}\n"
           "save d in POSIX file \"" + saved + "\" as text script\n"
           "execute d\n" + kWaitUntilStopped +
           "make new viewer window with data d\n"
           "make new document with properties {text:\"2 + 2\"}\n"
           "make new document with properties {text:\"on double(x)\" & linefeed & \"x * 2\" & linefeed & \"end double\"}\n"
           "open POSIX file \"" + gadgets.string() + "\"\n"
           "repeat 100 times\nif (count dictionary windows) > 0 then exit repeat\ndelay 0.1\nend repeat");
    // Addressed by name because its index is not fixed: it is 3 while the three documents of the
    // setup are open and changes as rows close, make or open documents.
    const std::string first = "document \"saved.applescript\"";
    // An index, looked up anew by each script: it means the document with the double handler until
    // the row for make puts a new one in front. Positions in its text count from 1. The first
    // line, "on double(x)", has 12 characters and a line break, so paragraph 2 starts at 14, and
    // "x * 2" is 5 long, which gives "14, 5". The selection {4, 6} is likewise the word double.
    const std::string front = "document 1";
    // The window of the front document, as the rows for the window's name and its script document
    // expect. Its toolbar is hidden by one row and shown again through the document by a later
    // one.
    const std::string sw = "script window 1";
    // The additions window, opened below, is a dictionary window too: this one is named.
    const std::string dw = "dictionary window \"Gadgets.sdef\"";
    // The only viewer, made in the setup with the saved document as its data. That document's
    // script was run first, so the contents are its result: {6 * 7, "seven"} reads as "42, seven".
    const std::string vw = "viewer window 1";
    // Opened at the start of the setup with a document that is closed right after. The window
    // outlives it, and a row later sets its document to the saved one before asking for it.
    const std::string ew = "event log window 1";
    // Only the text of a reference, so it can be built before the window exists. The row for open
    // scripting additions creates the window, and the rows that use this name have to stand below
    // it.
    const std::string aw = "scripting additions window 1";
    // With index 2, the style after it answers 3. One row sets its size to 15 and its color to {1,
    // 2, 3}, and the next reads the 15 back from the record of its properties.
    const std::string style = "source style 2";
    // Addressed by name so that the rows do not depend on how many languages are installed or on
    // their order; a row checks that it is the same language as the one with the id "ascr".
    const std::string lang = "language \"AppleScript\"";

    // Later rows lean on what earlier ones leave behind, so the order matters. The additions
    // window must be open before the rows that expect 2 dictionary windows or find it as window 1.
    // The compiled form row turns the front document's text into 2 + 2, so the rows that read "14,
    // 5" or "double" from it stand above. Saving and closing document 2 takes the count from 3 to
    // 2, which the row after it expects. Place a new row where the state it needs holds, and undo
    // a change that a later row would notice.
    const std::vector<Row> rows = {
        // The application, its properties and its two commands. A record of properties tells
        // its object's class as its own.
        {{"item/class", "item/properties"}, "{class is application, (name of (get properties)) is name}", "true, true"},
        {{"application/name"}, "name", "Traceleaf"},
        {{"application/scripts folder", "application/clippings folder", "application/libraries folder"},
         "{POSIX path of (get scripts folder) contains \"/Scripts\", POSIX path of (get clippings folder) contains "
         "\"/Clippings\", POSIX path of (get libraries folder) contains \"/Script Libraries\"}",
         "true, true, true"},
        {{"application/control key down", "application/option key down", "application/shift key down"},
         "{control key down, option key down, shift key down}", "false, false, false"},
        {{"application/editor background color"},
         "set editor background color to {65535, 0, 32768}\nset c to editor background color\n"
         "set editor background color to {65535, 65535, 65535}\nc",
         "65535, 0, 32768"},
        {{"application/log window", "command/open event log"},
         "set w to open event log\n{class of w is event log window, (id of w) is (id of (get log window))}", "true, true"},
        {{"application/additions window", "command/open scripting additions"},
         "set w to open scripting additions\n"
         "{class of w is scripting additions window, (id of w) is (id of (get additions window))}",
         "true, true"},

        // Element forms of documents: every, index, name, id, range, filter, relative, for the
        // objects and for their properties.
        {{"elements/document"}, "{count documents, count every document}", "3, 3"},
        {{}, "text of every document", "on double(x)\nx * 2\nend double, 2 + 2, {6 * 7, \"seven\"}\n"},
        {{}, "class of (get every document)", "list"},
        {{}, "text of document 2", "2 + 2"},
        {{}, "text of document -1", "{6 * 7, \"seven\"}\n"},
        {{}, "text of " + first, "{6 * 7, \"seven\"}\n"},
        {{}, "(get document id (id of document 2)) is (get document 2)", "true"},
        {{}, "text of documents 2 thru 3", "2 + 2, {6 * 7, \"seven\"}\n"},
        {{}, "text of every document whose modified is false", "{6 * 7, \"seven\"}\n"},
        {{}, "name of every document whose name begins with \"saved\"", "saved.applescript"},
        {{}, "count (every document whose modified is true)", "2"},
        {{}, "text of document after document 2", "{6 * 7, \"seven\"}\n"},
        {{}, "text of document before " + first, "2 + 2"},
        {{}, "(get document 1) is (get first document)", "true"},

        // Element forms of windows and of each kind of window.
        {{"elements/window"}, "(count windows) ≥ 5", "true"},
        {{}, "(count (every window whose visible is true)) = (count windows)", "true"},
        {{}, "class of window 1 is scripting additions window", "true"},
        {{}, "(get window after window 1) is (get window 2)", "true"},
        {{}, "(id of window (name of window 1)) is (id of window 1)", "true"},
        {{}, "count (windows 1 thru 2)", "2"},
        {{"elements/script window"}, "count script windows", "3"},
        {{}, "(name of every script window whose name begins with \"saved\") is {\"saved.applescript\"}", "true"},
        {{"elements/dictionary window"},
         "{count dictionary windows, name of " + dw + ", (id of additions window) is in (id of dictionary windows)}",
         "2, Gadgets.sdef, true"},
        {{"elements/viewer window"}, "count viewer windows", "1"},
        {{"elements/event log window"}, "count event log windows", "1"},
        {{"elements/scripting additions window"},
         "{count scripting additions windows, class of " + aw + " is scripting additions window}", "1, true"},

        // Element forms of source styles and languages.
        {{"elements/source style"}, "count source styles", "8"},
        {{}, "index of source style (name of " + style + ")", "2"},
        {{}, "index of every source style whose index > 6", "7, 8"},
        {{}, "index of source styles 2 thru 3", "2, 3"},
        {{}, "index of source style after " + style, "3"},
        {{}, "class of (get font size of every source style)", "list"},
        {{"elements/language"}, "(count languages) > 0", "true"},
        {{}, "id of " + lang + " is id of language id \"ascr\"", "true"},
        {{}, "id of every language whose id is \"ascr\"", "ascr"},
        {{}, "(index of language after language 1) = 2 or (count languages) = 1", "true"},
        {{}, "name of language 1 is name of (get first language)", "true"},

        // Windows: the properties every window has, and those of each kind.
        {{"window/name", "window/index", "window/id"},
         "{name of " + sw + " is name of document 1, index of window 1, "
         "(id of window id (id of window 1)) is (id of window 1)}",
         "true, 1, true"},
        {{"window/bounds"}, "set bounds of " + sw + " to {30, 40, 630, 440}\nbounds of " + sw, "30, 40, 630, 440"},
        {{"window/visible", "window/zoomed", "window/miniaturized"},
         "{visible, zoomed, miniaturized} of " + sw, "true, false, false"},
        {{"window/script document"}, "(script document of " + sw + ") is (get document 1)", "true"},
        {{"script window/toolbar visible"}, "set toolbar visible of " + sw + " to false\ntoolbar visible of " + sw,
         "false"},
        {{}, "toolbar visible of (get properties of " + sw + ")", "false"},
        {{"dictionary window/toolbar visible", "dictionary window/search string",
          "dictionary window/search results visible"},
         "set search string of " + dw + " to \"gadget\"\n{toolbar visible, search string, search results visible} of " + dw,
         "true, gadget, true"},
        {{"dictionary window/search options"},
         "set search options of " + dw + " to {search names}\n(search options of " + dw + ") is {search names}", "true"},
        {{"dictionary window/show AE codes", "dictionary window/show extra documentation",
          "dictionary window/show inherited elements", "dictionary window/show inherited properties"},
         "set show AE codes of " + dw + " to true\nset show extra documentation of " + dw + " to false\n"
         "set show inherited elements of " + dw + " to true\nset show inherited properties of " + dw + " to false\n"
         "{show AE codes, show extra documentation, show inherited elements, show inherited properties} of " + dw,
         "true, false, true, false"},
        {{"dictionary window/text scale"}, "set text scale of " + dw + " to 1.25\ntext scale of " + dw, "1.25"},
        {{"dictionary window/dictionary file"}, "POSIX path of (get dictionary file of " + dw + ")", gadgets.string()},
        {{"dictionary window/showing diagram", "dictionary window/dictionary hierarchy",
          "dictionary window/dictionary view"},
         "set showing diagram of " + dw + " to true\nset dictionary hierarchy of " + dw + " to inheritance\n"
         "{showing diagram of " + dw + ", dictionary hierarchy of " + dw + " is inheritance, dictionary view of " + dw +
             " is dictionary}",
         "true, true, true"},
        {{}, "search string of (get properties of " + dw + ")", "gadget"},
        {{"viewer window/viewer container", "viewer window/viewer contents"},
         "{(viewer container of " + vw + ") is " + first + ", viewer contents of " + vw + "}", "true, 42, seven"},
        {{"viewer window/viewer display format"},
         "set viewer display format of " + vw + " to source format\n(viewer display format of " + vw +
             ") is source format",
         "true"},
        {{"viewer window/pretty print", "viewer window/show tab stops", "viewer window/show spaces",
          "viewer window/show invisibles", "viewer window/wrap lines"},
         "set show spaces of " + vw + " to true\nset pretty print of " + vw + " to false\n"
         "set show tab stops of " + vw + " to true\nset show invisibles of " + vw + " to false\n"
         "set wrap lines of " + vw + " to true\n"
         "{show spaces, pretty print, show tab stops, show invisibles, wrap lines} of " + vw,
         "true, false, true, false, true"},
        {{"event log window/event log document", "event log window/event log container"},
         "set event log document of " + ew + " to " + first + "\n"
         "{(event log document of " + ew + ") is " + first + ", (event log container of " + ew + ") is " + first + "}",
         "true, true"},
        {{"event log window/event log logging", "event log window/event log format", "event log window/toolbar visible"},
         "set event log logging of " + ew + " to logging events\nset event log format of " + ew + " to printed format\n"
         "{(event log logging of " + ew + ") is logging events, (event log format of " + ew + ") is printed format, "
         "toolbar visible of " + ew + "}",
         "true, true, true"},
        {{"event log window/append log", "event log window/pretty print", "event log window/show tab stops",
          "event log window/show spaces", "event log window/show invisibles", "event log window/wrap lines"},
         "set wrap lines of " + ew + " to false\nset show spaces of " + ew + " to true\n"
         "set pretty print of " + ew + " to true\nset show tab stops of " + ew + " to false\n"
         "set show invisibles of " + ew + " to true\n"
         "{wrap lines, show spaces, pretty print, show tab stops, show invisibles} of " + ew + " & "
         "{(append log of " + ew + ") is not missing value}",
         "false, true, true, false, true, true"},
        {{}, "(event log document of (get properties of " + ew + ")) is " + first, "true"},

        // Pieces of a script's source and its selection.
        {{"paragraph/contents", "paragraph/character range", "paragraph/script document"},
         "{contents of paragraph 2 of text of " + front + ", character range of paragraph 2 of text of " + front +
             ", (script document of paragraph 2 of text of " + front + ") is " + front + "}",
         "x * 2, 14, 5, true"},
        {{"paragraph/breakpoint", "paragraph/can be breakpoint"},
         "{breakpoint of paragraph 2 of text of " + front + " is no, can be breakpoint of paragraph 2 of text of " +
             front + "}",
         "true, false"},
        {{}, "{contents of word 2 of text of " + front + ", contents of character 1 of text of " + front + "}",
         "double, o"},
        {{}, "character range of insertion point 3 of text of " + front, "3, 0"},
        {{}, "{character range, can be breakpoint} of (get properties of paragraph 2 of text of " + front + ")",
         "14, 5, false"},
        {{"text selection/character range", "text selection/contents"},
         "set selection of " + front + " to {4, 6}\n"
         "{character range of selection of " + front + ", contents of selection of " + front + "}",
         "4, 6, double"},
        {{}, "character range of (get properties of selection of " + front + ")", "4, 6"},

        // Source styles and languages.
        {{"source style/name", "source style/index"}, "{name of " + style + " is not \"\", index of " + style + "}",
         "true, 2"},
        {{"source style/font name", "source style/font size", "source style/color"},
         "set font size of " + style + " to 15\nset color of " + style + " to {1, 2, 3}\n"
         "{font name of " + style + " is not \"\", font size of " + style + ", color of " + style + "}",
         "true, 15, 1, 2, 3"},
        {{}, "font size of (get properties of " + style + ")", "15"},
        {{"language/name", "language/index", "language/id", "language/component signature"},
         "{name of " + lang + ", index of " + lang + " > 0, id of " + lang + ", component signature of " + lang + "}",
         "AppleScript, true, ascr, ascr"},
        {{"language/recordable", "language/supports apple events", "language/supports run only"},
         "{recordable of " + lang + " is not missing value, supports apple events of " + lang +
             ", supports run only of " + lang + " is not missing value}",
         "true, true, true"},
        {{}, "id of (get properties of " + lang + ")", "ascr"},

        // Documents: every property, and the commands.
        {{"document/name", "document/index", "document/id"},
         "{name of " + first + ", index of " + first + ", (id of " + first + ") is (id of document -1)}",
         "saved.applescript, 3, true"},
        {{"document/text", "document/modified", "document/description"},
         "set description of document 2 to \"four\"\n{text, modified, description} of document 2",
         "2 + 2, true, four"},
        {{"document/compiled", "document/debugger state", "document/file kind"},
         "{compiled of " + first + ", debugger state of " + first + " is stopped, file kind of " + first +
             " is text script}",
         "true, true, true"},
        {{"document/last result", "document/last error number", "document/last error message",
          "document/last error range"},
         "{last result, last error number, last error message, last error range} of " + first,
         "42, seven, missing value, missing value, missing value"},
        {{"document/last error expected type", "document/last error offending object",
          "document/last error application", "document/last error partial result"},
         "{last error expected type, last error offending object, last error application, last error partial result} of "
             + first,
         "missing value, missing value, missing value, missing value"},
        {{"document/document file"}, "POSIX path of (get document file of " + first + ")", saved},
        {{"document/selection"}, "set selection of " + front + " to {1, 2}\ncontents of selection of " + front, "on"},
        {{"document/debugging enabled", "document/recordable"},
         "{debugging enabled of " + front + ", recordable of " + front + " is not missing value}", "false, true"},
        {{"document/has idle handler", "document/has quit handler", "document/has open handler"},
         "{has idle handler, has quit handler, has open handler} of " + front, "false, false, false"},
        {{"document/supports run only", "document/supports apple events"},
         "{supports run only, supports apple events} of " + front, "true, true"},
        {{"document/manifest", "document/manifest XML"},
         "{(get manifest of " + front + ") is not missing value, (manifest XML of " + front + ") contains \"<\"}",
         "true, true"},
        {{"document/document window"}, "(id of (get document window of " + front + ")) is (id of script window 1)", "true"},
        {{"document/toolbar visible"}, "set toolbar visible of " + front + " to true\ntoolbar visible of " + front,
         "true"},
        {{"document/show results"}, "set show results of " + front + " to true\nshow results of " + front, "true"},
        {{"document/result display format"},
         "set result display format of " + front + " to printed format\n(result display format of " + front +
             ") is printed format",
         "true"},
        {{"document/result pretty print", "document/result show spaces", "document/result show tab stops",
          "document/result show invisibles", "document/result wrap lines"},
         "set result show spaces of " + front + " to true\nset result pretty print of " + front + " to false\n"
         "set result show tab stops of " + front + " to true\nset result show invisibles of " + front + " to false\n"
         "set result wrap lines of " + front + " to true\n"
         "{result show spaces, result pretty print, result show tab stops, result show invisibles, result wrap lines} of "
             + front,
         "true, false, true, false, true"},
        {{"document/expressions width", "document/variables width"},
         "set variables width of " + front + " to 120\nset expressions width of " + front + " to 130\n"
         "{variables width, expressions width} of " + front,
         "120.0, 130.0"},
        {{"document/results height", "document/stack height", "document/variables height",
          "document/expressions height"},
         "{results height of " + front + " > 0, stack height of " + front + " ≥ 0, variables height of " + front +
             " ≥ 0, expressions height of " + front + " ≥ 0}",
         "true, true, true, true"},
        {{"document/parent script"},
         "set parent script of document 2 to " + front + "\n"
         "set answer to (parent script of document 2) is " + front + "\n"
         "set parent script of document 2 to missing value\n{answer, parent script of document 2}",
         "true, missing value"},
        {{"document/script language"}, "id of (get script language of " + front + ")", "ascr"},
        {{}, "set script language of document 2 to " + lang + "\nid of (get script language of document 2)", "ascr"},
        {{"document/default target"}, "default target of " + front, "missing value"},
        {{"document/compiled form"},
         "compile document 2\nset s to (get compiled form of document 2)\n"
         "set compiled form of " + front + " to s\ntext of " + front,
         "2 + 2\n"},
        {{}, "set p to properties of " + front + "\n"
             "{name of p is name of " + front + ", index of p, show results of p, id of (get script language of p)}",
         "true, 1, true, ascr"},
        {{"command/compile"}, "compile " + front, "true"},
        {{"command/execute", "command/halt"},
         std::string("set d to document 2\nexecute d\n") + kWaitUntilStopped + "halt d\nlast result of d", "4"},
        {{"command/step into", "command/step over", "command/step out", "command/pause"},
         "set answer to {}\n"
         "try\nstep into " + front + "\non error number n\nset end of answer to n\nend try\n"
         "try\nstep over " + front + "\non error number n\nset end of answer to n\nend try\n"
         "try\nstep out " + front + "\non error number n\nset end of answer to n\nend try\n"
         "try\npause " + front + "\non error number n\nset end of answer to n\nend try\nanswer",
         "1008, 1008, 1008, 1008"},
        {{"command/start recording"},
         "start recording " + front + "\nset answer to debugger state of " + front + " is recording\n"
         "try\nstart recording " + front + "\non error number n\nset answer to {answer, n}\nend try\n"
         "halt " + front + "\n" + kWaitUntilStoppedFront + "answer",
         "true, 1005"},
        {{"command/flatten"}, "flatten (" + first + ") in POSIX file \"" + flattened + "\"\n\"written\"", "written"},
        {{"command/save", "command/close"},
         "save (document 2) in POSIX file \"" + (folder / "two.applescript").string() + "\" as text script\n"
         "close document 2\ncount documents",
         "2"},
        {{"command/count", "command/exists", "command/get", "command/set"},
         "set text of " + front + " to \"5\"\n{count documents, exists " + front + ", exists document 9, get text of " +
             front + "}",
         "2, true, false, 5"},
        {{"command/make"}, "class of (make new document) is document", "true"},
        {{"command/open"}, "open POSIX file \"" + saved + "\"\nname of " + first, "saved.applescript"},
        {{"command/quit"}, "\"quit is sent last, by the test's end\"", "quit is sent last, by the test's end"},
    };

    // Every declared term is sent by some row.
    QSet<QString> sent;
    // Gathers the terms of all rows into one set; a term that several rows name counts once, and
    // rows without terms add nothing.
    for (const Row& row : rows)
        for (const std::string& term : row.terms)
            sent.insert(QString::fromStdString(term));
    // Each uncovered term is reported by name and the loop goes on, so one run shows them all. The
    // check goes one way: a term taken out of the dictionary is not reported here, and its row has
    // to be removed by hand.
    for (const std::string& term : DeclaredTerms())
        EXPECT_TRUE(sent.contains(QString::fromStdString(term))) << term << " has no row";

    // A wrong answer does not stop the loop, so the other rows still run. Since they share the
    // program's state, a failed row can make later ones fail too; look at the first failure before
    // the rest.
    for (const Row& row : rows)
        EXPECT_EQ(TellOk(row.script), row.answer) << row.script;
    // Several documents still have changes at this point. Closing them without saving keeps the
    // program from asking about each of them when it is told to quit after the test.
    TellOk("close every document saving no");
}

}  // namespace
