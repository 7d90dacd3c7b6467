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
    retire(id, it->second);
    it->second = std::move(entry);
    return true;
}

bool ScriptIDTable::remove(UInt32 id)
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return false;
    retire(id, it->second);
    entries_.erase(it);
    return true;
}

void ScriptIDTable::pin(UInt32 id)
{
    if (id != 0)
        ++pins_[id].count;
}

void ScriptIDTable::unpin(UInt32 id)
{
    auto it = pins_.find(id);
    if (it != pins_.end() && --it->second.count <= 0)
        pins_.erase(it);  // the entries kept for the runs go now
}

void ScriptIDTable::retire(UInt32 id, ScriptEntry& entry)
{
    if (auto it = pins_.find(id); it != pins_.end())
        it->second.kept.push_back(std::move(entry));
}

}  // namespace AppleScript
