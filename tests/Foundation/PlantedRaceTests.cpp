// ThreadSanitizer sees our code where it hands work between threads: a race planted in a
// queued lambda, a lambda slot or work handed to the main thread is reported with the suite's
// own suppressions in force, and a hand-off made the program's way is not. Runs only in the
// ThreadSanitizer build; each case runs in a process of its own (PlantedRaces), whose report
// is read from its standard error.

#include "support/SanitizerReports.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct PlantedCase {
    const char* name;
    bool raceExpected;

    friend void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }
};

class PlantedRaceTest : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedRaceTest, ThreadSanitizerReportsExactlyThePlantedRace)
{
    if (!testsupport::BuiltWithThreadSanitizer())
        GTEST_SKIP() << "only a ThreadSanitizer build looks for races";
    const PlantedCase& planted = GetParam();

    // The suppressions ctest gives the suite come with the inherited options; the reports go
    // to the standard error read here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString options = environment.value(QStringLiteral("TSAN_OPTIONS"));
    ASSERT_TRUE(options.contains(QStringLiteral("suppressions="))) << "run the test with ctest";
    environment.insert(QStringLiteral("TSAN_OPTIONS"), options + QStringLiteral(" log_path=stderr exitcode=66"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(PLANTED_RACES_PROGRAM), {QString::fromLatin1(planted.name)});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString report = QString::fromLocal8Bit(child.readAllStandardError());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << report.toStdString();

    const bool reported = report.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))
                          && report.contains(QStringLiteral("gPlantedRaceCounter"));
    if (planted.raceExpected) {
        EXPECT_TRUE(reported) << "no report of the planted race:\n" << report.toStdString();
        EXPECT_EQ(child.exitCode(), 66);
    } else {
        EXPECT_FALSE(report.contains(QStringLiteral("ThreadSanitizer"))) << report.toStdString();
        EXPECT_EQ(child.exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedRaceTest,
                         testing::Values(PlantedCase{"queued-lambda", true}, PlantedCase{"lambda-slot", true},
                                         PlantedCase{"main-thread-work", true},
                                         PlantedCase{"main-thread-hand-off", false},
                                         PlantedCase{"main-thread-hand-off-unjoined", false}),
                         [](const testing::TestParamInfo<PlantedCase>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
