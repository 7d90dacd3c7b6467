// A script that asks the user with display dialog, run from the keyboard: the question comes
// up as a window of the program over the script, the answer typed into its field and given
// with Return is the run's result; Escape is the dialog's Cancel button and ends the run as a
// cancel, without an error alert. The dialog shows the script's words as written, also when
// they look like markup.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class ScriptQuestions : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

TEST_F(ScriptQuestions, DisplayDialogAsksTheUserAndTheAnswerIsTheResult)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Type("display dialog \"Your name?\" default answer \"Ann\" with title \"Greeting\""));
    std::string answer;

    // Return gives the default button, OK, with what the field holds.
    ASSERT_TRUE(user.Press("ctrl+r"));
    WindowID dialog = user.WaitForWindow("Greeting");
    ASSERT_NE(dialog, 0u) << "the script's question did not come up";
    ASSERT_TRUE(user.Activate(dialog));
    ASSERT_TRUE(user.Press("End"));
    ASSERT_TRUE(user.Type(" Lee"));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(user.WaitUntilNoWindow("Greeting"));
    EXPECT_TRUE(WaitForAnswer("get last result of document 1", "button returned:OK, text returned:Ann Lee", &answer))
        << answer;

    // Escape is Cancel: the run ends as cancelled, and nothing reports it as an error.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+r"));
    dialog = user.WaitForWindow("Greeting");
    ASSERT_NE(dialog, 0u) << "the script's question did not come up again";
    ASSERT_TRUE(user.Activate(dialog));
    ASSERT_TRUE(user.Press("Escape"));
    EXPECT_TRUE(user.WaitUntilNoWindow("Greeting"));
    EXPECT_TRUE(WaitForAnswer("get last error number of document 1", "-128", &answer)) << answer;
    EXPECT_FALSE(AlertShown());
}

// The picture names a FIFO without a writer: taken for markup, the words would lose their
// tags and the dialog would block the program opening the FIFO.
TEST_F(ScriptQuestions, TheDialogShowsWordsThatLookLikeMarkupAsWritten)
{
    const std::filesystem::path fifo = Folder("markup") / "picture.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string words = "<b>Bold</b><img src='file://" + fifo.string() + "'>";
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Type("display dialog \"" + words + "\" with title \"Markup\""));
    ASSERT_TRUE(user.Press("ctrl+r"));
    const WindowID dialog = user.WaitForWindow("Markup");
    ASSERT_NE(dialog, 0u) << "the script's question did not come up";
    Accessible shown;
    EXPECT_TRUE(Eventually([&] {
        const Accessible question = reader.Window(QStringLiteral("Markup"));
        shown = question.valid() ? reader.Find(question, QStringLiteral("label"), QString::fromStdString(words))
                                 : Accessible();
        return shown.valid();
    })) << reader.ShownElements(reader.Window(QStringLiteral("Markup"))).toStdString();
    ASSERT_TRUE(user.Activate(dialog));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(user.WaitUntilNoWindow("Markup"));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get last result of document 1", "button returned:OK", &answer)) << answer;
}

}  // namespace
