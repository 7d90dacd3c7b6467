// Scripts the program runs itself that wait: a Scripts menu script that delays or runs a long
// shell command, and a watch expression that delays. The progress panel comes up, another
// program's request is answered meanwhile, and Stop (its button or Escape) ends the wait: what
// the script would have done after it is never done, and the shell command's process is gone.
// A compile and a watch expression that wait for the dictionary of an application that does
// not answer: the panel says whose dictionary it waits for, and Stop ends the wait.
// The Manifest's save panel shown on a folder that holds a pipe and a file of unknown kind: the
// program goes on answering, and no listed item is opened.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include "AppleEvents/AEAddress.h"
#include "Files/Folders.h"
#include "support/ScratchFolder.h"
#include "support/OpenedItems.h"
#include "support/Polling.h"
#include "support/Spawn.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using journey::Accessible;
using journey::DesktopJourney;
using journey::ResultDrawer;
using journey::WindowID;

// A copy of TextPad named Dyna whose terms only its running program tells (its scripting
// definition is "dynamic"), started, so that a compile asks it for its dictionary. Stopped,
// it keeps that request waiting; it is ended with the test.
class DynamicApplication {
public:
    DynamicApplication()
    {
        const fs::path applications = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
        fs::create_directories(applications);
        mBundle = applications / "Dyna.app";
        fs::remove_all(mBundle);
        fs::copy(TEXTPAD_BUNDLE, mBundle, fs::copy_options::recursive);
        std::string plist = testsupport::ReadFileBytes(mBundle / "Contents/Info.plist");
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"TextPad.sdef", "dynamic"},
                                      {"org.traceleaf.TextPad", "org.traceleaf.Dyna"},
                                      {"<string>TextPad</string>\n\t<key>CFBundlePackageType", "<string>Dyna</string>\n\t<key>CFBundlePackageType"}}) {
            const size_t at = plist.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                plist.replace(at, from.size(), to);
        }
        testsupport::WriteFileBytes(mBundle / "Contents/Info.plist", plist);
    }
    ~DynamicApplication() { End(); }
    DynamicApplication(const DynamicApplication&) = delete;
    DynamicApplication& operator=(const DynamicApplication&) = delete;

    // Starts it and waits until it takes Apple events.
    bool Start()
    {
        mPid = testsupport::SpawnApplication((mBundle / "Contents/MacOS/TextPad").string());
        if (mPid <= 0)
            return false;
        const SInt32 pid = mPid;
        AEDesc address{typeNull, nullptr};
        AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &address);
        const bool ready = testsupport::PollUntil([&] {
            AEResolvedTarget target;
            return AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty();
        }, 60);
        AEDisposeDesc(&address);
        return ready;
    }
    void Stop() const { ::kill(mPid, SIGSTOP); }
    void End()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGKILL);  // ends a stopped process too
        ::waitpid(mPid, nullptr, 0);
        mPid = 0;
    }
    std::string Path() const { return mBundle.string(); }

private:
    fs::path mBundle;
    pid_t mPid = 0;
};

class Waits : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The program's Untitled window, once the screen reader sees it.
    Accessible StartWithUntitled()
    {
        StartProgram();
        Accessible window;
        EXPECT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
        return window;
    }

    // The progress panel of a wait for Dyna's dictionary: titled by one of `titles`, with
    // `firstLine` (when given) and the application named; Stop ends the wait, and then Dyna
    // is ended, so that nothing after the wait waits for it again.
    void DictionaryWaitTold(const Accessible& window, DynamicApplication& dyna, const QStringList& titles,
                            const QString& firstLine)
    {
        // The window besides the script's that offers Stop.
        Accessible panel, stop;
        ASSERT_TRUE(Eventually([&] {
            for (const Accessible& shown : reader.Windows())
                if (shown.path != window.path && (stop = reader.Find(shown, "push button", "Stop")).valid()) {
                    panel = shown;
                    return true;
                }
            return false;
        })) << "the wait shows no progress panel";
        const auto shows = [&](const QString& text) {
            return reader.Find(panel, [&](const Accessible& e) { return reader.Name(e) == text || reader.Text(e) == text; })
                .valid();
        };
        EXPECT_TRUE(titles.contains(reader.Name(panel))) << reader.Name(panel).toStdString();
        if (!firstLine.isEmpty())
            EXPECT_TRUE(shows(firstLine)) << reader.ShownElements(panel).toStdString();
        EXPECT_TRUE(shows("Getting dictionary for Dyna...")) << reader.ShownElements(panel).toStdString();

        ASSERT_NO_FATAL_FAILURE(Click(stop));
        EXPECT_TRUE(Eventually([&] { return !reader.Showing(panel); })) << "Stop did not end the wait";
        dyna.End();
        EXPECT_FALSE(AlertShown()) << "a stopped wait is no failure to tell";
    }

    // While the progress panel (its title matched by `title`) is up: another program is
    // answered, and the panel is still up after the answer; then the user stops the wait with
    // the panel's Stop button or its Escape key, and the panel goes without an alert.
    void AnsweredMeanwhileThenStopped(const std::string& title, bool withKey)
    {
        const WindowID progress = user.WaitForWindow(title);
        ASSERT_NE(progress, 0u) << "a wait shows no progress panel";
        EXPECT_EQ(Ask("count documents"), "1");
        EXPECT_EQ(user.WindowsTitled(title).size(), 1u) << "the answer waited for the end of the wait";
        if (withKey) {
            ASSERT_TRUE(user.Activate(progress));
            ASSERT_TRUE(user.Press("Escape"));
        } else {
            Accessible panel;
            const QString shown = QString::fromStdString(user.Title(progress));
            ASSERT_TRUE(Eventually([&] { return (panel = reader.Window(shown)).valid(); }));
            ASSERT_NO_FATAL_FAILURE(Click(reader.Find(panel, "push button", "Stop")));
        }
        ASSERT_TRUE(user.WaitUntilNoWindow(title)) << "Stop did not end the wait";
        EXPECT_FALSE(AlertShown()) << "a stopped script is no failure to tell";
    }
};

// A script that writes "ran" into the file at `path`.
std::string WriterScript(const fs::path& path)
{
    return "set f to open for access POSIX file \"" + path.string() + "\" with write permission\n"
           "write \"ran\" to f\n"
           "close access f\n";
}

TEST_F(Waits, AScriptsMenuScriptThatWaitsShowsTheProgressPanelAndStopEndsIt)
{
    const fs::path scripts =
        fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf" / "Scripts";
    std::error_code ignored;
    fs::remove_all(scripts, ignored);
    fs::create_directories(scripts);
    const fs::path out = Folder("waited");
    testsupport::WriteFileBytes(scripts / "Delays.applescript", "delay 600\n" + WriterScript(out / "delayed.txt"));
    // The shell writes down its process, which then becomes the long command.
    testsupport::WriteFileBytes(scripts / "Sleeps.applescript",
                                "do shell script \"echo $$ > '" + (out / "shell.pid").string() + "'; exec sleep 600\"\n" +
                                    WriterScript(out / "slept.txt"));

    const Accessible window = StartWithUntitled();
    ASSERT_TRUE(window.valid());

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Delays"));
    ASSERT_NO_FATAL_FAILURE(AnsweredMeanwhileThenStopped("Script Running", false));
    EXPECT_FALSE(fs::exists(out / "delayed.txt")) << "the script went on after Stop";

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Sleeps"));
    ASSERT_NO_FATAL_FAILURE(AnsweredMeanwhileThenStopped("Script Running", true));
    EXPECT_FALSE(fs::exists(out / "slept.txt")) << "the script went on after Stop";
    const pid_t shell = std::atoi(testsupport::ReadFileBytes(out / "shell.pid").c_str());
    ASSERT_GT(shell, 0);
    EXPECT_TRUE(Eventually([&] { return ::kill(shell, 0) != 0 && errno == ESRCH; }))
        << "the shell command stopped with its script still runs";
}

TEST_F(Waits, AWatchExpressionThatWaitsShowsTheProgressPanelAndStopEndsIt)
{
    const fs::path marker = Folder("waited") / "watched.txt";
    const Accessible window = StartWithUntitled();
    ASSERT_TRUE(window.valid());
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Show Result")));
    Accessible add;
    ASSERT_TRUE(Eventually([&] { return (add = ResultDrawer(reader, window).NewWatchButton()).valid(); }));
    ASSERT_NO_FATAL_FAILURE(Click(add));
    ASSERT_TRUE(user.Type("{delay 600, (do shell script \"touch '" + marker.string() + "'\")}"));
    ASSERT_TRUE(user.Press("Return"));
    // The expression is compiled, then evaluated, each in a scope of its own.
    ASSERT_NO_FATAL_FAILURE(AnsweredMeanwhileThenStopped("Refresh Expressions|Compile Expression", false));
    EXPECT_FALSE(fs::exists(marker)) << "the expression went on after Stop";
}

TEST_F(Waits, ACompileThatWaitsForADictionaryNamesTheApplicationOnTheProgressPanel)
{
    DynamicApplication dyna;
    ASSERT_TRUE(dyna.Start()) << "Dyna takes no Apple events";
    const Accessible window = StartWithUntitled();
    ASSERT_TRUE(window.valid());
    const WindowID windowID = user.WaitForWindow("Untitled");
    ASSERT_TRUE(user.Activate(windowID));
    ASSERT_TRUE(user.Type("tell application \"" + dyna.Path() + "\" to count windows"));
    dyna.Stop();
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Compile")));
    ASSERT_NO_FATAL_FAILURE(DictionaryWaitTold(window, dyna, {"Compile"}, "Compiling Script..."));
}

TEST_F(Waits, AWatchExpressionThatWaitsForADictionaryNamesTheApplicationOnTheProgressPanel)
{
    DynamicApplication dyna;
    ASSERT_TRUE(dyna.Start()) << "Dyna takes no Apple events";
    const Accessible window = StartWithUntitled();
    ASSERT_TRUE(window.valid());
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Show Result")));
    Accessible add;
    ASSERT_TRUE(Eventually([&] { return (add = ResultDrawer(reader, window).NewWatchButton()).valid(); }));
    ASSERT_NO_FATAL_FAILURE(Click(add));
    ASSERT_TRUE(user.Type("tell application \"" + dyna.Path() + "\" to count windows"));
    dyna.Stop();
    ASSERT_TRUE(user.Press("Return"));
    // The expression is compiled in a scope of its own, or with the others.
    ASSERT_NO_FATAL_FAILURE(DictionaryWaitTold(window, dyna, {"Compile Expression", "Refresh Expressions"}, QString()));
}

TEST_F(Waits, APanelOnAFolderOfAPipeAndAFileOfUnknownKindOpensNoneAndTheProgramAnswers)
{
    const Accessible window = StartWithUntitled();
    ASSERT_TRUE(window.valid());
    const fs::path folder = Folder("listed");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    testsupport::WriteFileBytes(folder / "notes", "nothing a name tells\n");
    testsupport::OpenedItems opened(folder);
    ASSERT_TRUE(opened.watching());

    // Script ▸ Manifest…, then its Save Report… panel taken into the folder by a typed path:
    // the list shows the file (a panel lists no pipe), the program answers, and neither item
    // was opened.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Manifest…"));
    Accessible save;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if ((save = reader.Find(shown, "push button", "Save Report…")).valid())
                return true;
        return false;
    })) << "no manifest sheet";
    ASSERT_NO_FATAL_FAILURE(Click(save));
    const WindowID panel = user.WaitForWindow("Save As");
    ASSERT_NE(panel, 0u) << "no save panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(folder.string() + "/"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] {
        const Accessible shown = reader.Window("Save As");
        return shown.valid() && reader.Find(shown, "tree item", "notes").valid();
    })) << "the panel did not list the folder; it shows " << reader.ShownElements(reader.Window("Save As")).toStdString();
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_EQ(opened.names(), std::set<std::string>{}) << "the panel read items the user did not choose";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Save As"));
}

}  // namespace
