#pragma once
// What the debugging component keeps per compiled script: its settings and, for the program
// it runs, the statement table with one breakpoint flag and one coverage count per statement,
// both indexed by the statement's compiled source offset so that a running statement finds
// them without a look-up.

#include "OSA/OSA.h"
#include "debugger/DebugSettings.h"
#include "debugger/StatementTable.h"

#include <memory>
#include <vector>

namespace AppleScript {

struct ProgramDebugData {
    ProgramDebugData(std::shared_ptr<const Program> compiled, ApplicationBridge* bridge)
        : program(std::move(compiled)), table(*program, bridge), stops(table.compiledExtent(), 0),
          counts(table.compiledExtent(), 0)
    {
    }

    std::shared_ptr<const Program> program;
    StatementTable table;
    std::vector<uint8_t> stops;    // 1 where a breakpoint stops
    std::vector<uint32_t> counts;  // runs of each statement since the counts were reset
};

class ScriptDebugState {
public:
    DebugSettings settings;
    // The plain AppleScript copy of the script ('DBAi'), in the instance's plain instance.
    OSAID plainCopy = kOSANullScript;

    // The data of the script's current program, made anew (counts at zero, breakpoints
    // applied) when the program is not the one it was made for.
    const std::shared_ptr<ProgramDebugData>& dataFor(const std::shared_ptr<const Program>& program,
        ApplicationBridge* bridge);
    // The data made last, if any.
    const std::shared_ptr<ProgramDebugData>& data() const { return data_; }

    // Brings the breakpoint flags in line with settings.breakpoints.
    void applyBreakpoints();

private:
    std::shared_ptr<ProgramDebugData> data_;
};

}  // namespace AppleScript
