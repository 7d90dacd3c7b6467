// Requests another program sends while the user works: edit requests the program cannot serve
// are answered at once with their error, and the user is told in one alert that holds nothing
// up; an applescript link that adds to the user's script is answered at once, and the question
// it asks the user still decides what happens to the script.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class ScriptRequests : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // Sends `request` to the program from another process, waiting for its answer at most
    // `kAnswerSeconds`: a request the program holds ends with the wait's own error (-1712).
    testsupport::ScriptOutcome Send(const std::string& request)
    {
        return program.Run("with timeout of " + std::to_string(kAnswerSeconds) + " seconds\n"
                           "tell application \"Traceleaf\" to " + request + "\nend timeout",
                           kAnswerSeconds + 30);
    }

    // The program's alerts on the screen.
    int AlertsShown()
    {
        int shown = 0;
        for (const Accessible& window : reader.Windows())
            if (reader.Role(window) == "alert message" && !reader.Extents(window).isEmpty())
                ++shown;
        return shown;
    }

    static constexpr int kAnswerSeconds = 20;
};

TEST_F(ScriptRequests, EditRequestsTheProgramCannotServeAreAnsweredAtOnceAndLeaveOneAlert)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);

    // Script data without the owner's name for it, no script at all, and an object to fetch
    // that is no object: each refused with its own error, none waiting for the user.
    struct Refused {
        std::string request;
        std::string number;
    };
    const Refused requests[] = {
        {"«event editEDIT» \"return 1\"", "(-1701)"},
        {"«event editEDIT»", "(-1701)"},
        {"«event editedit» \"no object\"", "(-1700)"},
    };
    std::string lastError;
    for (const Refused& refused : requests) {
        const testsupport::ScriptOutcome outcome = Send(refused.request);
        EXPECT_FALSE(outcome.succeeded()) << refused.request;
        EXPECT_NE(outcome.error.find(refused.number), std::string::npos) << refused.request << ": " << outcome.error;
        lastError = outcome.error;
    }
    EXPECT_EQ(Ask("count documents"), "1") << "a refused request left a document";

    // One alert tells the user, in words, what went wrong last; the program goes on answering
    // meanwhile.
    AlertText text;
    ASSERT_TRUE(WaitForAlert(&text).valid()) << "the user was not told";
    EXPECT_EQ(text.message, "Cannot Open Script");
    EXPECT_FALSE(text.details.isEmpty());
    EXPECT_NE(lastError.find(text.details.toStdString()), std::string::npos)
        << "the sender's message: " << lastError << "; the alert's: " << text.details.toStdString();
    EXPECT_EQ(AlertsShown(), 1) << "the requests stacked their alerts";
    EXPECT_EQ(Ask("count documents"), "1");

    // Dismissed with Return, no alert is left behind it.
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return AlertsShown() == 0; })) << "an alert was left";
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_EQ(AlertsShown(), 0) << "an alert came back";
}

TEST_F(ScriptRequests, ALinkThatAddsToTheUsersScriptIsAnsweredAtOnceAndTheQuestionDecides)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Type("set a to 1"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "set a to 1", &answer)) << answer;

    // Append: the sender has its answer while the question is still up.
    testsupport::ScriptOutcome outcome =
        Send("«event GURLGURL» \"applescript://com.qvx.traceleaf?action=append&script=return%20a\"");
    EXPECT_TRUE(outcome.succeeded()) << "the link's sender was held: " << outcome.error;
    AlertText text;
    ASSERT_TRUE(WaitForAlert(&text).valid()) << "the link added to the script without asking";
    EXPECT_EQ(text.message, "Add a script from another program to the end of “Untitled”?");
    EXPECT_EQ(text.details, "return a\n");
    EXPECT_EQ(text.buttons, (QStringList{"Append", "Cancel"}));
    EXPECT_EQ(Ask("get text of document 1"), "set a to 1") << "the script changed before the user answered";

    // The user's Append adds the script.
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "set a to 1return a\n", &answer)) << answer;

    // Insert, cancelled with Escape: answered at once all the same, and the script stays.
    outcome = Send("«event GURLGURL» \"applescript://com.qvx.traceleaf?action=insert&script=beep\"");
    EXPECT_TRUE(outcome.succeeded()) << "the link's sender was held: " << outcome.error;
    ASSERT_TRUE(WaitForAlert(&text).valid());
    EXPECT_EQ(text.message, "Insert a script from another program into “Untitled”?");
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));
    EXPECT_EQ(Ask("get text of document 1"), "set a to 1return a\n");
}

}  // namespace
