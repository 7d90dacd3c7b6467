#include "ScriptedProgram.h"

#include "Files/Folders.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <thread>
#include <sys/resource.h>

namespace testsupport {

namespace {

std::string WithoutLastLineBreak(QByteArray bytes)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes.toStdString();
}

}  // namespace

// The program's scripts and the client both use them (delay, display of files).
void InstallStandardAdditions()
{
    namespace fs = std::filesystem;
    const fs::path folder = Files::FolderPathForType(kSystemDomain, kScriptingAdditionsFolderType);
    fs::create_directories(folder);
    if (!fs::exists(folder / "StandardAdditions.osax"))
        fs::copy(STANDARD_ADDITIONS_BUNDLE, folder / "StandardAdditions.osax", fs::copy_options::recursive);
}

ScriptedProgram::~ScriptedProgram()
{
    if (mStarted)
        Quit();
}

bool ScriptedProgram::Start(std::string* error)
{
    InstallStandardAdditions();
    if (!mProgram.Start(error))
        return false;
    mStarted = true;
    // Registered is not yet answering: wait until a script's event comes back answered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ScriptOutcome outcome;
    do {
        outcome = Run("tell application \"Traceleaf\" to count documents", 20);
        if (outcome.succeeded())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline && mProgram.Running());
    if (error)
        *error = "the program did not answer a script's event: " + outcome.error;
    return false;
}

ScriptOutcome ScriptedProgram::Run(const std::string& script, int seconds) const
{
    // One -e per line: the client joins them into one script.
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start <= script.size()) {
        const size_t end = script.find('\n', start);
        arguments.push_back("-e");
        arguments.push_back(script.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return RunClient(arguments, seconds);
}

ScriptOutcome ScriptedProgram::RunFile(const std::string& path, int seconds) const
{
    return RunClient({path}, seconds);
}

ScriptOutcome ScriptedProgram::RunClient(const std::vector<std::string>& arguments, int seconds) const
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess client;
    if (mClientMemoryLimit != 0) {
        const rlimit limit{mClientMemoryLimit, mClientMemoryLimit};
        client.setChildProcessModifier([limit] { ::setrlimit(RLIMIT_AS, &limit); });
    }
    client.start(QStringLiteral(OSASCRIPT_HOST), list);
    ScriptOutcome outcome;
    if (!client.waitForStarted(10000)) {
        outcome.error = "osascript-host could not be started";
        return outcome;
    }
    if (!client.waitForFinished(seconds * 1000)) {
        client.kill();
        client.waitForFinished(5000);
        outcome.error = "osascript-host did not end within the time limit";
        return outcome;
    }
    outcome.exitStatus = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    outcome.result = WithoutLastLineBreak(client.readAllStandardOutput());
    outcome.error = WithoutLastLineBreak(client.readAllStandardError());
    return outcome;
}

bool ScriptedProgram::Quit()
{
    mStarted = false;
    return mProgram.Quit();
}

}  // namespace testsupport
