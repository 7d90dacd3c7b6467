// Every way a script's file is written, seen on disk: a save a script asks for refuses what
// File ▸ Save refuses or asks about (a file that is no script any more, one another program
// changed, one nobody may write); a save through a link writes the file the link names and
// keeps the link; a save that keeps the line ends writes the file's own; a save in a folder
// others write to leaves what they put there alone; two scripts that use each other as
// libraries save, each compiled with the other; and a file another program renamed or moved
// while its window was open is saved where it went.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class SaveRoads : public DesktopJourney {
protected:
    // The user adds "-- typed" at the end of the script in `window` and saves it with Ctrl+S.
    void TypeAndSave(WindowID window, const std::string& document)
    {
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+End"));
        ASSERT_TRUE(user.Type("-- typed"));
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "true", &answer)) << answer;
        ASSERT_TRUE(user.Press("ctrl+s"));
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "false", &answer)) << answer;
    }
};

// What a script's command answers: "done", or the error's number and text.
std::string Attempt(const std::string& commands)
{
    return "try\n" + commands + "\nreturn \"done\"\non error message number n\nreturn (n as text) & \": \" & message\nend try";
}

std::string Title(const std::string& name)
{
    return std::regex_replace(name, std::regex("\\."), "\\.");
}

// A file another program wrote later than the program read it.
void ReplaceLater(const fs::path& path, const std::string& bytes)
{
    const auto read = fs::last_write_time(path);
    testsupport::WriteFileBytes(path, bytes);
    fs::last_write_time(path, read + std::chrono::seconds(5));
}

TEST_F(SaveRoads, AScriptsSaveRefusesWhatFileSaveRefuses)
{
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case {
        const char* name;
        bool compiled;
        std::string replacement;  // what another program put in the file's place (none: empty)
        bool textSet;             // the script sets the document's text before it saves
        const char* refusal;      // the error number the save answers
    };
    const Case cases[] = {
        {"Victim", true, picture, false, "1002"},
        {"Edited", true, picture, true, "1002"},
        {"Theirs", false, "return \"theirs\"\n", true, "-10000"},
        // Nobody may write it: File ▸ Save offers Save As instead.
        {"Locked", false, "", true, "-61"},
    };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // The compiled scripts are made once the program runs, and opened as the desktop opens them.
    StartProgram();
    const fs::path folder = Folder("scripts");
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        if (c.compiled) {
            paths.push_back(CompiledScript(folder, c.name, "return 1"));
            ASSERT_FALSE(paths.back().empty());
        } else {
            paths.push_back((folder / (std::string(c.name) + ".applescript")).string());
            testsupport::WriteFileBytes(paths.back(), "return 1\n");
        }
        if (c.replacement.empty())
            fs::permissions(paths.back(), readOnly);
    }
    EXPECT_EQ(LaunchAgain(paths), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path path = paths[i];
        const std::string document = "document \"" + path.filename().string() + "\"";
        ASSERT_NE(user.WaitForWindow(Title(path.filename().string())), 0u);
        const std::string before = c.replacement.empty() ? testsupport::ReadFileBytes(path) : c.replacement;
        if (!c.replacement.empty())
            ReplaceLater(path, c.replacement);
        if (c.textSet)
            Ask("set text of " + document + " to \"return 2\"");
        const std::string answer = Ask(Attempt("save " + document));
        EXPECT_EQ(answer.rfind(std::string(c.refusal) + ": ", 0), 0u) << answer;
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    }
    EXPECT_EQ(fs::status(paths.back()).permissions(), readOnly);
}

// A script opened through a link, saved by its key, by a script, and a run-only copy written
// through a link of its own: the links stay links, the files they name hold what was saved.
TEST_F(SaveRoads, SavingThroughALinkWritesTheFileItNames)
{
    const fs::path folder = Folder("linked");
    testsupport::WriteFileBytes(folder / "Real.applescript", "return 1\n");
    fs::create_symlink("Real.applescript", folder / "Link.applescript");
    testsupport::WriteFileBytes(folder / "Copy.scpt", "an older copy");
    fs::create_symlink("Copy.scpt", folder / "CopyLink.scpt");
    const auto linksStay = [&] {
        EXPECT_TRUE(fs::is_symlink(folder / "Link.applescript"));
        EXPECT_EQ(fs::read_symlink(folder / "Link.applescript"), "Real.applescript");
        EXPECT_TRUE(fs::is_symlink(folder / "CopyLink.scpt"));
        EXPECT_EQ(fs::read_symlink(folder / "CopyLink.scpt"), "Copy.scpt");
    };

    StartProgram({(folder / "Link.applescript").string()});
    const WindowID window = user.WaitForWindow("Link\\.applescript");
    ASSERT_NE(window, 0u);
    const std::string document = "document \"Link.applescript\"";

    ASSERT_NO_FATAL_FAILURE(TypeAndSave(window, document));
    linksStay();
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "Real.applescript"), "return 1\n-- typed");

    EXPECT_EQ(Ask(Attempt("set text of " + document + " to \"return 2\"\nsave " + document)), "done");
    linksStay();
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "Real.applescript"), "return 2");

    EXPECT_EQ(Ask(Attempt("save " + document + " in POSIX file \"" + (folder / "CopyLink.scpt").string() +
                          "\" as compiled script with run only")),
              "done");
    linksStay();
    EXPECT_NE(testsupport::ReadFileBytes(folder / "Copy.scpt"), "an older copy");
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "Real.applescript"), "return 2");
}

// Text scripts saved by a script with their existing line ends: each file is written back
// byte for byte, whatever its lines end with.
TEST_F(SaveRoads, ExistingLineEndsAreTheFilesOwn)
{
    const struct {
        const char* name;
        const char* bytes;
    } files[] = {
        {"Windows.applescript", "set x to 1\r\nreturn x\r\n"},
        {"Classic.applescript", "set x to 1\rreturn x\r"},
        {"Unix.applescript", "set x to 1\nreturn x\n"},
        {"Mixed.applescript", "set a to 1\rset b to 2\nreturn a + b\r\n"},
    };
    const fs::path folder = Folder("line-ends");
    std::vector<std::string> paths;
    for (const auto& file : files) {
        paths.push_back((folder / file.name).string());
        testsupport::WriteFileBytes(paths.back(), file.bytes);
    }
    StartProgram(paths);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_NE(user.WaitForWindow(Title(file.name)), 0u);
        const std::string document = "document \"" + std::string(file.name) + "\"";
        EXPECT_EQ(Ask(Attempt("save " + document + " line endings existing line endings")), "done");
        EXPECT_EQ(testsupport::ReadFileBytes(folder / file.name), file.bytes);
        const fs::path copy = folder / ("Copy of " + std::string(file.name));
        EXPECT_EQ(Ask(Attempt("save " + document + " in POSIX file \"" + copy.string() +
                              "\" as text script line endings existing line endings")),
                  "done");
        EXPECT_EQ(testsupport::ReadFileBytes(copy), file.bytes);
    }
}

// Another user's files in the script's folder, under the names a save and its backup used to
// take: the save writes, keeps its backup, and leaves every one of them as it was.
TEST_F(SaveRoads, ASaveLeavesWhatOthersPutInItsFolder)
{
    SetProgramSetting("PrefKeepBackupFiles", true);
    const fs::path folder = Folder("shared");
    const fs::path script = folder / "Shared.applescript";
    testsupport::WriteFileBytes(script, "return 1\n");
    StartProgram({script.string()});
    ASSERT_NE(user.WaitForWindow("Shared\\.applescript"), 0u);

    const std::string pid = std::to_string(program.process().Pid());
    std::set<std::string> planted{".Shared.applescript.backup-" + pid};
    for (int n = 0; n < 8; ++n)
        planted.insert(".Shared.applescript.saving-" + pid + "-" + std::to_string(n));
    for (const std::string& name : planted)
        testsupport::WriteFileBytes(folder / name, "planted " + name);

    EXPECT_EQ(Ask(Attempt("set text of document \"Shared.applescript\" to \"return 2\"\n"
                          "save document \"Shared.applescript\"")),
              "done");
    EXPECT_EQ(testsupport::ReadFileBytes(script), "return 2");
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "Shared~.applescript"), "return 1\n");
    for (const std::string& name : planted)
        EXPECT_EQ(testsupport::ReadFileBytes(folder / name), "planted " + name);
    // Nothing of the save's own is left beside them.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!planted.count(name))
            EXPECT_TRUE(name.find(".saving-") == std::string::npos && name.find(".backup-") == std::string::npos) << name;
    }
}

// Two scripts that use each other as libraries, both changed since they were saved: File ▸
// Save of the one compiles each once, the other as its library, and both files then hold the
// handlers of both.
TEST_F(SaveRoads, TwoScriptsThatUseEachOtherAsLibrariesSave)
{
    UseScreenReader();
    const fs::path folder = Folder("libraries");
    // The compiled scripts are made once the program runs; each is then opened alone, its
    // window the program's first.
    StartProgram();
    const std::string a = CompiledScript(folder, "A", "on fromA()\n\treturn \"A\"\nend fromA\nfromA() & fromB()");
    const std::string b = CompiledScript(folder, "B", "on fromB()\n\treturn \"B\"\nend fromB\nfromB() & fromA()");
    ASSERT_FALSE(a.empty() || b.empty());
    ASSERT_TRUE(program.Quit());

    // Script ▸ Libraries… in the script's window, the other script added through the sheet's
    // panel by keys, and OK: the script is changed and no longer compiled.
    const auto useAsLibrary = [&](const std::string& name, const std::string& library) {
        const WindowID shown = WaitForWindowInFront(Title(name));
        ASSERT_NE(shown, 0u);
        Accessible window;
        ASSERT_TRUE(Eventually([&] { return (window = reader.Window(QString::fromStdString(name))).valid(); }));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Libraries…"));
        Accessible sheet;
        Accessible add;
        ASSERT_TRUE(Eventually([&] {
            for (const Accessible& candidate : reader.Windows())
                if ((add = reader.Find(candidate, "push button", "Add…")).valid())
                    return (sheet = candidate).valid();
            return false;
        })) << "no libraries sheet";
        ASSERT_NO_FATAL_FAILURE(Click(add));
        ASSERT_NE(WaitForWindowInFront("Select library scripts:"), 0u) << "no panel to add libraries with";
        ASSERT_TRUE(user.Type(library));
        ASSERT_TRUE(user.Press("Return"));
        ASSERT_TRUE(user.WaitUntilNoWindow("Select library scripts:"));
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(sheet, "push button", "OK")));
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("(modified of document \"" + name + "\") & (compiled of document \"" + name + "\")",
                                  "true, false", &answer))
            << answer;
    };

    // B takes A as its library and is saved; it is compiled with A's file.
    StartProgram({b});
    ASSERT_NO_FATAL_FAILURE(useAsLibrary("B.scpt", a));
    ASSERT_TRUE(user.Press("ctrl+s"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("modified of document \"B.scpt\"", "false", &answer)) << answer;
    ASSERT_TRUE(program.Quit());

    // A takes B, and B is opened beside it and changed too: neither is compiled.
    StartProgram({a});
    ASSERT_NO_FATAL_FAILURE(useAsLibrary("A.scpt", b));
    EXPECT_EQ(LaunchAgain({b}), 0);
    ASSERT_NE(WaitForWindowInFront(Title("B.scpt")), 0u);
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type(" -- changed"));
    ASSERT_TRUE(WaitForAnswer("(modified of document \"B.scpt\") & (compiled of document \"B.scpt\")", "true, false",
                              &answer))
        << answer;

    ASSERT_TRUE(user.Activate(user.WaitForWindow(Title("A.scpt") + "\\*?")));
    ASSERT_TRUE(user.Press("ctrl+s"));
    // B holds the handler it took from A, which A then meets again: the user keeps A's own.
    const QString duplicates = QStringLiteral("These names are defined more than once. The first definition is used; "
                                              "the later ones are not copied into the script.");
    Accessible pane;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& candidate : reader.Windows())
            if (reader.Find(candidate, "label", duplicates).valid())
                pane = candidate;
        return pane.valid() || AlertShown();
    })) << "the save neither asked about the names defined twice nor told why not";
    AlertText alert;
    ASSERT_FALSE(AlertShown() && WaitForAlert(&alert).valid())
        << "the save was refused: " << alert.message.toStdString() << " " << alert.details.toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(pane, "push button", "OK")));
    ASSERT_TRUE(WaitForAnswer("(modified of document \"A.scpt\") & (compiled of document \"B.scpt\")", "false, true",
                              &answer))
        << answer;
    EXPECT_FALSE(AlertShown());
    EXPECT_EQ(Ask(Attempt("save document \"B.scpt\"")), "done");

    // Each file runs on its own, in another process, with the other's handler in it.
    for (const auto& [path, result] : {std::pair{a, "AB"}, std::pair{b, "BA"}}) {
        QProcess host;
        host.start(QStringLiteral(OSASCRIPT_HOST), {QString::fromStdString(path)});
        ASSERT_TRUE(host.waitForFinished(60000));
        EXPECT_EQ(host.readAllStandardOutput().trimmed().toStdString(), result)
            << path << ": " << host.readAllStandardError().toStdString();
    }
}

// A script's file renamed, then moved into another folder, by another program while its window
// is open: the window's title follows it, and File ▸ Save and a script's save write it where it
// is now, with nothing written at its old place. A file that was deleted is written again at the
// place the window shows.
TEST_F(SaveRoads, ASaveWritesTheFileWhereAnotherProgramMovedIt)
{
    const fs::path folder = Folder("moved");
    const fs::path original = folder / "Before.applescript";
    testsupport::WriteFileBytes(original, "return 1\n");
    StartProgram({original.string()});
    const WindowID window = user.WaitForWindow("Before\\.applescript");
    ASSERT_NE(window, 0u);

    const fs::path renamed = folder / "After.applescript";
    fs::rename(original, renamed);
    ASSERT_NE(user.WaitForWindow("After\\.applescript"), 0u) << "the title kept the old name";
    const std::string document = "document \"After.applescript\"";
    ASSERT_NO_FATAL_FAILURE(TypeAndSave(window, document));
    std::string answer;
    EXPECT_EQ(testsupport::ReadFileBytes(renamed), "return 1\n-- typed");
    EXPECT_FALSE(fs::exists(original));

    const fs::path moved = folder / "elsewhere" / "After.applescript";
    fs::create_directories(moved.parent_path());
    fs::rename(renamed, moved);
    EXPECT_TRUE(WaitForAnswer("POSIX path of (get document file of " + document + ")", moved.string(), &answer)) << answer;
    EXPECT_EQ(Ask(Attempt("set text of " + document + " to \"return 2\"\nsave " + document)), "done");
    EXPECT_EQ(testsupport::ReadFileBytes(moved), "return 2");
    EXPECT_FALSE(fs::exists(renamed));

    fs::remove(moved);
    EXPECT_EQ(Ask(Attempt("set text of " + document + " to \"return 3\"\nsave " + document)), "done");
    EXPECT_EQ(testsupport::ReadFileBytes(moved), "return 3");
}

}  // namespace
