#include "DesktopJourney.h"

#include "Foundation/UserDefaults.h"
#include "support/Polling.h"
#include "support/ScratchFolder.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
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

void DesktopJourney::AnswerAlertsByHand()
{
    // Without a log to write to, the program's alerts are its real ones.
    program.process().setEnvironment("TRACELEAF_ALERT_LOG", "");
}

void DesktopJourney::StartProgram(const std::vector<std::string>& arguments)
{
    programtest::ProgramProcess& process = program.process();
    process.setEnvironment("DISPLAY", display.Name());
    process.setEnvironment("QT_QPA_PLATFORM", "xcb");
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

std::string DesktopJourney::Ask(const std::string& commands)
{
    const testsupport::ScriptOutcome outcome =
        program.Run("tell application \"Traceleaf\"\n" + commands + "\nend tell", 60);
    EXPECT_TRUE(outcome.succeeded()) << commands << ": " << outcome.error;
    return outcome.result;
}

bool DesktopJourney::WaitForAnswer(const std::string& commands, const std::string& expected, std::string* lastAnswer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string answer;
    for (;;) {
        const testsupport::ScriptOutcome outcome =
            program.Run("tell application \"Traceleaf\"\n" + commands + "\nend tell", 60);
        answer = outcome.succeeded() ? outcome.result : "error: " + outcome.error;
        if (answer == expected)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (lastAnswer)
        *lastAnswer = answer;
    return false;
}

void DesktopJourney::Click(const Accessible& element)
{
    const QRect place = reader.Extents(element);
    ASSERT_FALSE(place.isEmpty());
    ASSERT_TRUE(user.ClickAt(place.center().x(), place.center().y()));
}

void DesktopJourney::ChooseMenuItem(const Accessible& window, const QString& menu, const QString& item)
{
    Accessible bar;
    for (const Accessible& child : reader.Children(window))
        if (reader.Role(child) == "menu bar")
            bar = child;
    ASSERT_TRUE(bar.valid());
    Accessible title;
    for (const Accessible& child : reader.Children(bar))
        if (reader.Name(child) == menu)
            title = child;
    ASSERT_TRUE(title.valid()) << menu.toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(title));
    Accessible entry;
    ASSERT_TRUE(testsupport::PollUntil(
        [&] {
            for (const Accessible& popup : reader.Children(title))
                for (const Accessible& child : reader.Children(popup))
                    if (reader.Name(child) == item && !reader.Extents(child).isEmpty())
                        entry = child;
            return entry.valid();
        },
        60))
        << item.toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(entry));
}

Accessible DesktopJourney::WaitForAlert(const QString& message)
{
    Accessible alert;
    testsupport::PollUntil(
        [&] {
            for (const Accessible& window : reader.Windows()) {
                if (reader.Role(window) == "alert message" && reader.Name(window) == message) {
                    alert = window;
                    return true;
                }
            }
            return false;
        },
        60);
    return alert;
}

std::filesystem::path DesktopJourney::Folder(const std::string& hint)
{
    return testsupport::MakeScratchFolder(hint);
}

}  // namespace journey
