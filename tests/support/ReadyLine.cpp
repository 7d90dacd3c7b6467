#include "support/ReadyLine.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

bool SpawnAndReadReadyLine(const std::vector<std::string>& words, posix_spawn_file_actions_t* actions, int seconds,
                           pid_t* pid, std::string* line)
{
    *pid = 0;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    // Kept above the descriptor the server is given, so that making that one never lands on
    // the pipe's own.
    for (int& end : pipe) {
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 10);
        ::close(end);
        end = moved;
    }
    // The write end goes to the server as descriptor 3; only there is it left open.
    posix_spawn_file_actions_t own;
    if (!actions) {
        posix_spawn_file_actions_init(&own);
        actions = &own;
    }
    posix_spawn_file_actions_adddup2(actions, pipe[1], 3);
    std::vector<std::string> copy(words);
    std::vector<char*> argv;
    for (std::string& word : copy)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        *pid = 0;
    if (actions == &own)
        posix_spawn_file_actions_destroy(&own);
    ::close(pipe[1]);

    // The pipe ends early when the server does.
    std::string read;
    pollfd wait{pipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (*pid > 0 && (read.empty() || read.back() != '\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        read.append(buffer, size_t(count));
    }
    ::close(pipe[0]);
    if (read.empty() || read.back() != '\n')
        return false;
    read.pop_back();
    *line = read;
    return true;
}

}  // namespace testsupport
