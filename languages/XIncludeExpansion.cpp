#include "languages/XIncludeExpansion.h"

#include "Files/UnicodeNames.h"

#include <cerrno>
#include <mutex>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex gProgramMutex;
std::string gProgramPath;

constexpr const char* kDefaultProgram = "/usr/bin/xmllint";

}  // namespace

// The read end of the pipe as a stream buffer: each underflow reads what the child has
// written so far, so the parse keeps pace with the child.
class XIncludeExpansion::PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(int fd) : mFd(fd), mBuffer(64 * 1024) {}
    ~PipeBuffer() override { Close(); }
    PipeBuffer(const PipeBuffer&) = delete;
    PipeBuffer& operator=(const PipeBuffer&) = delete;

    void Close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }
    bool Failed() const { return mFailed; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (mFd < 0)
            return traits_type::eof();
        ssize_t got;
        do {
            got = ::read(mFd, mBuffer.data(), mBuffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            mFailed = true;
        if (got <= 0)
            return traits_type::eof();
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int mFd;
    std::vector<char> mBuffer;
    bool mFailed = false;
};

XIncludeExpansion::XIncludeExpansion(const std::string& sdefPath,
                                     const std::string& workingDirectory)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw long(Files::StatusFromErrno(errno));
    mBuffer = std::make_unique<PipeBuffer>(fds[0]);

    const std::string program = GetProgramPath();
    // The path is absolute, so xmllint cannot take it for an option.
    std::vector<std::string> arguments = {program, "--nonet", "--xinclude", sdefPath};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the child's standard output (dup2 clears close-on-exec there).
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        mBuffer.reset();
        throw long(Files::StatusFromErrno(error));
    }
    mChild = child;
    mStream = std::make_unique<std::istream>(mBuffer.get());
}

XIncludeExpansion::~XIncludeExpansion()
{
    Finish();
}

bool XIncludeExpansion::Finish()
{
    if (mFinished)
        return mSucceeded;
    mFinished = true;
    const bool readFailed = mBuffer->Failed();
    mBuffer->Close();
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(mChild, &status, 0);
    } while (waited < 0 && errno == EINTR);
    mSucceeded = waited == mChild && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !readFailed;
    return mSucceeded;
}

void XIncludeExpansion::SetProgramPath(const std::string& path)
{
    std::lock_guard lock(gProgramMutex);
    gProgramPath = path;
}

std::string XIncludeExpansion::GetProgramPath()
{
    std::lock_guard lock(gProgramMutex);
    return gProgramPath.empty() ? std::string(kDefaultProgram) : gProgramPath;
}
