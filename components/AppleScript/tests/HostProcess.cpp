/*
 * Runs the host program as a child process and collects its exit code and what it wrote. The
 * parent writes the input file before the fork, the child points descriptors 0 to 2 at the files
 * and becomes the host, and the parent reads the outputs once the child has ended.
 */
#include "HostProcess.h"

#include "support/SanitizerReports.h"
#include "support/ScratchFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ComponentTests {

HostRun RunHost(const std::vector<std::string>& arguments, const std::string& input, int seconds,
    size_t addressSpaceBytes)
{
    if (testsupport::BuiltWithSanitizer())
        addressSpaceBytes = 0;
    static int serial = 0;
    const auto folder = testsupport::MakeScratchFolder("host-run-" + std::to_string(++serial));
    const std::string inPath = (folder / "in").string(), outPath = (folder / "out").string(),
                      errPath = (folder / "err").string();
    testsupport::WriteFileBytes(inPath, input);
    // The pointers refer to the caller's strings, which stay alive through the call; execv needs
    // the null at the end.
    std::vector<char*> argv{const_cast<char*>(OSASCRIPT_HOST)};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    HostRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and buffered output copied from the parent. Code 126 means
        // a file could not be opened, 127 that the host could not be started.
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (addressSpaceBytes > 0) {
            const rlimit limit{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(OSASCRIPT_HOST, argv.data());
        _exit(127);
    }
    int status = 0;
    if (seconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                run.timedOut = true;
                // A killed child must still be waited for, or it would remain as a zombie and
                // status would not be set.
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A host ended by a signal, the timeout's SIGKILL included, gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testsupport::ReadFileBytes(outPath);
    run.err = testsupport::ReadFileBytes(errPath);
    return run;
}

}  // namespace ComponentTests
