/*
 * Turns a script object and what it holds into a flat table of numbered objects and back, so that
 * shared and circular links survive. Writing first discovers objects breadth first, numbering each
 * by its address, then puts out the programs, the objects' kinds, the script headers, the
 * contents, the root's number and any waiting initial values. Reading takes the same sections in
 * the same order: it makes all objects empty, fills them, then checks how they hang together. The
 * two halves must agree field for field, and the traits the writer answers must reach the reader,
 * since they say which optional parts are there.
 */
#include "engine/StorageObjects.h"

#include "CarbonCore/MacErrors.h"
#include "engine/StorageTree.h"
#include "engine/UnicodeText.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace AppleScript {

namespace {

// These numbers are stored as bytes, so changing one changes what stored data means. They begin at
// 1, which lets the reader refuse a zero byte; a kind added at the end needs kLastObjectKind moved
// with it.
enum class ObjectKind : uint8_t { List = 1, Record, Script, Variable, Reference, Handler, Date };
constexpr uint8_t kLastObjectKind = uint8_t(ObjectKind::Date);

// The first byte of each stored value, so the order here is part of the format. Lists, records,
// scripts, handlers, references and dates share kTagObject, because the object's own kind already
// stands in the table.
enum ValueTag : uint8_t {
    kTagNothing,
    kTagInteger,
    kTagReal,
    kTagBoolean,
    kTagText,
    kTagClass,
    kTagConstant,
    kTagMissingValue,
    kTagAlias,
    kTagFile,
    kTagPosixFile,
    kTagData,
    kTagObject,
};

// The highest form readContents accepts from a stored byte; a form declared after Application
// would be refused until this moves.
constexpr uint8_t kLastKeyForm = uint8_t(KeyForm::Application);

// ---- writing

class GraphWriter {
public:
    explicit GraphWriter(bool runOnly) : runOnly_(runOnly) {}

    // Discovery must be over before the first byte goes out: the programs come first in the
    // output, and only then is it known which there are and whether any handler is foreign. The
    // root's program and the root itself are registered first, so both get number 0.
    GraphTraits write(StorageWriter& out, const ScriptPtr& root)
    {
        programIndex(root->program());
        const size_t rootId = discover(Value::Script(root), 1);
        // The table serves as its own work queue: children are appended behind the current entry
        // and visited later. A list that holds itself ends the walk, because add finds its address
        // already numbered and appends nothing.
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry entry = entries_[i];  // a copy: discovering grows the table
            forEachChild(entry, [&](const Value& value) { discover(value, entry.depth + 1); },
                [&](const VariablePtr& variable) { discoverVariable(variable, entry.depth + 1); });
        }

        // Writing a program also yields the numbers of its nodes, in nodeIndex_[i]. Headers and
        // contents name bodies and handler definitions by those numbers, so the programs have to
        // come before them. Source goes in only when the script is not run-only and the check of
        // the tree allows it.
        out.unsignedNumber(programs_.size());
        nodeIndex_.resize(programs_.size());
        for (size_t i = 0; i < programs_.size(); ++i) {
            const Program& program = *programs_[i];
            const bool sourceCoversTree = CheckStorableTree(program);
            WriteProgram(out, program, !runOnly_ && sourceCoversTree, nodeIndex_[i]);
        }

        // Kinds, then script headers, then contents: the reader needs all kinds before it can
        // check a link, and all headers before it can make the scripts that the contents refer to.
        out.unsignedNumber(entries_.size());
        std::unordered_set<const Variable*> properties;
        for (const auto& entry : entries_)
            out.byte(uint8_t(entry.kind));
        for (const auto& entry : entries_)
            if (entry.kind == ObjectKind::Script)
                writeScriptHeader(out, *entry.value.script(), properties);
        for (const auto& entry : entries_)
            writeContents(out, entry);
        out.unsignedNumber(rootId);
        return {foreignHandlers_, writeWaitingValues(out)};
    }

private:
    // One object of the table; its position in entries_ is its stored number. Variables are not
    // values, so they use the second pointer. The root has depth 1 and a child one more than the
    // entry that first led to it.
    struct Entry {
        ObjectKind kind;
        Value value;          // every kind but variables
        VariablePtr variable;
        int depth;
    };

    // Visits the links that keep an object alive. These must cover each object writeContents names
    // by number, or the number would not exist, and must match the strongLinks the reader
    // collects, or its reachability check would refuse the result. A script's enclosing script and
    // a handler's owner are left out on purpose, being weak.
    template <typename OnValue, typename OnVariable>
    static void forEachChild(const Entry& entry, OnValue onValue, OnVariable onVariable)
    {
        switch (entry.kind) {
        case ObjectKind::List:
            for (const auto& item : entry.value.list()->items)
                onValue(item);
            break;
        case ObjectKind::Record:
            for (const auto& field : entry.value.record()->fields)
                onValue(field.value);
            break;
        case ObjectKind::Script: {
            const ScriptObject& script = *entry.value.script();
            for (const auto& property : script.properties())
                onVariable(property.second);
            for (const auto& variable : script.runVariables)
                onVariable(variable.second);
            onValue(script.parent);
            break;
        }
        case ObjectKind::Variable:
            onValue(entry.variable->value);
            break;
        case ObjectKind::Reference: {
            const ReferenceData& reference = *entry.value.reference();
            onValue(reference.container);
            onValue(reference.key);
            onValue(reference.rangeEnd);
            if (reference.variable)
                onVariable(reference.variable);
            break;
        }
        case ObjectKind::Handler:
        case ObjectKind::Date:
            break;
        }
    }

    // The address of the shared object behind a value, or null for values written in place. Two
    // variables holding the same list give one address, so the list is stored once and is still
    // shared after loading.
    static const void* identity(const Value& value)
    {
        switch (value.kind()) {
        case ValueKind::List: return value.list().get();
        case ValueKind::Record: return value.record().get();
        case ValueKind::Script: return value.script().get();
        case ValueKind::Handler: return value.handler().get();
        case ValueKind::Reference: return value.reference().get();
        case ValueKind::Date: return value.dateObject().get();
        default: return nullptr;
        }
    }

    // Called only for values that have an identity, which leaves Date as the one kind the default
    // can mean.
    static ObjectKind objectKind(ValueKind kind)
    {
        switch (kind) {
        case ValueKind::List: return ObjectKind::List;
        case ValueKind::Record: return ObjectKind::Record;
        case ValueKind::Script: return ObjectKind::Script;
        case ValueKind::Handler: return ObjectKind::Handler;
        case ValueKind::Reference: return ObjectKind::Reference;
        default: return ObjectKind::Date;
        }
    }

    // Numbers an object once and answers the same number whenever it is met again. Because
    // discovery is breadth first, the first meeting is also the nearest to the root, so the depth
    // tested here is the shortest one, as in the reader's checkReachability.
    size_t add(const void* key, Entry entry)
    {
        if (auto it = ids_.find(key); it != ids_.end())
            return it->second;
        if (entry.depth > kMaxStoredValueDepth)
            FailStorage(errOSADataBlockTooLarge);
        // The programs a script needs are registered with it, as they are written before any
        // object. A single handler from another program sets foreignHandlers_, which makes
        // writeContents put a program number before each handler of every script, native ones
        // included.
        if (entry.kind == ObjectKind::Script) {
            const ScriptObject& script = *entry.value.script();
            programIndex(script.program());
            for (const auto& [name, definition] : script.handlers()) {
                const auto& program = script.handlerProgram(definition);
                if (program != script.program()) {
                    programIndex(program);
                    foreignHandlers_ = true;
                }
            }
        }
        if (entry.kind == ObjectKind::Handler)
            programIndex(entry.value.handler()->program);
        entries_.push_back(std::move(entry));
        ids_.emplace(key, entries_.size() - 1);
        return entries_.size() - 1;
    }

    // Answers SIZE_MAX for a value without identity, which needs no entry because writeValue puts
    // it in place.
    size_t discover(const Value& value, int depth)
    {
        const void* key = identity(value);
        if (!key)
            return SIZE_MAX;
        return add(key, Entry{objectKind(value.kind()), value, nullptr, depth});
    }

    size_t discoverVariable(const VariablePtr& variable, int depth)
    {
        return add(variable.get(), Entry{ObjectKind::Variable, Value(), variable, depth});
    }

    size_t idOf(const void* key) const
    {
        auto it = ids_.find(key);
        return it == ids_.end() ? SIZE_MAX : it->second;
    }

    // Weak links (a script's enclosing script, a handler's owner) are kept only when the
    // object is stored anyway; otherwise nothing would hold it after loading.
    void writeWeakLink(StorageWriter& out, const void* key) const
    {
        // Stored as the number plus one, so that 0 can mean no link: object 0 is written as 1, and
        // optionalLink undoes this. An object that discovery did not reach by a strong link counts
        // as no link.
        const size_t id = key ? idOf(key) : SIZE_MAX;
        out.unsignedNumber(id == SIZE_MAX ? 0 : id + 1);
    }

    // Programs are numbered in the order they are first met. The size passed to emplace is the
    // next free number, used only if the program is new; the vector must then grow at once to keep
    // the two in step. A program without a root cannot be stored.
    size_t programIndex(const std::shared_ptr<const Program>& program)
    {
        if (!program || !program->root)
            FailCorrupt();
        auto [it, added] = programIds_.emplace(program.get(), programs_.size());
        if (added)
            programs_.push_back(program);
        return it->second;
    }

    // Usable only after the programs are written, which fills the maps. A node that does not
    // belong to the given program, or got no number there, ends the write.
    size_t nodeIndex(size_t program, const Node* node) const
    {
        auto it = nodeIndex_[program].find(node);
        if (it == nodeIndex_[program].end())
            FailCorrupt();
        return it->second;
    }

    // Holds what the reader needs to construct the ScriptObject: name, program, body, enclosing
    // script and property names. The remaining parts follow in writeContents, since they may refer
    // to objects that do not exist yet at that point of a load.
    void writeScriptHeader(StorageWriter& out, const ScriptObject& script, std::unordered_set<const Variable*>& properties)
    {
        const size_t program = programIds_.at(script.program().get());
        out.text(script.name());
        out.unsignedNumber(program);
        out.unsignedNumber(nodeIndex(program, script.body()));
        writeWeakLink(out, script.enclosing().get());
        out.unsignedNumber(script.properties().size());
        for (const auto& [name, variable] : script.properties()) {
            // A variable is the property of one script only; loading makes it so.
            if (!properties.insert(variable.get()).second)
                FailCorrupt();
            out.text(name);
            out.unsignedNumber(idOf(variable.get()));
        }
    }

    // The waiting initial values of the stored scripts, by object and property name; nothing
    // at all when none waits. Answers whether it wrote them.
    bool writeWaitingValues(StorageWriter& out) const
    {
        // Filtered into a list first, because the count of scripts goes out ahead of them and
        // scripts with nothing left waiting must not be counted.
        std::vector<std::pair<size_t, std::vector<const Node*>>> waiting;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].kind != ObjectKind::Script)
                continue;
            const ScriptObject& script = *entries_[i].value.script();
            std::vector<const Node*> statements;
            // A property given a value meanwhile (by its host) no longer waits.
            for (const Node* statement : script.waitingInitialValues) {
                // The parent is kept in script.parent rather than looked up as a property, so its
                // statement stays without that test. Of three waiting properties of which the host
                // has set two, one is written.
                const VariablePtr property = script.ownProperty(statement->name);
                if (EqualFolded(statement->name, u"parent") || (property && !property->defined))
                    statements.push_back(statement);
            }
            // A script left with no statements is skipped, since the reader refuses a count of
            // zero.
            if (!statements.empty())
                waiting.emplace_back(i, std::move(statements));
        }
        if (waiting.empty())
            return false;
        out.unsignedNumber(waiting.size());
        for (const auto& [index, statements] : waiting) {
            out.unsignedNumber(index);
            out.unsignedNumber(statements.size());
            for (const Node* statement : statements)
                out.text(statement->name);
        }
        return true;
    }

    // Writes no kind and no number, as both are known from the table. The order of fields in each
    // case is what readContents expects, so a change here needs the same change there.
    void writeContents(StorageWriter& out, const Entry& entry)
    {
        switch (entry.kind) {
        case ObjectKind::List: {
            const auto& items = entry.value.list()->items;
            out.unsignedNumber(items.size());
            for (const auto& item : items)
                writeValue(out, item);
            break;
        }
        case ObjectKind::Record: {
            const auto& fields = entry.value.record()->fields;
            out.unsignedNumber(fields.size());
            for (const auto& field : fields) {
                out.text(field.label);
                writeValue(out, field.value);
            }
            break;
        }
        case ObjectKind::Script: {
            const ScriptObject& script = *entry.value.script();
            out.unsignedNumber(script.handlers().size());
            for (const auto& [name, definition] : script.handlers()) {
                out.text(name);
                // Handlers copied in from another script name the program they live in.
                const size_t program = programIds_.at(script.handlerProgram(definition).get());
                // The number is written for all handlers or for none, as the reader has only the
                // one flag to go by.
                if (foreignHandlers_)
                    out.unsignedNumber(program);
                out.unsignedNumber(nodeIndex(program, definition));
            }
            writeValue(out, script.parent);
            out.unsignedNumber(script.globals.size());
            for (const auto& name : script.globals)
                out.text(name);
            out.unsignedNumber(script.runVariables.size());
            for (const auto& [name, variable] : script.runVariables) {
                out.text(name);
                out.unsignedNumber(idOf(variable.get()));
            }
            break;
        }
        case ObjectKind::Variable:
            // Whether the variable is defined is stored apart from its value: an undefined one
            // still has its value written after the flag.
            out.byte(entry.variable->defined ? 1 : 0);
            writeValue(out, entry.variable->value);
            break;
        case ObjectKind::Reference: {
            const ReferenceData& reference = *entry.value.reference();
            out.word32(reference.elementClass);
            out.byte(uint8_t(reference.form));
            writeValue(out, reference.container);
            writeValue(out, reference.key);
            writeValue(out, reference.rangeEnd);
            // The same plus-one form as a weak link, but this link is strong: forEachChild has
            // visited the variable, so its number exists.
            out.unsignedNumber(reference.variable ? idOf(reference.variable.get()) + 1 : 0);
            break;
        }
        case ObjectKind::Handler: {
            const HandlerData& handler = *entry.value.handler();
            const size_t program = programIds_.at(handler.program.get());
            out.text(handler.name);
            out.unsignedNumber(program);
            out.unsignedNumber(nodeIndex(program, handler.definition));
            writeWeakLink(out, handler.owner.lock().get());
            break;
        }
        case ObjectKind::Date:
            out.signedNumber(entry.value.date());
            break;
        }
    }

    // Puts simple values in place and names shared objects by their number. Taking the number
    // instead of descending is what keeps circular structures finite here.
    void writeValue(StorageWriter& out, const Value& value) const
    {
        switch (value.kind()) {
        case ValueKind::Nothing:
            out.byte(kTagNothing);
            return;
        case ValueKind::Integer:
            out.byte(kTagInteger);
            out.signedNumber(value.integer());
            return;
        case ValueKind::Real:
            out.byte(kTagReal);
            out.real(value.real());
            return;
        case ValueKind::Boolean:
            out.byte(kTagBoolean);
            out.byte(value.boolean() ? 1 : 0);
            return;
        case ValueKind::Text:
            out.byte(kTagText);
            out.text(value.text());
            return;
        case ValueKind::Class:
            out.byte(kTagClass);
            out.word32(value.classCode());
            return;
        case ValueKind::Constant:
            out.byte(kTagConstant);
            out.word32(value.constantCode());
            return;
        case ValueKind::MissingValue:
            out.byte(kTagMissingValue);
            return;
        case ValueKind::Alias:
        case ValueKind::File:
        case ValueKind::PosixFile:
            // The three file forms store the same thing, a path, and differ in the tag alone.
            out.byte(value.kind() == ValueKind::Alias ? kTagAlias : value.kind() == ValueKind::File ? kTagFile : kTagPosixFile);
            out.text(value.file().path);
            return;
        case ValueKind::Data:
            out.byte(kTagData);
            out.word32(value.data().type);
            out.raw(value.data().bytes);
            return;
        case ValueKind::List:
        case ValueKind::Record:
        case ValueKind::Script:
        case ValueKind::Handler:
        case ValueKind::Reference:
        case ValueKind::Date:
            out.byte(kTagObject);
            // The number is there because each value written by writeContents was also offered to
            // discover by forEachChild.
            out.unsignedNumber(idOf(identity(value)));
            return;
        }
        FailCorrupt();
    }

    bool runOnly_;
    bool foreignHandlers_ = false;
    // The position of an entry is its object's number, so nothing may be removed or reordered.
    // Entries also hold on to the objects, which keeps the addresses used as keys in ids_ from
    // being reused during the write.
    std::vector<Entry> entries_;
    std::unordered_map<const void*, size_t> ids_;
    std::vector<std::shared_ptr<const Program>> programs_;
    std::unordered_map<const Program*, size_t> programIds_;
    // Indexed by program number, then by node; filled while the programs are written and looked up
    // through nodeIndex.
    std::vector<std::unordered_map<const Node*, size_t>> nodeIndex_;
};

// ---- reading

struct ScriptHeader {
    std::u16string name;
    size_t program = 0;
    // Points into the tree of the program numbered above, which must outlive it.
    const Node* body = nullptr;
    size_t enclosing = 0;  // index + 1, 0 for none
    // Each property's name with the plain index of its variable's slot, not the plus-one form used
    // for enclosing.
    std::vector<std::pair<std::u16string, size_t>> properties;
};

// An object during the load. The reference and handler pointers lead to the same objects that
// value wraps, so readContents can fill them in after other objects have already taken a link to
// them.
struct Slot {
    ObjectKind kind;
    Value value;  // lists, records, scripts, references, handlers and dates
    VariablePtr variable;
    std::shared_ptr<ReferenceData> reference;
    std::shared_ptr<HandlerData> handler;
    // Weak links, to an enclosing script or a handler's owner, are not recorded here, so they do
    // not make an object count as held.
    std::vector<size_t> strongLinks;  // what this object holds, for the reachability check
    std::vector<size_t> referenceLinks;  // references among those, for the cycle check
};

// Serves for one load: construct it, call read once, and let it go. If read throws, the destructor
// empties whatever was made, as the objects may form circles that reference counts alone would not
// free.
class GraphReader {
public:
    // The traits must be those the writer answered. With foreignHandlers wrongly unset, for
    // instance, a handler's program number would be taken for its node number and the fields after
    // it would shift.
    GraphReader(StorageReader& in, bool runOnly, GraphTraits traits)
        : in_(in), runOnly_(runOnly), foreignHandlers_(traits.foreignHandlers), waitingValues_(traits.waitingValues)
    {
    }

    ~GraphReader()
    {
        if (!done_)
            dismantle();
    }

    // Waiting values are read last because their checks ask whether a property is defined, which
    // is known only once the contents are in. The two checks before them read nothing from the
    // input; they work on the links gathered along the way.
    LoadedGraph read()
    {
        readPrograms();
        readObjects();
        const size_t root = in_.index(slots_.size());
        if (slots_[root].kind != ObjectKind::Script)
            FailCorrupt();
        checkReachability(root);
        checkReferenceChains();
        if (waitingValues_)
            readWaitingValues();

        LoadedGraph graph;
        graph.root = slots_[root].value.script();
        const size_t program = headers_.at(root).program;
        graph.program = programs_[program].program;
        graph.hasSource = programs_[program].hasSource;
        // Gives the caller the scripts, lists, records and variables of the load one by one;
        // references, handlers and dates are reachable only through the objects that hold them.
        for (const auto& slot : slots_) {
            switch (slot.kind) {
            case ObjectKind::Script: graph.scripts.push_back(slot.value.script()); break;
            case ObjectKind::List: graph.lists.push_back(slot.value.list()); break;
            case ObjectKind::Record: graph.records.push_back(slot.value.record()); break;
            case ObjectKind::Variable: graph.variables.push_back(slot.variable); break;
            default: break;
            }
        }
        // Set only when nothing more can fail, so that an exception while the result is being
        // filled still has the objects emptied.
        done_ = true;
        return graph;
    }

private:
    void readPrograms()
    {
        // There must be at least one program, as the root script needs one. In a run-only load, a
        // program that carries source is refused.
        const size_t count = in_.count();
        if (count == 0)
            FailCorrupt();
        for (size_t i = 0; i < count; ++i) {
            programs_.push_back(ReadProgram(in_));
            if (runOnly_ && programs_.back().hasSource)
                FailCorrupt();
        }
    }

    // Reads a node number and answers the node, checking its kind here so that callers can rely on
    // having a block or a handler definition. A number within range may still name no node, hence
    // the null test.
    const Node* node(size_t program, NodeKind kind)
    {
        const StoredProgram& stored = programs_[program];
        const Node* found = stored.namedNode(in_.index(stored.nodeCount));
        if (!found || found->kind != kind)
            FailCorrupt();
        return found;
    }

    // A required link to an object of one kind. It needs the whole table of kinds, so it cannot be
    // used before readObjects has read them.
    size_t objectIndex(ObjectKind kind)
    {
        const size_t index = in_.index(slots_.size());
        if (slots_[index].kind != kind)
            FailCorrupt();
        return index;
    }

    // An optional link: 0 for none, else the index + 1 of an object of the kind.
    size_t optionalLink(ObjectKind kind)
    {
        const uint64_t link = in_.unsignedNumber();
        if (link == 0)
            return 0;
        // The link is compared before one is taken off: with three objects, 3 names the last one
        // and 4 is refused.
        if (link > slots_.size() || slots_[size_t(link - 1)].kind != kind)
            FailCorrupt();
        return size_t(link);
    }

    void readObjects()
    {
        // Each object takes at least its kind byte and a byte of contents.
        const size_t count = in_.count(2);
        // The table gets its full size here and does not grow later, so references to slots taken
        // while reading contents stay valid.
        slots_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t kind = in_.byte();
            if (kind == 0 || kind > kLastObjectKind)
                FailCorrupt();
            slots_.push_back(Slot{ObjectKind(kind), {}, nullptr, nullptr, nullptr, {}, {}});
        }
        // Three passes: headers once all kinds are known, then empty objects, then contents. A
        // content may therefore link to an object further down the table, or to its own.
        for (size_t i = 0; i < count; ++i)
            if (slots_[i].kind == ObjectKind::Script)
                readScriptHeader(i);
        makeObjects();
        for (size_t i = 0; i < count; ++i)
            readContents(i);
    }

    void readScriptHeader(size_t index);
    void makeObjects();
    void makeScript(size_t index, std::vector<uint8_t>& state);
    void readContents(size_t index);
    void readWaitingValues();
    Value readValue(size_t owner);
    void checkReachability(size_t root);
    void checkReferenceChains();
    void dismantle();

    StorageReader& in_;
    bool runOnly_;
    bool foreignHandlers_;
    bool waitingValues_;
    bool done_ = false;
    std::vector<StoredProgram> programs_;
    std::vector<Slot> slots_;
    std::unordered_map<size_t, ScriptHeader> headers_;
};

void GraphReader::readScriptHeader(size_t index)
{
    ScriptHeader header;
    header.name = in_.text();
    header.program = in_.index(programs_.size());
    header.body = node(header.program, NodeKind::Block);
    header.enclosing = optionalLink(ObjectKind::Script);
    // A property takes at least two bytes, one for the length of its name and one for the
    // variable's index.
    const size_t count = in_.count(2);
    for (size_t i = 0; i < count; ++i) {
        auto name = in_.text();
        const size_t variable = objectIndex(ObjectKind::Variable);
        header.properties.emplace_back(std::move(name), variable);
        // A script holds its properties' variables, so these links count for reachability. The
        // links to its parent and run variables are added later, in readContents.
        slots_[index].strongLinks.push_back(variable);
    }
    headers_.emplace(index, std::move(header));
}

// Makes each object without contents, so that a link read later finds its target whatever the
// order. A list that contains itself simply receives its own value as an item.
void GraphReader::makeObjects()
{
    std::vector<uint8_t> scriptState(slots_.size(), 0);  // 0 to make, 1 being made, 2 made
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        switch (slot.kind) {
        case ObjectKind::List:
            slot.value = Value::List();
            break;
        case ObjectKind::Record:
            slot.value = Value::Record(std::make_shared<RecordData>());
            break;
        case ObjectKind::Script:
            makeScript(i, scriptState);
            break;
        case ObjectKind::Reference:
            slot.reference = std::make_shared<ReferenceData>();
            slot.value = Value::Reference(slot.reference);
            break;
        case ObjectKind::Handler:
            slot.handler = std::make_shared<HandlerData>();
            slot.value = Value::Handler(slot.handler);
            break;
        case ObjectKind::Date:
            // The 0 only holds the place until readContents sets the stored date.
            slot.value = Value::Date(0);
            break;
        case ObjectKind::Variable:
            break;  // after the scripts, which make their properties' variables
        }
    }
    // Variables that are no script's property get made here. Those that are one already have the
    // variable addProperty created, and must keep it, or the script and the table would hold
    // different ones.
    for (auto& slot : slots_)
        if (slot.kind == ObjectKind::Variable && !slot.variable)
            slot.variable = std::make_shared<Variable>();
}

// A script object is made after the script that encloses it; the chain of enclosing scripts
// is followed without recursion and must not loop.
void GraphReader::makeScript(size_t index, std::vector<uint8_t>& state)
{
    // If C lies in B and B in A, a call for C collects C, B, A and then makes them from the back:
    // A, B, C. Later calls for A or B find state 2 and do nothing. The walk outwards also stops at
    // a script made earlier.
    std::vector<size_t> chain;
    for (size_t at = index; state[at] == 0;) {
        state[at] = 1;
        chain.push_back(at);
        const size_t enclosing = headers_.at(at).enclosing;
        if (enclosing == 0)
            break;
        at = enclosing - 1;
        // Meeting a script that is still being made means the chain has come back to itself, so no
        // order of making could satisfy it.
        if (state[at] == 1)
            FailCorrupt();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ScriptHeader& header = headers_.at(*it);
        ScriptPtr enclosing = header.enclosing ? slots_[header.enclosing - 1].value.script() : nullptr;
        auto script = std::make_shared<ScriptObject>(header.name, programs_[header.program].program, header.body, enclosing);
        for (const auto& [name, variable] : header.properties) {
            // Refuses a name the script already has and a variable that another property has
            // claimed, which upholds the rule that writeScriptHeader keeps on its side.
            if (script->ownProperty(name) || slots_[variable].variable)
                FailCorrupt();
            slots_[variable].variable = script->addProperty(name, Value());
        }
        slots_[*it].value = Value::Script(script);
        state[*it] = 2;
    }
}

// Reads one value for the object at owner. Links to other objects are noted in that owner's slot
// as they are read, which is where the later checks get them, so passing the wrong index would
// falsify those checks.
Value GraphReader::readValue(size_t owner)
{
    switch (in_.byte()) {
    case kTagNothing:
        return Value();
    case kTagInteger:
        // The encoding could carry 64 bits, but a number outside the signed 32-bit range is
        // refused rather than cut short.
        return Value::Integer(in_.signed32());
    case kTagReal:
        return Value::Real(in_.real());
    case kTagBoolean:
        return Value::Boolean(in_.flag());
    case kTagText:
        return Value::Text(in_.text());
    case kTagClass:
        return Value::Class(in_.word32());
    case kTagConstant:
        return Value::Constant(in_.word32());
    case kTagMissingValue:
        return Value::Missing();
    case kTagAlias:
        return Value::File(FileForm::Alias, in_.text());
    case kTagFile:
        return Value::File(FileForm::File, in_.text());
    case kTagPosixFile:
        return Value::File(FileForm::PosixFile, in_.text());
    case kTagData: {
        const FourCharCode type = in_.word32();
        return Value::Data(type, in_.raw());
    }
    case kTagObject: {
        const size_t index = in_.index(slots_.size());
        const Slot& target = slots_[index];
        // A variable is no value and has no Value in its slot; it is linked through objectIndex or
        // optionalLink instead.
        if (target.kind == ObjectKind::Variable)
            FailCorrupt();
        slots_[owner].strongLinks.push_back(index);
        // Only a direct link from one reference to another is noted for the cycle check; a
        // reference met by way of a list or variable is not.
        if (slots_[owner].kind == ObjectKind::Reference && target.kind == ObjectKind::Reference)
            slots_[owner].referenceLinks.push_back(index);
        // The target may still be empty here if its contents come later in the table.
        return target.value;
    }
    default:
        FailCorrupt();
    }
}

// Fills one object made by makeObjects, taking fields in the order writeContents put them out.
// Counts are checked against the bytes left, with two bytes as the least for entries made of a
// name and something more.
void GraphReader::readContents(size_t index)
{
    Slot& slot = slots_[index];
    switch (slot.kind) {
    case ObjectKind::List: {
        const size_t count = in_.count();
        auto& items = slot.value.list()->items;
        for (size_t i = 0; i < count; ++i)
            items.push_back(readValue(index));
        break;
    }
    case ObjectKind::Record: {
        const size_t count = in_.count(2);
        auto& fields = slot.value.record()->fields;
        for (size_t i = 0; i < count; ++i) {
            auto label = in_.text();
            fields.push_back({std::move(label), readValue(index)});
        }
        break;
    }
    case ObjectKind::Script: {
        const ScriptPtr script = slot.value.script();
        const size_t own = headers_.at(index).program;
        const size_t handlers = in_.count(2);
        for (size_t i = 0; i < handlers; ++i) {
            auto name = in_.text();
            // Without foreign handlers no program number is stored, and the definition is looked
            // up in the script's own program.
            const size_t program = foreignHandlers_ ? in_.index(programs_.size()) : own;
            const Node* definition = node(program, NodeKind::HandlerDefinition);
            if (script->ownHandler(name))
                FailCorrupt();
            script->addHandler(name, definition, programs_[program].program);
        }
        script->parent = readValue(index);
        const size_t globals = in_.count();
        for (size_t i = 0; i < globals; ++i)
            script->globals.insert(in_.text());
        const size_t variables = in_.count(2);
        for (size_t i = 0; i < variables; ++i) {
            auto name = in_.text();
            const size_t variable = objectIndex(ObjectKind::Variable);
            // Run variables are held strongly, like properties. One may also be the property of a
            // script, in which case the slot has the variable that script made.
            slots_[index].strongLinks.push_back(variable);
            if (!script->runVariables.emplace(std::move(name), slots_[variable].variable).second)
                FailCorrupt();
        }
        break;
    }
    case ObjectKind::Variable: {
        const bool defined = in_.flag();
        Value value = readValue(index);
        slot.variable->defined = defined;
        slot.variable->value = std::move(value);
        break;
    }
    case ObjectKind::Reference: {
        ReferenceData& reference = *slot.reference;
        reference.elementClass = in_.word32();
        const uint8_t form = in_.byte();
        // Tested as a plain byte before the conversion, so that no KeyForm outside the known ones
        // comes about.
        if (form > kLastKeyForm)
            FailCorrupt();
        reference.form = KeyForm(form);
        reference.container = readValue(index);
        reference.key = readValue(index);
        reference.rangeEnd = readValue(index);
        if (const size_t variable = optionalLink(ObjectKind::Variable)) {
            // optionalLink answers index plus one, so one is taken off for the slot.
            slots_[index].strongLinks.push_back(variable - 1);
            reference.variable = slots_[variable - 1].variable;
        }
        // A property reference names its property as text; the interpreter reads it so.
        if (reference.form == KeyForm::Property && reference.key.kind() != ValueKind::Text)
            FailCorrupt();
        break;
    }
    case ObjectKind::Handler: {
        HandlerData& handler = *slot.handler;
        handler.name = in_.text();
        const size_t program = in_.index(programs_.size());
        handler.program = programs_[program].program;
        handler.definition = node(program, NodeKind::HandlerDefinition);
        // The owner is a weak link and is not added to strongLinks: the script must be held by
        // something else in the graph.
        if (const size_t owner = optionalLink(ObjectKind::Script))
            handler.owner = slots_[owner - 1].value.script();
        break;
    }
    case ObjectKind::Date:
        slot.value.setDate(in_.signedNumber());
        break;
    }
}

// Every object must be held, directly or through others, by the top-level script (nothing
// else would keep it), no nearer than the depth limit.
void GraphReader::checkReachability(size_t root)
{
    // Depth 0 stands for not reached, so the root starts at 1. Going breadth first gives each
    // object its shortest distance: a list in a property of the root has depth 3, after the script
    // and the variable. An object reachable by a short and a long way is judged by the short one.
    std::vector<int> depth(slots_.size(), 0);
    std::deque<size_t> queue{root};
    depth[root] = 1;
    size_t reached = 1;
    while (!queue.empty()) {
        const size_t at = queue.front();
        queue.pop_front();
        for (size_t next : slots_[at].strongLinks) {
            if (depth[next])
                continue;
            depth[next] = depth[at] + 1;
            if (depth[next] > kMaxStoredValueDepth)
                FailCorrupt();
            ++reached;
            queue.push_back(next);
        }
    }
    // Anything not reached would be linked weakly at most, or only by other unreached objects.
    if (reached != slots_.size())
        FailCorrupt();
}

// References never change once made, so one never leads back to itself through references
// alone; a loop of them would send the interpreter round it for ever.
void GraphReader::checkReferenceChains()
{
    // A depth-first walk with its own stack, so a long chain of references takes no call depth.
    // Each step of the path holds a slot and the position of its next link to follow.
    std::vector<uint8_t> state(slots_.size(), 0);  // 0 unseen, 1 on the path, 2 done
    for (size_t start = 0; start < slots_.size(); ++start) {
        if (state[start] || slots_[start].referenceLinks.empty())
            continue;
        std::vector<std::pair<size_t, size_t>> path{{start, 0}};
        state[start] = 1;
        while (!path.empty()) {
            auto& [at, next] = path.back();
            if (next == slots_[at].referenceLinks.size()) {
                state[at] = 2;
                path.pop_back();
                continue;
            }
            // The position moves on before emplace_back below, which may relocate the path and
            // leave at and next dangling.
            const size_t target = slots_[at].referenceLinks[next++];
            // If reference 4 links to 7 and 7 back to 4, then 4 is still in state 1 when 7 is
            // looked at, and the load fails. A target in state 2 was fully followed before, so
            // sharing one reference between two others is fine.
            if (state[target] == 1)
                FailCorrupt();
            if (state[target] == 0) {
                state[target] = 1;
                path.emplace_back(target, 0);
            }
        }
    }
}

// Each waiting value names a property statement of its object's own body, once, whose property
// (unless it is the parent) holds no value yet.
void GraphReader::readWaitingValues()
{
    // Zero scripts is refused, because the writer then puts out no section at all and says so in
    // its traits.
    const size_t scripts = in_.count(2);
    if (scripts == 0)
        FailCorrupt();
    for (size_t i = 0; i < scripts; ++i) {
        const ScriptPtr& script = slots_[objectIndex(ObjectKind::Script)].value.script();
        // A list already filled means the same script appears twice in the section.
        if (!script->waitingInitialValues.empty())
            FailCorrupt();
        const size_t count = in_.count(1);
        if (count == 0)
            FailCorrupt();
        for (size_t j = 0; j < count; ++j) {
            const std::u16string name = in_.text();
            // Comparing statements, not names, also catches a repeated name that leads to the same
            // statement under another spelling.
            const Node* statement = script->propertyStatement(name);
            auto& waiting = script->waitingInitialValues;
            if (!statement || std::find(waiting.begin(), waiting.end(), statement) != waiting.end())
                FailCorrupt();
            // The parent needs no variable, so it skips the test and is not marked as waiting; its
            // statement still joins the list.
            if (!EqualFolded(name, u"parent")) {
                const VariablePtr property = script->ownProperty(name);
                if (!property || property->defined)
                    FailCorrupt();
                property->waiting = true;
            }
            waiting.push_back(statement);
        }
        // The object and those that enclose it: a run of any of them evaluates the values.
        for (ScriptPtr s = script; s && !s->initialValuesWait; s = s->enclosing())
            s->initialValuesWait = true;
    }
}

// After a failure the objects made so far may hold each other; empty them all so that
// nothing stays behind.
void GraphReader::dismantle()
{
    // Cuts the links between objects while the slots still hold the objects themselves, so
    // clearing one does not set off the release of a whole chain. Values taken out of variables
    // and references are gathered here and let go together at the end.
    ValueList released;
    for (auto& slot : slots_) {
        switch (slot.kind) {
        case ObjectKind::List:
            // The load may have failed before makeObjects ran, leaving slots whose value is still
            // nothing; the tests of kind and pointer allow for that.
            if (slot.value.kind() == ValueKind::List)
                slot.value.list()->items.clear();
            break;
        case ObjectKind::Record:
            if (slot.value.kind() == ValueKind::Record)
                slot.value.record()->fields.clear();
            break;
        case ObjectKind::Script:
            if (slot.value.kind() == ValueKind::Script)
                slot.value.script()->clear();
            break;
        case ObjectKind::Variable:
            if (slot.variable)
                released.push_back(std::exchange(slot.variable->value, Value()));
            break;
        case ObjectKind::Reference:
            if (slot.reference) {
                released.push_back(std::exchange(slot.reference->container, Value()));
                released.push_back(std::exchange(slot.reference->key, Value()));
                released.push_back(std::exchange(slot.reference->rangeEnd, Value()));
                slot.reference->variable.reset();
            }
            break;
        // Neither needs cutting: a handler's owner is a weak link, and a date links to nothing.
        case ObjectKind::Handler:
        case ObjectKind::Date:
            break;
        }
    }
}

}  // namespace

// Appends the graph to out and answers the traits, which are not part of these bytes: the caller
// has to keep them and hand them to ReadScriptGraph.
GraphTraits WriteScriptGraph(StorageWriter& out, const ScriptPtr& root, bool runOnly)
{
    return GraphWriter(runOnly).write(out, root);
}

// Damage is reported by throwing StorageFailure, after the half-made objects have been emptied. On
// success the input stands just behind the graph, and the reader leaves the objects as they are
// when it goes.
LoadedGraph ReadScriptGraph(StorageReader& in, bool runOnly, GraphTraits traits)
{
    return GraphReader(in, runOnly, traits).read();
}

}  // namespace AppleScript
