#pragma once
// Starting a sample application from a test the way the desktop starts one: in a session of
// its own. A test may stop the application (SIGSTOP) to keep it from answering; in the test's
// own process group, a stopped member gets a hang-up signal from the kernel whenever the group
// turns orphaned (as it does under a test runner without a terminal), which would end it.
// The application still ends with the test process that started it, however that ends.
#include <string>
#include <vector>
#include <sys/types.h>

namespace testsupport {

// Starts `executable` with `arguments` and this environment; 0 when it could not be started
// (a program that cannot be run ends at once with status 127). Call it from the thread that
// lives as long as the application should: the test's main thread.
pid_t SpawnApplication(const std::string& executable, const std::vector<std::string>& arguments = {});

}  // namespace testsupport
