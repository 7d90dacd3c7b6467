#include "component/ScriptIDTable.h"

namespace AppleScript {

UInt32 ScriptIDTable::add(ScriptEntry entry)
{
    // After four billion IDs the counter would wrap onto live or 0; skip both.
    while (next_ == 0 || entries_.count(next_))
        ++next_;
    UInt32 id = next_++;
    entries_.emplace(id, std::move(entry));
    return id;
}

ScriptEntry* ScriptIDTable::find(UInt32 id)
{
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

bool ScriptIDTable::replace(UInt32 id, ScriptEntry entry)
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return false;
    it->second = std::move(entry);
    return true;
}

bool ScriptIDTable::remove(UInt32 id)
{
    return entries_.erase(id) != 0;
}

}  // namespace AppleScript
