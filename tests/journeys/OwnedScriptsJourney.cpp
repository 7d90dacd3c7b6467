// A script another program owns, handed to the program for editing by a real owner process
// (tests/support/ScriptOwnerHelper): edited with the keys, then saved or closed by a script's
// command, which goes through the owner as File ▸ Save and the window's close do; run with the
// owner as its target when the owner asks for that; and told to its owner when Quit closes it.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"
#include "support/ScriptOwner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using journey::DesktopJourney;
using journey::WindowID;

class OwnedScripts : public DesktopJourney {
protected:
    // The owner hands `script` over with the window title `title` and waits for its window.
    WindowID HandOver(const testsupport::ScriptOwner& by, const QString& script, const std::string& title,
                      bool ownerIsTarget = false)
    {
        const OSStatus status =
            by.AskToEdit(program.process().Pid(), script, QString::fromStdString(title), true, ownerIsTarget);
        EXPECT_EQ(status, noErr) << "the program refused the script its owner handed over";
        return user.WaitForWindow(title + ".*");
    }

    // The program started, and an owner ("Mailer") that has handed `script` over: its window.
    WindowID StartWithOwnedScript(const QString& script, const std::string& title, bool ownerIsTarget = false)
    {
        StartProgram();
        if (user.WaitForWindow("Untitled") == 0u)
            return 0u;
        owner = std::make_unique<testsupport::ScriptOwner>(Folder("owners"), "Mailer", "");
        if (!owner->Ready())
            return 0u;
        return HandOver(*owner, script, title, ownerIsTarget);
    }

    std::unique_ptr<testsupport::ScriptOwner> owner;

    // The user changes "return 1" into "return 1 + 1".
    void Edit(WindowID window, const std::string& title)
    {
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+End"));
        ASSERT_TRUE(user.Type(" + 1"));
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("modified of document \"" + title + "\"", "true", &answer)) << answer;
    }

    // What the script the owner was last given back returns when it runs: "2" for the edited
    // script, "1" for the one the owner handed over.
    std::string ResultOfScriptSentBack(const testsupport::ScriptOwner& from)
    {
        const testsupport::ScriptOwner::Received received = from.Last();
        if (!received.data.HasData())
            return {};
        const auto file = Folder("sent-back") / "script.scpt";
        std::string bytes(std::size_t(received.data.GetDataSize()), '\0');
        received.data.GetData(bytes.data(), Size(bytes.size()));
        testsupport::WriteFileBytes(file, bytes);
        return program.RunFile(file.string()).result;
    }
};

// Each case: an owned script, edited or not, and the script's command; what the owner then has
// and whether the window is gone.
TEST_F(OwnedScripts, AScriptsSaveAndCloseOfAnOwnedScriptGoThroughItsOwner)
{
    const auto folder = Folder("owners");
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    const struct {
        const char* title;
        bool edit;
        const char* command;
        const char* log;  // the owner's events, one a line
        bool closed;
    } cases[] = {
        {"Saved", true, "save document \"Saved\"", "EDsv\n", false},
        {"Dropped", true, "close document \"Dropped\" saving no", "EDcl\n", true},
        {"Kept", true, "close document \"Kept\" saving yes", "EDsv\nEDcl\n", true},
        {"Plain", false, "close document \"Plain\"", "EDcl\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        testsupport::ScriptOwner caseOwner(folder, std::string("Owner") + c.title, "");
        ASSERT_TRUE(caseOwner.Ready());
        const WindowID window = HandOver(caseOwner, QStringLiteral("return 1"), c.title);
        ASSERT_NE(window, 0u) << "the handed-over script did not open";
        if (c.edit)
            ASSERT_NO_FATAL_FAILURE(Edit(window, c.title));

        Ask(c.command);
        EXPECT_EQ(caseOwner.Last().log.toStdString(), c.log);
        if (QString::fromLatin1(c.log).contains(QStringLiteral("EDsv")))
            EXPECT_EQ(ResultOfScriptSentBack(caseOwner), "2") << "the owner did not get the edited script";
        if (c.closed) {
            EXPECT_TRUE(user.WaitUntilNoWindow(std::string(c.title) + ".*")) << "the window stayed";
        } else {
            std::string answer;
            EXPECT_TRUE(WaitForAnswer("modified of document \"" + std::string(c.title) + "\"", "false", &answer))
                << answer;
        }
    }

    // An owner that has quit cannot take the script: the command says so and the edits stay.
    testsupport::ScriptOwner gone(folder, "Gone", "");
    ASSERT_TRUE(gone.Ready());
    const WindowID window = HandOver(gone, QStringLiteral("return 1"), "Orphan");
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(Edit(window, "Orphan"));
    gone.Kill();
    const testsupport::ScriptOutcome outcome =
        program.Run("tell application \"Traceleaf\" to save document \"Orphan\"");
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_NE(outcome.error.find("no longer running"), std::string::npos) << outcome.error;
    EXPECT_EQ(Ask("modified of document \"Orphan\""), "true");
}

// The owner asked to be the script's target: a command the script sends outside any tell goes
// to the owner, which answers with its name.
TEST_F(OwnedScripts, AnOwnerThatAsksIsTheScriptsTarget)
{
    const WindowID window = StartWithOwnedScript(QStringLiteral("\u00ABevent testname\u00BB"), "Targeted", true);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+r"));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get last result of document \"Targeted\"", "Script Owner", &answer)) << answer;
}

// What the owner handed over, and what Revert installs again, is where the user's editing
// starts: Undo takes neither away, nor brings back what Revert threw away.
TEST_F(OwnedScripts, AHandedOverOrRevertedScriptHasNothingToUndo)
{
    UseScreenReader();
    const WindowID window = StartWithOwnedScript(QStringLiteral("return 1"), "Owned");
    ASSERT_NE(window, 0u);
    const std::string asHandedOver = "(modified of document \"Owned\") & (text of document \"Owned\" is \"return 1\")";
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+z"));
    EXPECT_EQ(Ask(asHandedOver), "false, true") << "Undo took the handed-over script away";

    ASSERT_NO_FATAL_FAILURE(Edit(window, "Owned"));
    journey::Accessible shown;
    // Its title marks the changes.
    ASSERT_TRUE(Eventually([&] { return (shown = reader.Window(QStringLiteral("Owned*"))).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(shown, "File", "Revert to Saved"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer(asHandedOver, "false, true", &answer)) << answer;
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+z"));
    EXPECT_EQ(Ask(asHandedOver), "false, true") << "Undo after Revert brought back what it threw away";
}

// An owned script in front is the script the program's links act on, as any script in front.
TEST_F(OwnedScripts, ALinksScriptGoesIntoTheOwnedScriptInFront)
{
    UseScreenReader();
    const WindowID window = StartWithOwnedScript(QStringLiteral("return 1"), "Owned");
    ASSERT_NE(window, 0u);
    ASSERT_NE(WaitForWindowInFront("Owned"), 0u);

    const testsupport::ScriptOutcome outcome = program.Run(
        "tell application \"Traceleaf\" to \u00ABevent GURLGURL\u00BB "
        "\"applescript://com.qvx.traceleaf?action=append&script=return%20a\"");
    EXPECT_TRUE(outcome.succeeded()) << outcome.error;
    AlertText text;
    ASSERT_TRUE(WaitForAlert(&text).valid()) << "the link asked nothing";
    EXPECT_EQ(text.message, "Add a script from another program to the end of \u201COwned\u201D?");
    ASSERT_TRUE(user.Press("Return"));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("text of document \"Owned\" contains \"return a\"", "true", &answer)) << answer;
    EXPECT_EQ(Ask("text of document \"Untitled\""), "");
}

// Quit closes an owned script like any other, and its owner hears of it.
TEST_F(OwnedScripts, QuitTellsTheOwnerOfAnOwnedScript)
{
    const WindowID window = StartWithOwnedScript(QStringLiteral("return 1"), "Owned");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit left the program running";
    EXPECT_EQ(owner->Last().log.toStdString(), "EDcl\n");
}

}  // namespace
