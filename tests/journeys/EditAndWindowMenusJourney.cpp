// The Edit and Window menus of a script window as the user opens them: Paste is on only while
// the clipboard holds text, whichever program put it there, and pastes that text; a clipping
// chosen from Edit ▸ Clippings goes in at the caret; a minimized window comes back when chosen
// in the Window menu, and one zoomed from it reads as zoomed to a script. A menu of the menu
// bar closed with Escape, opened with the mouse or from the keyboard, gives the keys back to
// the editor. Rich text another program put on the clipboard, pasted into Script ▸
// Description…, never reads a file its markup names. The About window closes with Escape; the
// Find panel has the keys again after the error about a pattern it was given, and what is
// typed into its Find and Replace fields is what is searched and written, whatever the
// fields' histories hold that starts the same. Lines a script already ends one way go on
// ending that way, whatever the line-ending setting says by now: typed, pasted, set by a script
// and saved.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class EditAndWindowMenus : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
    void TearDown() override
    {
        for (const std::unique_ptr<QProcess>& owner : mOwners) {
            owner->kill();
            owner->waitForFinished(10000);
        }
        DesktopJourney::TearDown();
    }

    // The new script's window, active, with `lines` typed into it (Return between them).
    Accessible NewScript(const std::vector<std::string>& lines)
    {
        const WindowID untitled = user.WaitForWindow("Untitled");
        EXPECT_NE(untitled, 0u);
        EXPECT_TRUE(user.Activate(untitled));
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                EXPECT_TRUE(user.Press("Return"));
                text += "\n";
            }
            EXPECT_TRUE(user.Type(lines[i]));
            text += lines[i];
        }
        std::string answer;
        EXPECT_TRUE(WaitForAnswer("get text of document 1", text, &answer)) << answer;
        Accessible window;
        EXPECT_TRUE(Eventually([&] {
            for (const Accessible& shown : reader.Windows())
                if (reader.Name(shown).startsWith("Untitled") && !reader.Extents(shown).isEmpty())
                    window = shown;
            return window.valid();
        }));
        return window;
    }

    // Another program takes the clipboard: "text" and the words, or "image" for a picture
    // alone. It holds the clipboard until the journey ends.
    void OwnClipboard(const QStringList& arguments)
    {
        auto owner = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        owner->setProcessEnvironment(environment);
        owner->start(QStringLiteral(CLIPBOARD_OWNER), arguments);
        QProcess* started = mOwners.emplace_back(std::move(owner)).get();
        ASSERT_TRUE(started->waitForStarted(30000));
        QByteArray said;
        ASSERT_TRUE(Eventually([&] {
            started->waitForReadyRead(100);
            said += started->readAllStandardOutput();
            return said.contains("ready\n") || started->state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(said.contains("ready\n")) << started->readAllStandardError().toStdString();
    }

    // Waits until Edit ▸ Paste shows as `enabled`, opening the menu again each time.
    bool PasteShows(const Accessible& window, bool enabled)
    {
        return Eventually([&] { return MenuItemEnabled(window, "Edit", "Paste") == enabled; });
    }

private:
    std::vector<std::unique_ptr<QProcess>> mOwners;
};

TEST_F(EditAndWindowMenus, PasteIsOnOnlyWhileTheClipboardHoldsText)
{
    StartProgram();
    const Accessible window = NewScript({"beep"});
    ASSERT_TRUE(window.valid());
    EXPECT_TRUE(PasteShows(window, false)) << "Paste is on with nothing on the clipboard";

    // Copied in the program.
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Press("ctrl+c"));
    EXPECT_TRUE(PasteShows(window, true)) << "Paste is off after Copy";

    // Another program puts a picture there, then text.
    ASSERT_NO_FATAL_FAILURE(OwnClipboard({QStringLiteral("image")}));
    EXPECT_TRUE(PasteShows(window, false)) << "Paste is on with only a picture on the clipboard";
    ASSERT_NO_FATAL_FAILURE(OwnClipboard({QStringLiteral("text"), QStringLiteral("say \"hello\"")}));
    EXPECT_TRUE(PasteShows(window, true)) << "Paste is off with another program's text on the clipboard";

    // Pasted over the selected text.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Edit", "Paste"));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "say \"hello\"", &answer)) << answer;
}

// The setting said CR while the first lines were typed; then it says LF. A Return, another
// program's text pasted (its lines ending in LF) and text a script sets all end their lines as
// the script's first lines do, and the saved file ends every line alike.
TEST_F(EditAndWindowMenus, AScriptsLinesKeepTheirEndsWhenTheSettingChanges)
{
    SetProgramSetting("PrefEditorNewLineIsCR", true);
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Type("set a to 1"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.Type("set b to 2"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1 contains return", "true", &answer)) << answer;

    // Preferences ▸ Editor: Line endings, Line feed (LF).
    ASSERT_TRUE(user.Press("ctrl+comma"));
    const WindowID preferencesID = user.WaitForWindow(".*Preferences.*");
    ASSERT_NE(preferencesID, 0u);
    Accessible preferences;
    ASSERT_TRUE(Eventually([&] { return (preferences = reader.Window(QString::fromStdString(user.Title(preferencesID)))).valid(); }));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(preferences, "check box", "Editor")));
    const QString lineFeed = QStringLiteral("Line feed (LF)");
    Accessible pane, popup;
    ASSERT_TRUE(Eventually([&] {
        pane = reader.Window(QStringLiteral("Editor"));
        popup = reader.Find(pane, [&](const Accessible& e) {
            if (reader.Role(e) != "combo box")
                return false;
            for (const Accessible& list : reader.Children(e))
                if (reader.ChildNames(list).contains(lineFeed))
                    return true;
            return false;
        });
        return popup.valid();
    })) << "no Line endings pop-up";
    ASSERT_NO_FATAL_FAILURE(Click(popup));
    Accessible entry;
    ASSERT_TRUE(Eventually([&] {
        return (entry = reader.Find(popup, [&](const Accessible& e) {
                    return reader.Role(e) == "list item" && reader.Name(e) == lineFeed;
                })).valid();
    }));
    ASSERT_NO_FATAL_FAILURE(Click(entry));
    ASSERT_TRUE(Eventually([&] { return reader.Name(popup) == lineFeed; })) << reader.Name(popup).toStdString();
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("(.*Preferences.*|Editor)"));

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.Type("return a"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_NO_FATAL_FAILURE(OwnClipboard({QStringLiteral("text"), QStringLiteral("-- x\n-- y")}));
    ASSERT_TRUE(user.Press("ctrl+v"));
    const std::string typed = "set a to 1\rset b to 2\rreturn a\r-- x\r-- y";
    ASSERT_TRUE(WaitForAnswer("get text of document 1 ends with \"-- y\"", "true", &answer)) << answer;
    EXPECT_EQ(Ask("get text of document 1 contains linefeed"), "false");

    Ask("set text of document 1 to (get text of document 1) & linefeed & \"-- z\"");
    const std::filesystem::path saved = Folder("line-ends") / "Kept.applescript";
    Ask("save document 1 in POSIX file \"" + saved.string() + "\" as text script");
    // A new script's text is written in UTF-8, with its mark.
    EXPECT_EQ(testsupport::ReadFileBytes(saved), "\xEF\xBB\xBF" + typed + "\r-- z");
}

// A FIFO without a writer stands for any file the markup names: opening it would block the
// program for good.
TEST_F(EditAndWindowMenus, APictureInPastedRichTextIsNeverReadFromItsFile)
{
    const std::filesystem::path fifo = Folder("pasted") / "picture.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StartProgram();
    const Accessible window = NewScript({"beep"});
    ASSERT_TRUE(window.valid());
    ASSERT_NO_FATAL_FAILURE(OwnClipboard({QStringLiteral("html"),
                                          QStringLiteral("<p>Pasted words</p><img src=\"file://%1\">")
                                              .arg(QString::fromStdString(fifo.string()))}));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Description…"));
    Accessible sheet;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if (reader.Find(shown, QStringLiteral("check box"), QStringLiteral("Show ruler")).valid())
                sheet = shown;
        return sheet.valid();
    })) << "no description sheet";
    ASSERT_TRUE(user.Press("ctrl+v"));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(sheet, "push button", "OK")));
    std::string answer;
    EXPECT_TRUE(Eventually([&] {
        answer = Ask("get description of document 1");
        return QString::fromStdString(answer).startsWith(QStringLiteral("Pasted words"));
    })) << answer;
}

TEST_F(EditAndWindowMenus, AClippingChosenFromTheEditMenuGoesInAtTheCaret)
{
    StartProgram();
    const Accessible window = NewScript({"set x to 1", "set y to 2"});
    ASSERT_TRUE(window.valid());
    // The caret at the start of the second line.
    Ask("set character range of selection of document 1 to {12, 0}");
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Edit", QStringList{"Clippings", "try block"}));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get text of document 1",
                              "set x to 1\ntry\n\t\non error errorMessage number errorNumber\n"
                              "\tdisplay dialog errorMessage\nend try\nset y to 2",
                              &answer))
        << testing::PrintToString(answer);
}

TEST_F(EditAndWindowMenus, AMinimizedWindowComesBackWhenChosenInTheWindowMenu)
{
    StartProgram();
    const WindowID first = user.WaitForWindow("Untitled");
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(user.Activate(first));
    ASSERT_TRUE(user.Press("ctrl+n"));
    // In front before the user turns back to the first window, which it would otherwise take
    // the front from again.
    const WindowID second = WaitForWindowInFront("Untitled 2");
    ASSERT_NE(second, 0u);

    // The first window minimized with its key, then chosen in the second one's Window menu.
    ASSERT_TRUE(user.Activate(first));
    ASSERT_TRUE(user.Press("ctrl+m"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Untitled")) << "Minimize left the window on the screen";
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled 2")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Untitled"));
    EXPECT_NE(user.WaitForWindow("Untitled"), 0u) << "the minimized window stayed off the screen";
    EXPECT_TRUE(Eventually([&] { return user.Title(user.ActiveWindow()) == "Untitled"; }))
        << "the chosen window is not the active one";
}

// Window ▸ Zoom grows the window to its standard frame, and a script reads it as zoomed; a
// script that unzooms it gives the user's frame back, and one that zooms it again does what
// the menu item does.
TEST_F(EditAndWindowMenus, AWindowZoomedFromTheWindowMenuReadsAsZoomed)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    const std::string userFrame = Ask("bounds of window 1");
    ASSERT_EQ(Ask("zoomed of window 1"), "false");

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Zoom"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("bounds of window 1 is not {" + userFrame + "}", "true", &answer)) << answer;
    const std::string zoomedFrame = Ask("bounds of window 1");
    EXPECT_EQ(Ask("zoomed of window 1"), "true") << "zoomed at " << zoomedFrame << ", from " << userFrame;

    Ask("set zoomed of window 1 to false");
    EXPECT_TRUE(WaitForAnswer("bounds of window 1", userFrame, &answer)) << answer;
    EXPECT_EQ(Ask("zoomed of window 1"), "false");
    Ask("set zoomed of window 1 to true");
    EXPECT_TRUE(WaitForAnswer("bounds of window 1", zoomedFrame, &answer)) << answer;
    EXPECT_EQ(Ask("zoomed of window 1"), "true");
}

TEST_F(EditAndWindowMenus, TheAboutWindowClosesWithEscape)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Traceleaf", "About Traceleaf"));
    const WindowID about = user.WaitForWindow("About Traceleaf");
    ASSERT_NE(about, 0u);
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == about; })) << "the About window is not in front";
    ASSERT_TRUE(user.Press("Escape"));
    EXPECT_TRUE(user.WaitUntilNoWindow("About Traceleaf")) << "Escape left the About window open";
}

TEST_F(EditAndWindowMenus, AMenuClosedWithEscapeGivesTheKeysBackToTheEditor)
{
    StartProgram();
    const Accessible window = NewScript({"beep"});
    ASSERT_TRUE(window.valid());

    // Opened with the mouse. The user types once the menu has gone: keys typed while it is still
    // up are the menu's.
    const Accessible close = OpenMenuItem(window, "File", {"Close"});
    ASSERT_TRUE(close.valid()) << "the File menu did not open";
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(Eventually([&] { return !reader.Showing(close); })) << "Escape left the File menu open";
    ASSERT_TRUE(user.Type(" 1"));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "beep 1", &answer)) << "the typing did not reach the editor, which holds: " << answer;

    // Opened from the keyboard: Alt takes the menu bar, Down opens its first menu.
    ASSERT_TRUE(user.Press("alt"));
    ASSERT_TRUE(user.Press("Down"));
    // The first menu's items, read as OpenMenuItem reads them: under its title in the bar.
    Accessible about;
    const auto firstMenuShown = [&] {
        for (const Accessible& bar : reader.Children(window))
            if (reader.Role(bar) == "menu bar")
                for (const Accessible& title : reader.Children(bar))
                    if (reader.Name(title) == "Traceleaf")
                        for (const Accessible& popup : reader.Children(title))
                            for (const Accessible& item : reader.Children(popup))
                                if (reader.Name(item) == "About Traceleaf" && !reader.Extents(item).isEmpty()) {
                                    about = item;
                                    return true;
                                }
        return false;
    };
    ASSERT_TRUE(Eventually(firstMenuShown)) << "the menu did not open from the keyboard";
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(Eventually([&] { return !reader.Showing(about); })) << "Escape left the first menu open";
    ASSERT_TRUE(user.Type(" 2"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "beep 1 2", &answer)) << "the typing did not reach the editor, which holds: " << answer;
}

TEST_F(EditAndWindowMenus, AfterARegularExpressionErrorTheKeysAreBackInTheFindPanel)
{
    SetProgramSetting("PrefFindRegEx", true);
    StartProgram();
    ASSERT_TRUE(NewScript({"beep"}).valid());
    ASSERT_TRUE(user.Press("ctrl+f"));
    const WindowID panel = user.WaitForWindow("Find");
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; })) << "the Find panel is not in front";

    // A pattern that does not parse, sought with Return; the error answered with Return.
    ASSERT_TRUE(user.Type("be(ep"));
    ASSERT_TRUE(user.Press("Return"));
    AlertText alert;
    ASSERT_TRUE(WaitForAlert(&alert).valid()) << "no error for the pattern";
    EXPECT_EQ(alert.message, "Regular Expression Error");
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "Return left the error up";
    EXPECT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; }))
        << "the keys went to " << user.Title(user.ActiveWindow()) << ", not to the Find panel";
}

TEST_F(EditAndWindowMenus, TheFindPanelSearchesAndWritesWhatWasTypedNotTheHistory)
{
    SetProgramSetting("PrefFindWrapSearch", true);
    StartProgram();
    ASSERT_TRUE(NewScript({"ab a"}).valid());
    ASSERT_TRUE(user.Press("ctrl+f"));
    const WindowID panel = user.WaitForWindow("Find");
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; })) << "the Find panel is not in front";
    std::string answer;

    // "ab" found with Return and replaced by "xy" with the Replace command's key (Ctrl+=): both go
    // into the fields' histories.
    ASSERT_TRUE(user.Type("ab"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(WaitForAnswer("get character range of selection of document 1", "1, 2", &answer)) << answer;
    ASSERT_TRUE(user.Press("Tab"));
    ASSERT_TRUE(user.Type("xy"));
    ASSERT_TRUE(user.Press("ctrl+equal"));
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "xy a", &answer)) << answer;

    // Then "a", the start of "ab", is sought, and "x", the start of "xy", written in its place.
    ASSERT_TRUE(user.Press("shift+Tab"));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type("a"));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(WaitForAnswer("get character range of selection of document 1", "4, 1", &answer))
        << "not the typed \"a\" was found: " << answer;
    ASSERT_TRUE(user.Press("Tab"));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type("x"));
    ASSERT_TRUE(user.Press("ctrl+equal"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "xy x", &answer)) << answer;
}

}  // namespace
