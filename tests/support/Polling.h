#pragma once

#include <functional>

namespace testsupport {

// Asks `done` again every 20 ms until it answers true or `seconds` have passed; true when it
// did. For what another process or the X server does, where no event of this process tells.
bool PollUntil(const std::function<bool()>& done, int seconds);

}  // namespace testsupport
