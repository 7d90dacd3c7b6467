// A new script saved with File ▸ Save As… in each format the save panel's File Format pop-up
// offers, closed, opened again through File ▸ Open… and run; the applets and droplets saved
// are then started themselves, as the desktop starts a program, a droplet with a file dropped
// on it.
#include "DesktopJourney.h"

#include "Files/FSRef.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/CFileSpec.h"
#include "storage/ScriptFileKind.h"
#include "support/ScratchFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

// One choice of the File Format pop-up.
struct Format {
    const char* test;    // the test's name
    const char* choice;  // the pop-up's item
    const char* extension;
    ScriptFileKind kind;
    bool droplet;        // the script has an open handler
    bool doubleClick;    // opened again by a double click in the Open panel's file list,
                         // else by its path typed into the panel
};

const Format kFormats[] = {
    {"Text", "Text", "applescript", kTextScript, false, false},
    {"CompiledDataFork", "Script", "scpt", kDataForkScript, false, true},
    {"CompiledResourceFork", "Script (resource fork)", "scpt", kResourceForkScript, false, false},
    {"ScriptBundle", "Script bundle", "scptd", kScriptBundle, false, true},
    {"Applet", "Application", "app", kCarbonApplet, false, false},
    {"BundleApplet", "Application bundle", "app", kBundleApplet, false, false},
    {"Droplet", "Application", "app", kCarbonApplet, true, false},
    {"BundleDroplet", "Application bundle", "app", kBundleApplet, true, true},
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.test;
}

class SaveAsFormats : public DesktopJourney, public testing::WithParamInterface<Format> {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The element of the window that `matches`, once it is shown (at most 60 s).
    Accessible WaitForElement(const Accessible& root, const std::function<bool(const Accessible&)>& matches)
    {
        Accessible found;
        Eventually([&] { return (found = reader.Find(root, matches)).valid(); });
        return found;
    }

    // What the program shows, for a failure's message.
    std::string ShownWindows()
    {
        std::string out = "\nalerts: " + program.process().AlertLog().join(" | ").toStdString();
        for (const Accessible& window : reader.Windows())
            out += reader.Role(window) == "frame" || reader.Extents(window).isEmpty()
                       ? "\n" + reader.Role(window).toStdString() + " '" + reader.Name(window).toStdString() + "'"
                       : Describe(window, 0);
        return out;
    }

    // An element and what lies in it, one line each, as a screen reader reads them (menus,
    // texts and outlines not opened).
    std::string Describe(const Accessible& element, int depth)
    {
        const QString role = reader.Role(element);
        std::string out = "\n" + std::string(depth * 2, ' ') + role.toStdString() + " '" +
                          reader.Name(element).toStdString() + "'";
        if (role == "tree" || role == "text" || role == "menu bar")
            return out;
        for (const Accessible& child : reader.Children(element))
            out += Describe(child, depth + 1);
        return out;
    }

    // Chooses an item of the save panel's File Format pop-up with the mouse: the pop-up
    // clicked open, the item clicked.
    void ChooseFormat(const Accessible& panel, const QString& item)
    {
        // The pop-up is the one that lists the item (its name is the kind it shows).
        const Accessible popup = WaitForElement(panel, [&](const Accessible& e) {
            if (reader.Role(e) != "combo box")
                return false;
            for (const Accessible& list : reader.Children(e))
                if (reader.ChildNames(list).contains(item))
                    return true;
            return false;
        });
        ASSERT_TRUE(popup.valid()) << "no File Format pop-up in the save panel" << Describe(panel, 0);
        ASSERT_NO_FATAL_FAILURE(Click(popup));
        const Accessible entry = WaitForElement(popup, [&](const Accessible& e) {
            return reader.Role(e) == "list item" && reader.Name(e) == item;
        });
        ASSERT_TRUE(entry.valid()) << "no item " << item.toStdString() << " in the File Format pop-up";
        ASSERT_NO_FATAL_FAILURE(Click(entry));
        ASSERT_TRUE(Eventually([&] { return reader.Name(popup) == item; }))
            << "the pop-up shows " << reader.Name(popup).toStdString();
    }

    // The script as the user types it, and the text the editor holds then (the typing aids
    // add each block's end).
    static void ScriptFor(const Format& format, const fs::path& folder, std::vector<std::string>& keys,
                          std::string& text)
    {
        const std::string ran = "set ran to \"" + (folder / "ran").string() + "\"";
        const std::string write = "do shell script \"printf ran > \" & quoted form of ran";
        const std::string result = "\"ran\"";
        keys.clear();
        text.clear();
        if (format.droplet) {
            const std::string drop = "do shell script \"printf %s \" & quoted form of (POSIX path of item 1 of dropped) & "
                                     "\" > \" & quoted form of \"" +
                                     (folder / "dropped").string() + "\"";
            keys = {"type:on open dropped", "key:Return", "type:" + drop, "key:ctrl+End", "key:Return"};
            text = "on open dropped\n\t" + drop + "\nend\n";
        }
        for (const std::string& line : {ran, write}) {
            keys.push_back("type:" + line);
            keys.push_back("key:Return");
            text += line + "\n";
        }
        keys.push_back("type:" + result);
        text += result;
    }

    void TypeKeys(const std::vector<std::string>& keys)
    {
        for (const std::string& key : keys) {
            if (key.rfind("type:", 0) == 0)
                ASSERT_TRUE(user.Type(key.substr(5)));
            else
                ASSERT_TRUE(user.Press(key.substr(4)));
        }
    }

    // File ▸ Open… from `window`, the file (in the folder the panel starts in) double-clicked
    // in the panel's list; the window of the opened script.
    WindowID OpenByDoubleClick(WindowID window, const fs::path& file, const std::string& title)
    {
        EXPECT_TRUE(user.Activate(window));
        EXPECT_TRUE(user.Press("ctrl+o"));
        const WindowID panelWindow = user.WaitForWindow("Open");
        EXPECT_NE(panelWindow, 0u) << "no Open panel";
        if (!panelWindow)
            return 0;
        EXPECT_TRUE(user.Activate(panelWindow));
        Accessible panel;
        Eventually([&] { return (panel = reader.Window("Open")).valid(); });
        // The item in the file view the panel shows (the list or the detail view).
        const QString name = QString::fromStdString(file.filename().string());
        Accessible item;
        Eventually([&] {
            const Accessible view = reader.Find(panel, [&](const Accessible& e) {
                const QString role = reader.Role(e);
                return (role == "list" || role == "tree") && reader.Name(e) == "Files" && reader.Showing(e);
            });
            for (const Accessible& child : reader.Children(view))
                if (reader.Name(child) == name)
                    item = child;
            return item.valid();
        });
        EXPECT_TRUE(item.valid()) << "the Open panel does not list " << file.filename() << ShownWindows();
        // Clicked where the display shows it, which under load may be some time after the
        // program placed the panel.
        QPoint point;
        std::string failure;
        if (!ShownAt(item, &point, &failure)) {
            ADD_FAILURE() << failure;
            return 0;
        }
        EXPECT_TRUE(user.DoubleClickAt(point.x(), point.y()));
        return user.WaitForWindow(title);
    }

    // Starts a saved applet as the desktop starts a program: its executable (a package's
    // named by its property list) with the files dropped on it as arguments; waits for it to
    // end and answers its exit status (-1 when it did not end in 60 s).
    int StartApplet(const fs::path& applet, const std::vector<std::string>& dropped)
    {
        QString executable = QString::fromStdString(applet.string());
        if (fs::is_directory(applet))
            executable = Foundation::Bundle::BundleWithPath(executable)->ExecutablePath();
        QStringList arguments;
        for (const std::string& file : dropped)
            arguments.append(QString::fromStdString(file));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(executable, arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

TEST_P(SaveAsFormats, SavedClosedReopenedAndRun)
{
    const Format& format = GetParam();
    // The script's effects go to a folder of the test's own; the script is saved where the
    // panels start, the user's documents folder.
    const fs::path folder = Folder(format.test);
    const fs::path documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    fs::create_directories(documents);
    const std::string title = std::string(format.test) + "." + format.extension;
    const fs::path file = documents / title;
    std::string titlePattern = title;
    titlePattern.insert(titlePattern.find('.'), "\\");

    StartProgram();
    const WindowID window = user.WaitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));

    // The script typed into the new window.
    std::vector<std::string> keys;
    std::string text;
    ScriptFor(format, folder, keys, text);
    ASSERT_NO_FATAL_FAILURE(TypeKeys(keys));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", text, &answer)) << answer;

    // File ▸ Save As… by its key equivalent: the format chosen in the panel's pop-up, the
    // file's name typed into its name field, the panel accepted.
    ASSERT_TRUE(user.Press("ctrl+shift+s"));
    const WindowID panelWindow = user.WaitForWindow("Save As");
    ASSERT_NE(panelWindow, 0u) << "no Save As panel";
    Accessible panel;
    ASSERT_TRUE(Eventually([&] { return (panel = reader.Window("Save As")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseFormat(panel, QString::fromUtf8(format.choice)));
    const Accessible nameField = WaitForElement(panel, [&](const Accessible& e) {
        return reader.Role(e) == "text" && reader.Name(e) == "File name:";
    });
    ASSERT_TRUE(nameField.valid()) << "no name field in the save panel";
    ASSERT_NO_FATAL_FAILURE(Click(nameField));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(title));
    ASSERT_TRUE(user.Press("Return"));
    const WindowID saved = user.WaitForWindow(titlePattern);
    ASSERT_NE(saved, 0u) << "the window was not titled with the saved file's name" << ShownWindows();
    ASSERT_TRUE(WaitForAnswer("get modified of document 1", "false", &answer)) << answer;
    // The text as the window shows it now (a compiled script's as its compiler prints it).
    const std::string shown = Ask("get text of document 1");

    // On disk: the format chosen.
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
    EXPECT_EQ(GetScriptFileKind(ref), format.kind);
    if (format.kind == kTextScript) {
        // UTF-8 after its byte order mark, with the line ends typed.
        EXPECT_EQ(testsupport::ReadFileBytes(file), "\xEF\xBB\xBF" + text);
    } else if (format.kind == kCarbonApplet || format.kind == kBundleApplet) {
        OSType type = 0, creator = 0;
        GetFileTypeAndCreator(&ref, &type, &creator);
        EXPECT_EQ(type, FOUR_CHAR_CODE("APPL"));
        EXPECT_EQ(creator, format.droplet ? FOUR_CHAR_CODE("dplt") : FOUR_CHAR_CODE("aplt"));
    }

    // Closed (a new window keeps the program running), opened again through the panel, run.
    ASSERT_TRUE(user.Press("ctrl+n"));
    // The new window comes to the front some time after its title is there; only then is the
    // saved one brought back, so that the key to close goes to the saved one and not to the
    // new one taking the front from it.
    const WindowID untitled = WaitForWindowInFront("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(saved));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow(titlePattern));
    const WindowID reopened = format.doubleClick ? OpenByDoubleClick(untitled, file, titlePattern)
                                                 : OpenThroughPanel(untitled, file.string(), titlePattern);
    ASSERT_NE(reopened, 0u) << "the saved file did not open" << ShownWindows();
    const std::string document = "document \"" + title + "\"";
    EXPECT_EQ(Ask("get text of " + document), shown);
    ASSERT_TRUE(user.Activate(reopened));
    ASSERT_TRUE(user.Press("ctrl+r"));
    EXPECT_TRUE(WaitForAnswer("get last result of " + document, "ran", &answer)) << answer;
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "ran"), "ran");

    // Edited and saved with Save As over itself (a package as a file): the panel offers the
    // file's own name and format, and replaces it once the user agrees.
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type(" -- again"));
    ASSERT_TRUE(WaitForAnswer("get modified of " + document, "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+shift+s"));
    const WindowID samePanel = user.WaitForWindow("Save As");
    ASSERT_NE(samePanel, 0u) << "no Save As panel";
    ASSERT_TRUE(user.Activate(samePanel));
    ASSERT_TRUE(Eventually([&] { return (panel = reader.Window("Save As")).valid(); }));
    const Accessible sameName = WaitForElement(panel, [&](const Accessible& e) {
        return reader.Role(e) == "text" && reader.Name(e) == "File name:" && reader.Text(e) == QString::fromStdString(title);
    });
    ASSERT_TRUE(sameName.valid()) << "the save panel does not offer the file's name" << Describe(panel, 0);
    ASSERT_TRUE(user.Press("Return"));
    Accessible replace;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& window : reader.Windows())
            if ((replace = reader.Find(window, "push button", "Yes")).valid())
                return true;
        return false;
    })) << "no question before replacing the file" << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(Click(replace));
    ASSERT_TRUE(WaitForAnswer("get modified of " + document, "false", &answer)) << answer << ShownWindows();
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
    EXPECT_EQ(GetScriptFileKind(ref), format.kind);
    const std::string edited = Ask("get text of " + document);
    EXPECT_NE(edited.find("-- again"), std::string::npos) << edited;
    if (format.kind == kTextScript)
        EXPECT_EQ(testsupport::ReadFileBytes(file), "\xEF\xBB\xBF" + edited);

    // The applet started itself: its script runs; a droplet's open handler gets the file
    // dropped on it.
    if (format.kind == kCarbonApplet || format.kind == kBundleApplet) {
        fs::remove(folder / "ran");
        if (format.droplet) {
            const fs::path dropped = folder / "Dropped file.txt";
            testsupport::WriteFileBytes(dropped, "dropped");
            EXPECT_EQ(StartApplet(file, {dropped.string()}), 0);
            EXPECT_EQ(testsupport::ReadFileBytes(folder / "dropped"), dropped.string());
            EXPECT_FALSE(fs::exists(folder / "ran")) << "a droplet given files runs its open handler only";
        } else {
            EXPECT_EQ(StartApplet(file, {}), 0);
            EXPECT_EQ(testsupport::ReadFileBytes(folder / "ran"), "ran");
        }
    }
}

// A bundle applet that shows its startup screen and asks a question: its windows are titled
// with the applet's name, not with the name of the program inside the bundle; Return runs the
// script, whose question comes up as the program shows it, and Return answers it.
TEST_F(SaveAsFormats, AnAppletShowsItsNameAndAsksAsTheProgramDoes)
{
    const fs::path folder = Folder("startup");
    const fs::path applet = folder / "Greeter.app";
    const fs::path answerFile = folder / "answer";
    const auto literal = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    };
    const std::string script =
        "set answer to button returned of (display dialog \"Ready?\" buttons {\"Go\"} default button 1)\n"
        "do shell script \"printf %s \" & quoted form of answer & \" > \" & quoted form of " + literal(answerFile.string());
    StartProgram();
    Ask("set d to make new document with properties {text:" + literal(script) + "}\n"
        "save d in POSIX file " + literal(applet.string()) + " as bundle applet with show startup\n"
        "close d saving no");
    ASSERT_TRUE(fs::is_directory(applet));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Its alerts and questions come up on the display, for the user to answer.
    environment.remove(QStringLiteral("TRACELEAF_ALERT_LOG"));
    environment.remove(QStringLiteral("TRACELEAF_ALERT_ANSWERS"));
    process.setProcessEnvironment(environment);
    process.start(Foundation::Bundle::BundleWithPath(QString::fromStdString(applet.string()))->ExecutablePath(), {});
    const WindowID startup = user.WaitForWindow("Greeter");
    ASSERT_NE(startup, 0u) << "no window titled with the applet's name" << ShownWindows();
    EXPECT_EQ(user.Title(startup), "Greeter");
    ASSERT_TRUE(user.Activate(startup));
    ASSERT_TRUE(user.Press("Return"));
    // The startup screen goes and the question, titled with the applet's name too, comes.
    WindowID question = 0;
    ASSERT_TRUE(Eventually([&] {
        const std::vector<WindowID> shown = user.WindowsTitled("Greeter");
        question = shown.size() == 1 && shown.front() != startup ? shown.front() : 0;
        return question != 0;
    })) << "the script's question did not come up in place of the startup screen" << ShownWindows();
    ASSERT_TRUE(user.Activate(question));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(answerFile), "Go");
}

// Applets the program saved, started as the desktop starts a program and still running: one
// that shows its startup screen, one that does not stay open and is still in its script. The
// script's window edited and saved with File ▸ Save over each: the program says the applet
// runs instead of writing, Cancel keeps the changes unsaved, and the applet's files are as
// they were. A run-only copy written over it, by a script or by File ▸ Export Run-Only…, is
// refused or asked about the same way.
TEST_F(SaveAsFormats, SavingOverARunningAppletAsksAndWritesNothing)
{
    struct Running {
        const char* name;
        const char* kind;  // the save command's words for the kind and options
        const char* script;
        bool startupScreen;
        bool byMenu;  // File ▸ Save chosen with the mouse, else by its key
        const char* kindName;  // the save command's word for the kind alone
    } applets[] = {
        {"Waiting", "applet with show startup", "return 1", true, true, "applet"},
        {"Busy", "bundle applet without show startup and stay open", "delay 600", false, false, "bundle applet"},
    };
    StartProgram();
    for (const Running& running : applets) {
        SCOPED_TRACE(running.name);
        const fs::path folder = Folder(running.name);
        const fs::path applet = folder / (std::string(running.name) + ".app");
        const fs::path started = folder / "started";
        // The script says it has begun before it goes on running.
        const std::string script = std::string("do shell script \"printf started > '") + started.string() +
                                   "'\"\n" + running.script;
        std::string quoted = "\"";
        for (const char c : script)
            quoted += c == '"' ? std::string("\\\"") : c == '\n' ? std::string("\" & linefeed & \"") : std::string(1, c);
        quoted += "\"";
        Ask("set d to make new document with properties {text:" + quoted + "}\n"
            "save d in POSIX file \"" + applet.string() + "\" as " + running.kind);
        const std::string title = std::string(running.name) + "\\.app";
        const WindowID window = user.WaitForWindow(title);
        ASSERT_NE(window, 0u) << ShownWindows();
        Accessible shown;
        ASSERT_TRUE(Eventually([&] {
            return (shown = reader.Window(QString::fromStdString(applet.filename().string()))).valid();
        })) << ShownWindows();
        // What the program wrote: every file of a package, or the file and its sidecar.
        const auto saved = [&] {
            std::string bytes;
            if (fs::is_directory(applet)) {
                std::vector<fs::path> files;
                for (const auto& entry : fs::recursive_directory_iterator(applet))
                    if (entry.is_regular_file())
                        files.push_back(entry.path());
                std::sort(files.begin(), files.end());
                for (const fs::path& file : files)
                    bytes += file.string() + testsupport::ReadFileBytes(file);
            } else {
                bytes = testsupport::ReadFileBytes(applet) +
                        testsupport::ReadFileBytes(folder / ("._" + applet.filename().string()));
            }
            return bytes;
        };
        const std::string before = saved();

        // Started as the desktop starts it, its windows on the display for the user.
        QString executable = QString::fromStdString(applet.string());
        if (fs::is_directory(applet))
            executable = Foundation::Bundle::BundleWithPath(executable)->ExecutablePath();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("TRACELEAF_ALERT_LOG"));
        environment.remove(QStringLiteral("TRACELEAF_ALERT_ANSWERS"));
        process.setProcessEnvironment(environment);
        process.start(executable, {});
        ASSERT_TRUE(process.waitForStarted());
        const auto reaper = qScopeGuard([&process] {
            process.kill();
            process.waitForFinished(5000);
        });
        if (running.startupScreen) {
            // Its startup screen, titled with the applet's name as the script's window is.
            ASSERT_TRUE(Eventually([&] {
                for (const WindowID other : user.WindowsTitled(title))
                    if (other != window)
                        return true;
                return false;
            })) << "no startup screen" << ShownWindows();
        } else {
            ASSERT_TRUE(Eventually([&] { return fs::exists(started); })) << "the applet's script did not begin";
        }

        // Edited in its window and saved with File ▸ Save: from the menu bar in the first
        // window, by its key in the second (every window shows the one main menu, and the
        // screen reader places its titles in one window's menu bar only).
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+End"));
        ASSERT_TRUE(user.Type(" -- again"));
        const std::string document = "document \"" + applet.filename().string() + "\"";
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("get modified of " + document, "true", &answer)) << answer;
        if (running.byMenu)
            ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(shown, "File", "Save"));
        else
            ASSERT_TRUE(user.Press("ctrl+s"));
        AlertText text;
        const Accessible alert = WaitForAlert(&text);
        ASSERT_TRUE(alert.valid()) << "the save did not say that the applet runs" << ShownWindows();
        EXPECT_TRUE(text.details.contains(QString::fromLatin1(running.name))) << text.details.toStdString();
        EXPECT_TRUE(text.buttons.contains("Quit and Save")) << text.buttons.join(", ").toStdString();
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Cancel")));
        ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after Cancel";
        EXPECT_EQ(Ask("get modified of " + document), "true");
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(process.state(), QProcess::Running);

        // File ▸ Export Run-Only… over it (a file the panel can name): a copy never takes the
        // place of the script's own file, running or not; the alert says so and nothing is
        // written.
        if (running.byMenu) {
            ASSERT_TRUE(user.Activate(window));
            ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(shown, "File", "Export Run-Only…"));
            const WindowID panel = user.WaitForWindow("Export Run-Only");
            ASSERT_NE(panel, 0u) << "no export panel" << ShownWindows();
            ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; }));
            ASSERT_TRUE(user.Press("ctrl+a"));
            ASSERT_TRUE(user.Type(applet.string()));
            ASSERT_TRUE(user.Press("Return"));
            ASSERT_TRUE(Eventually([&] { return AlertShown(); })) << "the panel did not ask to replace the file";
            ASSERT_TRUE(user.Press("alt+y"));
            ASSERT_TRUE(user.WaitUntilNoWindow("Export Run-Only"));
            const Accessible exportAlert = WaitForAlert(&text);
            ASSERT_TRUE(exportAlert.valid()) << "the export was not refused" << ShownWindows();
            EXPECT_TRUE(text.details.contains("own file")) << text.details.toStdString();
            ASSERT_NO_FATAL_FAILURE(Click(reader.Find(exportAlert, "push button", "OK")));
            ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after OK";
            EXPECT_EQ(saved(), before);
            EXPECT_EQ(process.state(), QProcess::Running);
        }

        // A run-only copy of another script over it, asked for by a script: refused as a
        // script's save is, with the number of a busy file.
        const std::string refused =
            Ask("set other to make new document with properties {text:\"return 3\"}\n"
                "try\nsave other in POSIX file \"" + applet.string() + "\" as " + running.kindName +
                " with run only\nreturn \"done\"\non error message number n\nreturn (n as text) & \": \" & message\nend try");
        EXPECT_EQ(refused.rfind("-47: ", 0), 0u) << refused;
        EXPECT_EQ(saved(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SaveAsFormats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.test); });

}  // namespace
