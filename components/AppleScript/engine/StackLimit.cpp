/*
 * Works out once for each thread how low its stack may grow, then answers the remembered address.
 */
#include "engine/StackLimit.h"

#include <algorithm>
#include <cstddef>

#include <pthread.h>

namespace AppleScript {

namespace {

const char* ComputeLimit()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    void* lowest = nullptr;
    size_t size = 0;
    const char* limit = nullptr;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && lowest && size > 0) {
        constexpr size_t kLeastReserve = 256 * 1024;
        // The reserve is a quarter of the stack, raised to 256 KB but held to half: 8 MB keeps 2
        // MB, 400 KB keeps 200 KB.
        const size_t reserve = std::min(std::max(size / 4, kLeastReserve), size / 2);
        limit = static_cast<const char*>(lowest) + reserve;
    }
    pthread_attr_destroy(&attributes);
    return limit;
}

}  // namespace

const char* StackLimitOfCurrentThread()
{
    thread_local const char* const limit = ComputeLimit();
    return limit;
}

}  // namespace AppleScript
