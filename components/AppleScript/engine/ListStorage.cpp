// The pool of large list buffers (ListStorage.h). Each buffer is mapped from the system in a
// size that is a power of two, so that a list growing by doubling asks for the same few sizes
// run after run, and a freed buffer serves any later request of its size; pages of a mapping
// that nothing writes cost no memory. Lists are freed on whatever thread
// drops them last, so the pool is shared under a lock, taken only for buffers this large.
#include "ListStorage.h"

#include <sys/mman.h>

#include <bit>
#include <map>
#include <mutex>

namespace AppleScript::ListStorage {
namespace {

std::size_t MappedSize(std::size_t bytes)
{
    return std::bit_ceil(bytes);
}

struct Pool {
    std::mutex mutex;
    // Freed buffers by their mapped size.
    std::multimap<std::size_t, void*> kept;
    std::size_t keptBytes = 0;
};

Pool& SharedPool()
{
    // Never destroyed: lists held by static objects may be freed after it would be.
    static Pool* const pool = new Pool;
    return *pool;
}

}  // namespace

void* Take(std::size_t bytes)
{
    const std::size_t size = MappedSize(bytes);
    Pool& pool = SharedPool();
    {
        std::lock_guard lock(pool.mutex);
        if (auto found = pool.kept.find(size); found != pool.kept.end()) {
            void* buffer = found->second;
            pool.kept.erase(found);
            pool.keptBytes -= size;
            return buffer;
        }
    }
    void* buffer = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED)
        throw std::bad_alloc();
    return buffer;
}

void Give(void* buffer, std::size_t bytes) noexcept
{
    const std::size_t size = MappedSize(bytes);
    Pool& pool = SharedPool();
    {
        std::lock_guard lock(pool.mutex);
        if (pool.keptBytes + size <= kKeptBytes) {
            try {
                pool.kept.emplace(size, buffer);
                pool.keptBytes += size;
                return;
            } catch (const std::bad_alloc&) {
                // No room to note it: it goes back to the system.
            }
        }
    }
    munmap(buffer, size);
}

}  // namespace AppleScript::ListStorage
