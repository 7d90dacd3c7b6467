// Setting up the benches that talk to a real TextPad: copying bundles into the bench's scratch
// platform root and starting TextPad as a child process of its own session.
#pragma once

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <thread>

extern char** environ;

namespace bench {

// Copies a bundle folder once; a bench run that finds it already there keeps it.
inline void CopyBundle(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::create_directories(to.parent_path());
    if (!std::filesystem::exists(to))
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// Starts TextPad from its bundle and waits long enough for it to take Apple events; 0 when
// it could not be started.
inline pid_t StartTextPad(const std::filesystem::path& bundle)
{
    const std::string executable = (bundle / "Contents/MacOS/TextPad").string();
    char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    if (posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv, environ) != 0)
        pid = 0;
    posix_spawnattr_destroy(&attributes);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return pid;
}

}  // namespace bench
