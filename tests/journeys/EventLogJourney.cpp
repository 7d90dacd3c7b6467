// A script that logs a comment, typed and run from the keyboard with the event log window
// open: the logged line is there for the user to read, line by line, as a screen reader reads
// the log. An event the program refuses shows in the log with its error number; one it
// answers reads, with its reply, in the program's terms.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class EventLogJourney : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The log window on the first document's log, once it is in front with the keys: the
    // window manager shows it, and gives it the keys, some time after the answer, and a key
    // the user meant for the script that came before that would go to the log instead. Its
    // list of lines, invalid when it did not come.
    Accessible ShowLogOfFirstDocument()
    {
        Ask("make new event log window with data document 1");
        if (WaitForWindowInFront("Apple Event Log") == 0)
            return {};
        const Accessible logWindow = reader.Window("Apple Event Log");
        return reader.Find(logWindow, [&](const Accessible& e) { return reader.Role(e) == "list"; });
    }
};

TEST_F(EventLogJourney, ALoggedCommentShowsAsALineOfTheLog)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Type("log \"hello\""));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "log \"hello\"", &answer)) << answer;

    // The log window on this script's log (its toolbar button is not in the default set).
    const Accessible lines = ShowLogOfFirstDocument();
    ASSERT_TRUE(lines.valid()) << "the log shows no list of lines";

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+r"));
    QStringList shown;
    EXPECT_TRUE(Eventually([&] {
        shown = reader.ChildNames(lines);
        return shown.contains(QStringLiteral("(*hello*)"));
    })) << shown.join(QLatin1Char('\n')).toStdString();
    // The line is on the screen where the user reads it.
    const Accessible hello = reader.Find(lines, QStringLiteral("list item"), QStringLiteral("(*hello*)"));
    EXPECT_TRUE(hello.valid() && reader.Showing(hello));
}

// A script run in the program sends the program an event it has no handler for: the log shows
// the event and, below it, the refusal with its number, though the program's refusal carried no
// number of its own in its reply.
TEST_F(EventLogJourney, ARefusedEventShowsInTheLogWithItsNumber)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    Ask("set text of document 1 to \"try\" & linefeed & "
        "\"tell application \\\"Traceleaf\\\" to «event TLtsNone»\" & linefeed & \"end try\"");
    const Accessible lines = ShowLogOfFirstDocument();
    ASSERT_TRUE(lines.valid()) << "the log shows no list of lines";

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+r"));
    QStringList shown;
    EXPECT_TRUE(Eventually([&] {
        shown = reader.ChildNames(lines);
        const qsizetype event = shown.indexOf(QRegularExpression(".*«event TLtsNone».*"));
        return event >= 0 && event + 1 < shown.size() && shown[event + 1].contains("error")
               && shown[event + 1].contains("number -1708");
    })) << shown.join(QLatin1Char('\n')).toStdString();
}

// A script run in the program asks the program for one of its script windows: the log writes
// the event and its reply in the program's own terms, not in raw codes.
TEST_F(EventLogJourney, AnEventToTheProgramAndItsReplyReadInTheProgramsTerms)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    Ask("set text of document 1 to \"tell application \\\"Traceleaf\\\" to get script window 1\"");
    const Accessible lines = ShowLogOfFirstDocument();
    ASSERT_TRUE(lines.valid()) << "the log shows no list of lines";

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+r"));
    QStringList shown;
    ASSERT_TRUE(Eventually([&] {
        shown = reader.ChildNames(lines);
        return shown.contains(QStringLiteral("-- stopped"));
    })) << shown.join(QLatin1Char('\n')).toStdString();
    const qsizetype event = shown.indexOf(QStringLiteral("get script window 1"));
    ASSERT_GE(event, 0) << shown.join(QLatin1Char('\n')).toStdString();
    ASSERT_LT(event + 1, shown.size());
    EXPECT_TRUE(shown[event + 1].startsWith(QStringLiteral("-->\tscript window id ")))
        << shown.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
