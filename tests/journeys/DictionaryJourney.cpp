// A dictionary window used from the keyboard and the menu bar: TextPad's scripting definition
// opened through File ▸ Open Dictionary… with its key, a term found with the window's Find key, its
// page exported with File ▸ Export SDEF… and the save panel filled in with keys, and the
// window closed with its key at once: the file holds the page and the program goes on. Its
// Dictionary ▸ Paste Tell chosen with the mouse while two lines in the middle of a script are
// selected: a tell block round them, then a command's call above them, each leaving the lines
// around it as they were. On an application's event page, Paste Tell writes a handler that
// compiles. Links dragged with the mouse from a suite's page into a script: a
// command's call in a tell block, a class's name. An application's name selected in a script's
// tell block opens that application's dictionary from File ▸ Open Selection. The column
// browser keeps its first columns in sight when a command is picked in it with the mouse and
// when a search shows a term after a deep browse. The program itself is one of the running
// applications of Edit ▸ Paste Tell and File ▸ Open Dictionary. The Dictionary menu shows the
// diagram and turns between the dictionary's pages and the application's objects, and the
// toolbar's diagram button is in sight at the window's first width.
#include "DesktopJourney.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class DictionaryWindow : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // File ▸ Open Dictionary… by its key from `from`, TextPad's scripting definition or the
    // application itself (`path`) typed into the panel; the dictionary window, in front, once it
    // is shown.
    void OpenTextPadDictionary(const std::string& path, WindowID from, WindowID* windowID, Accessible* window)
    {
        ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(from, path, "ctrl+shift+o", "Open Dictionary"));
        *windowID = user.WaitForWindow("TextPad(\\.sdef)?");
        ASSERT_NE(*windowID, 0u) << "no dictionary window";
        ASSERT_TRUE(user.Activate(*windowID));
        ASSERT_TRUE(Eventually([&] {
            for (const Accessible& shown : reader.Windows())
                if (reader.Name(shown).startsWith("TextPad") && !reader.Extents(shown).isEmpty())
                    *window = shown;
            return window->valid();
        }));
    }

    // The lists of the window's column browser, left to right, once the first is shown.
    std::vector<Accessible> BrowserColumns(const Accessible& window)
    {
        std::vector<Accessible> columns;
        Eventually([&] {
            const Accessible first = reader.Find(window, [&](const Accessible& e) {
                return reader.Role(e) == "list" && reader.ChildNames(e).contains("Suites");
            });
            if (!first.valid())
                return false;
            columns.clear();
            for (const Accessible& child : reader.Children(reader.Parent(first)))
                if (reader.Role(child) == "list" && !reader.Extents(child).isEmpty())
                    columns.push_back(child);
            std::sort(columns.begin(), columns.end(), [&](const Accessible& a, const Accessible& b) {
                return reader.Extents(a).x() < reader.Extents(b).x();
            });
            return true;
        });
        return columns;
    }

    // Clicks the row `name` of column `column` of the browser, once that column lists it.
    void PickRow(const Accessible& window, size_t column, const QString& name)
    {
        Accessible row;
        ASSERT_TRUE(Eventually([&] {
            const std::vector<Accessible> columns = BrowserColumns(window);
            row = columns.size() > column ? reader.Find(columns[column], "list item", name) : Accessible();
            return row.valid();
        })) << "column " << column << " lists no " << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(Click(row));
    }

    // Whether the browser's first column is wholly in sight: not scrolled out at its left.
    bool FirstColumnInSight(const Accessible& window, std::string* where)
    {
        const std::vector<Accessible> columns = BrowserColumns(window);
        if (columns.empty())
            return false;
        const QRect first = reader.Extents(columns.front());
        const QRect browser = reader.Extents(reader.Parent(columns.front()));
        *where = "the first column starts at " + std::to_string(first.x()) + ", the browser at " + std::to_string(browser.x());
        return first.x() >= browser.x();
    }

    // Find by the window's key goes to its search field; Return lists the hits and shows the
    // first one's page.
    void FindTerm(const Accessible& window, const QString& term)
    {
        ASSERT_TRUE(user.Press("ctrl+f"));
        ASSERT_TRUE(user.Type(term.toStdString()));
        ASSERT_TRUE(user.Press("Return"));
        ASSERT_TRUE(Eventually([&] {
            return reader.Find(window, [&](const Accessible& e) { return reader.Name(e).startsWith(term); }).valid();
        })) << "the search lists no hit for " << term.toStdString();
    }
};

TEST_F(DictionaryWindow, ATermFoundAndItsPageExportedByKeysAndMenus)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    WindowID dictionary = 0;
    Accessible window;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.SdefPath(), untitled, &dictionary, &window));
    ASSERT_NO_FATAL_FAILURE(FindTerm(window, "count"));

    // File ▸ Export SDEF… with the mouse; the save panel, once it has the keyboard, takes the
    // path by keys (keys typed before it comes up go to the window behind, as on any desktop).
    const std::filesystem::path target = Folder("export") / "count.sdef";
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "File", "Export SDEF…"));
    const WindowID panel = user.WaitForWindow("Save As");
    ASSERT_NE(panel, 0u) << "no save panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(target.string()));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(target) && std::filesystem::file_size(target) > 0; }))
        << "nothing written to " << target;

    // The window closed with its key at once, while the panel is still going away.
    ASSERT_TRUE(user.Press("ctrl+w"));
    EXPECT_TRUE(user.WaitUntilNoWindow("TextPad(\\.sdef)?"));
    EXPECT_EQ(Ask("count documents"), "1") << "the program did not go on";

    std::ifstream file(target);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_NE(written.str().find("name=\"count\""), std::string::npos) << written.str();
}

TEST_F(DictionaryWindow, AnApplicationTypedIntoTheOpenDictionaryPanelOpensItsDictionary)
{
    dictionarytest::TextPadProcess textPad;
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);

    // An application is a folder on disk but one item to the user: its typed name and Return
    // choose it rather than going into it.
    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, textPad.BundlePath(), "ctrl+shift+o", "Open Dictionary"));
    EXPECT_NE(user.WaitForWindow("TextPad"), 0u) << "no dictionary window for the application";
    EXPECT_TRUE(user.WaitUntilNoWindow("Open Dictionary")) << "the panel went into the application's folder";
}

// An application's name selected with the keys in a script's tell block, then File ▸ Open
// Selection chosen with the mouse: the item names the application, and its dictionary's window
// comes up.
TEST_F(DictionaryWindow, OpenSelectionOpensTheDictionaryOfTheApplicationSelectedInAScript)
{
    const std::string script = "tell application \"TextPad\"\n\tactivate\nend tell\n";
    const auto path = Folder("selection") / "Tell.applescript";
    testsupport::WriteFileBytes(path, script);
    const std::string document = "document \"Tell.applescript\"";
    dictionarytest::TextPadProcess textPad;
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID scriptID = OpenThroughPanel(untitled, path.string(), "Tell\\.applescript");
    ASSERT_NE(scriptID, 0u);
    ASSERT_EQ(user.WindowsTitled("TextPad").size(), 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if (reader.Name(shown).startsWith("Tell.applescript") && !reader.Extents(shown).isEmpty())
                window = shown;
        return window.valid();
    }));

    // "TextPad" selected with the keys: from the start of the text, past `tell application "`.
    ASSERT_TRUE(user.Activate(scriptID));
    ASSERT_TRUE(user.Press("ctrl+Home"));
    const size_t name = script.find("TextPad");
    for (size_t right = 0; right < name; ++right)
        ASSERT_TRUE(user.Press("Right"));
    for (size_t letter = 0; letter < std::string("TextPad").size(); ++letter)
        ASSERT_TRUE(user.Press("shift+Right"));
    std::string answer;
    // Scripts count characters from 1.
    ASSERT_TRUE(WaitForAnswer("get character range of selection of " + document, std::to_string(name + 1) + ", 7", &answer))
        << answer;

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "File", "Open \u201CTextPad\u201D Dictionary"));
    EXPECT_NE(user.WaitForWindow("TextPad"), 0u) << "no dictionary window for the selected application";
}

TEST_F(DictionaryWindow, PasteTellIntoTheMiddleOfAScriptKeepsItsLinesApart)
{
    const std::string script = "set a to 0\nset x to 1\nset y to 2\nset b to 3\nset p to 4\nset q to 5\nset c to 6\n";
    const auto path = Folder("tell") / "Middle.applescript";
    testsupport::WriteFileBytes(path, script);
    const std::string document = "document \"Middle.applescript\"";
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID scriptID = OpenThroughPanel(untitled, path.string(), "Middle\\.applescript");
    ASSERT_NE(scriptID, 0u);
    // The application's dictionary, which knows the application to tell.
    WindowID dictionaryID = 0;
    Accessible dictionary;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.BundlePath(), scriptID, &dictionaryID, &dictionary));

    // Two whole lines selected with the keys, from the start of the first to the start of the
    // line after the second; then Dictionary ▸ Paste Tell with the mouse in the dictionary
    // window, which writes into the script in front.
    std::string answer;
    const auto pasteTellOver = [&](const std::string& text, const std::string& firstLine, const std::string& expected) {
        const size_t start = text.find(firstLine);
        const size_t end = text.find('\n', text.find('\n', start) + 1) + 1;
        ASSERT_TRUE(user.Activate(scriptID));
        ASSERT_TRUE(user.Press("ctrl+Home"));
        for (size_t down = std::count(text.begin(), text.begin() + start, '\n'); down > 0; --down)
            ASSERT_TRUE(user.Press("Down"));
        ASSERT_TRUE(user.Press("shift+Down"));
        ASSERT_TRUE(user.Press("shift+Down"));
        // Scripts count characters from 1.
        ASSERT_TRUE(WaitForAnswer("get character range of selection of " + document,
                                  std::to_string(start + 1) + ", " + std::to_string(end - start), &answer))
            << answer;
        // The dictionary window, cascaded from the script's, is brought in front of it first.
        ASSERT_TRUE(user.Activate(dictionaryID));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(dictionary, "Dictionary", "Paste Tell"));
        ASSERT_TRUE(WaitForAnswer("get text of " + document, expected, &answer)) << testing::PrintToString(answer);
    };

    // On the dictionary's first page (no command): a tell block round the two lines.
    const std::string wrapped = "set a to 0\n"
                                "tell application \"TextPad\"\n\tset x to 1\n\tset y to 2\nend tell\n"
                                "set b to 3\nset p to 4\nset q to 5\nset c to 6\n";
    ASSERT_NO_FATAL_FAILURE(pasteTellOver(script, "set x to 1", wrapped));

    // On the page of a command: its call in a tell block above the two lines, which keep their
    // line end, so the line below them stays its own.
    ASSERT_TRUE(user.Activate(dictionaryID));
    ASSERT_NO_FATAL_FAILURE(FindTerm(dictionary, "delete"));
    const std::string called = "set a to 0\n"
                               "tell application \"TextPad\"\n\tset x to 1\n\tset y to 2\nend tell\n"
                               "set b to 3\n"
                               "tell application \"TextPad\"\n\tdelete directParamObject\nend tell\n"
                               "set p to 4\nset q to 5\nset c to 6\n";
    ASSERT_NO_FATAL_FAILURE(pasteTellOver(wrapped, "set p to 4", called));

    // The script compiles as it stands, and its saved file holds the same lines.
    ASSERT_TRUE(user.Activate(scriptID));
    ASSERT_TRUE(user.Press("ctrl+k"));
    EXPECT_TRUE(WaitForAnswer("get compiled of " + document, "true", &answer)) << answer;
    EXPECT_EQ(Ask("get text of " + document), called);
    ASSERT_TRUE(user.Press("ctrl+s"));
    ASSERT_TRUE(WaitForAnswer("get modified of " + document, "false", &answer)) << answer;
    EXPECT_EQ(testsupport::ReadFileBytes(path), called);
}

// Dictionary ▸ Bigger Text's key, Ctrl++ (Shift and = on this keyboard: the keys of Replace and
// Find Next), makes a dictionary page's text bigger, and so does Ctrl+= (Replace's key) in a
// dictionary window; in the script's Find panel both keys still replace.
TEST_F(DictionaryWindow, TheBiggerTextKeysGrowThePageAndLeaveReplaceItsKeys)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Type("ab ab ab"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "ab ab ab", &answer)) << answer;
    WindowID dictionaryID = 0;
    Accessible dictionary;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.SdefPath(), untitled, &dictionaryID, &dictionary));
    ASSERT_NO_FATAL_FAILURE(FindTerm(dictionary, "Standard Suite"));
    Accessible page;
    ASSERT_TRUE(Eventually([&] {
        page = reader.Find(dictionary, [&](const Accessible& e) { return reader.Text(e).contains("Commands"); });
        return page.valid() && !reader.Extents(page).isEmpty();
    })) << "no suite page";
    const auto letterHeight = [&] { return reader.CharacterExtents(page, int(reader.Text(page).indexOf("Commands"))).height(); };
    const int start = letterHeight();
    ASSERT_GT(start, 0);
    ASSERT_TRUE(user.Activate(dictionaryID));
    ASSERT_TRUE(user.Press("ctrl+plus"));
    int bigger = 0;
    EXPECT_TRUE(Eventually([&] { return (bigger = letterHeight()) > start; })) << "Ctrl++ left the text at " << start;
    ASSERT_TRUE(user.Press("ctrl+equal"));
    EXPECT_TRUE(Eventually([&] { return letterHeight() > bigger; })) << "Ctrl+= left the text at " << bigger;

    // The script's Find panel: "ab" found, then Replace and Find Next by Ctrl+Shift+= and
    // Replace by Ctrl+=.
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+f"));
    const WindowID panel = user.WaitForWindow("Find");
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; })) << "the Find panel is not in front";
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type("ab"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(WaitForAnswer("get character range of selection of document 1", "1, 2", &answer)) << answer;
    ASSERT_TRUE(user.Press("Tab"));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type("xy"));
    ASSERT_TRUE(user.Press("ctrl+shift+equal"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "xy ab ab", &answer)) << answer;
    EXPECT_TRUE(WaitForAnswer("get character range of selection of document 1", "4, 2", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+equal"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "xy xy ab", &answer)) << answer;
}

TEST_F(DictionaryWindow, LinksDraggedFromAPageWriteACommandsCallOrAnEntrysName)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    WindowID dictionaryID = 0;
    Accessible dictionary;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.BundlePath(), untitled, &dictionaryID, &dictionary));
    ASSERT_NO_FATAL_FAILURE(FindTerm(dictionary, "Standard Suite"));
    // The two windows side by side.
    for (const auto& [id, x] : {std::pair{dictionaryID, 0}, std::pair{untitled, 640}}) {
        ASSERT_TRUE(user.Xdotool({"windowsize", "--sync", std::to_string(id), "620", "900"}));
        ASSERT_TRUE(user.Xdotool({"windowmove", "--sync", std::to_string(id), std::to_string(x), "0"}));
    }
    Accessible script;
    ASSERT_TRUE(Eventually([&] { return (script = reader.Window("Untitled")).valid(); }));
    Accessible editor;
    ASSERT_TRUE(Eventually([&] {
        editor = reader.Find(script, [&](const Accessible& e) { return reader.Role(e) == "text"; });
        return editor.valid() && !reader.Extents(editor).isEmpty();
    }));
    // The suite's page, with its index of commands and classes.
    Accessible page;
    ASSERT_TRUE(Eventually([&] {
        page = reader.Find(dictionary, [&](const Accessible& e) {
            return reader.Text(e).contains("Commands") && reader.Text(e).contains("Classes");
        });
        return page.valid() && !reader.Extents(page).isEmpty();
    })) << "no suite page";

    // Drags the link whose text follows `heading` on the page to the end of the script.
    const auto dragLink = [&](const QString& heading, const QString& link) {
        const QString text = reader.Text(page);
        const qsizetype at = text.indexOf(link, text.indexOf(heading));
        ASSERT_GE(at, 0) << text.toStdString();
        const QPoint from = reader.CharacterExtents(page, int(at + 1)).center();
        const QRect area = reader.Extents(editor);
        const QPoint to(area.left() + area.width() / 2, area.bottom() - 20);
        ASSERT_TRUE(user.Activate(dictionaryID));
        std::string failure;
        ASSERT_TRUE(user.Drag(from.x(), from.y(), to.x(), to.y(), &failure)) << failure;
    };
    std::string answer;
    // A command: its call, in a tell block of the application.
    ASSERT_NO_FATAL_FAILURE(dragLink("Commands", "delete"));
    const std::string call = "tell application \"TextPad\"\n\tdelete directParamObject\nend tell\n";
    ASSERT_TRUE(WaitForAnswer("get text of document \"Untitled\"", call, &answer)) << testing::PrintToString(answer);
    // A class: its name.
    ASSERT_NO_FATAL_FAILURE(dragLink("Classes", "paragraph"));
    EXPECT_TRUE(WaitForAnswer("get text of document \"Untitled\"", call + "paragraph", &answer))
        << testing::PrintToString(answer);
}

// An application whose dictionary has an event: on the event's page, Dictionary ▸ Paste Tell
// chosen with the mouse writes a handler for it that takes the application's terms (a handler
// inside a tell block would not compile), and the script compiles as it stands.
TEST_F(DictionaryWindow, AnEventsPageGivesAHandlerThatCompiles)
{
    dictionarytest::TextPadProcess textPad;
    std::string sdef = testsupport::ReadFileBytes(textPad.SdefPath());
    const size_t suiteEnd = sdef.find("</suite>");
    ASSERT_NE(suiteEnd, std::string::npos);
    sdef.insert(suiteEnd, "<event name=\"document opened\" code=\"TxPdDopn\" description=\"A document was opened.\">"
                          "<direct-parameter type=\"text\"/><parameter name=\"with title\" code=\"Titl\" type=\"text\"/>"
                          "</event>");
    testsupport::WriteFileBytes(textPad.SdefPath(), sdef);
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    WindowID dictionaryID = 0;
    Accessible dictionary;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.BundlePath(), untitled, &dictionaryID, &dictionary));
    ASSERT_NO_FATAL_FAILURE(FindTerm(dictionary, "document opened"));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(dictionary, "Dictionary", "Paste Tell"));

    const std::string handler = "using terms from application \"TextPad\"\n"
                                "\ton document opened theText \u00AC\n"
                                "\t\twith title theWithTitleText\n"
                                "\n"
                                "\t\t-- respond to the event\n"
                                "\tend document opened\n"
                                "end using terms from\n";
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document \"Untitled\"", handler, &answer)) << testing::PrintToString(answer);

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+k"));
    EXPECT_TRUE(WaitForAnswer("get compiled of document \"Untitled\"", "true", &answer)) << answer;
}

// The browser of a dictionary window four columns wide. A command picked with the mouse in the
// fourth column: the column view opens an empty column after it, and the columns before the
// command stay in sight. Then a search shows the suite: the browser shows its path again from
// the first column, not scrolled as far as the deeper browse was.
TEST_F(DictionaryWindow, TheColumnBrowserKeepsItsFirstColumnsInSight)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    WindowID dictionaryID = 0;
    Accessible dictionary;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.BundlePath(), untitled, &dictionaryID, &dictionary));
    ASSERT_TRUE(user.Xdotool({"windowsize", "--sync", std::to_string(dictionaryID), "1400", "800"}));

    size_t column = 0;
    for (const char* name : {"Suites", "Standard Suite", "Commands", "close"})
        ASSERT_NO_FATAL_FAILURE(PickRow(dictionary, column++, QString::fromLatin1(name)));
    std::string where;
    EXPECT_TRUE(Eventually([&] { return FirstColumnInSight(dictionary, &where); })) << "after a command was picked, " << where;

    // A search from there whose first hit is the suite, in the second column.
    ASSERT_TRUE(user.Activate(dictionaryID));
    ASSERT_NO_FATAL_FAILURE(FindTerm(dictionary, "Standard Suite"));
    EXPECT_TRUE(Eventually([&] { return FirstColumnInSight(dictionary, &where); })) << "after the search, " << where;
}

// The program itself is one of the running scriptable applications: File ▸ Open Dictionary
// lists it and opens its own dictionary, and Edit ▸ Paste Tell writes a tell block for it.
// TextPad's dictionary window at the width it opens with: its toolbar's Show Diagram button is in
// sight, not behind the overflow button. The Dictionary menu reaches what the toolbar and the
// mode control do: Show Diagram opens the diagram (button and item then read Hide Diagram),
// Show Explorer turns to TextPad's objects, where Reload Explorer is on, and Show Dictionary
// turns back, where it is off.
TEST_F(DictionaryWindow, TheDiagramAndBothViewsAreReachedFromTheDictionaryMenu)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    WindowID dictionary = 0;
    Accessible window;
    ASSERT_NO_FATAL_FAILURE(OpenTextPadDictionary(textPad.BundlePath(), untitled, &dictionary, &window));

    const Accessible diagram = ToolbarButton(window, "Show Diagram");
    ASSERT_TRUE(diagram.valid());
    QPoint point;
    std::string failure;
    EXPECT_TRUE(ShownAt(diagram, &point, &failure)) << failure;
    EXPECT_TRUE(reader.Extents(window).contains(reader.Extents(diagram)))
        << "the button is at " << reader.Extents(diagram).x() << " in a window " << reader.Extents(window).width() << " wide";

    EXPECT_FALSE(MenuItemEnabled(window, "Dictionary", "Reload Explorer")) << "on over the dictionary's pages";
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Dictionary", "Show Diagram"));
    EXPECT_TRUE(ToolbarButton(window, "Hide Diagram").valid());
    EXPECT_TRUE(MenuItemEnabled(window, "Dictionary", "Hide Diagram"));

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Dictionary", "Show Explorer"));
    EXPECT_TRUE(MenuItemEnabled(window, "Dictionary", "Reload Explorer")) << "off over the application's objects";
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Dictionary", "Reload Explorer"));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Dictionary", "Show Dictionary"));
    EXPECT_FALSE(MenuItemEnabled(window, "Dictionary", "Reload Explorer")) << "on over the dictionary's pages again";
    EXPECT_EQ(Ask("name"), "Traceleaf") << "the program did not go on";
}

TEST_F(DictionaryWindow, TheProgramIsListedAmongTheRunningApplications)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    const Accessible script = reader.Window("Untitled");
    ASSERT_TRUE(script.valid());

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "Edit", QStringList{"Paste Tell", "Traceleaf"}));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "tell application \"Traceleaf\"\n\t-- your Traceleaf code goes here\nend tell\n",
                              &answer))
        << testing::PrintToString(answer);

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", QStringList{"Open Dictionary", "Traceleaf"}));
    EXPECT_NE(user.WaitForWindow("Traceleaf"), 0u) << "no dictionary window for the program";
}

}  // namespace
