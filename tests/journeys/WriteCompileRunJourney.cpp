// A new script typed with the typing aids on, compiled and run from the keyboard.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

namespace {

using journey::DesktopJourney;
using journey::WindowID;

class WriteCompileRun : public DesktopJourney {};

TEST_F(WriteCompileRun, ABlockTypedGetsItsEndAndTheRunShowsTheResult)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));

    // Return after a line that opens a block adds the block's end below the caret.
    ASSERT_TRUE(user.Type("on greet(who)"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.Type("return \"Hello, \" & who"));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.Type("greet(\"world\")"));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get text of document 1",
                              "on greet(who)\n\treturn \"Hello, \" & who\nend\ngreet(\"world\")", &answer))
        << answer;

    // Check Syntax compiles; Run shows the value.
    ASSERT_TRUE(user.Press("ctrl+k"));
    EXPECT_TRUE(WaitForAnswer("get compiled of document 1", "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+r"));
    EXPECT_TRUE(WaitForAnswer("get last result of document 1", "Hello, world", &answer)) << answer;
}

}  // namespace
