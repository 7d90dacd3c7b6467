// The palettes and inspectors act on the front script while the user clicks in them: a row of
// the Tell Context palette picked and pasted (also at the end of a statement, and after a
// one-line tell), a clipping of the Clippings inspector picked and invoked, each with the
// mouse, the script window staying the one they write into.
#include "DesktopJourney.h"

#include "../dictionary/TextPadProcess.h"

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class Palettes : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // A new script with `lines` typed into it (Return between them, as the user types).
    Accessible TypeNewScript(const std::vector<std::string>& lines)
    {
        const WindowID untitled = user.WaitForWindow("Untitled");
        EXPECT_NE(untitled, 0u);
        EXPECT_TRUE(user.Activate(untitled));
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                EXPECT_TRUE(user.Press("Return"));
            EXPECT_TRUE(user.Type(lines[i]));
        }
        // The title also marks the unsaved changes.
        Accessible window;
        QStringList names;
        EXPECT_TRUE(Eventually([&] {
            names.clear();
            for (const Accessible& shown : reader.Windows()) {
                names << reader.Name(shown);
                if (reader.Name(shown).startsWith("Untitled") && !reader.Extents(shown).isEmpty())
                    window = shown;
            }
            return window.valid();
        })) << names.join(", ").toStdString();
        return window;
    }

    // The inspector window with the palettes, once it is shown.
    Accessible Inspector()
    {
        Accessible inspector;
        EXPECT_TRUE(Eventually([&] { return (inspector = reader.Window("Inspector")).valid(); }));
        return inspector;
    }

    // The first shown element under `root` with this role whose name `matches`.
    Accessible WaitFor(const Accessible& root, const QString& role, const std::function<bool(const QString&)>& matches)
    {
        Accessible found;
        Eventually([&] {
            found = reader.Find(root, [&](const Accessible& e) { return reader.Role(e) == role && matches(reader.Name(e)); });
            return found.valid() && !reader.Extents(found).isEmpty();
        });
        return found;
    }
};

TEST_F(Palettes, ATellContextRowPickedWithTheMouseIsPastedIntoTheScript)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    // The insertion point inside a tell block of TextPad, which runs.
    const Accessible window = TypeNewScript({"tell application \"TextPad\"", ""});
    ASSERT_TRUE(window.valid());
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "tell application \"TextPad\"\n\t\nend", &answer))
        << answer;

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Show Palettes"));
    const Accessible inspector = Inspector();
    ASSERT_TRUE(inspector.valid());
    // The explorer shows the application's objects; a click picks the documents' row.
    const Accessible row = WaitFor(inspector, "tree item", [](const QString& name) { return name == "documents"; });
    ASSERT_TRUE(row.valid()) << "the Tell Context palette shows no documents row";
    ASSERT_NO_FATAL_FAILURE(Click(row));
    const Accessible paste = WaitFor(inspector, "push button", [](const QString& name) { return name == "Paste"; });
    ASSERT_TRUE(paste.valid());
    ASSERT_NO_FATAL_FAILURE(Click(paste));

    // The documents as an element list: a tell block for every document, inside TextPad's.
    EXPECT_TRUE(Eventually([&] {
        answer = Ask("get text of document 1");
        return answer.starts_with("tell application \"TextPad\"\n\ttell every document\n\t\t-- your code goes here\n\tend tell\n");
    })) << testing::PrintToString(answer);
}

// The insertion point at the end of a statement inside the tell block: the picked row's
// reference is pasted on a line of its own below it, not joined to the statement's last word,
// and the script compiles.
TEST_F(Palettes, ATellContextRowPastedAtTheEndOfAStatementGoesOnALineOfItsOwn)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const Accessible window = TypeNewScript({"tell application \"TextPad\"", "get name of document 1"});
    ASSERT_TRUE(window.valid());
    std::string answer;
    // The editor closes the block as the user typed it ("end", completed by the compile).
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "tell application \"TextPad\"\n\tget name of document 1\nend", &answer))
        << testing::PrintToString(answer);

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Show Palettes"));
    const Accessible inspector = Inspector();
    ASSERT_TRUE(inspector.valid());
    const Accessible row = WaitFor(inspector, "tree item", [](const QString& name) { return name == "name"; });
    ASSERT_TRUE(row.valid()) << "the Tell Context palette shows no name row";
    ASSERT_NO_FATAL_FAILURE(Click(row));
    const Accessible paste = WaitFor(inspector, "push button", [](const QString& name) { return name == "Paste"; });
    ASSERT_TRUE(paste.valid());
    ASSERT_NO_FATAL_FAILURE(Click(paste));

    EXPECT_TRUE(WaitForAnswer("get text of document 1",
                              "tell application \"TextPad\"\n\tget name of document 1\n\tname\nend", &answer))
        << testing::PrintToString(answer);
    EXPECT_EQ(Ask("compile document 1"), "true");
}

// Inside a tell block of the program itself, the palette explores the program's own objects
// and writes them in the program's terms: its event log window is an event log window of
// application "Traceleaf", not a raw class code of the current application.
TEST_F(Palettes, TheTellContextPaletteWritesTheProgramsOwnObjectsInItsTerms)
{
    StartProgram();
    Ask("make new event log window");
    // The log window takes the keys once the window manager has shown it, which under load is
    // after the answer: the user goes to the script only then, or the typing lands in the log.
    ASSERT_NE(WaitForWindowInFront("Apple Event Log"), 0u);
    const Accessible window = TypeNewScript({"tell application \"Traceleaf\"", ""});
    ASSERT_TRUE(window.valid());
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "tell application \"Traceleaf\"\n\t\nend", &answer))
        << answer;

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Show Palettes"));
    const Accessible inspector = Inspector();
    ASSERT_TRUE(inspector.valid());
    // The application's log window property, fetched from the program itself.
    const Accessible value = WaitFor(inspector, "tree item", [](const QString& name) {
        return name.contains("id 1 of");
    });
    ASSERT_TRUE(value.valid()) << "the Tell Context palette shows no log window:\n"
                               << reader.ShownElements(inspector).toStdString();
    EXPECT_EQ(reader.Name(value).toStdString(), "event log window id 1 of application \"Traceleaf\"");
    const QString shown = reader.ShownElements(inspector);
    EXPECT_FALSE(shown.contains("«") || shown.contains("current application")) << shown.toStdString();
}

// The insertion point at the end of a one-line tell: the reference goes on the line below,
// outside the tell, so it keeps its application's tell block.
TEST_F(Palettes, ATellContextRowPastedAfterAOneLineTellKeepsItsApplication)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const Accessible window = TypeNewScript({"tell application \"TextPad\" to get name of document 1"});
    ASSERT_TRUE(window.valid());
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "tell application \"TextPad\" to get name of document 1", &answer))
        << testing::PrintToString(answer);

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Show Palettes"));
    const Accessible inspector = Inspector();
    ASSERT_TRUE(inspector.valid());
    const Accessible row = WaitFor(inspector, "tree item", [](const QString& name) { return name == "name"; });
    ASSERT_TRUE(row.valid()) << "the Tell Context palette shows no name row";
    ASSERT_NO_FATAL_FAILURE(Click(row));
    const Accessible paste = WaitFor(inspector, "push button", [](const QString& name) { return name == "Paste"; });
    ASSERT_TRUE(paste.valid());
    ASSERT_NO_FATAL_FAILURE(Click(paste));

    EXPECT_TRUE(WaitForAnswer("get text of document 1",
                              "tell application \"TextPad\" to get name of document 1\n"
                              "tell application \"TextPad\"\n\tname\nend tell\n",
                              &answer))
        << testing::PrintToString(answer);
    EXPECT_EQ(Ask("compile document 1"), "true");
}

TEST_F(Palettes, AClippingPickedWithTheMouseIsInvokedIntoTheScript)
{
    StartProgram();
    const Accessible window = TypeNewScript({"set x to 1", ""});
    ASSERT_TRUE(window.valid());
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "set x to 1\n", &answer)) << answer;

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Show Inspectors"));
    const Accessible inspector = Inspector();
    ASSERT_TRUE(inspector.valid());
    // The Clippings inspector opened under its header, the try block picked and invoked.
    const Accessible header = WaitFor(inspector, "check box", [](const QString& name) { return name == "Clippings"; });
    ASSERT_TRUE(header.valid()) << "no Clippings header";
    ASSERT_NO_FATAL_FAILURE(Click(header));
    ASSERT_TRUE(Eventually([&] { return reader.Checked(header); }))
        << "the Clippings header did not open at the click; the inspector shows:\n"
        << reader.ShownElements(inspector).toStdString();
    // Back to the script for another line, then to the inspector for the clipping. The
    // inspector floats above the script's window, also once the user has clicked into it.
    const WindowID script = user.WaitForWindow("Untitled.*");
    const WindowID floating = user.WaitForWindow("Inspector");
    ASSERT_TRUE(user.Activate(script));
    const QRect text = user.Geometry(script);
    ASSERT_TRUE(user.ClickAt(text.center().x(), text.bottom() - 60));
    EXPECT_TRUE(Eventually([&] { return user.IsAbove(floating, script); }))
        << "the inspector went below the script's window:\n" << user.StackingOrder();
    ASSERT_TRUE(user.Type("set y to 2"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "set x to 1\nset y to 2\n", &answer)) << answer;
    const Accessible clipping = WaitFor(inspector, "tree item", [](const QString& name) { return name == "try block"; });
    ASSERT_TRUE(clipping.valid()) << "the Clippings inspector shows no try block, only:\n"
                                  << reader.ShownElements(inspector).toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(clipping));
    const Accessible invoke = WaitFor(inspector, "push button", [](const QString& name) { return name == "Invoke"; });
    ASSERT_TRUE(invoke.valid());
    ASSERT_NO_FATAL_FAILURE(Click(invoke));

    EXPECT_TRUE(WaitForAnswer("get text of document 1",
                              "set x to 1\nset y to 2\ntry\n\t\non error errorMessage number errorNumber\n\tdisplay dialog errorMessage\nend try\n",
                              &answer))
        << testing::PrintToString(answer);
}

}  // namespace
