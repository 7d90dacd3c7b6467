// The Scripts menu: one instance, and each kind of file run the way its kind asks: scripts
// through the AppleScript component (errors in an alert, cancelling silent), shell scripts as
// programs of their own, applications launched, anything else a beep; failures say why.
#include "FolderMenus/QVXScriptsMenuController.h"
#include "FolderMenus/QVXScriptFileRunner.h"

#include "ComponentFixture.h"
#include "FolderMenusTestSupport.h"

#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "Processes/ProcessRegistry.h"
#include "support/ScratchFolder.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/wait.h>

using namespace FolderMenuTests;

namespace {

class ScriptsMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ComponentTests::InstallComponentBundle(); }
    void SetUp() override
    {
        EnsureApplication();
        QVXInstallScriptFileRunner();
        roots = MakeRoots("scripts");
    }
    void TearDown() override
    {
        controller.reset();
        menu.reset();
        QVXScriptsMenuController::setScriptRunner({});
    }
    void bind()
    {
        menu = std::make_unique<QMenu>();
        controller = std::make_unique<QVXScriptsMenuController>();
        controller->initWithMenu(menu.get());
    }
    // Invokes the item titled `title` and answers the alerts it showed.
    QStringList invoke(const QString& title)
    {
        QAction* item = ItemTitled(menu.get(), title);
        EXPECT_NE(item, nullptr) << title.toStdString();
        if (!item)
            return {};
        return AlertsDuring([&] { controller->doInvoke(item); });
    }

    Roots roots;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QVXScriptsMenuController> controller;
};

TEST_F(ScriptsMenuTest, ThereIsOneScriptsMenuAtATime)
{
    EXPECT_EQ(QVXScriptsMenuController::controller(), nullptr);
    bind();
    EXPECT_EQ(QVXScriptsMenuController::controller(), controller.get());
    try {
        QVXScriptsMenuController second;
        FAIL() << "a second Scripts menu was made";
    } catch (const AppKit::Exception& e) {
        EXPECT_TRUE(e.reason().contains("sInstance == nil")) << e.reason().toStdString();
    }
    EXPECT_EQ(QVXScriptsMenuController::controller(), controller.get());
    controller.reset();
    EXPECT_EQ(QVXScriptsMenuController::controller(), nullptr);
    EXPECT_EQ(QVXScriptsMenuController::displayTitle(), QStringLiteral("Scripts"));
}

TEST_F(ScriptsMenuTest, ScriptsRunAndTheirErrorsShowExceptCancelling)
{
    Write(roots.user / "Fine.applescript", "set x to 6 * 7\nreturn x\n");
    Write(roots.user / "Boom.applescript", "error \"The disk is full of ducks.\" number 42\n");
    Write(roots.user / "Cancelled.applescript", "error \"User canceled.\" number -128\n");
    Write(roots.user / "Broken.applescript", "set x to (\n");
    Write(roots.user / "Garbage.scpt", "not a compiled script at all");
    bind();
    EXPECT_EQ(invoke("Fine"), QStringList{});
    EXPECT_EQ(invoke("Cancelled"), QStringList{});
    EXPECT_EQ(invoke("Boom"), QStringList{"Script Error | The disk is full of ducks."});
    const QStringList broken = invoke("Broken");
    ASSERT_EQ(broken.size(), 1);
    EXPECT_TRUE(broken.front().startsWith("The script “Broken.applescript” could not be loaded. | "))
        << broken.front().toStdString();
    const QStringList garbage = invoke("Garbage");
    ASSERT_EQ(garbage.size(), 1);
    EXPECT_TRUE(garbage.front().startsWith("The script “Garbage.scpt” could not be loaded. | The file holds no"))
        << garbage.front().toStdString();
}

// A script from the menu runs on the program's own stack: a handler calling itself thousands
// deep runs to its end, and a runaway recursion ends with an alert, never a crash.
TEST_F(ScriptsMenuTest, RecursionRunsThousandsDeepAndARunawayOneEndsInAnAlert)
{
    const std::string recursive = "on f(n)\nif n = 0 then return 0\nreturn (my f(n - 1)) + 1\nend f\n";
    Write(roots.user / "Deep.applescript", recursive + "f(3000)\n");
    Write(roots.user / "Runaway.applescript", recursive + "f(100000000)\n");
    bind();
    EXPECT_EQ(invoke("Deep"), QStringList{});
    EXPECT_EQ(invoke("Runaway"), QStringList{"Script Error | Stack overflow."});
}

// An application delegate that runs scripts itself.
class ScriptHost : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void invokeOSAScript(const QUrl& url) { urls << url; }
    QList<QUrl> urls;
};

TEST_F(ScriptsMenuTest, AnApplicationThatRunsScriptsItselfGetsThem)
{
    Write(roots.user / "Handed.applescript", "error \"must not run here\" number 1\n");
    bind();
    ScriptHost host;
    QObject* oldDelegate = AppKit::App()->delegate();
    AppKit::App()->setDelegate(&host);
    const QStringList alerts = invoke("Handed");
    AppKit::App()->setDelegate(oldDelegate);
    EXPECT_EQ(alerts, QStringList{});
    EXPECT_EQ(host.urls, QList<QUrl>{QUrl::fromLocalFile(Q(roots.user / "Handed.applescript"))});
}

TEST_F(ScriptsMenuTest, ShellScriptsStartWithoutAShellAndFailuresSayWhy)
{
    const fs::path marker = roots.base / "ran marker";
    Write(roots.user / "Touch.sh", "#!/bin/sh\necho \"$#\" > \"" + marker.string() + "\"\n");
    fs::permissions(roots.user / "Touch.sh", fs::perms::owner_all);
    Write(roots.user / "Not Executable.sh", "#!/bin/sh\nexit 0\n");
    Write(roots.user / "No Interpreter.sh", "#!/nonexistent/interpreter\n");
    fs::permissions(roots.user / "No Interpreter.sh", fs::perms::owner_all);
    bind();

    EXPECT_EQ(invoke("Touch"), QStringList{});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    EXPECT_EQ(testsupport::ReadFileBytes(marker), "0\n");  // no arguments

    EXPECT_EQ(invoke("Not Executable"),
              QStringList{"The shell script “Not Executable.sh” could not be started. | The file is not marked as executable."});
    const QStringList missing = invoke("No Interpreter");
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing.front().startsWith("The shell script “No Interpreter.sh” could not be started. | "))
        << missing.front().toStdString();
    EXPECT_GT(missing.front().size(), QString("The shell script “No Interpreter.sh” could not be started. | ").size());
}

TEST_F(ScriptsMenuTest, ApplicationsLaunchWorkflowsNeedTheirLauncherAndOtherFilesBeep)
{
    fs::create_directories(roots.user);
    fs::copy(TEXTPAD_BUNDLE, roots.user / "TextPad.app", fs::copy_options::recursive);
    Write(roots.user / "Tidy.workflow");
    Write(roots.user / "Notes.txt");
    bind();
    EXPECT_EQ(Titles(menu.get()), (QStringList{"Notes", "TextPad", "Tidy"}));  // an application is a file

    EXPECT_EQ(invoke("TextPad"), QStringList{});
    pid_t textPad = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& entry : Processes::Registry::All())
            if (entry.bundleIdentifier == "org.traceleaf.TextPad")
                textPad = entry.pid;
        return textPad != 0;
    }));
    ::kill(textPad, SIGKILL);
    ::waitpid(textPad, nullptr, 0);
    Processes::Registry::Remove(textPad);

    EXPECT_EQ(invoke("Tidy"), QStringList{"The workflow “Tidy.workflow” could not be opened. | "
                                          "The application “Automator Launcher” is not installed."});

    const int beeps = AppKit::App()->beepCount();
    EXPECT_EQ(invoke("Notes"), QStringList{});
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
}

}  // namespace

#include "ScriptsMenuTests.moc"
#include "PathText.h"
