#pragma once
// Where the items of lists live. A list that grows item by item ("set end of L to x" in a
// loop) moves to a buffer twice as large each time it fills; past a few hundred kilobytes the
// memory allocator maps each such buffer afresh from the system and gives it back when it is
// freed, so every page of it is faulted in again, and that costs far more than the items put
// there. Large buffers therefore come from a pool that keeps some freed ones, already in
// memory, for the next large list (in the same run or the next one); small ones come from the
// ordinary allocator.
#include <cstddef>
#include <new>
#include <vector>

namespace AppleScript {

namespace ListStorage {

// Buffers of at least this many bytes come from the pool.
inline constexpr std::size_t kPooledBytes = 128 * 1024;
// The pool keeps at most this many bytes of freed buffers; beyond it they go back to the
// system.
inline constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;

// A buffer of at least `bytes` bytes (`bytes` >= kPooledBytes), aligned for any item.
void* Take(std::size_t bytes);
// Gives back a buffer Take answered for the same `bytes`.
void Give(void* buffer, std::size_t bytes) noexcept;

}  // namespace ListStorage

template <class T>
struct ListItemAllocator {
    using value_type = T;

    ListItemAllocator() noexcept = default;
    template <class U>
    ListItemAllocator(const ListItemAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= ListStorage::kPooledBytes)
            return static_cast<T*>(ListStorage::Take(bytes));
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* items, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= ListStorage::kPooledBytes)
            ListStorage::Give(items, bytes);
        else
            std::allocator<T>().deallocate(items, count);
    }

    template <class U>
    bool operator==(const ListItemAllocator<U>&) const noexcept { return true; }
};

}  // namespace AppleScript
