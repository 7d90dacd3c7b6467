#include "component/ScriptIDTable.h"

#include "engine/ScriptObject.h"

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
    if (it == entries_.end())
        return nullptr;
    ScriptEntry& entry = it->second;
    if (entry.stored && storage_ && storage_->expandEntry(entry, *entry.stored))
        entry.stored = nullptr;
    return &entry;
}

const ScriptEntry* ScriptIDTable::peek(UInt32 id) const
{
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

bool ScriptIDTable::HeldByEntryAlone(const ScriptEntry& entry)
{
    if (entry.kind != ScriptEntry::Kind::CompiledScript || !entry.isScript() || entry.runOnly)
        return false;
    const ScriptPtr& script = entry.value.script();
    if (!script || script.use_count() != 1 || !script->parent.isNothing() || !script->libraries.empty()
        || script->usesUnbound)
        return false;
    const std::shared_ptr<const Program>& program = script->program();
    // The script object's reference and the entry's own: any other is a run's, a value's, a
    // handler's, a script object's inside it or the debugger's.
    if (!program || program.use_count() != 1 + (entry.printedProgram == program ? 1 : 0))
        return false;
    // Handlers copied in from another script would come back as copies of their own programs.
    for (const auto& [name, definition] : script->handlers())
        if (script->handlerProgram(definition) != program)
            return false;
    // Use statements are bound where the script is made: made again, it would bind them anew.
    if (script->body())
        for (const auto& statement : script->body()->children)
            if (statement->kind == NodeKind::UseStatement)
                return false;
    return true;
}

bool ScriptIDTable::compact(UInt32 id)
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return false;
    ScriptEntry& entry = it->second;
    if (entry.stored)
        return true;
    if (!storage_ || pins_.count(id) || !HeldByEntryAlone(entry))
        return false;
    auto stored = std::make_shared<ScriptEntry::Stored>();
    if (!storage_->storeEntry(entry, stored->bytes))
        return false;
    stored->bytes.shrink_to_fit();
    stored->printedIsProgram = entry.printedProgram && entry.printedProgram == entry.value.script()->program();
    entry.value = Value();
    entry.printedProgram = nullptr;
    entry.stored = std::move(stored);
    return true;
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
