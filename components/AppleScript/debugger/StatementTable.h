#pragma once
// The statements of a compiled program and where each stands in the source the component
// shows for it. A program's tree carries ranges into the text it was compiled from, while
// the component gives back its own printing of the program (canonical keywords, one tab per
// level); the two differ for a script typed another way or stored by another component.
// The table pairs every statement's start in the compiled text with its start in the
// printed text, so that breakpoints, the current statement and coverage speak of the text
// the host shows. The pairing is the one error ranges go through (component/PrintedSource.h).

#include "engine/Ast.h"
#include "engine/ApplicationBridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AppleScript {

class StatementTable {
public:
    struct Statement {
        int32_t compiled = 0;  // start in the program's own source (the tree's ranges)
        int32_t shown = 0;     // start in the printed source
    };

    // The bridge gives the printed text the application terms the program was compiled with.
    StatementTable(const Program& program, ApplicationBridge* bridge);

    // Entries in the order of the printed text.
    const std::vector<Statement>& statements() const { return byShown_; }

    // The shown offset of a statement that starts at `compiled`; the offset itself when no
    // statement starts there.
    int32_t shownOffset(int32_t compiled) const;

    // The statement a breakpoint at `shown` stands for: the first one that starts between
    // that offset and the end of its line. -1 when that line starts no statement.
    int32_t compiledStatementForLine(int32_t shown) const;

    // One past the largest compiled offset a statement starts at.
    size_t compiledExtent() const { return extent_; }

private:
    std::vector<Statement> byShown_;
    std::vector<Statement> byCompiled_;
    std::u16string shownText_;
    size_t extent_ = 0;
};

}  // namespace AppleScript
