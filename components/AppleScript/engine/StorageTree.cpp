#include "engine/StorageTree.h"

#include "CarbonCore/MacErrors.h"
#include "engine/SlotResolver.h"
#include "engine/StoragePatterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace AppleScript {

namespace {

constexpr uint8_t kAnyCount = 0xFF;

// What a kind's node must look like. `required` and `blocks` say, for the first eight child
// slots, which must be present and which must be blocks; `laterRequired` covers the slots
// after those.
struct KindRule {
    uint16_t code = 0;  // the stored kind number, never reused once given
    uint8_t minChildren = 0;
    uint8_t maxChildren = 0;
    uint8_t required = 0;
    bool laterRequired = false;
    uint8_t blocks = 0;
};

constexpr KindRule Leaf(uint16_t code)
{
    return {code, 0, 0, 0, false, 0};
}
constexpr KindRule Fixed(uint16_t code, uint8_t count, uint8_t required, uint8_t blocks = 0)
{
    return {code, count, count, required, false, blocks};
}
constexpr KindRule Optional(uint16_t code)
{
    return {code, 0, 1, 0, false, 0};
}
constexpr KindRule Items(uint16_t code)
{
    return {code, 0, kAnyCount, 0xFF, true, 0};
}

std::optional<KindRule> RuleFor(NodeKind kind)
{
    switch (kind) {
    case NodeKind::IntegerLiteral: return Leaf(1);
    case NodeKind::RealLiteral: return Leaf(2);
    case NodeKind::StringLiteral: return Leaf(3);
    case NodeKind::BooleanLiteral: return Leaf(4);
    case NodeKind::MissingValue: return Leaf(5);
    case NodeKind::ClassName: return Leaf(6);
    case NodeKind::ConstantName: return Leaf(7);
    case NodeKind::RawData: return Leaf(8);
    case NodeKind::NamedConstant: return Leaf(9);
    case NodeKind::Variable: return Leaf(10);
    case NodeKind::Me: return Leaf(11);
    case NodeKind::It: return Leaf(12);
    case NodeKind::AppleScriptObject: return Leaf(13);
    case NodeKind::ListLiteral: return Items(14);
    case NodeKind::RecordLiteral: return Items(15);
    case NodeKind::RecordField: return Fixed(16, 1, 0b1);
    case NodeKind::Unary: return Fixed(17, 1, 0b1);
    case NodeKind::Binary: return Fixed(18, 2, 0b11);
    case NodeKind::Coerce: return Fixed(19, 2, 0b11);
    case NodeKind::PropertyRef: return Optional(20);
    case NodeKind::ElementIndex: return KindRule{21, 1, 2, 0b1, false, 0};
    case NodeKind::ElementRange: return KindRule{22, 2, 3, 0b11, false, 0};
    case NodeKind::ElementEvery: return Optional(23);
    case NodeKind::ElementOrdinal: return Optional(24);
    case NodeKind::Insertion: return Optional(25);
    // A call always has its target slot (null when it has no target) before the arguments.
    case NodeKind::HandlerCall: return KindRule{26, 1, kAnyCount, 0xFE, true, 0};
    case NodeKind::LabeledCall: return KindRule{27, 1, kAnyCount, 0xFE, true, 0};
    case NodeKind::ReferenceTo: return Fixed(28, 1, 0b1);
    case NodeKind::ClassPrefixed: return Fixed(29, 1, 0b1);
    case NodeKind::CurrentDate: return Leaf(30);
    case NodeKind::Command: return Optional(31);
    case NodeKind::Block: return Items(32);
    case NodeKind::ExpressionStatement: return Fixed(33, 1, 0b1);
    case NodeKind::Set: return Fixed(34, 2, 0b11);
    case NodeKind::Copy: return Fixed(35, 2, 0b11);
    case NodeKind::If: return Items(36);  // blocks checked by position below
    case NodeKind::RepeatForever: return Fixed(37, 1, 0b1, 0b1);
    case NodeKind::RepeatTimes: return Fixed(38, 2, 0b11, 0b10);
    case NodeKind::RepeatWhile: return Fixed(39, 2, 0b11, 0b10);
    case NodeKind::RepeatUntil: return Fixed(40, 2, 0b11, 0b10);
    case NodeKind::RepeatFromTo: return Fixed(41, 4, 0b1011, 0b1000);
    case NodeKind::RepeatIn: return Fixed(42, 2, 0b11, 0b10);
    case NodeKind::ExitRepeat: return Leaf(43);
    case NodeKind::Return: return Optional(44);
    case NodeKind::Try: return KindRule{45, 1, 2, 0b1, false, 0b11};
    case NodeKind::ErrorStatement: return KindRule{46, 0, 5, 0, false, 0};
    case NodeKind::Considering: return Fixed(47, 1, 0b1, 0b1);
    case NodeKind::Tell: return Fixed(48, 2, 0b11, 0b10);
    case NodeKind::Timeout: return Fixed(49, 2, 0b11, 0b10);
    case NodeKind::Local: return Leaf(50);
    case NodeKind::Global: return Leaf(51);
    case NodeKind::Property: return Fixed(52, 1, 0b1);
    case NodeKind::ScriptDefinition: return Fixed(53, 1, 0b1, 0b1);
    case NodeKind::HandlerDefinition: return KindRule{54, 1, kAnyCount, 0b1, false, 0b1};
    case NodeKind::Log: return Optional(55);  // start log and stop log have no value
    case NodeKind::Continue: return Fixed(56, 1, 0b1);
    case NodeKind::CommentLine: return Leaf(57);
    case NodeKind::Filter: return Fixed(58, 2, 0b11);
    case NodeKind::ApplicationRef: return Fixed(59, 1, 0b1);
    case NodeKind::CurrentApplication: return Leaf(60);
    case NodeKind::AppCommand: return KindRule{61, 1, kAnyCount, 0xFE, true, 0};
    case NodeKind::AppProperty: return Optional(62);
    case NodeKind::RelativeElement: return Fixed(63, 1, 0b1);
    case NodeKind::Transaction: return Fixed(64, 2, 0b10, 0b10);
    case NodeKind::UsingTermsFrom: return Fixed(65, 2, 0b11, 0b10);
    case NodeKind::UseStatement: return Fixed(66, 2, 0b00);
    case NodeKind::ScriptLibrary: return Fixed(67, 1, 0b1);
    }
    return std::nullopt;
}

// A kind is one byte: every value of it is looked at once, to make the tables below.
constexpr int kKindValues = 1 << (8 * sizeof(NodeKind));

// Kind numbers are read back through a table made once from the rules.
const std::vector<std::optional<NodeKind>>& KindsByCode()
{
    static const std::vector<std::optional<NodeKind>> table = [] {
        std::vector<std::optional<NodeKind>> kinds;
        for (int k = 0; k < kKindValues; ++k) {
            if (auto rule = RuleFor(NodeKind(k))) {
                if (kinds.size() <= rule->code)
                    kinds.resize(rule->code + 1);
                kinds[rule->code] = NodeKind(k);
            }
        }
        return kinds;
    }();
    return table;
}

// Each kind's rule, found by the kind as an index: a loaded tree checks every node against it.
const std::array<std::optional<KindRule>, kKindValues>& RulesByKind()
{
    static const std::array<std::optional<KindRule>, kKindValues> table = [] {
        std::array<std::optional<KindRule>, kKindValues> rules;
        for (int k = 0; k < kKindValues; ++k)
            rules[size_t(k)] = RuleFor(NodeKind(k));
        return rules;
    }();
    return table;
}

bool IsBlock(const Node* node)
{
    return node && node->kind == NodeKind::Block;
}

bool InRange(int op, int first, int last)
{
    return op >= first && op <= last;
}

// The rules that one kind's table line cannot say.
bool SpecificsHold(const Node& node)
{
    switch (node.kind) {
    case NodeKind::RawData:
        if (node.text.size() % 2 != 0)
            return false;
        for (char16_t c : node.text)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
                return false;
        return true;
    case NodeKind::RecordLiteral:
        for (const auto& field : node.children)
            if (field->kind != NodeKind::RecordField)
                return false;
        return true;
    case NodeKind::Unary:
        return InRange(node.op, int(UnaryOp::Negate), int(UnaryOp::Not));
    case NodeKind::Binary:
        return InRange(node.op, int(BinaryOp::Or), int(BinaryOp::NotEndsWith));
    case NodeKind::ElementOrdinal:
        return InRange(node.op, int(Ordinal::First), int(Ordinal::Some));
    case NodeKind::Insertion:
    case NodeKind::Considering:
    case NodeKind::Filter:
    case NodeKind::HandlerDefinition:
    case NodeKind::ApplicationRef:
    case NodeKind::RelativeElement:
        return InRange(node.op, 0, 1);
    case NodeKind::AppCommand:
        // Each parameter has its keyword and its spelling.
        return InRange(node.op, 0, 1) && node.labels().size() == node.children.size() - 1
            && node.labels2().size() == node.labels().size();
    case NodeKind::LabeledCall:
        return !node.children.empty() && node.labels().size() <= node.children.size() - 1;
    case NodeKind::If: {
        // cond, block, [cond, block]…, [else block]
        if (node.children.size() < 2 || !InRange(node.op, 0, 1))
            return false;
        for (size_t i = 1; i < node.children.size(); i += 2)
            if (!IsBlock(node.child(i)))
                return false;
        if (node.children.size() % 2 == 1 && !IsBlock(node.children.back().get()))
            return false;
        // The one-line form prints the block's first statement.
        return node.op == 0 || !node.child(1)->children.empty();
    }
    case NodeKind::Tell:
        return InRange(node.op, 0, 1) && (node.op == 0 || !node.child(1)->children.empty());
    case NodeKind::Try:
        return node.labels().size() == 5;
    case NodeKind::Continue:
        return node.child(0)->kind == NodeKind::HandlerCall || node.child(0)->kind == NodeKind::LabeledCall;
    case NodeKind::UseStatement: {
        // What each kind of use statement names, and a version always as text.
        const Node* item = node.child(0);
        const Node* version = node.child(1);
        if (version && version->kind != NodeKind::StringLiteral)
            return false;
        switch (UseKind(node.op)) {
        case UseKind::AppleScript: return !item && node.name.empty();
        case UseKind::ScriptingAdditions: return !item && !version && node.name.empty();
        case UseKind::Application: return item && item->kind == NodeKind::ApplicationRef;
        case UseKind::Library: return item && item->kind == NodeKind::ScriptLibrary;
        }
        return false;
    }
    case NodeKind::ScriptLibrary:
        return node.child(0)->kind == NodeKind::StringLiteral;
    default:
        return true;
    }
}

bool NodeHolds(const Node& node, const KindRule& rule)
{
    const size_t count = node.children.size();
    if (count < rule.minChildren || (rule.maxChildren != kAnyCount && count > rule.maxChildren))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const bool required = i < 8 ? (rule.required >> i) & 1 : rule.laterRequired;
        const bool block = i < 8 && ((rule.blocks >> i) & 1);
        const Node* child = node.child(i);
        if (required && !child)
            return false;
        if (block && child && child->kind != NodeKind::Block)
            return false;
    }
    return SpecificsHold(node);
}

// Ranges of a tree loaded without its source are bounded by nothing but themselves.
constexpr size_t kNoSourceLimit = SIZE_MAX;

bool RangeHolds(const SourceRange& range, size_t sourceLimit)
{
    if (range.start < 0 || range.end < range.start)
        return false;
    return size_t(range.end) <= sourceLimit;
}

// Calls `visit(node, depth)` for every present node in writing order (parents first), without
// recursion, so that a deep tree cannot exhaust the stack here.
template <typename Visit>
void Walk(const Node& root, Visit visit)
{
    std::vector<std::pair<const Node*, int>> stack{{&root, 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        visit(*node, depth);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            if (*it)
                stack.emplace_back(it->get(), depth + 1);
    }
}

// ---- the node record

namespace Field {
enum : uint32_t {
    kName = 1 << 0,
    kText = 1 << 1,
    kInteger = 1 << 2,
    kReal = 1 << 3,
    kCode = 1 << 4,
    kOp = 1 << 5,
    kFlags = 1 << 6,
    kLabels = 1 << 7,
    kLabels2 = 1 << 8,
    kBlankLines = 1 << 9,
    kTrailingComment = 1 << 10,
    kMark = 1 << 11,  // StoragePatterns.h
    kAllFields = (1 << 12) - 1,
};
}  // namespace Field
using namespace Field;

void WriteLabels(StorageWriter& out, const std::vector<std::u16string>& labels)
{
    out.unsignedNumber(labels.size());
    for (const auto& label : labels)
        out.text(label);
}

std::vector<std::u16string> ReadLabels(StorageReader& in)
{
    std::vector<std::u16string> labels(in.count());
    for (auto& label : labels)
        label = in.text();
    return labels;
}

// Without its source a script keeps no comments or layout either: they would give the source
// back through the printer. A block keeps a comment only when it holds nothing else.
bool ChildIsWritten(const Node& node, const Node* child, bool withSource)
{
    return withSource || node.kind != NodeKind::Block || !child || child->kind != NodeKind::CommentLine;
}

// Pushes the children to write onto the writer's stack, last first, and answers how many.
size_t PushChildrenToWrite(const Node& node, bool withSource, std::vector<const Node*>& stack)
{
    size_t count = 0;
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        if (ChildIsWritten(node, it->get(), withSource)) {
            stack.push_back(it->get());
            ++count;
        }
    if (count == 0 && !node.children.empty() && node.kind == NodeKind::Block) {
        stack.push_back(node.children.front().get());
        count = 1;
    }
    return count;
}

void WriteNode(StorageWriter& out, const Node* node, size_t childCount, bool withSource, const SentEvents& sent)
{
    uint32_t fields = 0;
    auto mark = [&fields](bool present, uint32_t bit) {
        if (present)
            fields |= bit;
    };
    mark(!node->name.empty(), kName);
    mark(!node->text.empty(), kText);
    mark(node->integer != 0, kInteger);
    mark(node->kind == NodeKind::RealLiteral && (node->real != 0 || std::signbit(node->real)), kReal);
    mark(node->code != 0, kCode);
    mark(node->op != 0, kOp);
    mark(node->flags != 0, kFlags);
    mark(!node->labels().empty(), kLabels);
    mark(!node->labels2().empty(), kLabels2);
    mark(withSource && node->blankLinesBefore != 0, kBlankLines);
    mark(withSource && !node->trailingComment().empty(), kTrailingComment);
    const std::vector<uint8_t> storageMark = StorageMarkFor(*node, sent);
    mark(!storageMark.empty(), kMark);
    out.unsignedNumbers(RulesByKind()[size_t(node->kind)]->code, fields, uint32_t(node->range.start),
                        uint32_t(node->range.end - node->range.start));
    if (fields & kName)
        out.text(node->name);
    if (fields & kText)
        out.text(node->text);
    if (fields & kInteger)
        out.signedNumber(node->integer);
    if (fields & kReal)
        out.real(node->real);
    if (fields & kCode)
        out.word32(node->code);
    if (fields & kOp)
        out.signedNumber(node->op);
    if (fields & kFlags)
        out.unsignedNumber(node->flags);
    if (fields & kLabels)
        WriteLabels(out, node->labels());
    if (fields & kLabels2)
        WriteLabels(out, node->labels2());
    if (fields & kBlankLines)
        out.signedNumber(node->blankLinesBefore);
    if (fields & kTrailingComment)
        out.text(node->trailingComment());
    if (fields & kMark)
        out.raw(storageMark);
    out.unsignedNumber(childCount);
}

// Room for a node's children is made when its record arrives, for as many as it claims up to
// the longest list its pool keeps, and for more only as more child records arrive.
constexpr size_t kChildrenReservedAtOnce = NodePool::kLongestPooledList;

// Reads one record; answers null for an absent child and the number of child slots that follow.
NodePtr ReadNode(StorageReader& in, size_t& childCount, NodePool& pool)
{
    childCount = 0;
    const size_t code = size_t(in.unsignedNumber());
    if (code == 0)
        return nullptr;
    const auto& kinds = KindsByCode();
    if (code >= kinds.size() || !kinds[code])
        FailCorrupt();
    const uint32_t fields = in.unsigned32();
    if (fields & ~uint32_t(kAllFields))
        FailCorrupt();
    SourceRange range;
    const uint32_t start = in.unsigned32();
    const uint32_t length = in.unsigned32();
    if (start > uint32_t(INT32_MAX) || length > uint32_t(INT32_MAX) - start)
        FailCorrupt();
    range.start = int32_t(start);
    range.end = int32_t(start + length);
    NodePtr node = pool.make(*kinds[code], range);
    if (fields & kName) {
        std::u16string name;
        in.text(name);
        node->name = pool.name(name);
    }
    if (fields & kText) {
        std::u16string text;
        in.text(text);
        node->text = pool.name(text);
    }
    if (fields & kInteger)
        node->integer = in.signed32();
    if (fields & kReal) {
        // Only a real literal has a value of its own: another node's is dropped.
        const double real = in.real();
        if (node->kind == NodeKind::RealLiteral)
            node->real = real;
    }
    if (fields & kCode)
        node->code = in.word32();
    if (fields & kOp) {
        const int32_t op = in.signed32();
        if (op < INT16_MIN || op > INT16_MAX)
            FailCorrupt();
        node->op = int16_t(op);
    }
    if (fields & kFlags)
        node->flags = in.unsigned32();
    if (fields & kLabels)
        node->editLabels() = ReadLabels(in);
    if (fields & kLabels2)
        node->editLabels2() = ReadLabels(in);
    if (fields & kBlankLines) {
        node->blankLinesBefore = in.signed32();
        if (node->blankLinesBefore < 0)
            FailCorrupt();
    }
    if (fields & kTrailingComment)
        node->setTrailingComment(in.text());
    if ((fields & kMark) && !IsValidStorageMark(*node, in.raw()))
        FailCorrupt();
    // The count is only believed as its records arrive (ReadProgram).
    childCount = in.count();
    return node;
}

}  // namespace

bool CheckStorableTree(const Program& program)
{
    if (!IsBlock(program.root.get()))
        FailCorrupt();
    // One walk both checks the tree and finds whether the source covers it: a large tree costs
    // more to walk again than to check.
    bool covered = true;
    const auto& rules = RulesByKind();
    Walk(*program.root, [&](const Node& node, int depth) {
        if (depth > kMaxTreeDepth)
            FailStorage(errOSADataBlockTooLarge);
        const auto& rule = rules[size_t(node.kind)];
        if (!rule || !NodeHolds(node, *rule) || !RangeHolds(node.range, kNoSourceLimit))
            FailCorrupt();
        covered = covered && RangeHolds(node.range, program.source.size());
    });
    return covered;
}

void WriteProgram(StorageWriter& out, const Program& program, bool withSource,
    std::unordered_map<const Node*, size_t>& indexOfNode)
{
    // Room for the source and for the tree, which takes about twice the source's bytes: the
    // bytes of a large script are then not moved, into fresh pages, each time they outgrow their
    // room.
    const size_t sourceBytes = 2 * program.source.size();
    out.bytes().reserve(out.bytes().size() + (withSource ? sourceBytes : 0) + 2 * sourceBytes);
    out.byte(withSource ? 1 : 0);
    if (withSource)
        out.text(program.source);
    // Preorder, absent children included, so that every record's children follow it.
    const SentEvents sent = CoreEventsSentToApplications(*program.root);
    std::vector<const Node*> stack{program.root.get()};
    size_t index = 0;
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (!node) {
            out.unsignedNumber(0);
            continue;
        }
        // Only script bodies and handler definitions are named by index (the reader takes
        // nothing else there): a table of every node would cost more than the tree's writing.
        if (node->kind == NodeKind::Block || node->kind == NodeKind::HandlerDefinition)
            indexOfNode.emplace(node, index);
        ++index;
        WriteNode(out, node, PushChildrenToWrite(*node, withSource, stack), withSource, sent);
    }
}

const Node* StoredProgram::namedNode(size_t index) const
{
    const auto found = std::lower_bound(named.begin(), named.end(), index,
        [](const Named& entry, size_t wanted) { return entry.index < wanted; });
    return found != named.end() && found->index == index ? found->node : nullptr;
}

StoredProgram ReadProgram(StorageReader& in)
{
    StoredProgram stored;
    stored.program = std::make_shared<Program>();
    stored.hasSource = in.flag();
    if (stored.hasSource)
        stored.program->source = in.text();

    // Each node is checked against its kind's shape as soon as its last child has arrived,
    // while the node and its children are fresh: the tree is not walked again to check it.
    const size_t sourceLimit = stored.hasSource ? stored.program->source.size() : kNoSourceLimit;
    const auto& rules = RulesByKind();
    auto check = [sourceLimit, &rules](const Node& node) {
        const auto& rule = rules[size_t(node.kind)];
        if (!rule || !NodeHolds(node, *rule) || !RangeHolds(node.range, sourceLimit))
            FailCorrupt();
    };

    size_t childCount = 0;
    stored.program->root = ReadNode(in, childCount, stored.program->pool);
    if (!IsBlock(stored.program->root.get()))
        FailCorrupt();
    // Blocks and handler definitions are what script objects and handlers name by index.
    auto number = [&stored](const Node* node) {
        if (node->kind == NodeKind::Block || node->kind == NodeKind::HandlerDefinition)
            stored.named.push_back({stored.nodeCount, node});
        ++stored.nodeCount;
    };
    number(stored.program->root.get());
    struct Open {
        Node* node;
        size_t remaining;
    };
    std::vector<Open> open;
    if (childCount > 0) {
        stored.program->root->children.reserve(std::min<size_t>(childCount, kChildrenReservedAtOnce));
        open.push_back({stored.program->root.get(), childCount});
    } else {
        check(*stored.program->root);
    }
    while (!open.empty()) {
        Open& top = open.back();
        if (top.remaining == 0) {
            check(*top.node);
            open.pop_back();
            continue;
        }
        --top.remaining;
        NodePtr child = ReadNode(in, childCount, stored.program->pool);
        Node* parent = top.node;
        Node* added = child.get();
        parent->children.push_back(std::move(child));
        if (!added)
            continue;
        // The root is depth 1 and `open` holds the new node's ancestors. Only present nodes
        // count, as in storing: a node as deep as is accepted may still have absent children.
        if (open.size() + 1 > size_t(kMaxTreeDepth))
            FailCorrupt();
        number(added);
        if (childCount > 0) {
            // Room for a few children at once, never for what a damaged count claims.
            added->children.reserve(std::min<size_t>(childCount, kChildrenReservedAtOnce));
            open.push_back({added, childCount});
        } else {
            check(*added);
        }
    }
    ResolveSlots(*stored.program);
    return stored;
}

}  // namespace AppleScript
