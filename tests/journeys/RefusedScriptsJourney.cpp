// Scripts that cannot be opened as they are, chosen in File ▸ Open…: a run-only script is
// refused with its alert, a damaged compiled script that kept a copy of its source offers to
// recover it into a new script. The alerts are read as the user reads them and answered with
// keys; no file is changed by opening it, nor by saving what was recovered. Files that hold
// no script are refused in words, and so is a compiled script that is damaged.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class RefusedScripts : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // Every file of the folder (the scripts and the resource forks kept beside them) with its
    // bytes.
    static std::map<std::string, std::string> Files(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] = testsupport::ReadFileBytes(entry.path());
        return files;
    }

    // What osascript-host prints when it runs the file.
    static std::string RunElsewhere(const std::string& path)
    {
        QProcess host;
        host.start(QStringLiteral(OSASCRIPT_HOST), {QString::fromStdString(path)});
        if (!host.waitForFinished(60000))
            return "(osascript-host did not end)";
        return (host.readAllStandardOutput() + host.readAllStandardError()).trimmed().toStdString();
    }

    // Once the alert is answered it goes, and no other alert and no window follows it: the
    // program has only its untitled script.
    void NothingMoreOpens()
    {
        ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed";
        EXPECT_EQ(Ask("name of documents"), "Untitled");
        EXPECT_FALSE(AlertShown());
    }
};

TEST_F(RefusedScripts, ARunOnlyScriptIsRefusedAndADamagedOneOffersItsSource)
{
    StartProgram();
    const auto folder = Folder("scripts");
    const std::string damaged = (folder / "Damaged.scpt").string();
    const std::string runOnly = (folder / "RunOnly.scpt").string();
    // A compiled script saved by the program, with a copy of its source beside it, and a
    // run-only copy of it; then the saved script damaged: its stored script cut down to its
    // head and tail, its source copy intact.
    Ask("set d to make new document with properties {text:\"set x to 40\" & linefeed & \"return x + 2\"}\n"
        "save d in POSIX file \"" + damaged + "\" as compiled script\n"
        "save d in POSIX file \"" + runOnly + "\" as compiled script with run only\n"
        "close d saving no");
    const std::string stored = testsupport::ReadFileBytes(damaged);
    ASSERT_GT(stored.size(), 24u);
    testsupport::WriteFileBytes(damaged, stored.substr(0, 16) + stored.substr(stored.size() - 8));
    const auto before = Files(folder);
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);

    // The run-only script is refused; it still runs.
    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, runOnly));
    AlertText alert;
    ASSERT_TRUE(WaitForAlert(&alert).valid());
    EXPECT_EQ(alert.message, "Cannot Open Run-Only Script");
    EXPECT_EQ(alert.details, "The script \"RunOnly.scpt\" was saved as a Run-Only script.  Run-Only scripts cannot "
                             "be opened for editing because their source code is not available.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_NO_FATAL_FAILURE(NothingMoreOpens());
    EXPECT_EQ(RunElsewhere(runOnly), "42");

    // The damaged script offers to recover its source; Escape cancels and nothing opens.
    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, damaged));
    ASSERT_TRUE(WaitForAlert(&alert).valid());
    EXPECT_EQ(alert.message, "Cannot Open Script");
    EXPECT_TRUE(alert.details.startsWith("The script \"Damaged.scpt\" failed to open because ")) << alert.details.toStdString();
    EXPECT_TRUE(alert.details.contains("\n\nBecause this script was saved with Traceleaf, it may be possible to recover "
                                       "its source code.\n\nThe recovered source information may be out of date or "
                                       "damaged.  Would you like to proceed with the recovery?"))
        << alert.details.toStdString();
    EXPECT_EQ(alert.buttons, (QStringList{"Recover", "Cancel"}));
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_NO_FATAL_FAILURE(NothingMoreOpens());
    EXPECT_EQ(Files(folder), before);

    // Return recovers: the saved source shows, not compiled, in a script of its own that has
    // still to be saved.
    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, damaged));
    ASSERT_TRUE(WaitForAlert(&alert).valid());
    ASSERT_TRUE(user.Press("Return"));
    // (Its title marks it as changed.)
    const WindowID window = user.WaitForWindow("Untitled 2\\*?");
    ASSERT_NE(window, 0u) << "no window for the recovered script";
    EXPECT_TRUE(Eventually([&] {
        return reader.Find(reader.Window(QString::fromStdString(user.Title(window))), [&](const Accessible& e) {
            return reader.Role(e) == "text" && reader.Text(e).contains("return x + 2");
        }).valid();
    })) << "the recovered source is not shown";
    EXPECT_EQ(Ask("get compiled of document \"Untitled 2\""), "false");
    EXPECT_EQ(Ask("get modified of document \"Untitled 2\""), "true");
    EXPECT_EQ(Files(folder), before);

    // Save asks where: the user names a new file, which runs; the damaged script and the
    // run-only one stay as they were.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+s"));
    const WindowID panel = user.WaitForWindow("Save As");
    ASSERT_NE(panel, 0u) << "Save did not ask for a file";
    ASSERT_TRUE(user.Activate(panel));
    const std::string recovered = (folder / "Recovered.scpt").string();
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(recovered));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.WaitForWindow("Recovered\\.scpt")) << "the script was not saved";
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get modified of document \"Recovered.scpt\"", "false", &answer)) << answer;
    EXPECT_EQ(RunElsewhere(recovered), "42");
    auto after = Files(folder);
    after.erase("Recovered.scpt");
    after.erase("._Recovered.scpt");
    EXPECT_EQ(after, before);
}

// Files that hold no script, whatever their names say, chosen in File ▸ Open…: each is refused
// with an alert that names it in words, nothing opens, and no file changes; a compiled script
// whose stored script is damaged says so in words, its error number after them.
TEST_F(RefusedScripts, FilesThatHoldNoScriptAreRefusedInWordsAndStayAsTheyWere)
{
    const auto folder = Folder("files");
    struct File {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const std::string zeros(64, '\0');
    const File files[] = {
        // A program's executable copied out of its place, without a type of its own.
        {"true", testsupport::ReadFileBytes("/bin/true"), "The file \u201Ctrue\u201D is not a script."},
        {"Archive.applescript", "PK\x03\x04" + zeros + "-- not a script", "The file \u201C" "Archive.applescript\u201D is not a script."},
        {"Controls.applescript", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F return", 17),
         "The file \u201C" "Controls.applescript\u201D is not a script."},
        // A compiled script whose stored script no longer names the kind of data it is.
        {"Damaged.scpt", "", "The script \u201C" "Damaged.scpt\u201D is damaged and cannot be read (error -1752)."},
    };
    StartProgram();
    for (const File& file : files)
        testsupport::WriteFileBytes(folder / file.name, file.bytes);
    const std::string compiled = CompiledScript(folder, "Damaged", "return 1");
    ASSERT_FALSE(compiled.empty());
    std::string stored = testsupport::ReadFileBytes(compiled);
    ASSERT_GT(stored.size(), 16u);
    stored.replace(8, 4, "XXXX");
    testsupport::WriteFileBytes(compiled, stored);
    std::filesystem::remove(folder / "Damaged.applescript");
    const auto before = Files(folder);

    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, (folder / file.name).string()));
        AlertText alert;
        ASSERT_TRUE(WaitForAlert(&alert).valid());
        const QString words = QString::fromUtf8(file.says);
        EXPECT_TRUE(alert.message.contains(words) || alert.details.contains(words))
            << alert.message.toStdString() << " / " << alert.details.toStdString();
        EXPECT_FALSE((alert.message + alert.details).contains("Mac OS error"));
        ASSERT_TRUE(user.Press("Return"));
        ASSERT_NO_FATAL_FAILURE(NothingMoreOpens());
    }
    EXPECT_EQ(Files(folder), before);
    // Nor does the host run any of them as a script of nothing.
    for (const File& file : files) {
        const std::string output = RunElsewhere((folder / file.name).string());
        const bool damaged = std::string(file.name) == "Damaged.scpt";
        EXPECT_NE(output.find(damaged ? "no compiled script" : "not a script"), std::string::npos) << output;
    }
}

}  // namespace
