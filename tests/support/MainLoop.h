#pragma once

#include <functional>

namespace testsupport {

// Turns the main thread's event loop until `done` answers true (at most 30 seconds, longer in
// the sanitizer builds); true when it did.
bool RunMainLoopUntil(const std::function<bool()>& done);

}  // namespace testsupport
