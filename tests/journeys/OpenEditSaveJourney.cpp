// Text scripts opened through File ▸ Open…, edited, saved with the key equivalent, closed and
// opened again through the panel: each is written back byte for byte as it was read (its
// encoding, its byte order mark or none, the end of each of its lines, its permissions), apart
// from the line typed, which ends as most of the file's lines do.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class OpenEditSave : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

TEST_F(OpenEditSave, TextScriptsAreSavedInTheirOwnEncodingAndLineEndsAndComeBackAsSaved)
{
    struct File {
        const char* name;
        std::string bytes;
        fs::perms permissions;
        // The end a new line takes: the one the file's lines end with most.
        const char* newLineEnd;
    };
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    const File files[] = {
        {"Plain.applescript", "set greeting to \"h\xC3\xA9llo\"\nreturn greeting\n", shared, "\n"},
        {"Marked.applescript", "\xEF\xBB\xBF" "set greeting to \"h\xC3\xA9llo\"\nreturn greeting\n", shared, "\n"},
        // Kept from the others' eyes (a script may hold a password).
        {"Windows.applescript", "set x to 1\r\nreturn x\r\n", fs::perms::owner_read | fs::perms::owner_write, "\r\n"},
        // Bytes that are no UTF-8: an 8-bit encoding reads them. Run as a command.
        {"Latin.applescript", "-- caf\xE9 na\xEFve\nreturn 1\n", runnable, "\n"},
        {"LatinWindows.applescript", "-- caf\xE9\r\nreturn 1\r\n", shared, "\r\n"},
        // Lines that end in different ways each keep their own end.
        {"Mixed.applescript", "set a to 1\rset b to 2\nreturn a + b\r\n", shared, "\r"},
        {"Stray.applescript", "set x to 1\r\nset y to 2\rreturn x\r\n-- end\r\n", shared, "\r\n"},
    };
    const auto folder = Folder("scripts");
    for (const File& file : files) {
        testsupport::WriteFileBytes(folder / file.name, file.bytes);
        fs::permissions(folder / file.name, file.permissions);
    }

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        const auto path = folder / file.name;
        const std::string title = std::regex_replace(file.name, std::regex("\\."), "\\.");
        const std::string document = "document \"" + std::string(file.name) + "\"";
        WindowID window = OpenThroughPanel(untitled, path.string(), title);
        ASSERT_NE(window, 0u) << "the script did not open (the program runs: " << program.process().Running() << ")";

        // A line typed at the end, saved with its key equivalent.
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+End"));
        ASSERT_TRUE(user.Type("-- checked"));
        ASSERT_TRUE(user.Press("Return"));
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "true", &answer)) << answer;
        const std::string edited = Ask("get text of " + document);
        ASSERT_TRUE(user.Press("ctrl+s"));
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "false", &answer)) << answer;
        EXPECT_EQ(testsupport::ReadFileBytes(path), file.bytes + "-- checked" + file.newLineEnd);
        EXPECT_EQ(fs::status(path).permissions(), file.permissions);

        // Closed and opened again through the panel: the same text.
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+w"));
        ASSERT_TRUE(user.WaitUntilNoWindow(title));
        window = OpenThroughPanel(untitled, path.string(), title);
        ASSERT_NE(window, 0u);
        EXPECT_EQ(Ask("get text of " + document), edited);
        // Its lines fit the window, so it shows from the first column, the caret where it was.
        Accessible editor;
        ASSERT_TRUE(Eventually([&] {
            const Accessible shown = reader.Window(QString::fromUtf8(file.name));
            if (shown.valid())
                editor = reader.Find(shown, [&](const Accessible& e) {
                    return reader.Role(e) == "text" && reader.Text(e).contains(QStringLiteral("-- checked"));
                });
            return editor.valid();
        }));
        const QRect area = reader.Extents(editor);
        const QRect firstCharacter = reader.CharacterExtents(editor, 0);
        EXPECT_TRUE(area.contains(firstCharacter.center()))
            << "first character at " << firstCharacter.x() << "," << firstCharacter.y() << ", editor from "
            << area.x() << "," << area.y() << " to " << area.right() << "," << area.bottom();
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+w"));
        ASSERT_TRUE(user.WaitUntilNoWindow(title));
    }
}

// A file another program changed while the script was open, and one nobody may write: Save
// asks first, Return keeps the file as it is, and the user's text is never lost.
TEST_F(OpenEditSave, SaveAsksBeforeWritingOverOtherChangesAndSavesAReadOnlyFileElsewhere)
{
    const auto folder = Folder("scripts");
    const auto shared = folder / "Shared.applescript";
    const auto locked = folder / "Locked.applescript";
    testsupport::WriteFileBytes(shared, "return 1\n");
    testsupport::WriteFileBytes(locked, "return 2\n");
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(locked, readOnly);

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    auto openAndType = [&](const fs::path& path, const std::string& title) {
        const WindowID window = OpenThroughPanel(untitled, path.string(), title);
        EXPECT_NE(window, 0u);
        EXPECT_TRUE(user.Activate(window));
        EXPECT_TRUE(user.Press("ctrl+End"));
        EXPECT_TRUE(user.Type("-- mine"));
        std::string answer;
        EXPECT_TRUE(WaitForAnswer("get modified of document \"" + path.filename().string() + "\"", "true", &answer))
            << answer;
        return window;
    };

    // Changed elsewhere after it was opened: Save asks, and Return (Cancel) writes nothing.
    const WindowID window = openAndType(shared, "Shared\\.applescript\\*?");
    ASSERT_NE(window, 0u);
    testsupport::WriteFileBytes(shared, "return \"theirs\"\n");
    fs::last_write_time(shared, fs::last_write_time(shared) + std::chrono::seconds(5));
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+s"));
    AlertText alert;
    Accessible shown = WaitForAlert(&alert);
    ASSERT_TRUE(shown.valid()) << "Save asked nothing";
    EXPECT_EQ(alert.message,
              "The file “Shared.applescript” has been changed by another application since you opened or saved it.");
    EXPECT_TRUE(alert.buttons.contains("Save Anyway") && alert.buttons.contains("Cancel")) << alert.buttons.join(", ").toStdString();
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));
    EXPECT_EQ(testsupport::ReadFileBytes(shared), "return \"theirs\"\n");
    EXPECT_EQ(Ask("get modified of document \"Shared.applescript\""), "true");

    // Save Anyway writes the window's text, and the next Save asks no more.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+s"));
    ASSERT_TRUE((shown = WaitForAlert(&alert)).valid());
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(shown, QStringLiteral("push button"), QStringLiteral("Save Anyway"))));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get modified of document \"Shared.applescript\"", "false", &answer)) << answer;
    EXPECT_EQ(testsupport::ReadFileBytes(shared), "return 1\n-- mine");
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Type(" again"));
    ASSERT_TRUE(WaitForAnswer("get modified of document \"Shared.applescript\"", "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+s"));
    ASSERT_TRUE(WaitForAnswer("get modified of document \"Shared.applescript\"", "false", &answer)) << answer;
    EXPECT_FALSE(AlertShown());
    EXPECT_EQ(testsupport::ReadFileBytes(shared), "return 1\n-- mine again");

    // Read-only: Save offers Save As…, which Return chooses; the text goes to the new file and
    // the read-only one stays as it was.
    const WindowID lockedWindow = openAndType(locked, "Locked\\.applescript\\*?");
    ASSERT_NE(lockedWindow, 0u);
    ASSERT_TRUE(user.Press("ctrl+s"));
    ASSERT_TRUE(WaitForAlert(&alert).valid()) << "Save asked nothing";
    EXPECT_EQ(alert.message, "The file “Locked.applescript” is read-only.");
    EXPECT_EQ(alert.details, "Your changes can be saved in another file.");
    ASSERT_TRUE(user.Press("Return"));
    const WindowID panel = user.WaitForWindow("Save As");
    ASSERT_NE(panel, 0u) << "no save panel";
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; }));
    const auto copy = folder / "Unlocked.applescript";
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(copy.string()));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_NE(user.WaitForWindow("Unlocked\\.applescript"), 0u) << "the script was not saved";
    EXPECT_EQ(testsupport::ReadFileBytes(copy), "return 2\n-- mine");
    EXPECT_EQ(testsupport::ReadFileBytes(locked), "return 2\n");
    EXPECT_EQ(fs::status(locked).permissions(), readOnly);
}

// Save As onto the file of another open window is refused after the panel: two windows of one
// file would each save over the other's text.
// A script just opened through the panel, or just reverted to its file, starts with nothing to
// undo: Undo neither takes the file's text away nor brings back the changes Revert threw away.
TEST_F(OpenEditSave, AScriptJustOpenedOrRevertedHasNothingToUndo)
{
    const auto path = Folder("scripts") / "Fresh.applescript";
    testsupport::WriteFileBytes(path, "return 1\n");
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID window = OpenThroughPanel(untitled, path.string(), "Fresh\\.applescript\\*?");
    ASSERT_NE(window, 0u);
    const std::string document = "document \"Fresh.applescript\"";
    const std::string asRead = "(modified of " + document + ") & (text of " + document + " contains \"return 1\")";

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+z"));
    EXPECT_EQ(Ask(asRead), "false, true") << "Undo took the text just opened away";

    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("-- zz"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("modified of " + document, "true", &answer)) << answer;
    Accessible shown;
    // Its title marks the changes.
    ASSERT_TRUE(Eventually([&] { return (shown = reader.Window(QStringLiteral("Fresh.applescript*"))).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(shown, "File", "Revert to Saved"));
    AlertText text;
    const Accessible alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "Revert to Saved asked nothing";
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Revert")));
    ASSERT_TRUE(WaitForAnswer("modified of " + document, "false", &answer)) << answer;

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+z"));
    EXPECT_EQ(Ask(asRead), "false, true") << "Undo after Revert changed the reverted text";
    EXPECT_EQ(Ask("text of " + document + " contains \"zz\""), "false") << "Undo brought back what Revert threw away";
}

TEST_F(OpenEditSave, SaveAsOverTheFileOfAnotherWindowIsRefused)
{
    const auto folder = Folder("scripts");
    const auto open = folder / "Open.applescript";
    testsupport::WriteFileBytes(open, "return 1\n");
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_NE(OpenThroughPanel(untitled, open.string(), "Open\\.applescript"), 0u);

    ASSERT_TRUE(user.Activate(untitled)) << "the active window is " << user.Describe(user.ActiveWindow());
    ASSERT_TRUE(user.Type("return 2"));
    ASSERT_TRUE(user.Press("ctrl+shift+s"));
    const WindowID panel = user.WaitForWindow("Save As");
    ASSERT_NE(panel, 0u) << "no save panel";
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; }));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(open.string()));
    ASSERT_TRUE(user.Press("Return"));
    // The panel's own question whether to replace the file: Yes, by its key.
    ASSERT_TRUE(Eventually([&] { return AlertShown(); })) << "the panel did not ask to replace the file";
    ASSERT_TRUE(user.Press("alt+y"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Save As"));
    AlertText alert;
    ASSERT_TRUE(WaitForAlert(&alert).valid())
        << "the save was not refused; the file holds \"" << testsupport::ReadFileBytes(open) << "\", the window \""
        << Ask("get text of document \"Untitled\"") << "\"";
    EXPECT_EQ(alert.message, "The document “Untitled” could not be saved as “Open.applescript”.");
    EXPECT_EQ(alert.details, "That file is open in another window. Close it there first, or choose another name.");
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));
    EXPECT_EQ(testsupport::ReadFileBytes(open), "return 1\n");
    EXPECT_EQ(Ask("get modified of document \"Untitled\""), "true");
    EXPECT_EQ(Ask("count documents"), "2");
}

}  // namespace
