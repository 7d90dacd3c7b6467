/*
 * Keeps a script's per-statement flags in step with its breakpoint settings. dataFor makes new
 * tables when it is given another program and then calls applyBreakpoints, which clears the flags
 * before it sets them from the offsets in the settings.
 */
#include "debugger/ScriptDebugState.h"

#include <algorithm>

namespace AppleScript {

const std::shared_ptr<ProgramDebugData>& ScriptDebugState::dataFor(const std::shared_ptr<const Program>& program,
    ApplicationBridge* bridge)
{
    if (!data_ || data_->program != program) {
        data_ = std::make_shared<ProgramDebugData>(program, bridge);
        applyBreakpoints();
    }
    return data_;
}

void ScriptDebugState::applyBreakpoints()
{
    if (!data_)
        return;
    std::fill(data_->stops.begin(), data_->stops.end(), uint8_t(0));
    for (const auto& [offset, value] : settings.breakpoints) {
        const int32_t statement = data_->table.compiledStatementForLine(offset);
        if (statement >= 0 && size_t(statement) < data_->stops.size())
            data_->stops[size_t(statement)] = 1;
    }
}

}  // namespace AppleScript
