// A file in a script's result opened from the result pane's row menu ("Open <file> in
// <application>") while its application already runs: TextPad, a real second process the
// user's binding names for the file's kind, shows the file as a document; the program itself,
// the application of a compiled script, opens the script in a window of its own.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include "../dictionary/TextPadProcess.h"

#include "Processes/LaunchServicesBindings.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::ResultDrawer;

class OpenWithApplication : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // In the started program, runs a script in its untitled window that returns a list holding
    // the file, and chooses the open in its application from the menu of the list's first row
    // in the result pane.
    void OpenFromResultRow(const std::filesystem::path& file)
    {
        ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
        Accessible window;
        ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
        Ask("set text of document 1 to \"return {POSIX file \\\"" + file.string() + "\\\"}\"");
        ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Run")));
        const ResultDrawer drawer(reader, window);
        ASSERT_TRUE(drawer.shown()) << "the result pane is not shown";
        Accessible row;
        ASSERT_TRUE(Eventually([&] { return (row = drawer.ResultCell("item 1")).valid(); }))
            << "the result pane shows no list: " << drawer.Result().toStdString();

        QPoint point;
        std::string failure;
        ASSERT_TRUE(ShownAt(row, &point, &failure)) << failure;
        const size_t shown = user.WindowsTitled(".*").size();
        ASSERT_TRUE(user.Xdotool({"mousemove", "--sync", std::to_string(point.x()), std::to_string(point.y()),
                                  "click", "3"}));
        ASSERT_TRUE(Eventually([&] { return user.WindowsTitled(".*").size() > shown; })) << "no menu for the row";
        // The row's menu, chosen from with the keys: Open in Viewer, Copy Reference, Copy
        // Value, Show in Enclosing Folder, then the open in the file's application (the entries
        // that cannot be chosen are passed over).
        for (int step = 0; step < 5; ++step)
            ASSERT_TRUE(user.Press("Down"));
        ASSERT_TRUE(user.Press("Return"));
    }
};

TEST_F(OpenWithApplication, ARunningApplicationGetsTheFile)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    // The user's choice of TextPad for notes of this kind, as an "open with" setting makes it.
    FSRef application{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(textPad.BundlePath().c_str()), &application, nullptr),
              noErr);
    ASSERT_EQ(Processes::SetWeakBinding(0, 0, QStringLiteral("padnote"), kLSRolesAll, &application), noErr);
    const std::filesystem::path note = Folder("notes") / "shopping.padnote";
    testsupport::WriteFileBytes(note, "milk\n");

    StartProgram();
    ASSERT_NO_FATAL_FAILURE(OpenFromResultRow(note));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("tell application \"TextPad\" to get name of every document", "shopping.padnote",
                              &answer))
        << "TextPad's documents: " << answer;
    EXPECT_TRUE(textPad.Pid() > 0 && ::kill(textPad.Pid(), 0) == 0) << "TextPad did not go on running";
}

TEST_F(OpenWithApplication, TheProgramItselfOpensTheScript)
{
    StartProgram();
    const std::string script = CompiledScript(Folder("scripts"), "libA", "on greet()\n\treturn \"hi\"\nend greet\n");
    ASSERT_FALSE(script.empty()) << "the script did not compile";
    // The program installed where applications are found, as the application of compiled
    // scripts.
    const std::filesystem::path applications = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Applications";
    std::filesystem::create_directories(applications);
    if (!std::filesystem::exists(applications / "Traceleaf.app"))
        std::filesystem::create_directory_symlink(TRACELEAF_APP_BUNDLE, applications / "Traceleaf.app");

    ASSERT_NO_FATAL_FAILURE(OpenFromResultRow(script));
    EXPECT_NE(user.WaitForWindow("libA\\.scpt"), 0u) << "no window for the script";
    EXPECT_EQ(Ask("exists document \"libA.scpt\""), "true");
}

}  // namespace
