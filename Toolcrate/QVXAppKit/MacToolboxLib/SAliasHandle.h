#pragma once
// SAliasHandle: an alias record owned by its holder, disposed of with it. The holder for a
// record that is made, read back or resolved and then let go.

#include "MacToolboxLib/SAliasHandleBase.h"

#include "CarbonCore/MacMemory.h"

class SAliasHandle : public SAliasHandleBase {
public:
    SAliasHandle() = default;
    ~SAliasHandle() override { FreeAliasHandle(); }
    SAliasHandle(const SAliasHandle&) = delete;
    SAliasHandle& operator=(const SAliasHandle&) = delete;

    void FreeAliasHandle() override
    {
        if (mHandle)
            DisposeHandle(reinterpret_cast<Handle>(mHandle));
        mHandle = nullptr;
    }
    AliasHandle& GetAliasHandle() override { return mHandle; }
    AliasHandle GetAliasHandle() const override { return mHandle; }

private:
    AliasHandle mHandle = nullptr;
};
