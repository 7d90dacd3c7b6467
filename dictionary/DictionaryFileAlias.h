#pragma once
// The alias record of a dictionary's file, owned by the holder.

#include "MacToolboxLib/SAliasHandleBase.h"

class DictionaryFileAlias : public SAliasHandleBase {
public:
    DictionaryFileAlias() = default;
    ~DictionaryFileAlias() override { FreeAliasHandle(); }
    DictionaryFileAlias(const DictionaryFileAlias&) = delete;
    DictionaryFileAlias& operator=(const DictionaryFileAlias&) = delete;

    void FreeAliasHandle() override;
    AliasHandle& GetAliasHandle() override { return mHandle; }
    AliasHandle GetAliasHandle() const override { return mHandle; }
    bool IsEmpty() const { return mHandle == nullptr; }

    AliasHandle mHandle = nullptr;
};
