/*
 * Plays a user on an X display, and looks at what the display shows, by running command line tools
 * as child processes: xdotool sends the input and searches for windows, xwininfo and xprop report
 * places, properties and stacking. Run starts each tool and waits for it, and the other methods
 * read its text output or only whether it succeeded. A failed tool reaches the caller as an empty
 * optional, false, window 0, or an empty rectangle or list. The answers are snapshots taken anew
 * at each call, so the waiting methods repeat a query with PollUntil. Drag also uses a DragWatch
 * to learn when the program has begun its drag.
 */
#include "DesktopUser.h"

#include "DragWatch.h"
#include "VirtualDisplay.h"
#include "support/Polling.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace journey {

// Blocks until the tool ends. No shell is involved, so spaces and quotes in an argument reach the
// tool as they are. An empty optional covers a tool that did not start, ran past 30 s, crashed or
// exited with a code other than 0; an empty string is a success that printed nothing.
std::optional<std::string> DesktopUser::Run(const QString& program, const std::vector<std::string>& arguments) const
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess process;
    // A copy of the test's own environment, so that PATH and the rest still hold; DISPLAY changes
    // for the child alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(mDisplay.Name()));
    process.setProcessEnvironment(environment);
    process.start(program, list);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    QByteArray output = process.readAllStandardOutput();
    if (output.endsWith('\n'))
        output.chop(1);
    return output.toStdString();
}

std::optional<std::string> DesktopUser::Xdotool(const std::vector<std::string>& arguments) const
{
    return Run(QStringLiteral("xdotool"), arguments);
}

// The window without its frame, in coordinates of the whole screen. A label that does not turn up
// in the output leaves its number at 0.
QRect DesktopUser::Geometry(WindowID window) const
{
    // xwininfo takes window 0 as no window given and waits for the user to click one.
    if (!window)
        return {};
    const auto info = Run(QStringLiteral("xwininfo"), {"-id", std::to_string(window)});
    if (!info)
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString& line : QString::fromStdString(*info).split(QLatin1Char('\n'))) {
        // Splits at the first colon: "  Width: 800" gives the name "Width" and the value "800".
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("Absolute upper-left X"))
            x = value.toInt();
        else if (name == QLatin1String("Absolute upper-left Y"))
            y = value.toInt();
        else if (name == QLatin1String("Width"))
            width = value.toInt();
        else if (name == QLatin1String("Height"))
            height = value.toInt();
    }
    return QRect(x, y, width, height);
}

QRect DesktopUser::Frame(WindowID window) const
{
    const QRect client = Geometry(window);
    if (client.isEmpty())
        return {};
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"; a window the window manager
    // does not frame has none.
    const auto extents = Run(QStringLiteral("xprop"), {"-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
    // Without the property the output has no "=", which leaves a single empty part instead of
    // four, and the client area is returned as it is.
    const QStringList sides = extents ? QString::fromStdString(*extents).section(QLatin1Char('='), 1).split(QLatin1Char(','))
                                      : QStringList();
    if (sides.size() != 4)
        return client;
    // The property's order is left, right, top, bottom, while adjusted() takes left, top, right,
    // bottom, hence the indices 0, 2, 1, 3. With extents 2, 2, 24, 2 a client of 800x600 at
    // 100,100 gives a frame of 804x626 at 98,76.
    return client.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                           sides[3].trimmed().toInt());
}

// The pattern is a regular expression that must match the whole title; the group keeps the anchors
// around all of it, so "A|B" finds the titles A and B and not "A more". Special characters of a
// literal title have to be escaped by the caller.
std::vector<WindowID> DesktopUser::WindowsTitled(const std::string& pattern) const
{
    std::vector<WindowID> windows;
    // xdotool answers with a failure when nothing matches.
    const auto found = Xdotool({"search", "--onlyvisible", "--name", "^(" + pattern + ")$"});
    if (!found)
        return windows;
    for (const QString& line : QString::fromStdString(*found).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows.push_back(line.toULong());
    return windows;
}

// With several matches this is the first one xdotool lists, which need not be the topmost. 0 when
// none came in time.
WindowID DesktopUser::WaitForWindow(const std::string& pattern, int seconds) const
{
    WindowID window = 0;
    testsupport::PollUntil([&] {
        const std::vector<WindowID> windows = WindowsTitled(pattern);
        window = windows.empty() ? 0 : windows.front();
        return window != 0;
    }, seconds);
    return window;
}

bool DesktopUser::WaitUntilNoWindow(const std::string& pattern, int seconds) const
{
    return testsupport::PollUntil([&] { return WindowsTitled(pattern).empty(); }, seconds);
}

std::string DesktopUser::Title(WindowID window) const
{
    return Xdotool({"getwindowname", std::to_string(window)}).value_or(std::string());
}

WindowID DesktopUser::ActiveWindow() const
{
    const auto active = Xdotool({"getactivewindow"});
    return active ? std::stoul(*active) : 0;
}

// The outcome of the xdotool command is not looked at: what counts is that the window is seen to
// be active within the given seconds.
bool DesktopUser::Activate(WindowID window, int seconds) const
{
    if (ActiveWindow() == window)
        return true;
    Xdotool({"windowactivate", std::to_string(window)});
    return testsupport::PollUntil([&] { return ActiveWindow() == window; }, seconds);
}

// True means that xdotool sent the keys, not that a program has acted on them. They go to
// whichever window has the focus, so activate the right one first.
bool DesktopUser::Press(const std::string& chord) const
{
    return Xdotool({"key", "--clearmodifiers", chord}).has_value();
}

// The keys are sent 5 ms apart within a single Run, so a text of around 6000 characters would come
// up against its limit of 30 s.
bool DesktopUser::Type(const std::string& text) const
{
    // "--" ends the options: a text may itself begin with a dash.
    return Xdotool({"type", "--clearmodifiers", "--delay", "5", "--", text}).has_value();
}

// Here x and y count from the window's upper left corner; ClickAt takes them from the screen's.
bool DesktopUser::Click(WindowID window, int x, int y) const
{
    return Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click",
                    "1"})
        .has_value();
}

bool DesktopUser::ClickAt(int x, int y) const
{
    return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}).has_value();
}

// The answer is a direct child of the root, so for a window the window manager has framed it is
// the frame and not the program's own window; Holds can tell whether that program's window is
// inside.
WindowID DesktopUser::WindowAt(int x, int y) const
{
    // The root's windows, a line each ("0x... "name": (...)  WxH+x+y  +X+Y"), from the top
    // of the stack down.
    const auto children = Run(QStringLiteral("xwininfo"), {"-root", "-children"});
    if (!children)
        return 0;
    const QStringList lines = QString::fromStdString(*children).split(QLatin1Char('\n'));
    // The captures are the id, the width, the height and the last pair of offsets, which is the
    // place on the screen; the pair joined to the size is relative to the parent. A negative
    // offset is printed as "+-5", hence the optional minus after each plus.
    static const QRegularExpression window(QStringLiteral("^\\s*(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = window.match(line);
        if (!match.hasMatch())
            continue;
        const QRect area(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt());
        if (!area.contains(x, y))
            continue;
        const WindowID id = match.captured(1).toULong(nullptr, 16);
        // The list also holds windows that are not mapped, which may lie over the point without
        // being seen.
        const auto info = Run(QStringLiteral("xwininfo"), {"-id", std::to_string(id)});
        if (info && info->find("Map State: IsViewable") != std::string::npos)
            return id;
    }
    return 0;
}

// Override redirect marks windows the window manager leaves alone, as menus and tooltips are.
// Window 0 answers false.
bool DesktopUser::IsPopup(WindowID window) const
{
    const auto info = window ? Run(QStringLiteral("xwininfo"), {"-id", std::to_string(window)}) : std::nullopt;
    return info && info->find("Override Redirect State: yes") != std::string::npos;
}

std::string DesktopUser::Describe(WindowID window) const
{
    if (!window)
        return "no window";
    const QRect place = Geometry(window);
    const auto title = Run(QStringLiteral("xprop"), {"-id", std::to_string(window), "WM_NAME", "_NET_WM_WINDOW_TYPE"});
    return "window " + std::to_string(window) + " at " + std::to_string(place.x()) + "," + std::to_string(place.y()) +
           " " + std::to_string(place.width()) + "x" + std::to_string(place.height()) +
           (IsPopup(window) ? ", a popup" : "") + " (" + title.value_or("") + ")";
}

// From the bottom of the stack to the top, and only windows the window manager manages, so popups
// are missing. The ids follow a "#", as in "window id # 0x1400003, 0x1600007".
std::vector<WindowID> DesktopUser::ClientStacking() const
{
    std::vector<WindowID> windows;
    const auto stack = Run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    if (!stack)
        return windows;
    const QString list = QString::fromStdString(*stack).section(QLatin1Char('#'), 1);
    for (const QString& id : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        windows.push_back(id.trimmed().toULong(nullptr, 16));
    return windows;
}

// Later in the list is higher up. False also when either window is not listed, so it does not
// prove that `lower` is on top.
bool DesktopUser::IsAbove(WindowID upper, WindowID lower) const
{
    const std::vector<WindowID> stack = ClientStacking();
    const auto upperAt = std::find(stack.begin(), stack.end(), upper);
    const auto lowerAt = std::find(stack.begin(), stack.end(), lower);
    return upperAt != stack.end() && lowerAt != stack.end() && upperAt > lowerAt;
}

std::string DesktopUser::StackingOrder() const
{
    std::string lines;
    for (const WindowID id : ClientStacking()) {
        const std::string window = QStringLiteral("0x%1").arg(id, 0, 16).toStdString();
        const auto properties = Run(QStringLiteral("xprop"), {"-id", window, "WM_NAME", "_NET_WM_WINDOW_TYPE",
                                                              "_NET_WM_STATE", "WM_TRANSIENT_FOR"});
        const QRect place = Geometry(id);
        lines += window + " at " + std::to_string(place.x()) + "," + std::to_string(place.y()) + " " +
                 std::to_string(place.width()) + "x" + std::to_string(place.height()) + ": " +
                 QString::fromStdString(properties.value_or("")).replace(QLatin1Char('\n'), QLatin1String("; ")).toStdString() +
                 "\n";
    }
    return lines.empty() ? "?" : lines;
}

// Whether the window itself or one somewhere inside it covers exactly `area`, given in screen
// coordinates.
bool DesktopUser::Holds(WindowID window, const QRect& area) const
{
    if (window == 0 || area.isEmpty())
        return false;
    if (Geometry(window) == area)
        return true;
    // The frame's windows, a line each: "0x... "name": (...)  WxH+x+y  +X+Y".
    const auto tree = Run(QStringLiteral("xwininfo"), {"-id", std::to_string(window), "-tree"});
    if (!tree)
        return false;
    // The closing plus makes the height match in full: "800x60+" does not fit "800x600+10+20".
    // Size and place are the last two words of a line, so spaces in a title do no harm.
    const QString size = QStringLiteral("%1x%2+").arg(area.width()).arg(area.height());
    const QString place = QStringLiteral("+%1+%2").arg(area.x()).arg(area.y());
    for (const QString& line : QString::fromStdString(*tree).split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.last() == place && words.at(words.size() - 2).startsWith(size))
            return true;
    }
    return false;
}

bool DesktopUser::DoubleClickAt(int x, int y) const
{
    // The pointer comes to rest first: a window may take the first press of a moving pointer
    // for a click of its own.
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}).has_value() &&
           Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}).has_value();
}

// Presses at the source, moves a little, waits for the program to begin its drag, goes on to the
// target, waits for `readyToDrop` if one is given, and releases. `error` may be null and is
// written only on failure.
bool DesktopUser::Drag(int fromX, int fromY, int toX, int toY, std::string* error,
                       const std::function<bool()>& readyToDrop) const
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto moveTo = [&](int x, int y) {
        return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}).has_value();
    };
    // Armed before the button goes down, so that the start of the drag cannot come before the
    // watch.
    DragWatch watch(mDisplay.Name());
    if (!watch.Arm())
        return fail("the drag-and-drop selection could not be watched");
    if (!moveTo(fromX, fromY) || !Xdotool({"mousedown", "1"}))
        return fail("the button did not go down at the source");

    constexpr int kSteps = 30;
    const auto stepTo = [&](int step) {
        // Multiplying before dividing keeps the whole-number division from giving 0 for each step
        // but the last. From 100 to 400 the steps land on 110, 120, 130 and so on, and step 30
        // exactly on 400.
        return moveTo(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
    };
    // Far enough for any drag distance, then the program starts its drag in its own time: under
    // load, moves that came before would all be taken as the one that started it.
    constexpr int kStartSteps = 3;
    for (int step = 1; step <= kStartSteps; ++step)
        if (!stepTo(step))
            return fail("the pointer did not move");
    // A list begins its drag at a move after the one that took the pointer past the drag
    // distance, and moves that queue up while the program is busy reach it as one: a hand held
    // still here would wait for ever. As a hand does while it waits for the item to come along,
    // the pointer stirs by a pixel until the drag has begun.
    const int heldX = fromX + (toX - fromX) * kStartSteps / kSteps;
    const int heldY = fromY + (toY - fromY) * kStartSteps / kSteps;
    int stirs = 0;
    bool moved = true;
    // The poll ends either when the drag has begun or when a move failed, so `moved` is checked
    // before `started`. Counting up before moving makes the first stir a real move: held at 130,
    // the pointer goes to 131, then 130.
    const bool started = testsupport::PollUntil(
        [&] {
            if (watch.DragStarted())
                return true;
            ++stirs;
            moved = moveTo(heldX + stirs % 2, heldY);
            return !moved;
        },
        30);
    if (!moved)
        return fail("the pointer did not move");
    if (!started || !watch.DragStarted()) {
        // Lets the button go before giving up, or it would still be held down during the input
        // that follows.
        Xdotool({"mouseup", "1"});
        return fail("the program did not begin a drag, the pointer stirred " + std::to_string(stirs) +
                    " times where it was held");
    }
    for (int step = kStartSteps + 1; step <= kSteps; ++step)
        if (!stepTo(step))
            return fail("the pointer did not move");
    // A last small move over the target, as a hand never holds quite still.
    if (!moveTo(toX + 2, toY) || !moveTo(toX, toY))
        return fail("the pointer did not move");
    // The button stays down during this wait, at most 60 s; an empty `readyToDrop` drops at once.
    if (readyToDrop && !testsupport::PollUntil(readyToDrop, 60)) {
        Xdotool({"mouseup", "1"});
        return fail("the target did not take the drag");
    }
    if (!Xdotool({"mouseup", "1"}))
        return fail("the button did not come up");
    return true;
}

}  // namespace journey
