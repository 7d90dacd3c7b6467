#pragma once
// One run of a script under the debugger: the interpreter tells it of every statement, every
// pass of a loop and every error thrown. A statement costs a test of the breakpoint flag of
// its slot, a coverage count and a test of two flags; everything else happens only when the
// script is to stop.
//
// A stop goes to the session's host (the component instance), which calls the debugger
// callback with the instance lock let go and answers the action. The session's fields are
// used under the instance lock, apart from the pause request, which any thread may set.

#include "debugger/ScriptDebugState.h"
#include "engine/Interpreter.h"

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace AppleScript {

class DebugSession final : public Interpreter::Debugger {
public:
    using CallFrame = Interpreter::CallFrame;

    class Host {
    public:
        virtual ~Host() = default;
        // The script stopped at the statement (for an exception: the error thrown there);
        // answers the callback's action.
        virtual SInt32 scriptStopped(DebugSession& session, UInt32 reason, const Node& statement,
            const ScriptError* error) = 0;
    };

    // `base` is the innermost frame when the run starts (null, or a frame of a run the
    // session's run is nested in): the session's frames are those above it.
    DebugSession(Host& host, OSAID scriptID, std::shared_ptr<ScriptDebugState> state,
        std::shared_ptr<ProgramDebugData> data, const CallFrame* base);
    ~DebugSession() override;

    void statement(const Node& statement, CallFrame& frame) override;
    void pass(const Node& loop, CallFrame& frame) override;
    void thrown(const ScriptError& error, CallFrame& frame) override;

    OSAID scriptID() const { return scriptID_; }
    const std::shared_ptr<ScriptDebugState>& state() const { return state_; }

    // The settings changed (breakpoints, switches) while the script runs or is stopped.
    void settingsChanged();
    // Any thread: stop at the next statement (or pass of a loop); false withdraws it.
    void requestPause(bool pause) { pauseRequested_.store(pause, std::memory_order_relaxed); }
    bool pauseRequested() const { return pauseRequested_.load(std::memory_order_relaxed); }

    // The run was told to stop: it ends with userCanceledErr whatever the script does.
    bool cancelled() const { return cancelled_; }
    // Waiting in the callback.
    bool isStopped() const { return stoppedFrame_ != nullptr; }
    const CallFrame* stoppedFrame() const { return stoppedFrame_; }

    // The session's frames from `innermost` down, outermost first.
    std::vector<const CallFrame*> framesFrom(const CallFrame* innermost) const;
    // The source offset the host sees for a statement of the frame (-1 for none).
    int32_t shownOffset(const CallFrame& frame) const;
    int32_t shownOffset(const CallFrame& frame, const Node& statement) const;

private:
    enum class Step { None, Into, Over, Out };

    void attend(const Node& statement, CallFrame& frame);
    void stopAt(UInt32 reason, const Node& statement, CallFrame& frame, const ScriptError* error);
    [[noreturn]] void throwCancelled();
    void refreshAttention() { attention_ = cancelled_ || step_ != Step::None || tracing_; }

    Host& host_;
    const OSAID scriptID_;
    const std::shared_ptr<ScriptDebugState> state_;
    const std::shared_ptr<ProgramDebugData> data_;
    const CallFrame* const base_;

    // Read at every statement.
    const Program* program_;
    uint8_t* stops_;
    uint32_t* counts_;
    size_t extent_;
    bool breakpointsEnabled_ = true;
    bool counting_ = true;
    bool attention_ = false;
    std::atomic<bool> pauseRequested_{false};

    bool breakOnExceptions_ = false;
    bool tracing_ = false;
    bool cancelled_ = false;
    Step step_ = Step::None;
    uint32_t stepFrame_ = 0;
    CallFrame* stoppedFrame_ = nullptr;
    std::exception_ptr lastReported_;
};

}  // namespace AppleScript
