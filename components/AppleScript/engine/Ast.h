#pragma once
// The compiled form of a script: an owned tree in which every node carries the source range
// it came from. Statement ranges drive breakpoints, coverage and error marks; the printer
// re-emits source from the tree.
//
// One node type serves every construct; `kind` says which, and the comment on each kind gives
// the meaning of `name`, `op` and the children. Absent optional children are null.

#include "engine/NodeNames.h"
#include "engine/SourceRange.h"
#include "engine/Token.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace AppleScript {

enum class NodeKind : uint8_t {
    // ---- expressions
    IntegerLiteral,   // integer
    RealLiteral,      // real
    StringLiteral,    // text
    BooleanLiteral,   // op: 0 false, 1 true
    MissingValue,
    ClassName,        // code; name: the spelling to print
    ConstantName,     // code; name: the spelling to print
    RawData,          // «data TYPEHEX»: code = type, text = hex digits
    NamedConstant,    // pi, return, tab, linefeed, space, quote, days, hours, minutes, weeks: name
    Variable,         // name
    Me,
    It,
    AppleScriptObject,
    ListLiteral,      // children: items
    RecordLiteral,    // children: RecordField
    RecordField,      // name: label; children[0]: value
    Unary,            // op: UnaryOp; children[0]
    Binary,           // op: BinaryOp; name: spelling; children[0], children[1]
    Coerce,           // children[0] as children[1]
    PropertyRef,      // name: property (folded in text); children[0]: container or null; flags
    ElementIndex,     // code: class; children[0]: index; children[1]: container; name: class spelling
    ElementRange,     // code: class; children[0], children[1]: bounds; children[2]: container
    ElementEvery,     // code: class; children[0]: container; flags bit Plural: written "items of"
    ElementOrdinal,   // code: class; op: Ordinal; children[0]: container
    Insertion,        // op: 0 beginning, 1 end; children[0]: container
    HandlerCall,      // name; children[0]: target or null; children[1..]: arguments (positional)
    LabeledCall,      // name; children[0]: target or null; children[1..]: arguments;
                      // labels[i] is the label of children[i+1] ("" direct, "given:x" given);
                      // labels2[0]: "of", "in" or "" before the direct parameter
    ReferenceTo,      // a reference to children[0]
    ClassPrefixed,    // date "…", alias "…", file "…", POSIX file "…": code; children[0]
    CurrentDate,
    Command,          // name: count/get/run; children[0] (optional)

    // ---- statements
    Block,            // children: statements
    ExpressionStatement,  // children[0]
    Set,              // children[0] target, children[1] value
    Copy,             // children[0] value, children[1] target
    If,               // children: cond, block, [cond, block]…, [block for else]; op 1: one-line
    RepeatForever,    // children[0]: block
    RepeatTimes,      // children[0] count, children[1] block
    RepeatWhile,      // children[0] condition, children[1] block
    RepeatUntil,      // children[0] condition, children[1] block
    RepeatFromTo,     // name: variable; children: from, to, by (or null), block
    RepeatIn,         // name: variable; children[0]: list, children[1]: block
    ExitRepeat,
    Return,           // children[0] or null
    Try,              // children[0] body, children[1] handler block or null; labels: variable names
                      // for message, number, from, partial result, to ("" when absent); labels2,
                      // when present, the text of a literal written in a variable's place
    ErrorStatement,   // children: message, number, from, partial result, to (each may be null)
    Considering,      // op: 0 considering, 1 ignoring; labels: attributes; labels2: "but …" ones;
                      // children[0]: block
    Tell,             // children[0] target, children[1] block; op 1: one-line "tell x to …"
    Timeout,          // children[0] seconds, children[1] block
    Local,            // labels: names
    Global,           // labels: names
    Property,         // name; children[0]: initial value
    ScriptDefinition, // name; children[0]: block (the script's body)
    HandlerDefinition,// name; op 0 positional, 1 labeled; labels: parameter names (positional) or
                      // label/name pairs flattened ("" is the direct parameter, written after
                      // labels2[0]: "of", "in" or nothing); children[0]: block. When a
                      // positional parameter is a pattern ({a, b} or {name:n}), children[1+i]
                      // holds parameter i (a Variable or the pattern) and labels[i] its text; for a
                      // labeled one, children[1+pair] holds the pair's pattern or null.
                      // With flags Interleaved ("on fill:x withValue:y"): positional, name
                      // "fill:withValue:".
                      // With flags EventHandler (defined among an application's terms): name the
                      // command's spelling, code and integer its event class and ID, labels the
                      // parameters' spellings and names, labels2[1 + i] parameter i's «class abcd»
    Log,              // children[0]; without a child, op 1 "start log" or 2 "stop log"
    Continue,         // children[0]: a HandlerCall or LabeledCall
    CommentLine,      // text: a comment standing on its own line

    // ---- added later; kept at the end so that the earlier kinds keep their numbers
    Filter,           // children[0]: an element specifier, children[1]: the test; op 0 whose, 1 where

    // ---- talking to applications
    ApplicationRef,   // application "Name" / application id "…": op 0 by name, 1 by id; children[0]: the
                      // name or id. When the compiler found the application: text its bundle's path,
                      // code its signature, labels[0] its bundle identifier
    CurrentApplication,
    AppCommand,       // an Apple-event command: code the event class, integer the event ID; name its
                      // spelling; children[0] the direct parameter or null; children[1+i] the parameter
                      // whose keyword is labels[i] («class abcd») and spelling labels2[i]; op 1: a
                      // scripting addition's command; with flags UseTarget, text the library
                      // whose dictionary it comes from (empty: a used application's)
    AppProperty,      // a property term: code; name its spelling; children[0] the container or null
    RelativeElement,  // code: the class (0: an insertion location); op 0 before, 1 after; children[0]: the base
    Transaction,      // with transaction: children[0] the session or null, children[1] the block
    UsingTermsFrom,   // children[0] the application, children[1] the block

    // ---- use statements and script libraries
    UseStatement,     // op: UseKind; name: the property it binds ("" for none), flags bit NamedUse
                      // when written "use name : …"; children[0]: the application reference or
                      // the library (ScriptLibrary), null for AppleScript and scripting additions;
                      // children[1]: the version text or null
    ScriptLibrary,    // script "Name": children[0] the name (a string literal)
};

// What a use statement asks for.
enum class UseKind { AppleScript = 0, ScriptingAdditions = 1, Application = 2, Library = 3 };

enum class UnaryOp { Negate, Plus, Not };
enum class BinaryOp {
    Or, And,
    Equal, NotEqual,
    Less, LessEqual, Greater, GreaterEqual,
    Contains, NotContains, IsIn, IsNotIn, StartsWith, EndsWith,
    Concatenate,
    Add, Subtract,
    Multiply, Divide, Div, Mod,
    Power,
    // added later; kept at the end so that the earlier operators keep their numbers
    NotStartsWith, NotEndsWith,
};
enum class Ordinal { First, Second, Third, Fourth, Fifth, Sixth, Seventh, Eighth, Ninth, Tenth, Last, Middle, Some };

namespace NodeFlags {
constexpr uint32_t Possessive = 1;     // written x's y rather than y of x
constexpr uint32_t Plural = 2;         // written "items of" rather than "every item of"
constexpr uint32_t WrittenIn = 4;      // the container was introduced by "in"
constexpr uint32_t Parenthesized = 8;  // written between parentheses
constexpr uint32_t ById = 16;          // ElementIndex: "character id N", the key is a code point
constexpr uint32_t RawTerm = 32;       // written in the raw «…» form
constexpr uint32_t UniqueID = 64;      // ElementIndex of an application's class: "document id 3"
constexpr uint32_t Named = 128;        // ElementIndex of an application's class: "document named x"
constexpr uint32_t NamedUse = 256;     // UseStatement: written "use name : …"
constexpr uint32_t OfContainer = 512;  // ListLiteral of properties, then their container as last
                                       // child: {text returned, button returned} of the reply
constexpr uint32_t Interleaved = 1024; // HandlerDefinition, HandlerCall: written "name:a label:b"
constexpr uint32_t Each = 2048;        // Command count of an ElementEvery: written "count x each class"
constexpr uint32_t NumberOf = 4096;    // Command count: written "number of x"
constexpr uint32_t EventHandler = 8192; // HandlerDefinition named by an application's command (see below)
constexpr uint32_t UseTarget = 16384;  // AppCommand from the terms of a use statement: outside a
                                       // tell it goes to the used application, or to the library
                                       // that text names (see Parser::markUseTarget). AppProperty
                                       // and element kinds with no container: of the library
                                       // that text names (see Parser::markLibraryObject)
constexpr uint32_t DirectOf = 32768;   // AppCommand: its direct parameter written after "of", as
                                       // scripting additions' commands often are (ASCII number of c)
constexpr uint32_t FromTo = 65536;     // ElementRange: written "text from character 2 to character 4"
                                       // rather than with "thru"
}  // namespace NodeFlags

struct Node;

// Ends a node: one made on its own is freed, one made in its program's pool (NodePool) is only
// destroyed, its room going back with the pool. A node of a pool therefore stays in its program's
// tree: it is never moved into another program's.
struct NodeDelete {
    NodeDelete() = default;
    NodeDelete(std::default_delete<Node>) noexcept {}
    void operator()(Node* node) const noexcept;
};
using NodePtr = std::unique_ptr<Node, NodeDelete>;
static_assert(sizeof(NodePtr) == sizeof(Node*));

class NodePool;

// The children of a node, read like a vector of node pointers, in 16 bytes rather than a
// vector's 32: a script's tree has a list for every node, most of them empty or short. The
// list of a node of a pool keeps a short list's room in the same pool (a long one, such as a
// script body's, on the heap).
class NodeList {
public:
    using value_type = NodePtr;
    using size_type = size_t;
    using iterator = NodePtr*;
    using const_iterator = const NodePtr*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    NodeList() noexcept = default;
    // A list whose short rooms come from `pool` (null: from the heap).
    explicit NodeList(NodePool* pool) noexcept : word_(reinterpret_cast<uintptr_t>(pool)) {}
    NodeList(NodeList&& other) noexcept : word_(other.word_), size_(other.size_), capacity_(other.capacity_)
    {
        other.leaveEmpty();
    }
    // The list's own children go once the new ones are in: `other` may belong to one of them.
    NodeList& operator=(NodeList&& other) noexcept
    {
        if (this != &other) {
            const NodeList old(std::move(*this));
            word_ = other.word_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            other.leaveEmpty();
        }
        return *this;
    }
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    ~NodeList() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }

    NodePtr& operator[](size_t i) { return items()[i]; }
    const NodePtr& operator[](size_t i) const { return items()[i]; }
    NodePtr& front() { return items()[0]; }
    const NodePtr& front() const { return items()[0]; }
    NodePtr& back() { return items()[size_ - 1]; }
    const NodePtr& back() const { return items()[size_ - 1]; }

    iterator begin() { return items(); }
    iterator end() { return items() + size_; }
    const_iterator begin() const { return items(); }
    const_iterator end() const { return items() + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void push_back(NodePtr node)
    {
        if (size_ == capacity_)
            grow(capacity_ == 0 ? 1 : 2 * size_t(capacity_));
        new (items() + size_) NodePtr(std::move(node));
        ++size_;
    }
    void pop_back() { items()[--size_].~NodePtr(); }
    void reserve(size_t count)
    {
        if (count > capacity_)
            grow(count);
    }
    // Adds null children or ends the last ones.
    void resize(size_t count)
    {
        reserve(count);
        while (size_ < count)
            new (items() + size_++) NodePtr();
        while (size_ > count)
            pop_back();
    }
    void clear()
    {
        while (size_ > 0)
            pop_back();
    }

    // The pool that gives this list its short rooms; null for the heap.
    NodePool* pool() const;

private:
    // While the list has no room: the pool its rooms are to come from (or 0). Once it has: the
    // address of its items, with the lowest bit set when the room is in a pool, whose address
    // is then the word just before the items.
    uintptr_t word_ = 0;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;

    static constexpr uintptr_t kPooledRoom = 1;

    NodePtr* items() const { return capacity_ == 0 ? nullptr : reinterpret_cast<NodePtr*>(word_ & ~kPooledRoom); }
    void grow(size_t count);
    // Ends the items and frees a room on the heap (for the destructor).
    void release() noexcept;
    // What a list moved from is left as: empty, its rooms still to come from where they did.
    void leaveEmpty() noexcept
    {
        word_ = reinterpret_cast<uintptr_t>(pool());
        size_ = 0;
        capacity_ = 0;
    }
};

// The local variables of one handler or script body, numbered: a frame keeps its locals in
// this order, so that a variable is found by its number rather than by its name. Made by
// ResolveSlots once a tree is parsed or loaded; never stored.
struct ScopeLayout {
    // A name's index is its slot. The names as the tree writes them, in any letter case: views
    // of the names of the tree that holds the layout, which outlives it.
    std::vector<std::u16string_view> names;
    // For a handler's body: the slot of each of the handler's labels (-1 for a label that
    // names no variable, such as a parameter's label "given" or "of").
    std::vector<int32_t> parameterSlots;
    // For a positional handler's body: every parameter is a plain variable with its slot, so
    // that a call binds its arguments straight into those slots.
    bool plainParameters = false;

    // The slot of a name as written, or -1 when the body has no variable of that name.
    int32_t slotOf(std::u16string_view name) const;
};

struct Node {
    // A script's tree holds a node for nearly every word of it, all kept while the script is:
    // the small fields come first, side by side, so that hardly a byte goes to padding.
    NodeKind kind;  // one byte, and `pooled` the next
    bool pooled = false;  // made in a NodePool, which gives its room back (see NodeDelete)
    int16_t op = 0;  // a small number whose meaning the kind gives (see NodeKind)
    SourceRange range;
    int32_t integer = 0;
    uint32_t code = 0;
    uint32_t flags = 0;
    // Printing aids for statements: blank lines before, and a comment after, on the same line
    // (trailingComment).
    int blankLinesBefore = 0;
    // Set by ResolveSlots, never stored. Variable, RepeatFromTo and RepeatIn: the slot of the
    // variable in the layout `slotScope` of the body it belongs to.
    int32_t slot = -1;
    // A RealLiteral's value, or for the nodes ResolveSlots numbers, their layout: no node is of
    // both kinds, so the two share their room. Which one a node holds is set by its kind when
    // it is made.
    union {
        double real;
        // Set by ResolveSlots, never stored; one of the program's layouts (Program::layouts).
        // Variable, RepeatFromTo and RepeatIn: the layout their `slot` is in (while it is
        // null, `slot` is -1). A Block that is the body of a script or a handler: the layout
        // of its frame. One field serves both, as no node is of both kinds.
        const ScopeLayout* slotScope;
    };
    // The name and the text are among the names of its program (NodePool::name), shared with
    // the other nodes that write the same.
    NodeName name;
    NodeName text;
    NodeList children;

    // The labels, second labels and trailing comment, which few nodes have (see NodeKind).
    const std::vector<std::u16string>& labels() const { return extras_ ? extras_->labels : NoExtras().labels; }
    const std::vector<std::u16string>& labels2() const { return extras_ ? extras_->labels2 : NoExtras().labels2; }
    const std::u16string& trailingComment() const { return extras_ ? extras_->trailingComment : NoExtras().trailingComment; }
    std::vector<std::u16string>& editLabels() { return extras().labels; }
    std::vector<std::u16string>& editLabels2() { return extras().labels2; }
    void setTrailingComment(std::u16string comment)
    {
        if (extras_ || !comment.empty())
            extras().trailingComment = std::move(comment);
    }

    Node(NodeKind k, SourceRange r) : kind(k), range(r) { clearShared(); }
    // A node made in the pool, whose short lists of children go there too.
    Node(NodeKind k, SourceRange r, NodePool& pool) : kind(k), pooled(true), range(r), children(&pool) { clearShared(); }

    Node* child(size_t i) const { return i < children.size() ? children[i].get() : nullptr; }

private:
    // What only a few nodes fill in, in one block that the tens of thousands of other nodes go
    // without: one pointer rather than one for each field.
    struct Extras {
        std::vector<std::u16string> labels;
        std::vector<std::u16string> labels2;
        std::u16string trailingComment;
    };
    std::unique_ptr<Extras> extras_;

    static const Extras& NoExtras()
    {
        static const Extras none;
        return none;
    }
    Extras& extras()
    {
        if (!extras_)
            extras_ = std::make_unique<Extras>();
        return *extras_;
    }
    void clearShared()
    {
        if (kind == NodeKind::RealLiteral)
            real = 0;
        else
            slotScope = nullptr;
    }
};

// Ends one node whose children are gone already.
inline void EndChildlessNode(Node* node) noexcept
{
    const bool pooled = node->pooled;
    node->~Node();
    if (!pooled)
        ::operator delete(node);
}

// Ends a node and everything under it in a loop rather than a node's end calling its
// children's: a tree as deep as a long chain of operators would exhaust the stack.
void EndTree(Node* root) noexcept;

inline void NodeDelete::operator()(Node* node) const noexcept
{
    if (node->children.empty())
        EndChildlessNode(node);
    else
        EndTree(node);
}

// Room for the nodes of one program, made a block at a time: a loaded tree of a hundred
// thousand nodes costs a few dozen allocations rather than one for each node, and as few frees
// when it goes. A node's room is not used again before the pool goes.
// Both the parser and the reader of a stored tree make their nodes here.
class NodePool {
public:
    NodePool() = default;
    // The blocks move, and the nodes in them stay where they are; the pool moved from is empty.
    NodePool(NodePool&& other) noexcept
        : blocks_(std::move(other.blocks_)), blockSize_(std::exchange(other.blockSize_, 0)),
          used_(std::exchange(other.used_, 0)), lists_(std::move(other.lists_)),
          listNext_(std::exchange(other.listNext_, nullptr)), listLeft_(std::exchange(other.listLeft_, 0)),
          freeRooms_(std::exchange(other.freeRooms_, {})), names_(std::move(other.names_))
    {
        other.blocks_.clear();
        other.lists_.clear();
    }
    NodePool& operator=(NodePool&&) = delete;

    NodePtr make(NodeKind kind, SourceRange range)
    {
        if (used_ == blockSize_)
            addBlock();
        return NodePtr(new (&blocks_.back()[used_++]) Node(kind, range, *this));
    }

    // The program's name for `text`, for a node of this pool (see NodeName).
    NodeName name(std::u16string_view text) { return names_.intern(text); }

    // Lists of children up to this long are kept in the pool.
    static constexpr size_t kLongestPooledList = 16;

    // Room for a short list of children and the word before it (see NodeList): one a list
    // of the same size grew out of, else new room.
    void* listRoom(size_t bytes)
    {
        bytes = (bytes + kListAlignment - 1) & ~(kListAlignment - 1);
        if (const size_t words = bytes / kListAlignment; words < freeRooms_.size() && freeRooms_[words]) {
            void* room = freeRooms_[words];
            freeRooms_[words] = *static_cast<void**>(room);
            return room;
        }
        if (bytes > listLeft_) {
            lists_.push_back(std::make_unique_for_overwrite<std::byte[]>(kListBlockBytes));
            listNext_ = lists_.back().get();
            listLeft_ = kListBlockBytes;
        }
        void* room = listNext_;
        listNext_ += bytes;
        listLeft_ -= bytes;
        return room;
    }

    // The room a list grew out of, given by listRoom: kept for the next list of its size (a
    // list grows one room at a time as a parser adds children, and most lists are short).
    void giveBackListRoom(void* room, size_t bytes) noexcept
    {
        bytes = (bytes + kListAlignment - 1) & ~(kListAlignment - 1);
        const size_t words = bytes / kListAlignment;
        if (words >= freeRooms_.size())
            return;
        *static_cast<void**>(room) = freeRooms_[words];
        freeRooms_[words] = room;
    }

private:
    // The lists hold node pointers, and nothing wider.
    static constexpr size_t kListAlignment = alignof(NodePtr);
    static constexpr size_t kListBlockBytes = 16384;
    static_assert((kLongestPooledList + 1) * sizeof(NodePtr) <= kListBlockBytes);

    struct alignas(Node) Room {
        std::byte bytes[sizeof(Node)];
    };
    // Blocks grow from a few nodes to a few thousand, so that a small tree takes little room
    // and a large one few blocks.
    static constexpr size_t kFirstBlock = 32;
    static constexpr size_t kLargestBlock = 4096;

    void addBlock()
    {
        const size_t size = blocks_.empty() ? kFirstBlock : std::min(2 * blockSize_, kLargestBlock);
        blocks_.push_back(std::make_unique_for_overwrite<Room[]>(size));
        blockSize_ = size;
        used_ = 0;
    }

    std::vector<std::unique_ptr<Room[]>> blocks_;
    size_t blockSize_ = 0;
    size_t used_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> lists_;
    std::byte* listNext_ = nullptr;
    size_t listLeft_ = 0;
    // By size in words: rooms given back, each holding the next of its size in its first word.
    std::array<void*, kLongestPooledList + 2> freeRooms_{};
    NameTable names_;
};

inline NodePool* NodeList::pool() const
{
    if (capacity_ == 0)
        return reinterpret_cast<NodePool*>(word_);
    if (word_ & kPooledRoom)
        return *reinterpret_cast<NodePool* const*>(items() - 1);
    return nullptr;
}

inline void NodeList::grow(size_t count)
{
    if (count > UINT32_MAX)
        throw std::length_error("a node has too many children");
    NodePool* const from = pool();
    uintptr_t word = 0;
    if (from && count <= NodePool::kLongestPooledList) {
        // The pool's address, then the items.
        auto* room = static_cast<NodePool**>(from->listRoom((count + 1) * sizeof(NodePtr)));
        *room = from;
        word = reinterpret_cast<uintptr_t>(room + 1) | kPooledRoom;
    } else {
        word = reinterpret_cast<uintptr_t>(std::allocator<NodePtr>().allocate(count));
    }
    auto* moved = reinterpret_cast<NodePtr*>(word & ~kPooledRoom);
    NodePtr* old = items();
    for (uint32_t i = 0; i < size_; ++i) {
        new (moved + i) NodePtr(std::move(old[i]));
        old[i].~NodePtr();
    }
    // A room in the pool goes back to it, for another list.
    if (capacity_ != 0 && (word_ & kPooledRoom))
        from->giveBackListRoom(old - 1, (size_t(capacity_) + 1) * sizeof(NodePtr));
    else if (capacity_ != 0)
        std::allocator<NodePtr>().deallocate(old, capacity_);
    word_ = word;
    capacity_ = uint32_t(count);
}

inline void NodeList::release() noexcept
{
    clear();
    if (capacity_ != 0 && !(word_ & kPooledRoom))
        std::allocator<NodePtr>().deallocate(items(), capacity_);
}

// A compiled script: its source and the tree. Comments and blank lines ride on the statements
// (CommentLine nodes, trailingComment, blankLinesBefore) so that the printer can keep them.
// An application a script names by a literal: `application "TextPad"`, or with byID
// `application id "com.example.TextPad"`.
struct NamedApplication {
    std::u16string text;
    bool byID = false;

    bool operator==(const NamedApplication&) const = default;
};

struct Program {
    std::u16string source;
    // Room for the nodes of the tree, parsed or loaded; it outlives the tree, which is ended first.
    NodePool pool;
    NodePtr root;  // a Block
    // The layouts of the frames of the tree's script and handler bodies (ResolveSlots), which
    // its nodes point at: kept here rather than in the bodies' nodes, so that the tens of
    // thousands of other nodes carry no room for them.
    std::vector<std::unique_ptr<const ScopeLayout>> layouts;
    // The applications the tree names by a literal, each once, in the order they first
    // appear (ResolveSlots): the terms its values are shown in.
    std::vector<NamedApplication> applications;

    Program() = default;
    Program(Program&&) = default;
    Program& operator=(Program&&) = delete;  // would free a tree without counting it
    ~Program() { Ended.fetch_add(1, std::memory_order_relaxed); }

    // How many programs have gone, on any thread. Once a program has gone, another node may
    // be made where one of its nodes was: what is remembered by a node's address holds only
    // while this count stays the same.
    static inline std::atomic<uint64_t> Ended{0};
};

}  // namespace AppleScript
