// A text script holding one very long chain of operators, opened through the panel and
// compiled with the window's Compile button: the program stays up, says the script is nested
// too deeply, and keeps the text as it was typed, uncompiled.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class NestedTooDeeply : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // Something on the screen, in any of the program's windows, that reads `words`.
    bool Reads(const QString& words)
    {
        for (const Accessible& window : reader.Windows()) {
            const Accessible found = reader.Find(window, [&](const Accessible& e) {
                return reader.Name(e).contains(words) || reader.Text(e).contains(words);
            });
            if (found.valid())
                return true;
        }
        return false;
    }
};

TEST_F(NestedTooDeeply, ALongChainIsRefusedWhenCompiledAndItsTextKept)
{
    StartProgram();
    std::string source = "set a to 1";
    for (int i = 1; i < 40000; ++i)
        source += " + 1";
    const std::string path = (Folder("chain") / "Chain.applescript").string();
    testsupport::WriteFileBytes(path, source);
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID windowID = OpenThroughPanel(untitled, path, "Chain\\.applescript");
    ASSERT_NE(windowID, 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Chain.applescript")).valid(); }));

    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Compile")));
    EXPECT_TRUE(Eventually([&] { return Reads("nested too deeply"); })) << "the error is not shown";
    EXPECT_EQ(Ask("get compiled of document \"Chain.applescript\""), "false");
    EXPECT_TRUE(Ask("get text of document \"Chain.applescript\"") == source) << "the text changed";
    EXPECT_EQ(testsupport::ReadFileBytes(path), source);
}

}  // namespace
