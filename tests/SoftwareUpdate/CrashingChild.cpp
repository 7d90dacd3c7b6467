// A program that installs the crash handler and then crashes: `CrashingChild <folder>
// <version> segv|abort`.
#include "SoftwareUpdate/QVXCrashReporter.h"

#include <QString>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    if (!QVX::InstallCrashHandler(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])))
        return 3;
    if (std::strcmp(argv[3], "abort") == 0)
        std::abort();
    // An address the compiler cannot see is null.
    volatile int* nowhere = reinterpret_cast<int*>(std::strtoul("0", nullptr, 10));
    *nowhere = 1;
    return 0;
}
