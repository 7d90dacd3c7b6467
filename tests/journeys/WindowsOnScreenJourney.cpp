// The program's windows on a 1600×1000 desktop, opened from the menu bar as a user opens them:
// the inspector with its palettes and panels open, a new project's window and a dictionary
// window with the style bar at its foot each come up whole on the screen, title bar and all.
// A plain scripting definition's dictionary window comes up beside the inspector as a new
// script's does, and, opened from the menu or by a script, cascades from the script's window.
// New script windows come up beside the inspector the user moved to the screen's left edge and
// cascade from there; a second project window does not hide the first; the inspector with
// more palettes opened than the screen holds at full height keeps its foot and buttons on the
// screen.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QRect>
#include <QRegularExpression>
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

    // Waits until the window's frame (title bar and borders included) has its top-left corner
    // at `expected`.
    void ExpectFrameAt(WindowID window, const QPoint& expected, const char* what)
    {
        QRect frame;
        EXPECT_TRUE(Eventually([&] {
            frame = user.Frame(window);
            return frame.topLeft() == expected;
        })) << what << " at " << frame.x() << "," << frame.y() << ", not " << expected.x() << "," << expected.y();
    }

    // Waits until a window the program has just opened is in front with the keys, as the user
    // sees it before turning to another: the window manager's active window, and the program's.
    // A new window the user waits for before going on to another: in front, with the keys.
    void ExpectInFront(WindowID window)
    {
        const QString title = QRegularExpression::escape(QString::fromStdString(user.Title(window)));
        EXPECT_EQ(WaitForWindowInFront(title.toStdString()), window);
    }

    // Window ▸ Show Palettes from the script window; the inspector's window once it is shown.
    WindowID ShowPalettes(const Accessible& script)
    {
        ChooseMenuItem(script, "Window", "Show Palettes");
        return user.WaitForWindow("Inspector");
    }

    // The user moves the window (its own area, inside the frame) to a point of the screen.
    void MoveTo(WindowID window, const QPoint& point)
    {
        ASSERT_TRUE(user.Xdotool({"windowmove", "--sync", std::to_string(window), std::to_string(point.x()),
                                  std::to_string(point.y())}));
        QRect client;
        ASSERT_TRUE(Eventually([&] { return (client = Client(window)).topLeft() == point; }))
            << "the window did not move: it is at " << client.x() << "," << client.y();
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
    ExpectInFront(project);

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

// A new script's window goes to the top-left corner of the part of the screen the palettes
// leave free, 10 points right of it and 5 below; the next one 15 points right of that and a
// title bar (plus 2) lower.
TEST_F(WindowsOnScreen, NewScriptWindowsOpenBesideTheInspectorAtTheScreensLeftEdge)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    // The first window after the start: 10 right of and 5 below the screen's top-left corner.
    ExpectFrameAt(untitled, kScreen.topLeft() + QPoint(10, 5), "the first script's window");
    const Accessible script = ReaderWindow("Untitled");
    ASSERT_TRUE(script.valid());
    const WindowID inspector = ShowPalettes(script);
    ASSERT_NE(inspector, 0u);
    ASSERT_NO_FATAL_FAILURE(MoveTo(inspector, QPoint(0, 120)));
    const QRect palette = user.Frame(inspector);

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", "New"));
    const WindowID second = user.WaitForWindow("Untitled 2");
    ASSERT_NE(second, 0u);
    const QPoint first(palette.x() + palette.width() + 10, kScreen.y() + 5);
    ExpectFrameAt(second, first, "the new script's window");
    ExpectInFront(second);

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", "New"));
    const WindowID third = user.WaitForWindow("Untitled 3");
    ASSERT_NE(third, 0u);
    const int titleBar = user.Frame(second).height() - user.Geometry(second).height();
    ASSERT_GT(titleBar, 0);
    ExpectFrameAt(third, first + QPoint(15, titleBar + 2), "the next new script's window");
}

// A plain scripting definition opened with File ▸ Open Dictionary…, the inspector moved to the
// screen's left edge: its first window comes up whole where a new window goes, beside the
// inspector.
TEST_F(WindowsOnScreen, ADictionaryWindowOpensWholeBesideTheInspector)
{
    const std::filesystem::path sdef = Folder("sdef") / "Plain.sdef";
    {
        std::ofstream out(sdef);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<dictionary title=\"Plain Terms\">\n"
               "  <suite name=\"Plain Suite\" code=\"PlnS\">\n"
               "    <command name=\"ping\" code=\"PlnSping\"/>\n"
               "  </suite>\n"
               "</dictionary>\n";
    }
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const Accessible script = ReaderWindow("Untitled");
    ASSERT_TRUE(script.valid());
    const WindowID inspector = ShowPalettes(script);
    ASSERT_NE(inspector, 0u);
    ASSERT_NO_FATAL_FAILURE(MoveTo(inspector, QPoint(0, 120)));
    const QRect palette = user.Frame(inspector);

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, sdef.string(), "ctrl+shift+o", "Open Dictionary"));
    const WindowID first = user.WaitForWindow("Plain.*");
    ASSERT_NE(first, 0u) << "no dictionary window";
    ExpectOnScreen(first, "the dictionary window");
    ExpectFrameAt(first, QPoint(palette.x() + palette.width() + 10, kScreen.y() + 5), "the dictionary window");
    ExpectInFront(first);
}

// With only the untitled script's window open, a plain scripting definition opened with File ▸
// Open Dictionary… and another opened by a script: each dictionary window comes up whole on the
// screen, cascaded from the window before it, never exactly over an open window.
TEST_F(WindowsOnScreen, DictionaryWindowsCascadeFromTheScriptWindowNotOverIt)
{
    std::vector<std::filesystem::path> sdefs;
    for (const char* name : {"Plain", "Other"}) {
        sdefs.push_back(Folder("sdef") / (std::string(name) + ".sdef"));
        std::ofstream out(sdefs.back());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<dictionary title=\"" << name << " Terms\">\n"
               "  <suite name=\"" << name << " Suite\" code=\"PlnS\">\n"
               "    <command name=\"ping\" code=\"PlnSping\"/>\n"
               "  </suite>\n"
               "</dictionary>\n";
    }
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ExpectFrameAt(untitled, kScreen.topLeft() + QPoint(10, 5), "the script's window");
    const int titleBar = user.Frame(untitled).height() - user.Geometry(untitled).height();
    ASSERT_GT(titleBar, 0);

    ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, sdefs[0].string(), "ctrl+shift+o", "Open Dictionary"));
    const WindowID byMenu = user.WaitForWindow("Plain.*");
    ASSERT_NE(byMenu, 0u) << "no dictionary window";
    ExpectOnScreen(byMenu, "the dictionary window opened from the menu");
    ExpectFrameAt(byMenu, kScreen.topLeft() + QPoint(10 + 15, 5 + titleBar + 2), "the dictionary window opened from the menu");

    Ask("open POSIX file \"" + sdefs[1].string() + "\"");
    const WindowID byScript = user.WaitForWindow("Other.*");
    ASSERT_NE(byScript, 0u) << "no dictionary window for the script";
    ExpectOnScreen(byScript, "the dictionary window a script opened");
    QRect frame;
    EXPECT_TRUE(Eventually([&] {
        frame = user.Frame(byScript);
        return !frame.isEmpty() && frame.topLeft() != user.Frame(untitled).topLeft()
            && frame.topLeft() != user.Frame(byMenu).topLeft();
    })) << "the dictionary window a script opened is at " << frame.x() << "," << frame.y() << ", over another window";
    EXPECT_EQ(user.Frame(untitled).topLeft(), kScreen.topLeft() + QPoint(10, 5)) << "the script's window moved";
}

// File ▸ New Project twice: the first project's window cascades from the script's window the
// program started with, the second from the first instead of taking the frame the first keeps
// in the settings, which would put it exactly on it.
TEST_F(WindowsOnScreen, ASecondProjectWindowCascadesFromTheFirst)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const Accessible script = ReaderWindow("Untitled");
    ASSERT_TRUE(script.valid());
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", "New Project"));
    const WindowID first = user.WaitForWindow("Untitled Project");
    ASSERT_NE(first, 0u);
    // It cascades from the script's window, the first after the start.
    const int titleBar = user.Frame(untitled).height() - user.Geometry(untitled).height();
    ASSERT_GT(titleBar, 0);
    ExpectFrameAt(first, kScreen.topLeft() + QPoint(10 + 15, 5 + titleBar + 2), "the first project window");
    const QRect firstFrame = user.Frame(first);
    ExpectInFront(first);

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", "New Project"));
    WindowID second = 0;
    ASSERT_TRUE(Eventually([&] {
        for (const WindowID shown : user.WindowsTitled("Untitled Project.*"))
            if (shown != first)
                second = shown;
        return second != 0;
    })) << "no second project window";
    ExpectFrameAt(second, firstFrame.topLeft() + QPoint(15, titleBar + 2), "the second project window");
    EXPECT_EQ(user.Frame(first), firstFrame) << "the first project window moved";
}

// The Clippings, Applications and Lookup Term palettes opened with clicks on their headers, the
// inspector a little down the screen: together they would make it taller than the screen. It
// keeps its foot on the screen and the palettes' buttons where a click reaches them.
TEST_F(WindowsOnScreen, TheInspectorKeepsItsFootAndButtonsOnTheScreenAsItsPalettesOpen)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const Accessible script = ReaderWindow("Untitled");
    ASSERT_TRUE(script.valid());
    const WindowID inspectorID = ShowPalettes(script);
    ASSERT_NE(inspectorID, 0u);
    ASSERT_NO_FATAL_FAILURE(MoveTo(inspectorID, QPoint(1100, 200)));
    const Accessible inspector = ReaderWindow("Inspector");
    ASSERT_TRUE(inspector.valid());
    for (const QString& name : {QStringLiteral("Clippings"), QStringLiteral("Applications"), QStringLiteral("Lookup Term")}) {
        Accessible header;
        ASSERT_TRUE(Eventually([&] { return (header = reader.Find(inspector, "check box", name)).valid(); }))
            << "no " << name.toStdString() << " header";
        ASSERT_NO_FATAL_FAILURE(Click(header));
        ASSERT_TRUE(Eventually([&] { return reader.Checked(header); })) << name.toStdString() << " did not open";
        QRect frame;
        EXPECT_TRUE(Eventually([&] {
            frame = user.Frame(inspectorID);
            return !frame.isEmpty() && kScreen.contains(frame);
        })) << "with " << name.toStdString() << " open the inspector's frame is at " << frame.y() << ", "
            << frame.height() << " high";
    }
    const QRect window = user.Geometry(inspectorID);
    // Paste Tell is the Applications palette's lowest button; Update is the Lookup Term palette's.
    for (const QString& label : {QStringLiteral("Paste Tell"), QStringLiteral("Update")}) {
        QRect place;
        EXPECT_TRUE(Eventually([&] {
            const Accessible button = reader.Find(inspector, "push button", label);
            place = button.valid() ? reader.Extents(button) : QRect();
            return !place.isEmpty() && kScreen.contains(place) && window.contains(place);
        })) << label.toStdString() << " is at " << place.y() << " in a window that ends at " << window.bottom();
    }
}

}  // namespace
