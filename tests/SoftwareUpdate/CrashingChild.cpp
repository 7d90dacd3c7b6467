// A program that installs the crash handler and then crashes: `CrashingChild <folder>
// <version> segv|abort|gone` ("gone" removes the report folder's parent, with the folder, then
// faults).
#include "SoftwareUpdate/QVXCrashReporter.h"

#include <QDir>
#include <QString>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    if (!QVX::InstallCrashHandler(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])))
        return 3;
    if (std::strcmp(argv[3], "abort") == 0)
        std::abort();
    if (std::strcmp(argv[3], "gone") == 0 &&
        !QDir(QDir::cleanPath(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/.."))).removeRecursively())
        return 5;
    // A store into a page the process may not touch: a genuine fault at a real address,
    // which the sanitizers' checks (they look at null pointers and at memory they track) let
    // through to the handler.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return 4;
    *static_cast<volatile int*>(page) = 1;
    return 0;
}
