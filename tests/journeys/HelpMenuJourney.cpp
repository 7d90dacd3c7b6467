// The Help menu on a desktop with nothing to show its pages with: the desktop's opener
// (xdg-open) is asked for the page or address the item names and finds no application for it,
// or is not installed at all, and the program says so in an alert, for the guide, a help page
// and the web site alike.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>
#include <filesystem>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class HelpMenu : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // Chooses the Help item and reads the alert that says the opener did not show `shown` (how
    // the alert's message ends) and why (`details`); answers it with OK.
    void ExpectOpenerAlert(const Accessible& window, const QString& item, const QString& shown, const QString& details)
    {
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Help", item));
        AlertText text;
        const Accessible alert = WaitForAlert(&text);
        ASSERT_TRUE(alert.valid()) << "nothing told the user that the page did not open";
        EXPECT_TRUE(text.message.startsWith("No application could open “") && text.message.endsWith(shown + "”."))
            << text.message.toStdString();
        EXPECT_EQ(text.details, details);
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "OK")));
        ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after OK";
    }
};

TEST_F(HelpMenu, AHelpItemTheDesktopCannotShowIsExplained)
{
    // An opener that writes down what it was asked to open and, like xdg-open on a desktop
    // with no browser, ends with "no application found".
    const auto bin = Folder("opener");
    const auto asked = bin / "asked.txt";
    testsupport::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + asked.string() + "'\nexit 3\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    program.process().setEnvironment("PATH", bin.string() + ":" + qEnvironmentVariable("PATH").toStdString());
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));

    const struct {
        QString item;
        QString shown;  // how the alert names what could not be opened (its end)
    } cases[] = {
        {"Getting Started with Traceleaf", "/Getting Started with Traceleaf.pdf"},
        {"Menu Keys Help", "/keybindings.html"},
        {"Traceleaf Website", "https://traceleaf.example.org/"},
    };
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        ASSERT_NO_FATAL_FAILURE(ExpectOpenerAlert(window, c.item, c.shown,
                                                  "The desktop’s opener (xdg-open) found no application to open it with."));

        // The opener was asked for exactly what the alert names.
        const QStringList lines = QString::fromStdString(testsupport::ReadFileBytes(asked)).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), ++opened);
        const QUrl url(lines.last());
        EXPECT_TRUE((url.isLocalFile() ? url.toLocalFile() : url.toString()).endsWith(c.shown)) << lines.last().toStdString();
    }
    EXPECT_TRUE(program.process().Running());
}

TEST_F(HelpMenu, AHelpItemOnADesktopWithoutAnOpenerIsExplained)
{
    // A PATH with no xdg-open on it, as on a desktop that never installed one.
    program.process().setEnvironment("PATH", Folder("empty-bin").string());
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));

    const struct {
        QString item;
        QString shown;
    } cases[] = {
        {"Menu Keys Help", "/keybindings.html"},
        {"Traceleaf Website", "https://traceleaf.example.org/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        ASSERT_NO_FATAL_FAILURE(ExpectOpenerAlert(window, c.item, c.shown, "The desktop’s opener (xdg-open) is not installed."));
    }
    EXPECT_TRUE(program.process().Running());
}

}  // namespace
