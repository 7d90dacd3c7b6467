#include "support/BusDaemon.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return fail("no pipe for the bus's address");
    // Above the descriptors the child is given, so that the move to 3 cannot close one.
    for (int& end : pipe) {
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 10);
        ::close(end);
        end = moved;
    }
    std::vector<std::string> words{"dbus-daemon", "--nofork", "--print-address=3"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Its complaints about this machine's limits are no part of a test's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        mPid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);

    // The address comes as one line; the pipe ends early when the daemon does.
    std::string address;
    pollfd wait{pipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mPid > 0 && (address.empty() || address.back() != '\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t read = ::read(pipe[0], buffer, sizeof buffer);
        if (read <= 0)
            break;
        address.append(buffer, size_t(read));
    }
    ::close(pipe[0]);
    if (address.empty() || address.back() != '\n')
        return fail("the bus (dbus-daemon) did not start");
    address.pop_back();
    mAddress = address;
    return true;
}

}  // namespace testsupport
