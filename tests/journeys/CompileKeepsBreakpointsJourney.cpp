// A long compiled script (20,000 lines) opened through the panel, breakpoints set by clicks in
// the gutter beside handlers in the first screenful and by a script in two far down, a block of
// flush-left lines copied and pasted into a handler above them with the keys, and the script
// compiled with its key: compiling indents the pasted lines, so every breakpoint's line moves,
// and each breakpoint stays on its statement, none lost and none added.
#include "DesktopJourney.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

constexpr int kHandlers = 1819;  // 11 lines each

// The statement of handler n that a breakpoint goes on; unique in the script.
std::string Statement(int handler) { return "set total to x + y * " + std::to_string(handler); }

// Two short handlers at the top, where the gutter is clicked; the lines the user copies; then
// the long run of handlers.
const char* const kShortHandlers[] = {"return x + 1001", "return x * 1002"};

std::string MakeScript()
{
    std::string script = "on first(x)\n\t" + std::string(kShortHandlers[0]) + "\nend first\n"
                         "on second(x)\n\t" + std::string(kShortHandlers[1]) + "\nend second\n"
                         "set gCount to 0\nset gNames to {}\nset gLast to missing value\n";
    for (int h = 0; h < kHandlers; ++h) {
        const std::string n = std::to_string(h);
        script += "-- handler " + n + "\non work" + n + "(x, y)\n\tset names to {\"alpha\", \"beta " + n + "\"}\n\t" +
                  Statement(h) +
                  "\n\trepeat with i from 1 to 3\n\t\tif total > 100 then set total to total - 100\n"
                  "\t\tset total to total + (i mod 2)\n\tend repeat\n\treturn {total, names}\nend work" + n + "\n\n";
    }
    return script;
}

class CompileKeepsBreakpoints : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
    // The paragraph (from 1) of the line holding `text` in the document's text now.
    int ParagraphOf(const std::string& text)
    {
        const std::string shown = Ask("get text of document 1");
        const std::size_t at = shown.find(text + "\n");
        EXPECT_NE(at, std::string::npos) << text;
        return at == std::string::npos ? -1 : int(std::count(shown.begin(), shown.begin() + long(at), '\n')) + 1;
    }
    // Offsets (from 1) as the scripting interface counts them, of `text` in the text now.
    int CharacterOf(const std::string& text)
    {
        const std::string shown = Ask("get text of document 1");
        const std::size_t at = shown.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return int(at) + 1;
    }
    // Puts the caret or selection there, as a click would.
    void Select(int character, int length)
    {
        Ask("set character range of selection of document 1 to {" + std::to_string(character) + ", " +
            std::to_string(length) + "}");
    }
    std::vector<std::string> BreakpointLines()
    {
        // One question for every line's breakpoint, one for every line's text.
        const std::string listed = Ask(
            "set found to {}\n"
            "set marks to breakpoint of every paragraph of text of document 1\n"
            "set lines to get every paragraph of text of document 1\n"
            "repeat with n from 1 to count lines\n"
            "if item n of marks is not no then set end of found to item n of lines\n"
            "end repeat\n"
            "set AppleScript's text item delimiters to \"|\"\n"
            "found as text");
        std::vector<std::string> lines;
        std::size_t from = 0;
        while (!listed.empty() && from <= listed.size()) {
            const std::size_t bar = listed.find('|', from);
            std::string line = listed.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            line.erase(0, line.find_first_not_of('\t'));
            lines.push_back(line);
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        return lines;
    }
};

TEST_F(CompileKeepsBreakpoints, EveryBreakpointStaysOnItsStatementAfterPastedLinesAreIndented)
{
    StartProgram();
    const auto folder = Folder("long");
    const std::string compiled = CompiledScript(folder, "Long", MakeScript());
    ASSERT_FALSE(compiled.empty());
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID windowID = OpenThroughPanel(untitled, compiled, "Long\\.scpt");
    ASSERT_NE(windowID, 0u);
    ASSERT_TRUE(user.Activate(windowID));
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Long.scpt")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Debugging"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get debugging enabled of document 1", "true", &answer)) << answer;

    // Breakpoints set by clicks in the gutter beside the statement of each short handler at
    // the top and beside the first long handler's return, near the foot of the pane, and by
    // a script in two handlers far down.
    std::vector<std::string> statements{kShortHandlers[0], kShortHandlers[1], "return {total, names}"};
    for (const std::string& statement : statements) {
        ASSERT_NO_FATAL_FAILURE(ClickGutter(window, QString::fromStdString(statement)));
        const std::string paragraph = std::to_string(ParagraphOf(statement));
        EXPECT_TRUE(WaitForAnswer("get breakpoint of paragraph " + paragraph + " of text of document 1", "yes", &answer))
            << statement << ": " << answer;
    }
    for (const int h : {700, 1500}) {
        statements.push_back(Statement(h));
        Ask("set breakpoint of paragraph " + std::to_string(ParagraphOf(Statement(h))) + " of text of document 1 to yes");
    }
    ASSERT_EQ(BreakpointLines(), statements);

    // Three flush-left lines copied, and pasted at the start of the first handler's line,
    // above every breakpoint. The caret goes there by keys: keys are taken in the order they
    // are typed, where a script's request could move it before the copy's key was taken.
    const int copied = CharacterOf("set gCount to 0\n");
    Select(copied, CharacterOf("-- handler 0\n") - copied);
    ASSERT_TRUE(user.Activate(windowID));
    ASSERT_TRUE(user.Press("ctrl+c"));
    ASSERT_EQ(ParagraphOf("\t" + std::string(kShortHandlers[0])), 2);
    ASSERT_TRUE(user.Press("ctrl+Home"));
    ASSERT_TRUE(user.Press("Down"));
    ASSERT_TRUE(user.Press("ctrl+v"));
    EXPECT_TRUE(WaitForAnswer("get paragraph 4 of text of document 1", "set gLast to missing value", &answer)) << answer;
    EXPECT_EQ(BreakpointLines(), statements);

    // Compiled with its key: the pasted lines come back indented into the handler.
    ASSERT_TRUE(user.Press("ctrl+k"));
    ASSERT_TRUE(WaitForAnswer("get compiled of document 1", "true", &answer)) << answer;
    EXPECT_TRUE(WaitForAnswer("get paragraph 4 of text of document 1", "\tset gLast to missing value", &answer))
        << answer;
    EXPECT_EQ(BreakpointLines(), statements);
}

}  // namespace
