// The framework demo: Traceleaf's application with a window for each family of the framework's
// views. "--screenshot <file.png>" saves a picture of the screen and quits. It runs as the
// program's bundle in the build tree, whose debugging component its start-up installs.
#include "Application/Launch.h"
#include "DemoController.h"
#include "Foundation/Bundle.h"

#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    QString screenshotPath;
    // The application sees the other arguments only: the picture's path is no document.
    std::vector<char*> arguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshotPath = QString::fromLocal8Bit(argv[++i]);
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return RunLoggingEscapes([&] {
        return RunApplication(count, arguments.data(), [&] {
            Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
            return std::make_unique<DemoController>(screenshotPath);
        });
    });
}
