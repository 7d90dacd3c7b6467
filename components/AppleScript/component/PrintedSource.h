#pragma once
// The source a component instance shows for a script is its own printing of the program
// (canonical keywords, one tab per block level), while the tree's ranges point into the text
// the program was compiled from. Both components keep the two in step the same way:
//
// - Typed text whose printing compiles back to the same printing is compiled from that
//   printing (CanonicalProgram), so that the tree's ranges are those of the text the host is
//   given back: statement offsets and error ranges need no mapping.
// - A program whose source is not its printing (stored from typed text, or a printing the
//   compiler does not read back the same) is paired with the tree of its printing, node by
//   node (VisitPairedNodes), to carry its ranges over to the printed text: statement offsets
//   through the debugger's statement table, error ranges through ShownRanges.

#include "engine/ApplicationBridge.h"
#include "engine/Ast.h"
#include "engine/PrettyPrinter.h"
#include "engine/SourceRange.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AppleScript {

// `program` (compiled from typed text), or the program of its printing when that differs from
// the text and compiles back to the same printing. Never throws. With `printing`, the printing
// of the program returned is left there (empty when it could not be made), so that the caller
// can keep it rather than print the program again.
std::shared_ptr<const Program> CanonicalProgram(std::shared_ptr<const Program> program, ApplicationBridge* bridge,
                                                std::optional<StyledSource>* printing = nullptr);

struct ProgramPrinting {
    // The text the ranges are to be shown in: the printing, or the program's own source when
    // that is its printing, when the printing does not compile, or when it keeps no source
    // (run-only: empty).
    std::u16string text;
    // The printing compiled again, when it differs from the source and compiles; null
    // otherwise.
    std::shared_ptr<const Program> reparsed;
};

// Never throws.
ProgramPrinting PrintProgram(const Program& program, ApplicationBridge* bridge);

// Calls `visit` for every node of the compiled tree, parents before children, with its
// counterpart in the tree of the printing (null below a node where the two shapes part, or
// everywhere when `printed` is null) and its parent in the compiled tree.
using PairedNodeVisitor = std::function<void(const Node& compiled, const Node* printed, const Node* parent)>;
void VisitPairedNodes(const Node& compiled, const Node* printed, const PairedNodeVisitor& visit);

// The ranges of a program's tree as they stand in its printing.
class ShownRanges {
public:
    ShownRanges(const Program& program, ApplicationBridge* bridge);

    // The printed range of the construct at `compiled`: that of the node with exactly that
    // range, else of the smallest paired node that contains it; the range itself when the
    // program's source is its printing or nothing pairs.
    SourceRange shown(SourceRange compiled) const;

private:
    std::vector<std::pair<SourceRange, SourceRange>> pairs_;  // compiled, printed
};

}  // namespace AppleScript
