#pragma once
// osascript-host run as a child process, with its standard input from a given text and its
// output and error output caught in files (so neither pipe can fill up).

#include <cstddef>
#include <string>
#include <vector>

namespace ComponentTests {

struct HostRun {
    int exitCode = -1;
    bool timedOut = false;  // it ran past the time it was given and was killed
    std::string out;
    std::string err;
};

// With `seconds`, a host still running after that long is killed (a limit that only catches a
// hang); without, the run is waited for however long it takes. With `addressSpaceBytes`, the
// host's address space is limited to that many bytes (not in a sanitizer build, whose
// programs reserve far more room than they use).
HostRun RunHost(const std::vector<std::string>& arguments, const std::string& input = {}, int seconds = 0,
    size_t addressSpaceBytes = 0);

}  // namespace ComponentTests
