#include "services/ScriptThreadModel.h"

#include <atomic>

namespace {

std::atomic<ScriptThreadModelLookup> sLookup{nullptr};

}  // namespace

void SetScriptThreadModelLookup(ScriptThreadModelLookup lookup)
{
    sLookup = lookup;
}

ScriptThreadModel* GetScriptThreadModel()
{
    const ScriptThreadModelLookup lookup = sLookup;
    return lookup ? lookup() : nullptr;
}
