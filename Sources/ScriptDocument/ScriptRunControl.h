#pragma once
// The control of a script document's runs on the main thread: starting a run (with the
// question about a default target that does not run), pausing, continuing, stepping, tracing
// and stopping it, its pause and its end as the script thread reports them, the run and trace
// timers, the status line, and the breakpoints, break-on-exceptions and coverage switches the
// debugging component is told of. The run's state itself is the document's `ScriptRun`; the
// document owns one of these and forwards its run commands to it.
#include "CarbonCore/MacTypes.h"
#include "AppleEvents/AEDataModel.h"
#include "ScriptDocument/ScriptRunEvents.h"
#include "ScriptDocument/ScriptTextGuard.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class CFileSpec;
class COSAIDReader;
class COSALanguage;
class QObject;
class ScriptDocumentBase;

class ScriptRunControl {
public:
    explicit ScriptRunControl(ScriptDocumentBase& document);
    ScriptRunControl(const ScriptRunControl&) = delete;
    ScriptRunControl& operator=(const ScriptRunControl&) = delete;

    // Stores the run state and brings the window's guard of the text and the run command's
    // label in step with it; kStateRefresh only refreshes them.
    void setState(int state);
    void setStatus(const QString& text, bool error = false);

    // --- Commands --------------------------------------------------------------------------
    // Run, or continue a paused run (tracing while Option is held).
    void doExecute();
    // Runs with a step after every statement, at the trace speed.
    void doTrace();
    void doStepInto();
    void doStepOver();
    void doStepOut();
    // Runs until the statement that holds the selection (a temporary breakpoint).
    void doExecuteToHere();
    void doTraceToHere();
    void doPause();
    void doStop();
    // The Dock menu's forms of the commands: pauses and the end leave the program where it is.
    void doDockCommand(void (ScriptRunControl::*command)());
    // Switches between the language and its debugging counterpart.
    void doToggleDebugging();

    // --- Runs another script or the user asks for --------------------------------------------
    // See ScriptDocumentBase::doExecuteEvent, setDidStopDelegate and mayStartRequestedRun.
    void doExecuteEvent(const AEDesc& event, bool autoBreak, bool tracing, bool makeCurrentEvent);
    void setDidStopDelegate(QObject* delegate, void* context);
    bool mayStartRequestedRun(bool allowsInteraction, long& status, QString& message) const;
    // The question whether to launch the default target is up.
    bool isAskingToLaunchTarget() const { return m_askingToLaunch; }

    // --- What the script thread reports (main thread) ----------------------------------------
    // The action a paused script takes when its lock is given back (read by the script thread).
    SInt32 debuggerAction() const;
    // The script stopped at a statement (the script thread waits).
    void didPause(SInt32 reason);
    // Continues a paused (or trace-waiting) run with `action`.
    void continueScript(SInt32 action, bool tracing);
    // The end of a run: the state goes back to stopped, then the did-stop delegate hears of it.
    void didStop();

    // --- Trace speed ---------------------------------------------------------------------------
    void setShowTraceSpeed(bool show);
    void setTraceSpeed(double speed);
    void stopTimers();

    // --- Breakpoints, exceptions and coverage (ScriptRunControl_Breakpoints.cpp) --------------
    void setBreakpointsEnabled(bool enabled);
    void setBreakOnExceptions(bool breakOnExceptions);
    void setCodeCoverage(bool coverage);
    // The editor model's breakpoint changes: a stopped document is edited; a live run hears
    // of the change at once.
    void didSetBreakpoint(SInt32 paragraph);
    void willClearBreakpoint(SInt32 paragraph);
    void willClearAllBreakpoints();
    void doToggleBreakpoint();
    void doToggleTempBreakpoint();
    // The run's hit counts read into the editor's gutter (throws the component's status).
    void updateCodeCoverage();
    void clearCodeCoverage();
    // The paragraph of the statement that holds the selection.
    SInt32 selectedStatementParagraph() const;

private:
    // Run to Here's stop: a temporary breakpoint on the selected statement, unless it has one.
    void setRunToHereBreakpoint();
    // Starts the run: breakpoints, settings and context, then the script thread. First asks
    // what to do when the default target is an application that is not running.
    void startScript(const AEDesc& event, bool tracing);
    // The run itself, once nothing is left to ask.
    void beginRun(const AEDesc& event, bool tracing);
    // The default target's application file when it is one that does not run (and is not the
    // scripting kit); false otherwise.
    bool defaultTargetNeedsLaunch(CFileSpec& application) const;
    void askToLaunchTellTarget(const CFileSpec& application, const AEDesc& event, bool tracing);
    // The run asked for did not start: the did-stop delegate hears it with the status, and is
    // forgotten.
    void runDidNotStart(long status);
    // The duration line of the run for a template key.
    void showDurationLine(const QString& key, uint64_t total, uint64_t events, uint32_t count);
    void didFireRunTimer();
    void armTraceTimer(double delay);
    void traceTimerDidFire();
    void clearStack();
    bool runsLive() const;
    // A step command: a paused script steps with `action`; a stopped one starts with the
    // event the toolbar pop-up `which` has chosen.
    void step(SInt32 action, ScriptRunEvents::EventsPopUp which);
    // A breakpoint set (or cleared) in the editor: a stopped document is edited, a live run
    // hears of it at once.
    void breakpointChanged(SInt32 paragraph, bool set);
    // Hands a breakpoint change to the live run (`send`), the user told `failure` when the
    // component refuses it; a stopped script only records that the document changed.
    void sendBreakpointChange(const std::function<void()>& send, const QString& failure);
    void sendBreakpoint(SInt32 paragraph, bool set);
    // One of the run's switches the component keeps with the compiled script (breakpoints
    // enabled, break on exceptions): set, and told to the component when it holds another
    // value; `failure` is the alert's message when the component refuses.
    using ComponentGetter = bool (COSALanguage::*)(const COSAIDReader&) const;
    using ComponentSetter = void (COSALanguage::*)(const COSAIDReader&, bool) const;
    void setComponentSwitch(bool& setting, bool on, ComponentGetter get, ComponentSetter set, const QString& failure);

    ScriptDocumentBase& m_document;
    // While a run lasts the text cannot be edited; typing into it asks to stop the run.
    ScriptTextGuard m_textGuard;
    QPointer<QObject> m_didStopDelegate;
    void* m_didStopContext = nullptr;
    bool m_askingToLaunch = false;
};
