// The framework demo: Traceleaf's application with a window for each family of the framework's
// views. "--screenshot <file.png>" saves a picture of the screen and quits.
#include "Application/Launch.h"
#include "DemoController.h"

#include <cstring>

int main(int argc, char** argv)
{
    QString screenshotPath;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshotPath = QString::fromLocal8Bit(argv[i + 1]);
    }
    return RunLoggingEscapes([&] {
        return RunApplication(argc, argv, [&] { return std::make_unique<DemoController>(screenshotPath); });
    });
}
