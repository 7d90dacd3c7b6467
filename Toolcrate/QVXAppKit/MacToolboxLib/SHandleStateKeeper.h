#pragma once
// Keeps a caller's handle locked while the toolbox reads it and puts its state flags (locked,
// purgeable, resource) back afterwards, also when the read throws. A null handle is left alone.

#include "CarbonCore/MacMemory.h"

class SHandleStateKeeper {
public:
    explicit SHandleStateKeeper(Handle handle) : mHandle(handle)
    {
        if (mHandle != nullptr) {
            mState = HGetState(mHandle);
            HLock(mHandle);
        }
    }
    ~SHandleStateKeeper()
    {
        if (mHandle != nullptr)
            HSetState(mHandle, mState);
    }
    SHandleStateKeeper(const SHandleStateKeeper&) = delete;
    SHandleStateKeeper& operator=(const SHandleStateKeeper&) = delete;

private:
    Handle mHandle;
    SInt8 mState = 0;
};
