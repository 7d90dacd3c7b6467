// The test harness itself: an application a test starts ends with the test, also when the test
// program is killed (as a runner kills one that takes too long), so that nothing it started
// lives on holding the test's output.
#include "Polling.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

namespace {

// Whether the process runs: it exists and is not a zombie waiting for whoever adopted it.
bool Runs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
}

}  // namespace

TEST(TestHarness, AnApplicationEndsWithTheKilledTestThatStartedIt)
{
    QProcess test;
    test.start(QStringLiteral(SPAWN_HOLDER), {QStringLiteral("/bin/sleep"), QStringLiteral("300")});
    ASSERT_TRUE(test.waitForReadyRead(30000)) << "the stand-in test did not start the application";
    const pid_t application = pid_t(test.readLine().trimmed().toInt());
    ASSERT_GT(application, 0);
    ASSERT_TRUE(Runs(application)) << "the application is not running";
    test.kill();
    ASSERT_TRUE(test.waitForFinished(30000));
    // Gone, not left as a child of whichever process adopts orphans.
    EXPECT_TRUE(testsupport::PollUntil([&] { return !Runs(application); }, 30))
        << "the application outlived the test that started it";
}
