// Requests another program sends while the user works: a request the program cannot serve is
// answered at once with its error, never held by an alert, and what the user is told comes
// after the reply, one alert at a time (an edit request that opens no script among it); a
// question the user cannot be asked while the sender waits refuses the request (a compile that
// needs consent, a quit with changed scripts); an applescript link that adds to the user's
// script is answered at once, and the question it asks the user still decides what happens to
// the script.
#include "DesktopJourney.h"
#include "support/Polling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// An application whose scripting definition the dictionary loader refuses: no XML at all, or,
// with `outside` given, a link to a file out of the application's bundle.
fs::path DamagedApplication(const fs::path& folder, const std::string& name, const fs::path& outside = {})
{
    const fs::path bundle = folder / (name + ".app");
    fs::create_directories(bundle / "Contents/Resources");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>" << name << "</string>"
           "<key>CFBundlePackageType</key><string>APPL</string>"
           "<key>OSAScriptingDefinition</key><string>" << name << ".sdef</string></dict></plist>\n";
    const fs::path sdef = bundle / "Contents/Resources" / (name + ".sdef");
    if (outside.empty())
        std::ofstream(sdef) << "<dictionary><suite name=";
    else
        fs::create_symlink(outside, sdef);
    return bundle;
}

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

TEST_F(ScriptRequests, AFailedRequestIsAnsweredAtOnceAndTheUserIsToldAfterTheReply)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);

    // Edit requests with script data without the owner's name for it, with no script at all,
    // and with an object to fetch that is no object: each refused at once with its own error.
    struct Refused {
        std::string request;
        std::string number;
        std::string error;
    };
    Refused requests[] = {
        {"«event editEDIT» \"return 1\"", "(-1701)", {}},
        {"«event editEDIT»", "(-1701)", {}},
        {"«event editedit» \"no object\"", "(-1700)", {}},
    };
    for (Refused& refused : requests) {
        const testsupport::ScriptOutcome outcome = Send(refused.request);
        EXPECT_FALSE(outcome.succeeded()) << refused.request;
        EXPECT_NE(outcome.error.find(refused.number), std::string::npos) << refused.request << ": " << outcome.error;
        refused.error = outcome.error;
    }
    EXPECT_EQ(Ask("count documents"), "1") << "a refused request left a document";

    // A file that holds no script: refused in words, with no alert to wait for first.
    const fs::path picture = Folder("picture") / "picture.png";
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n";
    const testsupport::ScriptOutcome outcome = Send("open POSIX file \"" + picture.string() + "\"");
    EXPECT_FALSE(outcome.succeeded()) << "a file that did not open answered success";
    EXPECT_NE(outcome.error.find("(-10000)"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("The document “picture.png” could not be opened."), std::string::npos) << outcome.error;

    // The user is told after the replies, in the order of the requests, one alert at a time,
    // each dismissed with Return: why no script came up for each edit request, in the words
    // its sender had, then the file.
    Accessible previous;
    const auto readAlert = [&](AlertText* text) {
        Accessible shown;
        const bool next = Eventually([&] {
            shown = {};
            for (const Accessible& window : reader.Windows())
                if (reader.Role(window) == "alert message" && !reader.Extents(window).isEmpty()
                    && window.path != previous.path)
                    shown = window;
            return shown.valid();
        });
        if (!next || !WaitForAlert(text).valid())
            return false;
        previous = shown;
        return true;
    };
    for (const Refused& refused : requests) {
        AlertText text;
        ASSERT_TRUE(readAlert(&text)) << "the user was not told of " << refused.request;
        EXPECT_EQ(text.message.toStdString(), "Cannot Open Script") << refused.request;
        EXPECT_FALSE(text.details.isEmpty()) << refused.request;
        EXPECT_NE(refused.error.find(text.details.toStdString()), std::string::npos)
            << refused.request << ": the alert says " << text.details.toStdString() << ", the sender had "
            << refused.error;
        EXPECT_EQ(AlertsShown(), 1) << "the alerts stacked";
        ASSERT_TRUE(user.Press("Return"));
    }
    AlertText text;
    ASSERT_TRUE(readAlert(&text)) << "the user was not told of the file";
    EXPECT_EQ(text.message, "The document “picture.png” could not be opened.");
    EXPECT_EQ(AlertsShown(), 1) << "the alerts stacked";
    EXPECT_EQ(Ask("count documents"), "1");

    // Dismissed with Return, no alert is left behind it.
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return AlertsShown() == 0; })) << "an alert was left";
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_EQ(AlertsShown(), 0) << "an alert came back";
}

TEST_F(ScriptRequests, DamagedDictionariesAreRefusedAtOnceAndTheirAlertsComeOneAtATime)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);

    // Opened by a script, one after the other: each refused at once, none answered success.
    const fs::path folder = Folder("damaged");
    const fs::path outside = folder / "Elsewhere.sdef";
    std::ofstream(outside) << "<dictionary title=\"Elsewhere\"/>\n";
    const fs::path scripted[] = {DamagedApplication(folder, "Broken"), DamagedApplication(folder, "Linked", outside)};
    for (const fs::path& application : scripted) {
        const testsupport::ScriptOutcome outcome = Send("open POSIX file \"" + application.string() + "\"");
        EXPECT_FALSE(outcome.succeeded()) << application << " answered success";
        EXPECT_NE(outcome.error.find("(-10000)"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(application.filename().string()), std::string::npos) << outcome.error;
    }

    // Then the user reads why, one alert at a time, each dismissed with Return.
    const auto readEachAlert = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            AlertText text;
            ASSERT_TRUE(WaitForAlert(&text).valid()) << "no alert for " << name;
            EXPECT_EQ(text.message, "Damaged Scripting Definition");
            EXPECT_TRUE(text.details.contains(QString::fromStdString(name))) << text.details.toStdString();
            EXPECT_EQ(AlertsShown(), 1) << "the alerts stacked";
            ASSERT_TRUE(user.Press("Return"));
            ASSERT_TRUE(Eventually([&] {
                AlertText shown;
                return AlertsShown() == 0 || (WaitForAlert(&shown).valid() && shown.details != text.details);
            })) << "Return did not dismiss the alert for " << name;
        }
        EXPECT_TRUE(Eventually([&] { return AlertsShown() == 0; })) << "an alert was left";
    };
    readEachAlert({"Broken", "Linked"});

    // Five damaged dictionaries opened in a row from the desktop, as double-clicks hand them
    // to the running program.
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        names.push_back("Damaged " + std::to_string(i));
        const fs::path application = DamagedApplication(folder, names.back());
        EXPECT_EQ(LaunchAgain({application.string()}), 0) << application;
    }
    readEachAlert(names);
    EXPECT_EQ(Ask("count documents"), "1") << "the program stopped answering";
}

TEST_F(ScriptRequests, ADamagedFileOfStandardTypesIsNamedInWordsInTheAlert)
{
    // The user's own copy of the standard types, in the program's support folder, cut short.
    const fs::path support = fs::path(qEnvironmentVariable("XDG_DATA_HOME").toStdString()) / "Traceleaf";
    fs::create_directories(support);
    std::ofstream(support / "sdefTypes.sdef") << "<dictionary><suite name=\"Type Definitions\" code=\"QVX \">";
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);

    // A sound dictionary opened by a script cannot be read with those types.
    const fs::path sdef = Folder("types") / "Sound.sdef";
    std::ofstream(sdef) << "<dictionary title=\"Sound\"><suite name=\"Sound Suite\" code=\"Snd \">"
                           "<command name=\"play\" code=\"Snd play\"/></suite></dictionary>\n";
    const testsupport::ScriptOutcome outcome = Send("open POSIX file \"" + sdef.string() + "\"");
    EXPECT_FALSE(outcome.succeeded()) << "a dictionary that was not read answered success";

    // The user reads which file is damaged and where, not the names of the texts.
    AlertText text;
    ASSERT_TRUE(WaitForAlert(&text).valid()) << "the user was not told";
    EXPECT_EQ(text.message.toStdString(), "Damaged Scripting Definition");
    EXPECT_TRUE(text.details.contains(QStringLiteral("\u201CsdefTypes.sdef\u201D is damaged:"))) << text.details.toStdString();
    EXPECT_TRUE(text.details.contains(QStringLiteral("(line 1, column "))) << text.details.toStdString();
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(Eventually([&] { return AlertsShown() == 0; })) << "the alert was left";
    EXPECT_EQ(Ask("count documents"), "1") << "the program stopped answering";
}

TEST_F(ScriptRequests, ACompileThatNeedsTheUsersConsentIsRefusedAtOnceWithTheQuestion)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);

    // A downloaded application whose terms only its running program could tell.
    const fs::path folder = Folder("consent");
    const fs::path bundle = folder / "Helper.app";
    const fs::path marker = folder / "the helper ran";
    fs::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>Helper</string>"
           "<key>CFBundleIdentifier</key><string>org.traceleaf.tests.Helper</string>"
           "<key>CFBundlePackageType</key><string>APPL</string></dict></plist>\n";
    std::ofstream(bundle / "Contents/MacOS/Helper") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(bundle / "Contents/MacOS/Helper", fs::perms::owner_all);
    Ask("set text of document 1 to \"tell application \\\"" + bundle.string() + "\\\" to activate\"");

    // The question is not asked while the sender waits: the sender hears which question its
    // request needed answered, and nothing is started.
    const testsupport::ScriptOutcome outcome = Send("compile document 1 showing errors true");
    EXPECT_FALSE(outcome.succeeded()) << "a compile that did not happen answered " << outcome.result;
    EXPECT_NE(outcome.error.find("(-1713)"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("Compiling needs an application that is not running."), std::string::npos)
        << outcome.error;
    EXPECT_EQ(Ask("compiled of document 1"), "false");
    EXPECT_FALSE(fs::exists(marker)) << "the helper ran without the user's consent";
}

// A quit with changed scripts would ask the user about them (one in a sheet on its window,
// several in an alert): the sender waiting for its reply hears that question at once instead,
// and the program goes on with the scripts and their changes.
TEST_F(ScriptRequests, AQuitThatWouldAskIsRefusedAtOnceWithTheQuestion)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    const std::string name = Ask("set d to make new document with properties {text:\"1\"}\nname of d");
    struct Case {
        std::string question;
        std::string changed;
    };
    const Case cases[] = {
        {"Do you want to save the changes you made in the document “" + name + "” before quitting?", "1"},
        {"You have 2 documents with unsaved changes.", "2"},
    };
    for (const Case& quit : cases) {
        if (quit.changed == "2")
            Ask("make new document with properties {text:\"2\"}");
        const testsupport::ScriptOutcome outcome = Send("quit");
        EXPECT_FALSE(outcome.succeeded()) << "a quit that did not happen answered " << outcome.result;
        EXPECT_NE(outcome.error.find("(-1713)"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(quit.question), std::string::npos) << outcome.error;
        EXPECT_EQ(AlertsShown(), 0) << "the question was left on the screen";
        EXPECT_EQ(Ask("count (documents whose modified is true)"), quit.changed);
    }
}

// A close that would ask while the user answers the save-changes sheet Close put up on the same
// window: refused at once in words, and no second question comes up after the user's answer.
TEST_F(ScriptRequests, ACloseThatWouldAskWhileASheetIsUpIsRefusedAtOnce)
{
    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Type("beep"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "beep", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+w"));
    AlertText text;
    ASSERT_TRUE(WaitForAlert(&text).valid()) << "Close asked nothing";

    const testsupport::ScriptOutcome outcome = Send("close document 1");
    EXPECT_FALSE(outcome.succeeded()) << "a close that did not happen answered " << outcome.result;
    EXPECT_NE(outcome.error.find("(-1713)"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("whether to save the changes in “Untitled”"), std::string::npos) << outcome.error;

    // The user's Cancel keeps the script, and the refused close asks nothing afterwards.
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the sheet stayed";
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_FALSE(testsupport::PollUntil([&] { return AlertShown(); }, 3)) << "the refused close asked after all";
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
