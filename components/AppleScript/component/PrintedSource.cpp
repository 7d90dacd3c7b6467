#include "component/PrintedSource.h"

#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"

namespace AppleScript {

std::shared_ptr<const Program> CanonicalProgram(std::shared_ptr<const Program> program, ApplicationBridge* bridge,
                                                std::optional<StyledSource>* printing)
{
    std::optional<StyledSource> printed;
    try {
        printed = PrettyPrint(*program);
        if (printed->text != program->source) {
            std::shared_ptr<const Program> again = CompileSource(printed->text, bridge);
            StyledSource printedAgain = PrettyPrint(*again);
            if (printedAgain.text == printed->text) {
                if (printing)
                    *printing = std::move(printedAgain);
                return again;
            }
        }
    } catch (...) {
        // A printing the compiler does not read back: the typed text it is, and the printing
        // made of it (if any) is still its printing.
    }
    if (printing)
        *printing = std::move(printed);
    return program;
}

ProgramPrinting PrintProgram(const Program& program, ApplicationBridge* bridge)
{
    ProgramPrinting printing;
    printing.text = program.source;
    if (program.source.empty() || !program.root)
        return printing;
    try {
        std::u16string printed = PrettyPrint(program).text;
        if (printed == program.source)
            return printing;
        auto reparsed = CompileSource(printed, bridge);
        if (reparsed->root) {
            printing.reparsed = std::move(reparsed);
            printing.text = std::move(printed);
        }
    } catch (...) {
        // Ranges stay those of the tree.
    }
    return printing;
}

void VisitPairedNodes(const Node& compiled, const Node* printed, const PairedNodeVisitor& visit)
{
    struct Walk {
        const PairedNodeVisitor& visit;
        void operator()(const Node& a, const Node* b, const Node* parent) const
        {
            if (b && (a.kind != b->kind || a.children.size() != b->children.size()))
                b = nullptr;
            visit(a, b, parent);
            for (size_t i = 0; i < a.children.size(); ++i)
                if (const Node* child = a.child(i))
                    (*this)(*child, b ? b->child(i) : nullptr, &a);
        }
    };
    Walk{visit}(compiled, printed, nullptr);
}

ShownRanges::ShownRanges(const Program& program, ApplicationBridge* bridge)
{
    ProgramPrinting printing = PrintProgram(program, bridge);
    if (!printing.reparsed || !program.root)
        return;
    VisitPairedNodes(*program.root, printing.reparsed->root.get(), [&](const Node& a, const Node* b, const Node*) {
        if (b)
            pairs_.emplace_back(a.range, b->range);
    });
}

SourceRange ShownRanges::shown(SourceRange compiled) const
{
    const std::pair<SourceRange, SourceRange>* best = nullptr;
    for (const auto& pair : pairs_) {
        const SourceRange& range = pair.first;
        if (range == compiled)
            return pair.second;
        if (range.start <= compiled.start && compiled.end <= range.end
            && (!best || range.length() < best->first.length()))
            best = &pair;
    }
    return best ? best->second : compiled;
}

}  // namespace AppleScript
