#pragma once
// How deep the calling thread's stack may grow before the interpreter ends a run with a
// stack-overflow error instead of crashing: how far a script can recurse depends on the thread
// it runs on, and frames are several times larger under the sanitizers.

#include <cstdint>

namespace AppleScript {

// The lowest address the current thread's stack may reach while a check still passes: a
// reserve is kept below it for the work that follows a check. Null when it cannot be told.
const char* StackLimitOfCurrentThread();

// Whether the caller's frame lies beyond `limit` (stacks grow down on the systems we run on);
// never for a null limit.
inline bool StackBeyond(const char* limit)
{
    const char probe = 0;
    return reinterpret_cast<uintptr_t>(&probe) < reinterpret_cast<uintptr_t>(limit);
}

}  // namespace AppleScript
