// The main function of every test program: a scratch environment, then a Qt application
// object (a widget application drawing offscreen when the test program shows widgets), then
// the tests.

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

    std::unique_ptr<QCoreApplication> app;
#ifdef TRACELEAF_TEST_WIDGETS
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif

    const int result = RUN_ALL_TESTS();
    testsupport::LeaveScratchEnvironment(result == 0);
    return result;
}
