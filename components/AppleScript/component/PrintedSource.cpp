/*
 * Relates a program to its pretty-printed text. A program can be swapped for the one compiled from
 * its printing, or kept while ranges in its source are mapped to ranges in that printing. For the
 * mapping, the printing is compiled again and both trees are walked in step, pairing nodes of
 * matching shape. When the printing can't be used, the program's own text and ranges stand.
 */
#include "component/PrintedSource.h"

#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"

#include "CarbonCore/TryOr.h"

namespace AppleScript {

std::shared_ptr<const Program> CanonicalProgram(std::shared_ptr<const Program> program, ApplicationBridge* bridge,
                                                std::optional<StyledSource>* printing)
{
    std::optional<StyledSource> printed =
        TryOr(std::optional<StyledSource>(), [&] { return std::optional<StyledSource>(PrettyPrint(*program)); });
    // A printing the compiler does not read back: the typed text it is, and the printing made of
    // it (if any) is still its printing.
    std::shared_ptr<const Program> again = TryOr(std::shared_ptr<const Program>(), [&]() -> std::shared_ptr<const Program> {
        if (!printed || printed->text == program->source)
            return nullptr;
        std::shared_ptr<const Program> compiled = CompileSource(printed->text, bridge);
        StyledSource printedAgain = PrettyPrint(*compiled);
        // The printing must reproduce itself; otherwise the returned program's source would differ
        // from what it prints as.
        if (printedAgain.text != printed->text)
            return nullptr;
        // The text equals the first printing's, but these style runs come from the tree being
        // returned.
        if (printing)
            *printing = std::move(printedAgain);
        return compiled;
    });
    if (again)
        return again;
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
    // A printing the compiler does not read back: ranges stay those of the tree.
    return TryOr(printing, [&] {
        // Changes go to a copy, so the fallback still holds the source text and no reparsed tree.
        ProgramPrinting reprinted = printing;
        std::u16string printed = PrettyPrint(program).text;
        if (printed == program.source)
            return reprinted;
        auto reparsed = CompileSource(printed, bridge);
        if (reparsed->root) {
            reprinted.reparsed = std::move(reparsed);
            reprinted.text = std::move(printed);
        }
        return reprinted;
    });
}

void VisitPairedNodes(const Node& compiled, const Node* printed, const PairedNodeVisitor& visit)
{
    struct Walk {
        const PairedNodeVisitor& visit;
        void operator()(const Node& a, const Node* b, const Node* parent) const
        {
            // After a mismatch the whole subtree is visited with a null partner, since equal child
            // positions no longer imply the same construct.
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
    // With no pairs recorded, shown() returns every range unchanged.
    if (!printing.reparsed || !program.root)
        return;
    VisitPairedNodes(*program.root, printing.reparsed->root.get(), [&](const Node& a, const Node* b, const Node*) {
        if (b)
            pairs_.emplace_back(a.range, b->range);
    });
}

// An exact match wins, else the shortest enclosing range: given 0–20→0–24 and 5–10→6–12, asking
// for 6–8 yields 6–12, the whole partner range.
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
