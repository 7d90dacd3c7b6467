#pragma once
// The script IDs of one component instance and what each stands for: a compiled script, a
// script context or a value. IDs count up from 1 and are never reused within the instance,
// so a stale ID is answered with errOSAInvalidID, never mistaken for a newer script.

#include "CarbonCore/MacTypes.h"
#include "engine/Ast.h"
#include "engine/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace AppleScript {

struct RenderedSource;
struct StyledSource;

struct ScriptEntry {
    enum class Kind { CompiledScript, Context, Value };
    Kind kind = Kind::Value;
    // The script object for compiled scripts and contexts; the value otherwise.
    Value value;
    // For a value made of an Apple event or a property code: the source it shows as
    // (EventSource.h).
    std::shared_ptr<const RenderedSource> rendered;
    // For a value: the applications of the script whose run made it (or was running when it
    // was made), whose terms it is shown in.
    std::shared_ptr<const std::vector<NamedApplication>> applications;
    // A run-only script keeps no source.
    bool runOnly = false;
    bool modified = false;

    // What is known of the printing of a compiled script's program: the printing made by the
    // compile that made the script, kept for the first request for its source (which takes
    // it, so that showing a script just compiled does not print it again), and whether the
    // program's source is that printing, so that storing the script does not print it again.
    // Stored data is not taken at its word: a loaded script is printed when its source is
    // first asked for. It holds for `printedProgram` only: a script whose program is another
    // is printed afresh. When the program's source is the printing, the kept printing holds
    // its runs only, the text being the program's.
    std::shared_ptr<const Program> printedProgram;
    std::shared_ptr<const StyledSource> printed;
    bool sourcePrinted = false;

    // A compiled script at rest, kept in its stored form instead of its tree and objects (see
    // ScriptIDTable::compact): `value` is Nothing meanwhile, and ScriptIDTable::find brings the
    // script back before anyone sees the entry.
    struct Stored {
        std::vector<uint8_t> bytes;
        bool printedIsProgram = false;  // printedProgram was the script's program
    };
    std::shared_ptr<const Stored> stored;

    bool isScript() const { return value.kind() == ValueKind::Script; }
    bool isStored() const { return stored != nullptr; }
};

class ScriptIDTable {
public:
    // How a compiled script goes to its stored form and comes back from it: the instance's,
    // whose interpreter the script's objects belong to.
    class Storage {
    public:
        virtual ~Storage() = default;
        // The stored form of the entry's script, with everything a store keeps.
        virtual bool storeEntry(const ScriptEntry& entry, std::vector<uint8_t>& bytes) = 0;
        // The entry's script made again from its stored form (value, printedProgram).
        virtual bool expandEntry(ScriptEntry& entry, const ScriptEntry::Stored& stored) = 0;
    };
    explicit ScriptIDTable(Storage* storage = nullptr) : storage_(storage) {}

    UInt32 add(ScriptEntry entry);
    // Null for an ID the table does not hold (0 included). A script kept stored is made again
    // first, so that the caller finds it as it was (see compact); should that fail (memory),
    // the entry is given without its script and keeps its stored form.
    ScriptEntry* find(UInt32 id);
    // The entry as it stands, a script kept stored not made again: for what needs no script
    // (whether the ID is held, its kind, its flags).
    const ScriptEntry* peek(UInt32 id) const;

    // Compiled scripts at rest. A compiled script's tree (a node for nearly every word of its
    // source) takes several times the room of its stored form; while the host only edits or
    // shows the script, nothing reads it. compact keeps the script of `id` in its stored form
    // when that cannot be told from the script kept: nothing outside the entry holds its
    // objects or nodes (no run or pause pins the ID, no value, handler, script object,
    // debugger or coverage table shares its program or object, and it has no parent, library
    // or use statement that making it again would copy or bind anew). find makes it again
    // when any call needs it.
    // Answers whether the script is kept stored now.
    bool compact(UInt32 id);
    // Puts the entry under an existing ID; false when the table does not hold it.
    bool replace(UInt32 id, ScriptEntry entry);
    bool remove(UInt32 id);

    // A run in progress pins the IDs it uses, for as long as it lasts (see Pin). Removing or
    // replacing the entry of a pinned ID takes effect for the ID at once (it is gone, or stands
    // for the new entry), while the entry it held is kept until the last pin goes: a call made
    // while the run has let go of the instance frees nothing the run uses.
    void pin(UInt32 id);
    void unpin(UInt32 id);

    class Pin {
    public:
        Pin(ScriptIDTable& table, UInt32 id) : table_(table), id_(id) { table_.pin(id_); }
        ~Pin() { table_.unpin(id_); }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;

    private:
        ScriptIDTable& table_;
        UInt32 id_;
    };

private:
    struct Pinned {
        int count = 0;
        std::vector<ScriptEntry> kept;  // entries removed or replaced while pinned
    };
    // Keeps the entry aside when its ID is pinned.
    void retire(UInt32 id, ScriptEntry& entry);

    // What compact asks of a script before it stores it.
    static bool HeldByEntryAlone(const ScriptEntry& entry);

    Storage* storage_;
    std::map<UInt32, ScriptEntry> entries_;
    std::map<UInt32, Pinned> pins_;
    UInt32 next_ = 1;
};

}  // namespace AppleScript
