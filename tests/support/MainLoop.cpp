#include "support/MainLoop.h"

#include "CarbonCore/SanitizerBuild.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace testsupport {
namespace {

// The limit is for a state that never comes, not a pace: the checked builds run the program
// several times slower (the thread checker by five to ten times on a loaded machine), so a
// state that a plain build reaches in a few seconds may take them longer than 30.
#if defined(TRACELEAF_THREAD_SANITIZER)
constexpr int kCheckedBuildSlowdown = 4;
#elif defined(TRACELEAF_ADDRESS_SANITIZER)
constexpr int kCheckedBuildSlowdown = 2;
#else
constexpr int kCheckedBuildSlowdown = 1;
#endif

}  // namespace

bool RunMainLoopUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30 * kCheckedBuildSlowdown);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
