#include "CarbonCore/KeyModifiers.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gSourceLock;
std::shared_ptr<const std::function<UInt32()>> gSource;

}  // namespace

UInt32 GetCurrentKeyModifiers()
{
    std::shared_ptr<const std::function<UInt32()>> source;
    {
        std::lock_guard lock(gSourceLock);
        source = gSource;
    }
    // Called outside the lock, so a source may itself replace the source without deadlock.
    return source ? (*source)() : 0;
}

namespace CarbonCore {

void SetKeyModifierSource(std::function<UInt32()> source)
{
    auto installed =
        source ? std::make_shared<const std::function<UInt32()>>(std::move(source)) : nullptr;
    std::lock_guard lock(gSourceLock);
    gSource = std::move(installed);
}

}  // namespace CarbonCore
