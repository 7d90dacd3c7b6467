// A script bundle whose Save As panel the user opened and cancelled (the panel shows the
// bundle's own kind, which the panel remembers), then flattened by a script from another
// process: the copy is one compiled script file that runs, not a bundle forced into a file.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using journey::DesktopJourney;
using journey::WindowID;

class FlattenAfterSavePanel : public DesktopJourney {};

TEST_F(FlattenAfterSavePanel, AFlattenedBundleIsOneCompiledScriptFile)
{
    StartProgram();
    const auto folder = Folder("flatten");
    const auto bundle = folder / "Sum.scptd";
    const auto flat = folder / "Sum flat.scpt";
    Ask("set d to make new document with properties {text:\"6 * 7\"}\n"
        "save d in POSIX file \"" + bundle.string() + "\" as script bundle");
    const WindowID window = user.WaitForWindow("Sum\\.scptd");
    ASSERT_NE(window, 0u);

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+shift+s"));
    const WindowID panel = user.WaitForWindow("Save As");
    ASSERT_NE(panel, 0u) << "no save panel";
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; }));
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Save As"));

    Ask("flatten document \"Sum.scptd\" in POSIX file \"" + flat.string() + "\"");
    EXPECT_TRUE(std::filesystem::is_regular_file(flat));
    QProcess host;
    host.start(QStringLiteral(OSASCRIPT_HOST), {QString::fromStdString(flat.string())});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.readAllStandardOutput().trimmed().toStdString(), "42") << host.readAllStandardError().toStdString();
}

}  // namespace
