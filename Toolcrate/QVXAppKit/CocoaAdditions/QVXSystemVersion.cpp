#include "CocoaAdditions/QVXSystemVersion.h"

#include "CarbonCore/Gestalt.h"

#include <atomic>

namespace QVX {
namespace {

// Written without a lock: a race writes the same value twice.
std::atomic<std::int32_t> sCachedVersion{0};

std::function<bool(std::int32_t&)>& versionSource()
{
    static std::function<bool(std::int32_t&)> source;
    return source;
}

bool atLeast(std::int32_t threshold)
{
    return GetMacOSVersion() > threshold - 1;
}

}  // namespace

std::int32_t GetMacOSVersion()
{
    if (sCachedVersion.load() == 0) {
        std::int32_t version = 0;
        bool answered = false;
        if (versionSource()) {
            answered = versionSource()(version);
        } else {
            SInt32 response = 0;
            answered = Gestalt(gestaltSystemVersion, &response) == noErr;
            version = response;
        }
        if (answered)
            sCachedVersion.store(version);
    }
    return sCachedVersion.load();
}

bool IsMacOS10_0OrGreater() { return atLeast(0x1000); }
bool IsMacOS10_1OrGreater() { return atLeast(0x1010); }
bool IsMacOS10_2OrGreater() { return atLeast(0x1020); }
bool IsMacOS10_3OrGreater() { return atLeast(0x1030); }
bool IsMacOS10_4OrGreater() { return atLeast(0x1040); }
bool IsMacOS10_5OrGreater() { return atLeast(0x1050); }
bool IsMacOS10_6OrGreater() { return atLeast(0x1060); }
bool MetalIsSupported() { return IsMacOS10_2OrGreater(); }

void SetSystemVersionSource(std::function<bool(std::int32_t& version)> source)
{
    versionSource() = std::move(source);
    sCachedVersion.store(0);
}

}  // namespace QVX
