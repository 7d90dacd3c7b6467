// A close from another process that asks the user: the reply waits for the save-changes
// sheet; a quit asks only about the scripts with changes. A program of its own, so its alert
// answers meet only this test's sheets.
#include "ScriptedProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using testsupport::ScriptedProgram;

namespace {

// A close that asks: the reply waits for the user's answer to the save-changes sheet. Cancel
// refuses the close with -10000; Don't Save closes without saving.
TEST(DocumentScriptingSheet, CloseAskingWaitsForTheSaveChangesSheet)
{
    ScriptedProgram program;
    program.process().setAlertAnswers("1001,1002");  // Cancel, then Don't Save
    std::string error;
    ASSERT_TRUE(program.Start(&error)) << error;
    auto tell = [&](const std::string& body) {
        return program.Run("tell application \"Traceleaf\"\n" + body + "\nend tell");
    };
    const auto made = tell("id of (make new document with properties {text:\"1\"})");
    ASSERT_TRUE(made.succeeded()) << made.error;
    const std::string document = "document id " + made.result;

    const auto cancelled = tell("close " + document);
    EXPECT_NE(cancelled.error.find("(-10000)"), std::string::npos) << cancelled.error;
    EXPECT_EQ(tell("exists " + document).result, "true");

    const auto closed = tell("close " + document);
    EXPECT_TRUE(closed.succeeded()) << closed.error;
    EXPECT_EQ(tell("exists " + document).result, "false");

    const QStringList alerts = program.process().AlertLog();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts.first().startsWith("Do you want to save the changes")) << alerts.first().toStdString();
    EXPECT_TRUE(program.Quit());
}

// Closing every document that has changes asks for each in turn, the reply waiting until the
// last answer: Don't Save closes the first, Cancel keeps the second and ends the command with
// -10000; asked again, Don't Save closes the one left.
TEST(DocumentScriptingSheet, CloseEveryDocumentAsksForEachInTurn)
{
    ScriptedProgram program;
    program.process().setAlertAnswers("1002,1001,1002");  // Don't Save, Cancel, Don't Save
    std::string error;
    ASSERT_TRUE(program.Start(&error)) << error;
    auto tell = [&](const std::string& body) {
        return program.Run("tell application \"Traceleaf\"\n" + body + "\nend tell");
    };
    // No document left from before, an event log window open.
    ASSERT_TRUE(tell("make new event log window with data (make new document)\n"
                     "close every document saving no").succeeded());
    const auto made = tell("make new document with properties {text:\"1\"}\n"
                           "make new document with properties {text:\"2\"}\n"
                           "count documents");
    ASSERT_EQ(made.result, "2") << made.error;

    const auto cancelled = tell("close every document");
    EXPECT_NE(cancelled.error.find("(-10000)"), std::string::npos) << cancelled.error;
    EXPECT_EQ(tell("count documents").result, "1");

    const auto closed = tell("close every document");
    EXPECT_TRUE(closed.succeeded()) << closed.error;
    EXPECT_EQ(tell("count documents").result, "0");
    EXPECT_EQ(program.process().AlertLog().size(), 3);
    EXPECT_TRUE(program.Quit());
}

// Quitting with a saved script restyled by a changed source style and a script with typed
// changes asks once, about the changed one; Don't Save ends the program.
TEST(DocumentScriptingSheet, QuitAsksOnlyAboutTheScriptWithChanges)
{
    ScriptedProgram program;
    program.process().setAlertAnswers("1002");  // Don't Save
    std::string error;
    ASSERT_TRUE(program.Start(&error)) << error;
    const std::string kept = (testsupport::MakeScratchFolder("quit") / "kept.applescript").string();
    const auto made = program.Run("tell application \"Traceleaf\"\n"
                                  "set d to make new document with properties {text:\"set x to 1\"}\n"
                                  "compile d\nsave d in POSIX file \"" + kept + "\" as text script\n"
                                  "set changed to make new document with properties {text:\"2 + 2\"}\n"
                                  "set color of source style 3 to {100, 200, 300}\n"
                                  "{modified of d, modified of changed, name of changed}\nend tell");
    ASSERT_EQ(made.result.substr(0, 13), "false, true, ") << made.result << made.error;
    const std::string changedName = made.result.substr(13);

    EXPECT_TRUE(program.Quit()) << "the program did not end after the question";
    const QStringList alerts = program.process().AlertLog();
    ASSERT_EQ(alerts.size(), 1) << alerts.join("\n").toStdString();
    EXPECT_TRUE(alerts.first().startsWith("Do you want to save the changes")) << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains(QString::fromStdString(changedName))) << alerts.first().toStdString();
}

}  // namespace
