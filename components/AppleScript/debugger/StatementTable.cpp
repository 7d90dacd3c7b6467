#include "debugger/StatementTable.h"

#include "component/PrintedSource.h"

#include <algorithm>

namespace AppleScript {

namespace {

// The nodes the interpreter runs one by one (and tells a debugger about): the members of a
// block, apart from what only declares.
bool IsStatement(const Node& node, const Node* parent)
{
    if (!parent || parent->kind != NodeKind::Block)
        return false;
    switch (node.kind) {
    case NodeKind::CommentLine:
    case NodeKind::Property:
    case NodeKind::HandlerDefinition:
        return false;
    default:
        return true;
    }
}

}  // namespace

StatementTable::StatementTable(const Program& program, ApplicationBridge* bridge)
{
    if (!program.root)
        return;
    // A printing the compiler does not read back leaves the offsets those of the tree.
    ProgramPrinting printing = PrintProgram(program, bridge);
    shownText_ = std::move(printing.text);
    VisitPairedNodes(*program.root, printing.reparsed ? printing.reparsed->root.get() : nullptr,
        [&](const Node& compiled, const Node* printed, const Node* parent) {
            if (IsStatement(compiled, parent))
                byShown_.push_back({compiled.range.start, printed ? printed->range.start : compiled.range.start});
        });
    byCompiled_ = byShown_;
    std::stable_sort(byShown_.begin(), byShown_.end(),
        [](const Statement& a, const Statement& b) { return a.shown < b.shown; });
    std::stable_sort(byCompiled_.begin(), byCompiled_.end(),
        [](const Statement& a, const Statement& b) { return a.compiled < b.compiled; });
    for (const auto& statement : byCompiled_)
        if (statement.compiled >= 0)
            extent_ = std::max(extent_, size_t(statement.compiled) + 1);
}

int32_t StatementTable::shownOffset(int32_t compiled) const
{
    auto it = std::lower_bound(byCompiled_.begin(), byCompiled_.end(), compiled,
        [](const Statement& s, int32_t offset) { return s.compiled < offset; });
    return it != byCompiled_.end() && it->compiled == compiled ? it->shown : compiled;
}

int32_t StatementTable::compiledStatementForLine(int32_t shown) const
{
    if (shown < 0)
        return -1;
    size_t lineEnd = size_t(shown);
    while (lineEnd < shownText_.size() && shownText_[lineEnd] != u'\n' && shownText_[lineEnd] != u'\r')
        ++lineEnd;
    // Without a text (a run-only script) a line is taken to be the offset alone.
    if (shownText_.empty())
        lineEnd = size_t(shown) + 1;
    auto it = std::lower_bound(byShown_.begin(), byShown_.end(), shown,
        [](const Statement& s, int32_t offset) { return s.shown < offset; });
    if (it == byShown_.end() || size_t(it->shown) >= lineEnd)
        return -1;
    return it->compiled;
}

}  // namespace AppleScript
