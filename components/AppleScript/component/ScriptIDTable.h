#pragma once
// The script IDs of one component instance and what each stands for: a compiled script, a
// script context or a value. IDs count up from 1 and are never reused within the instance,
// so a stale ID is answered with errOSAInvalidID, never mistaken for a newer script.

#include "CarbonCore/MacTypes.h"
#include "engine/Ast.h"
#include "engine/Value.h"

#include <map>
#include <memory>

namespace AppleScript {

struct ScriptEntry {
    enum class Kind { CompiledScript, Context, Value };
    Kind kind = Kind::Value;
    // The script object for compiled scripts and contexts; the value otherwise.
    Value value;
    // A run-only script keeps no source.
    bool runOnly = false;
    bool modified = false;

    bool isScript() const { return value.kind() == ValueKind::Script; }
};

class ScriptIDTable {
public:
    UInt32 add(ScriptEntry entry);
    // Null for an ID the table does not hold (0 included).
    ScriptEntry* find(UInt32 id);
    // Puts the entry under an existing ID; false when the table does not hold it.
    bool replace(UInt32 id, ScriptEntry entry);
    bool remove(UInt32 id);

private:
    std::map<UInt32, ScriptEntry> entries_;
    UInt32 next_ = 1;
};

}  // namespace AppleScript
