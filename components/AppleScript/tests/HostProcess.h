#pragma once
// osascript-host run as a child process, with its standard input from a given text and its
// output and error output caught in files (so neither pipe can fill up).

#include <string>
#include <vector>

namespace ComponentTests {

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

HostRun RunHost(const std::vector<std::string>& arguments, const std::string& input = {});

}  // namespace ComponentTests
