/*
 * Decides, while a script runs, whether it must stop at a statement, a loop pass or an error. The
 * interpreter's calls record the current node in the frame and test a few cached flags; when one
 * asks for a stop, control goes through stopAt to the host, whose answer becomes the next step
 * mode, a new pause request or cancellation. Cancellation is final: later statements, passes and
 * stops throw userCanceledErr again, so a script that catches the error still ends. Breakpoint
 * flags and coverage counts are arrays shared with the program's debug data and indexed by source
 * offset.
 */
#include "debugger/DebugSession.h"

#include "debugger/DebuggerInterface.h"
#include "engine/ScriptError.h"

#include <algorithm>

namespace AppleScript {

// The raw pointers are taken from the member data_, as the parameter has been moved from by then,
// so data_ must stay declared before them. The extent comes from the stops alone: counts needs at
// least as many slots, and neither array may be reallocated during the session.
DebugSession::DebugSession(Host& host, OSAID scriptID, std::shared_ptr<ScriptDebugState> state,
    std::shared_ptr<ProgramDebugData> data, const CallFrame* base)
    : host_(host), scriptID_(scriptID), state_(std::move(state)), data_(std::move(data)), base_(base),
      program_(data_->program.get()), stops_(data_->stops.data()), counts_(data_->counts.data()),
      extent_(data_->stops.size())
{
    settingsChanged();
    if (state_->settings.stopAtFirstStatement) {
        // Asked for the next run only.
        state_->settings.stopAtFirstStatement = false;
        step_ = Step::Into;
    }
    // Needed again because step_ may have changed after settingsChanged computed the flag.
    refreshAttention();
}

DebugSession::~DebugSession() = default;

// Copies the switches so that a statement need not reach through the shared state. A step in
// progress is kept.
void DebugSession::settingsChanged()
{
    const DebugSettings& settings = state_->settings;
    breakpointsEnabled_ = settings.breakpointsEnabled;
    counting_ = settings.codeCoverage;
    breakOnExceptions_ = settings.breakOnExceptions;
    tracing_ = settings.tracing;
    refreshAttention();
}

void DebugSession::statement(const Node& statement, CallFrame& frame)
{
    frame.current = &statement;
    if (frame.script && frame.script->program().get() == program_) {
        // A negative offset turns into a huge index (-1 becomes 4294967295) and fails the extent
        // test below.
        const size_t at = size_t(uint32_t(statement.range.start));
        if (at < extent_) {
            if (counting_)
                ++counts_[at];
            // A breakpoint is tested before steps and pauses, and returns, so one statement is
            // reported once.
            if (stops_[at] && breakpointsEnabled_) {
                stopAt(kTLDebugReasonBreakpoint, statement, frame, nullptr);
                return;
            }
        }
    }
    if (attention_ || pauseRequested_.load(std::memory_order_relaxed))
        attend(statement, frame);
}

void DebugSession::pass(const Node& loop, CallFrame& frame)
{
    // Only a stop or a pause ends a pass: a loop whose body runs no statement can still be
    // paused, while steps and tracing stop at the statements themselves.
    frame.current = &loop;
    if (cancelled_)
        throwCancelled();
    if (pauseRequested_.load(std::memory_order_relaxed))
        stopAt(kTLDebugReasonStopped, loop, frame, nullptr);
}

void DebugSession::attend(const Node& statement, CallFrame& frame)
{
    if (cancelled_)
        throwCancelled();
    // Ids must grow with call depth: stepping over from frame 5 runs through frame 6 and stops in
    // 5 or 4, stepping out only in 4 or lower.
    if (pauseRequested_.load(std::memory_order_relaxed) || step_ == Step::Into
        || (step_ == Step::Over && frame.id <= stepFrame_) || (step_ == Step::Out && frame.id < stepFrame_))
        stopAt(kTLDebugReasonStopped, statement, frame, nullptr);
    else if (tracing_)
        stopAt(kTLDebugReasonTrace, statement, frame, nullptr);
}

void DebugSession::thrown(const ScriptError& error, CallFrame& frame)
{
    if (cancelled_ || error.number == userCanceledErr)
        return;
    // The same error passes every statement it leaves on its way out; it is reported at the
    // first, where it was thrown.
    std::exception_ptr current = std::current_exception();
    if (current && current == lastReported_)
        return;
    // Holding the pointer keeps the exception object alive, so a later error cannot reuse its
    // address and be mistaken for this one.
    lastReported_ = current;
    state_->settings.exceptionThrown = true;
    if (breakOnExceptions_ && frame.current)
        stopAt(kTLDebugReasonException, *frame.current, frame, &error);
}

void DebugSession::stopAt(UInt32 reason, const Node& statement, CallFrame& frame, const ScriptError* error)
{
    if (cancelled_)
        throwCancelled();
    // Any stop ends the step in progress. Both requests are cleared before the host is called, so
    // a pause requested during the callback still takes effect at the next statement.
    step_ = Step::None;
    pauseRequested_.store(false, std::memory_order_relaxed);
    stoppedFrame_ = &frame;
    SInt32 action = kTLDebugActionContinue;
    try {
        action = host_.scriptStopped(*this, reason, statement, error);
    } catch (...) {
        // A host that throws counts as answering stop, and stoppedFrame_ is still reset below.
        action = kTLDebugActionStop;
    }
    stoppedFrame_ = nullptr;
    switch (action) {
    case kTLDebugActionStop:
        cancelled_ = true;
        // The throw skips the refresh at the end, and without the raised flag later statements
        // would not reach attend to throw again.
        refreshAttention();
        throwCancelled();
    case kTLDebugActionStepInto:
        step_ = Step::Into;
        break;
    case kTLDebugActionStepOver:
        step_ = Step::Over;
        stepFrame_ = frame.id;
        break;
    case kTLDebugActionStepOut:
        step_ = Step::Out;
        stepFrame_ = frame.id;
        break;
    case kTLDebugActionPause:
        pauseRequested_.store(true, std::memory_order_relaxed);
        break;
    default:
        break;
    }
    refreshAttention();
}

void DebugSession::throwCancelled()
{
    throw ScriptError::Make(userCanceledErr, DefaultErrorMessage(userCanceledErr));
}

std::vector<const DebugSession::CallFrame*> DebugSession::framesFrom(const CallFrame* innermost) const
{
    std::vector<const CallFrame*> frames;
    // The base frame itself is left out; the result is empty when the walk starts at it or at
    // null.
    for (const CallFrame* f = innermost; f && f != base_; f = f->caller)
        frames.push_back(f);
    std::reverse(frames.begin(), frames.end());
    return frames;
}

int32_t DebugSession::shownOffset(const CallFrame& frame) const
{
    return frame.current ? shownOffset(frame, *frame.current) : -1;
}

int32_t DebugSession::shownOffset(const CallFrame& frame, const Node& statement) const
{
    // A statement of another script (a parent loaded from elsewhere) keeps its own offset.
    if (frame.script && frame.script->program().get() == program_)
        return data_->table.shownOffset(statement.range.start);
    return statement.range.start;
}

}  // namespace AppleScript
