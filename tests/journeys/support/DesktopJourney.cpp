#include "DesktopJourney.h"

#include "Foundation/UserDefaults.h"
#include "support/Polling.h"
#include "support/SanitizerReports.h"
#include "support/ScratchFolder.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace journey {

void DesktopJourney::SetUp()
{
    std::string error;
    ASSERT_TRUE(display.Start(&error)) << error;
    // The program's settings as on a fresh account: what an earlier journey stored (the
    // windows open at its quit among them) would change what this one sees at start.
    QString settingsFile;
    {
        const Foundation::UserDefaults settings(QStringLiteral("Traceleaf"));
        settingsFile = settings.filePath();
    }
    QFile::remove(settingsFile);
}

void DesktopJourney::TearDown()
{
    if (HasFailure())
        ReportDesktop();
    if (!program.process().Running())
        return;
    // With every script closed unsaved the quit has nothing to ask, and the program ends at
    // once instead of waiting on a question no one answers. (Should the closing fail, the quit
    // still ends the program, in time.)
    program.Run("tell application \"Traceleaf\" to close every document saving no", 20);
    program.Quit();
}

void DesktopJourney::ReportDesktop()
{
    int status = 0;
    std::string report = program.process().WaitForEnd(0, &status)
                             ? "The program had ended, with status " + std::to_string(status)
                             : std::string(program.process().Running() ? "The program ran" : "The program was not running");
    report += " at the failure. The titled windows on the display:";
    for (const WindowID window : user.WindowsTitled(".+"))
        report += "\n  " + std::to_string(window) + " \"" + user.Title(window) + "\"";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path picture =
        Folder("failure") / (std::string(test ? test->name() : "journey") + ".png");
    report += display.SavePicture(picture.string()) ? "\nThe screen: " + picture.string()
                                                    : std::string("\nNo picture of the screen could be taken.");
    report += "\nThe last questions asked of the program, and its answers:";
    for (const std::string& answered : mLastAnswers)
        report += "\n" + answered;
    std::cerr << report << std::endl;
}

void DesktopJourney::NoteAnswer(const std::string& commands, const std::string& answer)
{
    // A long answer (a script's whole text) is cut to its start.
    constexpr std::size_t kShown = 400;
    const std::string shown =
        answer.size() <= kShown ? answer : answer.substr(0, kShown) + "… (" + std::to_string(answer.size()) + " characters)";
    mLastAnswers.push_back("  " + commands + "\n    -> " + shown);
    if (mLastAnswers.size() > 6)
        mLastAnswers.pop_front();
}

void DesktopJourney::SetProgramSetting(const std::string& key, bool value)
{
    // The program keeps its settings under its own name, as the preferences window stores them.
    Foundation::UserDefaults settings(QStringLiteral("Traceleaf"));
    settings.setBool(QString::fromStdString(key), value);
    ASSERT_TRUE(settings.synchronize());
}

void DesktopJourney::UseScreenReader()
{
    std::string error;
    ASSERT_TRUE(reader.Start(&error)) << error;
    mReads = true;
}

void DesktopJourney::StartProgram(const std::vector<std::string>& arguments)
{
    programtest::ProgramProcess& process = program.process();
    process.setEnvironment("DISPLAY", display.Name());
    process.setEnvironment("QT_QPA_PLATFORM", "xcb");
    // The program's alerts are its real ones, on the display for the user to read and answer,
    // not answered behind the scenes as for the tests that script it.
    process.setEnvironment("TRACELEAF_ALERT_LOG", "");
    if (mReads) {
        for (const auto& [name, value] : reader.ProgramEnvironment())
            process.setEnvironment(name, value);
    }
    process.setArguments(arguments);
    std::string error;
    ASSERT_TRUE(program.Start(&error)) << error;
    if (mReads) {
        ASSERT_TRUE(reader.Attach(process.Pid(), &error)) << error;
    }
}

int DesktopJourney::LaunchAgain(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral(TRACELEAF_PROGRAM), list);
    if (!launch.waitForFinished(60000)) {
        launch.kill();
        launch.waitForFinished(5000);
        return -1;
    }
    return launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
}

namespace {

// How long one question may take before the program counts as hung: a question over every
// line of a long script takes seconds, and many times that when a sanitizer checks every
// memory access of the program and of osascript-host.
int SecondsForOneAnswer()
{
    return testsupport::BuiltWithSanitizer() ? 600 : 60;
}

// The script that asks the program; each Apple event it sends may take as long as the whole
// answer, which under a sanitizer is longer than an event's default time limit.
std::string QuestionScript(const std::string& commands)
{
    return "tell application \"Traceleaf\"\nwith timeout of " + std::to_string(SecondsForOneAnswer()) +
           " seconds\n" + commands + "\nend timeout\nend tell";
}

}  // namespace

std::string DesktopJourney::Ask(const std::string& commands)
{
    const testsupport::ScriptOutcome outcome =
        program.Run(QuestionScript(commands), SecondsForOneAnswer());
    EXPECT_TRUE(outcome.succeeded()) << commands << ": " << outcome.error;
    NoteAnswer(commands, outcome.succeeded() ? outcome.result : "error: " + outcome.error);
    return outcome.result;
}

bool DesktopJourney::WaitForAnswer(const std::string& commands, const std::string& expected, std::string* lastAnswer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string answer;
    for (;;) {
        const testsupport::ScriptOutcome outcome =
            program.Run(QuestionScript(commands), SecondsForOneAnswer());
        answer = outcome.succeeded() ? outcome.result : "error: " + outcome.error;
        if (answer == expected) {
            NoteAnswer(commands, answer);
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    NoteAnswer(commands, answer + " (waited for " + expected + ")");
    if (lastAnswer)
        *lastAnswer = answer;
    return false;
}

bool DesktopJourney::Eventually(const std::function<bool()>& done)
{
    return testsupport::PollUntil(done, 60);
}

void DesktopJourney::ChooseInOpenPanel(WindowID window, const std::string& path, const std::string& key,
                                       const std::string& panelTitle)
{
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press(key));
    const WindowID panel = user.WaitForWindow(panelTitle);
    ASSERT_NE(panel, 0u) << "no " << panelTitle << " panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Type(path));
    ASSERT_TRUE(user.Press("Return"));
}

WindowID DesktopJourney::OpenThroughPanel(WindowID window, const std::string& path, const std::string& title)
{
    bool chosen = false;
    [&] {
        ChooseInOpenPanel(window, path);
        chosen = true;
    }();
    return chosen ? WaitForWindowInFront(title) : 0;
}

WindowID DesktopJourney::WaitForWindowInFront(const std::string& title)
{
    const WindowID shown = user.WaitForWindow(title);
    if (!shown)
        return 0;
    // The program asks for a new window to be activated once it learns that the window
    // manager has shown it, which under load is some time after its title is there and even
    // after the window manager has put it in front by itself: a window activated meanwhile
    // would lose the keys to it again. The user goes on once the window is in front and the
    // program has it as its active window (its caret in the text).
    const QRegularExpression name(QRegularExpression::anchoredPattern(QString::fromStdString(title)));
    const auto activeInProgram = [&] {
        if (!mReads)
            return true;
        for (const Accessible& window : reader.Windows())
            if (reader.Active(window) && name.match(reader.Name(window)).hasMatch())
                return true;
        return false;
    };
    if (!Eventually([&] { return user.ActiveWindow() == shown && activeInProgram(); })) {
        ADD_FAILURE() << "the window \"" << user.Title(shown) << "\" did not come to the front; the active window is "
                      << user.Describe(user.ActiveWindow());
        return 0;
    }
    return shown;
}

bool DesktopJourney::ShownAt(const Accessible& element, QPoint* point, std::string* failure)
{
    if (!element.valid()) {
        if (failure)
            *failure = "there is no such element to show";
        return false;
    }
    bool inPopup = false;
    const Accessible window = reader.WindowOf(element, &inPopup);
    // An item of a menu: the menu reports where its items would be even while it is closed
    // (before it first opens, at a place of its own), so the click waits until the menu is
    // open and the popup there is the menu itself, not any other popup the point may hold.
    Accessible menu;
    for (Accessible up = reader.Parent(element); inPopup && up.valid() && !menu.valid(); up = reader.Parent(up))
        if (reader.Role(up) == QLatin1String("popup menu"))
            menu = up;
    QRect place;
    QRect shown;
    WindowID there = 0;
    const bool ready = Eventually([&] {
        place = reader.Extents(element);
        shown = reader.Extents(window);
        if (place.isEmpty())
            return false;
        there = user.WindowAt(place.center().x(), place.center().y());
        if (menu.valid())
            return reader.Showing(menu) && user.IsPopup(there) && user.Holds(there, reader.Extents(menu));
        return inPopup ? user.IsPopup(there) : user.Holds(there, shown);
    });
    *point = place.center();
    if (!ready && failure) {
        *failure = QStringLiteral("the element at %1,%2 %3x%4 of the window at %5,%6 %7x%8 is not shown there%9: ")
                       .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())
                       .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                       .arg(inPopup ? QStringLiteral(" in a popup") : QString())
                       .toStdString() +
                   user.Describe(there) + " is; the windows from the bottom up:\n" + user.StackingOrder();
    }
    return ready;
}

void DesktopJourney::Click(const Accessible& element)
{
    QPoint point;
    std::string failure;
    ASSERT_TRUE(ShownAt(element, &point, &failure)) << failure;
    ASSERT_TRUE(user.ClickAt(point.x(), point.y()));
}

Accessible DesktopJourney::ToolbarButton(const Accessible& window, const QString& label)
{
    const Accessible toolbar = reader.Find(window, [&](const Accessible& e) { return reader.Role(e) == "tool bar"; });
    // An item with a view shows it above its label: the view is the button the user clicks.
    const auto iconButton = [&](const Accessible& item) {
        for (const Accessible& child : reader.Children(item)) {
            const QString role = reader.Role(child);
            if ((role == "button menu" || role == "push button") && !reader.Extents(child).isEmpty())
                return child;
        }
        return Accessible{};
    };
    Accessible button;
    Eventually([&] {
        const Accessible item = reader.Find(toolbar, [&](const Accessible& e) {
            const QString role = reader.Role(e);
            if (role == "push button")
                return reader.Name(e) == label;
            if (role != "filler")
                return false;
            for (const Accessible& child : reader.Children(e))
                if (reader.Role(child) == "label" && reader.Name(child) == label)
                    return true;
            return false;
        });
        button = item.valid() && reader.Role(item) == "filler" ? iconButton(item) : item;
        return button.valid();
    });
    if (!button.valid())
        ADD_FAILURE() << "no toolbar button \"" << label.toStdString() << "\"; the toolbar shows:\n"
                      << (toolbar.valid() ? reader.ShownElements(toolbar).toStdString() : std::string("no toolbar"));
    return button;
}

Accessible DesktopJourney::MenuTitle(const Accessible& window, const QString& menu)
{
    for (const Accessible& child : reader.Children(window))
        if (reader.Role(child) == "menu bar")
            for (const Accessible& title : reader.Children(child))
                if (reader.Name(title) == menu)
                    return title;
    return {};
}

Accessible DesktopJourney::OpenMenuItem(const Accessible& window, const QString& menu, const QStringList& path)
{
    Accessible entry = MenuTitle(window, menu);
    EXPECT_TRUE(entry.valid()) << "no menu " << menu.toStdString();
    // Each step clicks the entry that holds the next one: the menu's title, then each submenu.
    for (const QString& item : path) {
        if (!entry.valid())
            return {};
        QPoint point;
        std::string failure;
        if (!ShownAt(entry, &point, &failure) || !user.ClickAt(point.x(), point.y())) {
            ADD_FAILURE() << failure;
            return {};
        }
        const Accessible holder = entry;
        entry = {};
        const bool shown = Eventually([&] {
            for (const Accessible& popup : reader.Children(holder))
                for (const Accessible& child : reader.Children(popup))
                    if (reader.Name(child) == item && !reader.Extents(child).isEmpty())
                        entry = child;
            return entry.valid();
        });
        if (!shown) {
            QStringList names;
            for (const Accessible& popup : reader.Children(holder))
                for (const Accessible& child : reader.Children(popup))
                    names << reader.Name(child);
            ADD_FAILURE() << "no " << item.toStdString() << "; the menu shows: " << names.join(" | ").toStdString();
        }
    }
    return entry;
}

void DesktopJourney::ChooseMenuItem(const Accessible& window, const QString& menu, const QString& item)
{
    ChooseMenuItem(window, menu, QStringList{item});
}

void DesktopJourney::ChooseMenuItem(const Accessible& window, const QString& menu, const QStringList& path)
{
    const Accessible entry = OpenMenuItem(window, menu, path);
    ASSERT_TRUE(entry.valid()) << path.join(" > ").toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(entry));
}

bool DesktopJourney::MenuItemEnabled(const Accessible& window, const QString& menu, const QString& item)
{
    const Accessible entry = OpenMenuItem(window, menu, {item});
    const bool enabled = entry.valid() && reader.Enabled(entry);
    // A click on its title closes the menu and gives the keys back to the window.
    const QRect title = reader.Extents(MenuTitle(window, menu));
    EXPECT_TRUE(!title.isEmpty() && user.ClickAt(title.center().x(), title.center().y()));
    EXPECT_TRUE(Eventually([&] { return !entry.valid() || !reader.Showing(entry); })) << "the menu stayed open";
    return enabled;
}

Accessible DesktopJourney::ShownAlert()
{
    for (const Accessible& window : reader.Windows())
        if (reader.Role(window) == "alert message" && !reader.Extents(window).isEmpty())
            return window;
    return {};
}

Accessible DesktopJourney::WaitForAlert(AlertText* alert)
{
    Accessible shown;
    if (!Eventually([&] { return (shown = ShownAlert()).valid(); }))
        return {};
    // Its labels, top to bottom: the message, then the text below it; its buttons in a row.
    *alert = {};
    QStringList labels;
    std::vector<Accessible> pending = reader.Children(shown);
    while (!pending.empty()) {
        const Accessible element = pending.front();
        pending.erase(pending.begin());
        const QString role = reader.Role(element);
        if (role == "label" && !reader.Name(element).isEmpty())
            labels.append(reader.Name(element));
        else if (role == "push button")
            alert->buttons.append(reader.Name(element));
        const std::vector<Accessible> children = reader.Children(element);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    alert->message = labels.value(0);
    alert->details = labels.value(1);
    // The alert comes up in front with the keyboard's focus, its window bearing the
    // program's name.
    if (!Eventually([&] { return user.Title(user.ActiveWindow()) == "Traceleaf"; }))
        return {};
    return shown;
}

bool DesktopJourney::AlertShown()
{
    return ShownAlert().valid();
}

void DesktopJourney::ClickGutter(const Accessible& window, const QString& line, int inset)
{
    Accessible editor;
    ASSERT_TRUE(Eventually([&] {
        editor = reader.Find(window, [&](const Accessible& e) {
            return reader.Role(e) == "text" && reader.Text(e).contains(line);
        });
        return editor.valid();
    })) << line.toStdString();
    const QString shown = reader.Text(editor);
    const int offset = int(shown.indexOf(line));
    const int start = int(shown.lastIndexOf(QLatin1Char('\n'), offset)) + 1;
    const int next = int(shown.indexOf(QLatin1Char('\n'), offset)) + 1;   // 0 for the last line
    // Where the line is on the screen, as a screen reader finds it: the character at each
    // height of the editor. (Counting lines down from the first character does not do: the
    // editor reports every character's rectangle as the first one's, whose height is that of
    // its own font, while the editor makes each line as high as its rounding of all its
    // styles' fonts needs; in a compiled script the two differ by a pixel, which adds up line
    // by line.) Lower in the editor means a later character, so the line's top is the first
    // height at which the character is the line's or a later one's.
    const QRect area = reader.Extents(editor);
    const QRect first = reader.CharacterExtents(editor, 0);
    ASSERT_FALSE(area.isEmpty());
    ASSERT_FALSE(first.isEmpty());
    const int x = first.left() + 1;
    auto topOf = [&](int character) {
        int low = area.top(), high = area.bottom() + 1;
        while (low < high) {
            const int middle = (low + high) / 2;
            // A height that holds no character is below the text.
            const int at = reader.OffsetAtPoint(editor, QPoint(x, middle));
            if (at < 0 || at >= character)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const int top = topOf(start);
    const int bottom = next > 0 ? topOf(next) : std::min(top + first.height(), area.bottom() + 1);
    ASSERT_LT(top, bottom) << line.toStdString() << " is not shown";
    ASSERT_TRUE(user.ClickAt(area.left() - inset, (top + bottom - 1) / 2));
}

std::filesystem::path DesktopJourney::Folder(const std::string& hint)
{
    return testsupport::MakeScratchFolder(hint);
}

std::string DesktopJourney::CompiledScript(const std::filesystem::path& folder, const std::string& name,
                                           const std::string& source)
{
    const std::string text = (folder / (name + ".applescript")).string();
    const std::string compiled = (folder / (name + ".scpt")).string();
    testsupport::WriteFileBytes(text, source);
    const int status = QProcess::execute(QStringLiteral(OSASCRIPT_HOST),
        {QStringLiteral("-o"), QString::fromStdString(compiled), QString::fromStdString(text)});
    return status == 0 ? compiled : std::string();
}

}  // namespace journey
