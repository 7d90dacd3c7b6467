// Text scripts opened through File ▸ Open…, edited, saved with the key equivalent, closed and
// opened again through the panel: each is written back byte for byte as it was read (its
// encoding, its byte order mark or none, its line ends, its permissions), apart from the line
// typed.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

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
    };
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    const File files[] = {
        {"Plain.applescript", "set greeting to \"h\xC3\xA9llo\"\nreturn greeting\n", shared},
        {"Marked.applescript", "\xEF\xBB\xBF" "set greeting to \"h\xC3\xA9llo\"\nreturn greeting\n", shared},
        // Kept from the others' eyes (a script may hold a password).
        {"Windows.applescript", "set x to 1\r\nreturn x\r\n", fs::perms::owner_read | fs::perms::owner_write},
        // Bytes that are no UTF-8: an 8-bit encoding reads them. Run as a command.
        {"Latin.applescript", "-- caf\xE9 na\xEFve\nreturn 1\n", runnable},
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
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "true", &answer)) << answer;
        const std::string edited = Ask("get text of " + document);
        ASSERT_TRUE(user.Press("ctrl+s"));
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "false", &answer)) << answer;
        EXPECT_EQ(testsupport::ReadFileBytes(path), file.bytes + "-- checked");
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

}  // namespace
