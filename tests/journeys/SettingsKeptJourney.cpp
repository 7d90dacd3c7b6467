// The user's settings outlive the run that changed them: after a dictionary file with no creator
// was shown, the startup settings changed in the preferences window and the windows open at the
// quit come back at the next start; a settings file that cannot be written is told to the user
// once. Window ▸ Reset Default Window Size and State removes the defaults new scripts start from,
// in whichever form they were saved, and says so when there are none or they cannot go.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <QSize>
#include <QString>

#include <filesystem>
#include <fstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

namespace fs = std::filesystem;

// A scripting definition as a text editor saves it: a plain file, with no creator code.
const char* const kPlainDictionary = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Plain Terminology">
  <suite name="Plain Suite" code="Plan" description="Terms of a plain dictionary.">
    <command name="tidy up" code="PlanTidy" description="Tidies everything up."/>
  </suite>
</dictionary>
)";

// The preferences window: titled after the pane it shows once one is chosen.
const std::string kPreferencesTitle = "(.*Preferences.*|General)";

fs::path ConfigFolder()
{
    return fs::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString());
}

class SettingsKept : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The accessible window of a shown window, found by its title.
    Accessible ReaderWindow(WindowID id)
    {
        Accessible window;
        Eventually([&] { return (window = reader.Window(QString::fromStdString(user.Title(id)))).valid(); });
        return window;
    }

    // Preferences ▸ General, by the key, from the window in front; the pane once shown.
    Accessible OpenGeneralPane(WindowID* preferencesID)
    {
        EXPECT_TRUE(user.Press("ctrl+comma"));
        *preferencesID = user.WaitForWindow(kPreferencesTitle);
        EXPECT_NE(*preferencesID, 0u);
        const Accessible preferences = ReaderWindow(*preferencesID);
        EXPECT_TRUE(preferences.valid());
        Click(reader.Find(preferences, "check box", "General"));
        return preferences;
    }

    // Reads the alert that comes up and ends it with its OK button.
    AlertText AnswerAlert()
    {
        AlertText text;
        const Accessible alert = WaitForAlert(&text);
        EXPECT_TRUE(alert.valid()) << "no alert came";
        if (alert.valid()) {
            Click(reader.Find(alert, "push button", "OK"));
            EXPECT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after OK";
        }
        return text;
    }
};

TEST_F(SettingsKept, SettingsChangedAfterAPlainDictionaryWasShownAreKeptAtTheNextStart)
{
    const fs::path folder = Folder("files");
    const std::string dictionary = (folder / "Plain.sdef").string();
    const std::string script = (folder / "Kept.applescript").string();
    testsupport::WriteFileBytes(dictionary, kPlainDictionary);
    testsupport::WriteFileBytes(script, "return \"kept\"\n");

    StartProgram({script});
    const WindowID scriptWindow = user.WaitForWindow("Kept\\.applescript");
    ASSERT_NE(scriptWindow, 0u);

    // File ▸ Open Dictionary… shows the plain file, whose window the user makes larger; it
    // stays open.
    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(scriptWindow, dictionary, "ctrl+shift+o", "Open Dictionary"));
    const WindowID dictionaryWindow = WaitForWindowInFront("Plain(\\.sdef)?");
    ASSERT_NE(dictionaryWindow, 0u) << "no dictionary window";
    const QSize opened = user.Geometry(dictionaryWindow).size();
    const QSize resized = opened + QSize(140, 60);
    // Asked again while the window manager has not made it so: a resize that arrives while the
    // window is still being placed is overtaken by the placing.
    QSize size;
    ASSERT_TRUE(Eventually([&] {
        user.Xdotool({"windowsize", std::to_string(dictionaryWindow), std::to_string(resized.width()),
                      std::to_string(resized.height())});
        return (size = user.Geometry(dictionaryWindow).size()) == resized;
    })) << size.width() << "x" << size.height();

    // Both startup settings turned on in the preferences window, which is then closed.
    WindowID preferencesID = 0;
    const Accessible preferences = OpenGeneralPane(&preferencesID);
    ASSERT_TRUE(preferences.valid());
    Accessible pane;
    ASSERT_TRUE(Eventually([&] { return (pane = reader.Window("General")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(pane, "check box", "Reopen the scripts that were open when Traceleaf quit")));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(pane, "check box", "Reopen the dictionaries that were open when Traceleaf quit")));
    ASSERT_TRUE(user.Activate(preferencesID));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow(kPreferencesTitle));

    ASSERT_TRUE(user.Activate(scriptWindow));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit left the program running";
    EXPECT_EQ(status, 0);

    // The settings held: the script and the dictionary open at the quit come back, without a
    // new script, and nothing is told.
    StartProgram();
    EXPECT_NE(user.WaitForWindow("Kept\\.applescript"), 0u) << "the script open at the quit did not come back";
    const WindowID reopened = user.WaitForWindow("Plain(\\.sdef)?");
    ASSERT_NE(reopened, 0u) << "the dictionary open at the quit did not come back";
    EXPECT_TRUE(Eventually([&] { return (size = user.Geometry(reopened).size()) == resized; }))
        << "the dictionary window came back " << size.width() << "x" << size.height() << ", not "
        << resized.width() << "x" << resized.height();
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_FALSE(AlertShown());
}

// While the program runs, the settings file's place is taken by a folder: the first save that
// fails is told, once.
TEST_F(SettingsKept, ASettingsFileThatCannotBeWrittenIsToldOnce)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const fs::path settings = ConfigFolder() / "Traceleaf.plist";
    fs::remove(settings);
    fs::create_directories(settings);

    // A setting changed and the preferences window closed: its save fails and is told.
    auto changeASetting = [&] {
        WindowID preferencesID = 0;
        ASSERT_TRUE(OpenGeneralPane(&preferencesID).valid());
        Accessible pane;
        ASSERT_TRUE(Eventually([&] { return (pane = reader.Window("General")).valid(); }));
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(pane, "check box", "Reopen the scripts that were open when Traceleaf quit")));
        ASSERT_TRUE(user.Activate(preferencesID));
        ASSERT_TRUE(user.Press("ctrl+w"));
    };
    ASSERT_NO_FATAL_FAILURE(changeASetting());
    const AlertText told = AnswerAlert();
    EXPECT_EQ(told.message, "Your settings could not be saved.");
    EXPECT_TRUE(told.details.contains("Traceleaf.plist")) << told.details.toStdString();
    ASSERT_TRUE(user.WaitUntilNoWindow(kPreferencesTitle));

    // Another change, and the quit: nothing more is told, and the program ends.
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(changeASetting());
    ASSERT_TRUE(user.WaitUntilNoWindow(kPreferencesTitle));
    EXPECT_FALSE(AlertShown());
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    EXPECT_TRUE(program.process().WaitForEnd(60, &status)) << "the quit waited on another alert";
    EXPECT_EQ(status, 0);
    fs::remove_all(settings);
}

TEST_F(SettingsKept, ResetDefaultWindowSizeRemovesEitherFormAndSaysWhenThereIsNoneOrItCannotGo)
{
    const fs::path preferences = ConfigFolder() / "Traceleaf Preferences";
    const fs::path defaults = preferences / "Traceleaf Defaults";
    const fs::path sidecar = preferences / "._Traceleaf Defaults";
    const fs::path neighbour = preferences / "Other Settings";
    fs::create_directories(preferences);
    testsupport::WriteFileBytes(neighbour, "kept");

    StartProgram();
    const WindowID untitledID = user.WaitForWindow("Untitled");
    ASSERT_NE(untitledID, 0u);
    const Accessible untitled = ReaderWindow(untitledID);
    ASSERT_TRUE(untitled.valid());
    auto reset = [&] {
        ASSERT_TRUE(user.Activate(untitledID));
        ChooseMenuItem(untitled, "Window", "Reset Default Window Size and State");
    };

    // Saved as a bundle: the folder goes with everything in it.
    fs::create_directories(defaults / "Contents" / "Resources" / "Scripts");
    testsupport::WriteFileBytes(defaults / "Contents" / "Resources" / "Scripts" / "main.scpt", "script");
    testsupport::WriteFileBytes(defaults / "Contents" / "Info.plist", "<plist/>");
    ASSERT_NO_FATAL_FAILURE(reset());
    EXPECT_TRUE(Eventually([&] { return !fs::exists(defaults); })) << "the bundle was left";
    EXPECT_FALSE(AlertShown());

    // Saved as one file: it goes with its sidecar.
    testsupport::WriteFileBytes(defaults, "compiled");
    testsupport::WriteFileBytes(sidecar, "resource fork");
    ASSERT_NO_FATAL_FAILURE(reset());
    EXPECT_TRUE(Eventually([&] { return !fs::exists(defaults) && !fs::exists(sidecar); }))
        << "left: " << fs::exists(defaults) << " " << fs::exists(sidecar);
    EXPECT_FALSE(AlertShown());

    // Nothing left to reset: said so.
    ASSERT_NO_FATAL_FAILURE(reset());
    AlertText text = AnswerAlert();
    EXPECT_EQ(text.message, "There is no default window size and state to reset.");

    // Locked in the file manager, it cannot go: said so, and it stays.
    testsupport::WriteFileBytes(defaults, "compiled");
    fs::permissions(defaults, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_NO_FATAL_FAILURE(reset());
    text = AnswerAlert();
    EXPECT_EQ(text.message, "The default window size and state could not be reset.");
    EXPECT_TRUE(text.details.contains("Traceleaf Defaults")) << text.details.toStdString();
    EXPECT_TRUE(fs::exists(defaults));

    EXPECT_EQ(testsupport::ReadFileBytes(neighbour), "kept");
    fs::permissions(defaults, fs::perms::owner_all);
}

}  // namespace
