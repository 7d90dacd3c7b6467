// The main function of every test program: a scratch environment, then a Qt application
// object (a widget application when the test program runs offscreen widgets), then the tests.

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
    if (std::getenv("QT_QPA_PLATFORM"))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    return RUN_ALL_TESTS();
}
