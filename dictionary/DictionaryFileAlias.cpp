#include "dictionary/DictionaryFileAlias.h"

#include "CarbonCore/MacMemory.h"

void DictionaryFileAlias::FreeAliasHandle()
{
    if (mHandle != nullptr)
        DisposeHandle(reinterpret_cast<Handle>(mHandle));
    mHandle = nullptr;
}
