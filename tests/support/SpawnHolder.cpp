// Stands in for a test program that started an application: starts the program given as its
// arguments as the tests start applications, prints the started process's id and waits to be
// killed.
#include "Spawn.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    const pid_t pid = testsupport::SpawnApplication(argv[1], arguments);
    std::printf("%d\n", int(pid));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
