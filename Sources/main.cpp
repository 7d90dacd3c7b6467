// Traceleaf's entry point. Whatever escapes is logged.
#include "Application/Launch.h"
#include "Application/MainController.h"
#include "Application/SoftwareUpdateHooks.h"

int main(int argc, char** argv)
{
    return RunLoggingEscapes([&] {
        return RunApplication(argc, argv, [] {
            InstallSoftwareUpdateHooks();
            return std::make_unique<MainController>();
        });
    });
}
