#include "support/BusDaemon.h"

#include "support/ReadyLine.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

BusDaemon::~BusDaemon()
{
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }
}

bool BusDaemon::Start(const std::vector<std::string>& arguments, std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    std::vector<std::string> words{"dbus-daemon", "--nofork", "--print-address=3"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Its complaints about this machine's limits are no part of a test's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string address;
    const bool ready = SpawnAndReadReadyLine(words, &actions, 30, &mPid, &address);
    posix_spawn_file_actions_destroy(&actions);
    if (!ready)
        return fail("the bus (dbus-daemon) did not start");
    mAddress = address;
    return true;
}

}  // namespace testsupport
