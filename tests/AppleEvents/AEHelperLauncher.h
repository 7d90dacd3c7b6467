#pragma once
// Starts the Apple-event helper process (AEHelperProcess.cpp) and ends it: for the tests and
// the benchmark that cross processes. The helper's path comes from AE_HELPER_PATH.

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace aetest {

class HelperProcess {
public:
    // Starts the helper registered under `signature` (and `bundlePath`) and waits (up to 30 s) for it to say it
    // is ready; Ready() tells whether it did.
    explicit HelperProcess(const std::string& signature, const std::string& bundlePath = {})
    {
        int output[2];
        if (::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string path = AE_HELPER_PATH;
        std::string argument = signature;
        std::string bundle = bundlePath;
        char* argv[] = {path.data(), argument.data(), bundle.empty() ? nullptr : bundle.data(),
                        nullptr};
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string line;
        pollfd wait{output[0], POLLIN, 0};
        while (m_pid > 0 && line.find('\n') == std::string::npos && ::poll(&wait, 1, 30000) > 0) {
            char buffer[64];
            ssize_t count = ::read(output[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            line.append(buffer, std::size_t(count));
        }
        ::close(output[0]);
        m_ready = line.rfind("ready", 0) == 0;
    }

    ~HelperProcess() { Kill(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Ready() const { return m_ready; }
    pid_t Pid() const { return m_pid; }

    // Ends it at once (SIGKILL) and waits for it.
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        Reap();
    }

    // Waits for it to end by itself; its exit status.
    int Reap()
    {
        int status = 0;
        while (m_pid > 0 && ::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        return status;
    }

private:
    pid_t m_pid = 0;
    bool m_ready = false;
};

}  // namespace aetest
