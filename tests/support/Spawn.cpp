#include "Spawn.h"

#include <csignal>
#include <unistd.h>

#include <sys/prctl.h>

extern char** environ;

namespace testsupport {

pid_t SpawnApplication(const std::string& executable, const std::vector<std::string>& arguments)
{
    // Everything the child uses is made before the fork: between fork and exec it makes only
    // system calls.
    std::string path = executable;
    std::vector<std::string> words(arguments);
    std::vector<char*> argv{path.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        // Ended with the test that started it, however the test ends (a runner's kill of a test
        // that took too long included), so that nothing it started lives on holding the test's
        // output.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::setsid();
        ::execve(path.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    return pid;
}

}  // namespace testsupport
