#pragma once
// Holders that own one Memory Manager handle and dispose of it with themselves. The dispose
// policy is a parameter so that typed handles (alias records and the like) can be held the
// same way; SHandle holds a plain handle.

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/MacTypes.h"

#include <utility>

template <class THandle>
struct TSHandleDisposePolicy {
    static void Dispose(THandle handle)
    {
        if (handle != nullptr)
            DisposeHandle(reinterpret_cast<Handle>(handle));
    }
};

template <class THandle, class TDisposePolicy = TSHandleDisposePolicy<THandle>>
class TSHandle {
public:
    TSHandle() = default;
    explicit TSHandle(THandle handle) : mHandle(handle) {}
    ~TSHandle() { TDisposePolicy::Dispose(mHandle); }

    TSHandle(TSHandle&& other) noexcept : mHandle(other.Release()) {}
    TSHandle& operator=(TSHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    TSHandle(const TSHandle&) = delete;
    TSHandle& operator=(const TSHandle&) = delete;

    THandle Get() const { return mHandle; }
    bool IsNull() const { return mHandle == nullptr; }

    // Disposes of the handle held so far and takes `handle` in its place.
    void Reset(THandle handle = nullptr)
    {
        if (handle != mHandle)
            TDisposePolicy::Dispose(std::exchange(mHandle, handle));
    }

    // Gives the handle up to the caller, who disposes of it from now on.
    THandle Release() { return std::exchange(mHandle, nullptr); }

private:
    THandle mHandle = nullptr;
};

using SHandle = TSHandle<Handle>;
