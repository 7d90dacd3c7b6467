// The main function of every test program: a scratch environment, then a Qt application
// object (a widget application drawing offscreen when the test program shows widgets), then
// the tests; in a ThreadSanitizer build, a report of any process the tests started fails the
// run as one of the program's own would.

#include "SanitizerReports.h"
#include "ScratchFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::EnterScratchEnvironment();
    const auto childReports = testsupport::ScratchRoot() / "sanitizer-reports";
    testsupport::CollectChildSanitizerReports(childReports);

    std::unique_ptr<QCoreApplication> app;
#ifdef TRACELEAF_TEST_WIDGETS
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif

    int result = RUN_ALL_TESTS();
    // Read once the tests are over: they end the processes they started.
    if (!testsupport::NoChildSanitizerReports(childReports) && result == 0)
        result = 1;
    testsupport::LeaveScratchEnvironment(result == 0);
    return result;
}
