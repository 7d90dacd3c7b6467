// The program's windows on a 1600×1000 desktop, opened from the menu bar as a user opens them:
// the inspector with its palettes and panels open, a new project's window and a dictionary
// window with the style bar at its foot each come up whole on the screen, title bar and all.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QStringList>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

const QRect kScreen(0, 0, 1600, 1000);
// Room above a window for the title bar the window manager draws.
constexpr int kTitleBarRoom = 10;

class WindowsOnScreen : public DesktopJourney {
protected:
    void SetUp() override
    {
        display.SetScreenSize(kScreen.width(), kScreen.height());
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The window's area inside its decorations, on the screen, as the X server has it.
    QRect Client(WindowID window) const { return user.Geometry(window); }

    // Waits until the window lies on the screen with room for its title bar above it.
    void ExpectOnScreen(WindowID window, const char* what)
    {
        QRect client;
        EXPECT_TRUE(Eventually([&] {
            client = Client(window);
            return !client.isEmpty() && kScreen.contains(client) && client.top() >= kTitleBarRoom;
        })) << what << " at " << client.x() << "," << client.y() << " " << client.width() << "×" << client.height();
    }

    // The shown window of the reader whose name starts with `title`.
    Accessible ReaderWindow(const QString& title)
    {
        Accessible found;
        Eventually([&] {
            for (const Accessible& shown : reader.Windows())
                if (reader.Name(shown).startsWith(title) && !reader.Extents(shown).isEmpty())
                    found = shown;
            return found.valid();
        });
        return found;
    }
};

TEST_F(WindowsOnScreen, TheInspectorAProjectAndADictionaryWindowComeUpWhole)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const Accessible script = ReaderWindow("Untitled");
    ASSERT_TRUE(script.valid());

    // The inspector with the palettes, two of them open, taller than the screen would hold;
    // then the Clippings panel opened from its header as well.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "Window", "Show Palettes"));
    const WindowID inspectorID = user.WaitForWindow("Inspector");
    ASSERT_NE(inspectorID, 0u);
    ExpectOnScreen(inspectorID, "the inspector with the palettes");
    const Accessible inspector = ReaderWindow("Inspector");
    ASSERT_TRUE(inspector.valid());
    Accessible clippings;
    ASSERT_TRUE(Eventually([&] { return (clippings = reader.Find(inspector, "check box", "Clippings")).valid(); }))
        << "no Clippings header";
    ASSERT_NO_FATAL_FAILURE(Click(clippings));
    ExpectOnScreen(inspectorID, "the inspector with the clippings open");

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", "New Project"));
    const WindowID project = user.WaitForWindow("Untitled Project");
    ASSERT_NE(project, 0u);
    ExpectOnScreen(project, "the project window");

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", QStringList{"Open Dictionary", "Scripting Additions"}));
    const WindowID additions = user.WaitForWindow(".*Additions.*");
    ASSERT_NE(additions, 0u);
    ExpectOnScreen(additions, "the dictionary window");
    // Its style bar, at the window's foot, is on the screen too.
    const Accessible dictionary = ReaderWindow(QString::fromStdString(user.Title(additions)));
    ASSERT_TRUE(dictionary.valid());
    Accessible style;
    ASSERT_TRUE(Eventually([&] {
        style = reader.Find(dictionary, [&](const Accessible& e) { return reader.Name(e) == QLatin1String("Style:"); });
        return style.valid() && !reader.Extents(style).isEmpty();
    }));
    EXPECT_TRUE(kScreen.contains(reader.Extents(style))) << "the style bar is at " << reader.Extents(style).y();
}

}  // namespace
