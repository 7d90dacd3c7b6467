#pragma once
// Starting a server that tells when it is ready by writing one line to its descriptor 3: Xvfb
// its display number (-displayfd 3), dbus-daemon its address (--print-address=3). The line comes
// once the server takes clients, which its socket file appearing does not promise.
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/types.h>

namespace testsupport {

// Starts `words` (the program, then its arguments) with `actions` (may be null) and waits at
// most `seconds` for its line: true, with the line (without its end) in `line`, when it came.
// `pid` is the child's either way (0 when it could not be started), for the caller to end.
bool SpawnAndReadReadyLine(const std::vector<std::string>& words, posix_spawn_file_actions_t* actions, int seconds,
                           pid_t* pid, std::string* line);

}  // namespace testsupport
