// The control of a script document's runs: starting one (after the question about a default
// target that does not run), the run commands, the Dock's forms of them, the trace timer and
// the status line.
#include "ScriptDocument/ScriptRunControl.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptResultPanes.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/DisplayText.h"
#include "services/ErrorAlert.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "services/FolderHelpers.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Foundation/CaughtFailure.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

using ScriptSavingSupport::Localized;

namespace {

// Option is the tracing modifier of the commands that continue a paused script.
bool OptionHeld()
{
    // Asks the system for the keys held at this moment, not those of the last event Qt delivered.
    // Qt reports the Option key as Alt.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

// A run asked for while the document cannot start one: it is not stopped, as far as the
// requester can tell.
constexpr long kRunQuestionPending = -30002;

}  // namespace

ScriptRunControl::ScriptRunControl(ScriptDocumentBase& document) : m_document(document), m_textGuard(document) {}

// Stores a new state and tells the window through `stateChanged`. Setting the state already held
// does nothing, so callers may repeat a state freely. `kStateRefresh` gets past that check and is
// not stored: guard, label and signal are worked out again for the current state.
void ScriptRunControl::setState(int state)
{
    if (state != kStateRefresh && m_document.m_run.state() == state)
        return;
    if (state != kStateRefresh)
        m_document.m_run.storeState(state);
    const int current = m_document.m_run.state();
    // The range 5 to 8 takes in running, trace wait, paused and pausing. Compiling, loading and
    // recording fall outside it and leave the text unguarded.
    m_textGuard.guardText(current == kStateStopping || (current >= kStateRunning && current <= kStatePausing));
    const bool debuggable = m_document.isDebuggable();
    // A running script reads "Resume" only in a debuggable language; elsewhere the label stays
    // "Run" until the script pauses.
    if (current == kStatePaused || ((current == kStateRunning || current == kStateTraceWait) && debuggable))
        m_document.m_run.label = Localized(QStringLiteral("Resume"), "Resume");
    else
        m_document.m_run.label = Localized(QStringLiteral("Execute"), "Run");
    emit m_document.stateChanged(current);
}

// The delegate and its context are kept as a pair until `runDidNotStart` hands them back and
// forgets both.
void ScriptRunControl::setDidStopDelegate(QObject* delegate, void* context)
{
    m_didStopDelegate = delegate;
    m_didStopContext = context;
}

// The action last stored in the paused lock. The value is atomic, so it can be read without
// holding the lock.
SInt32 ScriptRunControl::debuggerAction() const
{
    return m_document.m_run.pausedLock()->action();
}

void ScriptRunControl::setStatus(const QString& text, bool error)
{
    m_document.m_run.statusText = text;
    m_document.m_run.statusIsError = error;
    // The signal carries only the text, so the error flag has to be stored before it goes out for
    // receivers that ask for it.
    emit m_document.statusChanged(text);
}

// The times come in millionths of the unit `FormatElapsedTime` takes. A total of 5000000 with
// 2000000 spent on events is formatted as 5, 3 for the script itself and 2 for events.
void ScriptRunControl::showDurationLine(const QString& key, uint64_t total, uint64_t events, uint32_t count)
{
    // The values are unsigned: when events exceed the total, a plain subtraction would wrap to a
    // huge number, so the script's share is 0.
    const uint64_t script = total > events ? total - events : 0;
    const QString format = key == QLatin1String("BreakpointStatusTemplate")
                               ? Localized(key, "Paused at breakpoint. Total %1, script %2, events %3 (%4)")
                               : Localized(key, "Total %1, script %2, events %3 (%4)");
    // The three texts are put in by one call, which leaves %4 as the lowest marker for the count.
    setStatus(format.arg(FormatElapsedTime(float(total) / 1e6f), FormatElapsedTime(float(script) / 1e6f),
                         FormatElapsedTime(float(events) / 1e6f))
                  .arg(count));
}

// One command for two states: a paused script goes on, traced if Option is held, and a stopped one
// starts with the current run event. In any other state, or when no run event is given, nothing
// happens.
void ScriptRunControl::doExecute()
{
    if (m_document.state() == kStatePaused) {
        continueScript(kDebuggerActionContinue, OptionHeld());
        return;
    }
    if (!m_document.isStopped())
        return;
    CAEDesc event;
    if (m_document.m_runEvents->_currentRunEvent(event, false))
        doExecuteEvent(event, false, false, false);
}

// Like `doExecute`, but the run is traced whether or not Option is held. A language that can't be
// debugged has no tracing, so the command becomes a plain run.
void ScriptRunControl::doTrace()
{
    if (!m_document.isDebuggable()) {
        doExecute();
        return;
    }
    if (m_document.state() == kStatePaused) {
        setShowTraceSpeed(true);
        continueScript(kDebuggerActionContinue, true);
        return;
    }
    if (!m_document.isStopped())
        return;
    setShowTraceSpeed(true);
    CAEDesc event;
    if (m_document.m_runEvents->_currentRunEvent(event, false))
        doExecuteEvent(event, false, true, false);
}

void ScriptRunControl::doStepInto()
{
    step(kDebuggerActionStepInto, ScriptRunEvents::EventsPopUp::StepInto);
}

void ScriptRunControl::doStepOver()
{
    step(kDebuggerActionStepOver, ScriptRunEvents::EventsPopUp::StepOver);
}

// Shared by Step Into and Step Over. A paused script takes `action` at once; otherwise `which`
// picks both the pop-up to read and the command that starts a run.
void ScriptRunControl::step(SInt32 action, ScriptRunEvents::EventsPopUp which)
{
    if (m_document.state() == kStatePaused) {
        continueScript(action, OptionHeld());
        return;
    }
    // The toolbar pop-up's chosen event when the window has one, else the current run event.
    QToolButton* popUp = m_document.m_runEvents->eventsPopUp(which);
    // `value` gives null for an index outside the menu, so a pop-up with nothing selected ends up
    // like a window without one.
    QAction* item = popUp && popUp->menu() ? popUp->menu()->actions().value(ScriptRunEvents::indexOfSelectedEventsItem(popUp)) : nullptr;
    if (which == ScriptRunEvents::EventsPopUp::StepInto)
        m_document.m_runEvents->doStepIntoWithEvent(item);
    else
        m_document.m_runEvents->doStepOverWithEvent(item);
}

// Stepping out needs a handler to leave, so unlike the other steps it never starts a run.
void ScriptRunControl::doStepOut()
{
    if (m_document.state() == kStatePaused)
        continueScript(kDebuggerActionStepOut, OptionHeld());
}

SInt32 ScriptRunControl::selectedStatementParagraph() const
{
    int start = 0, end = 0;
    m_document.selectedRange(start, end);
    const SInt32 paragraph = m_document.m_editorModel->offsetToParagraph(start);
    const NSRange statement = m_document.m_editorModel->statementRangeAtParagraph(paragraph, true);
    return m_document.m_editorModel->offsetToParagraph(SInt32(statement.location));
}

void ScriptRunControl::setRunToHereBreakpoint()
{
    // A breakpoint the user set on the line stays as it is: made temporary, it would be gone
    // after the run stops there.
    const SInt32 paragraph = selectedStatementParagraph();
    // Where the paragraph can't hold a breakpoint none is set, and the command that follows runs
    // without one.
    if (m_document.m_editorModel->paragraphCanBeBP(paragraph)
        && m_document.m_editorModel->paragraphBP(paragraph) == kParagraphNoBP)
        m_document.m_editorModel->setParagraphBP(paragraph, kParagraphTempBP);
}

// The breakpoint has to be set first: `beginRun` hands the editor's breakpoints to the language
// once, while the run is being prepared.
void ScriptRunControl::doExecuteToHere()
{
    setRunToHereBreakpoint();
    doExecute();
}

void ScriptRunControl::doTraceToHere()
{
    setRunToHereBreakpoint();
    doTrace();
}

void ScriptRunControl::doToggleDebugging()
{
    if (!m_document.isStopped() || !m_document.m_language || !m_document.m_language->SupportsToggleDebugging())
        return;
    // Marks the document for the length of the call, since `ToggleDebugging` works on the document
    // itself.
    m_document.m_changingLanguage = true;
    try {
        const SOSAThreadLocker locker;
        m_document.m_language->ToggleDebugging(&m_document);
    } catch (long status) {
        // The lock was given up when the exception left the `try` block, so the alert does not
        // hold it while it waits for the user.
        ShowErrorAlert(Localized(QStringLiteral("CannotChangeLanguage"), "The language could not be changed."), status,
                       m_document.windowForSheet());
    }
    m_document.m_changingLanguage = false;
    // The run state is the same as before, but whether the document is debuggable may not be. A
    // refresh is needed because setting the same state again would return early.
    setState(kStateRefresh);
}

// The common way into a run for the commands here. It compiles first, because the script's ID is
// needed for the break-at-start switch, and does nothing if the document is busy or does not
// compile. A failure to set the switch is thrown to the caller.
void ScriptRunControl::doExecuteEvent(const AEDesc& event, bool autoBreak, bool tracing, bool makeCurrentEvent)
{
    if (!m_document.isStopped() || !m_document.ensureCompiled(true, false))
        return;
    if (m_document.isDebuggable()) {
        const SOSAThreadLocker locker;
        // Set for every run, also to 0, so that a run started by a step does not leave its stop at
        // the start to the next plain run.
        FailOSErr(OSErr(OSASetScriptInfo(m_document.m_model->component().GetComponent(), m_document.m_model->scriptID(),
                                         kDebuggerBreakAtStart, autoBreak ? 1 : 0)));
    }
    // The event enters the history before the launch question can come up, so it stays there even
    // if the user then cancels the run.
    m_document.m_runEvents->_addToEventHistory(event);
    if (makeCurrentEvent)
        m_document.m_runEvents->_setCurrentRunEvent(event);
    startScript(event, tracing);
}

// True only for a default target that is a file, can be resolved, is not the kit and has no
// running process. `application` is filled in once the target resolves, whatever the answer.
bool ScriptRunControl::defaultTargetNeedsLaunch(CFileSpec& application) const
{
    const CAEDesc& target = m_document.m_model->defaultTarget();
    if (!m_document.hasDefaultTarget() || !target.IsFile())
        return false;
    // A target that can't be resolved counts as needing no launch: the run goes ahead without the
    // question.
    try {
        target.GetFileSpec(&application);
    } catch (...) {
        return false;
    }
    // Without the kit to compare with, the target is checked.
    if (TryOr(false, [&] {
            const CFileSpec kit = GetAppleScriptKitPath();
            return FSCompareFSRefs(&kit, &application) == noErr;
        }))
        return false;
    ProcessSerialNumber psn{};
    return !GetApplicationPSN(application, psn);
}

// Answers a requester before a run is tried. `status` is set only on refusal, and `message` only
// when the target is not running. With interaction allowed, a missing target is no reason to
// refuse, since `startScript` can ask the user.
bool ScriptRunControl::mayStartRequestedRun(bool allowsInteraction, long& status, QString& message) const
{
    CFileSpec application;
    const bool targetNotRunning = defaultTargetNeedsLaunch(application);
    // While the question is up every request is refused, even one that allows interaction.
    if (!m_askingToLaunch && (!targetNotRunning || allowsInteraction))
        return true;
    if (!targetNotRunning) {
        // Launched meanwhile, but the question is still up: the document is not free to run.
        status = kRunQuestionPending;
        return false;
    }
    const QString name = DisplayNameOr(application, QString());
    status = procNotFound;
    message = Localized(QStringLiteral("TellTargetNotRunningError"), "The application %1 is not running.").arg(name);
    return false;
}

// Tells the delegate, at most once, that its run never began.
void ScriptRunControl::runDidNotStart(long status)
{
    // Both members are cleared before the call, so a delegate that sets up another run from inside
    // it does not have its new registration wiped afterwards.
    QPointer<QObject> delegate = m_didStopDelegate;
    void* context = m_didStopContext;
    m_didStopDelegate = nullptr;
    m_didStopContext = nullptr;
    static const QByteArray signature =
        QMetaObject::normalizedSignature("documentDidNotStart(ScriptDocumentBase*,void*,long)");
    // The method is looked up by name and signature. A delegate without it is passed over
    // silently, and one that has it is called before this method returns.
    if (delegate && delegate->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(delegate, "documentDidNotStart", Qt::DirectConnection,
                                  Q_ARG(ScriptDocumentBase*, &m_document), Q_ARG(void*, context), Q_ARG(long, status));
}

// Asks whether to launch the target, run without it or cancel. With a window the question is a
// sheet and this returns at once; the run then goes on from `didEnd`. Each way out that leaves the
// document without a run reports through `runDidNotStart`.
void ScriptRunControl::askToLaunchTellTarget(const CFileSpec& application, const AEDesc& event, bool tracing)
{
    // The sheet keeps its own copy of the event (a null event or one without data is not kept).
    auto kept = std::make_shared<CAEDesc>();
    if (event.descriptorType != typeNull && event.dataHandle)
        kept->Copy(&event);
    const QString name = DisplayNameOr(application, QString());
    auto* alert = AppKit::Alert::withMessage(
        Localized(QStringLiteral("TellTargetNotRunning"), "The script's target is not running."),
        Localized(QStringLiteral("Launch"), "Launch"), ScriptDocumentBase::tr("Cancel"),
        Localized(QStringLiteral("ClearImplicitTell"), "Clear Target"),
        Localized(QStringLiteral("TellTargetNotRunningMessage"),
                "The application %1 is not running. Launch %2, or run the script without it?")
            .arg(name, name));
    // The document can close while the sheet is up; the guarded pointer is then null and `didEnd`
    // stops there.
    QPointer<ScriptDocumentBase> guarded = &m_document;
    // A copy, because `application` belongs to `startScript` and is gone by the time a sheet is
    // answered.
    const CFileSpec target = application;
    // One question at a time: runs asked for meanwhile are refused (mayStartRequestedRun) or,
    // from the menus, not started.
    m_askingToLaunch = true;
    const auto didEnd = [guarded, alert, kept, target, tracing](int returnCode) {
        alert->deleteLater();
        ScriptDocumentBase* document = guarded;
        if (!document)
            return;
        // Cleared before anything else, since `startScript` returns at once while the flag is set.
        document->m_runControl->m_askingToLaunch = false;
        // Something else may have taken the document out of the stopped state while the question
        // was up.
        if (!document->isStopped()) {
            document->m_runControl->runDidNotStart(kRunQuestionPending);
            return;
        }
        if (returnCode == AppKit::AlertOtherReturn) {
            CAEDesc none;
            document->changeDefaultTarget(none);
            // With the target cleared, the check in `startScript` finds nothing to launch and goes
            // straight on to `beginRun`.
            document->m_runControl->startScript(*kept, tracing);
        } else if (returnCode == AppKit::AlertDefaultReturn) {
            try {
                LaunchAnApplication(target, false, false);
            } catch (long status) {
                const QString name = DisplayNameOr(target, QString());
                ShowErrorAlert(Localized(QStringLiteral("CannotLaunch"), "%1 could not be launched.").arg(name),
                               status, document->windowForSheet());
                document->m_runControl->runDidNotStart(status);
                return;
            }
            // The application is on its way: the run starts without asking again (its first
            // event waits for the application, as any launch does).
            document->m_runControl->beginRun(*kept, tracing);
        } else {
            document->m_runControl->runDidNotStart(userCanceledErr);
            return;
        }
        // The run did not start after all (its start failed and was shown).
        if (document->isStopped())
            document->m_runControl->runDidNotStart(-10000);
    };
    // Without a window to hang the sheet on, the alert runs modally and the same `didEnd` gets its
    // answer before this returns.
    if (QWidget* window = m_document.windowForSheet())
        alert->beginSheetModalForWindow(window, didEnd);
    else
        didEnd(alert->runModal());
}

// Every run passes this gate except the one after a successful launch, which calls `beginRun`
// directly so that a target still starting up does not bring the question back.
void ScriptRunControl::startScript(const AEDesc& event, bool tracing)
{
    if (m_askingToLaunch)
        return;
    CFileSpec application;
    if (defaultTargetNeedsLaunch(application)) {
        askToLaunchTellTarget(application, event, tracing);
        return;
    }
    beginRun(event, tracing);
}

// Prepares the engine under the scripting lock, starts the script, then starts the timer for the
// status line. Failures of these steps are shown here and not passed on as a status: the document
// is put back to stopped, which is how `askToLaunchTellTarget` notices.
void ScriptRunControl::beginRun(const AEDesc& event, bool tracing)
{
    m_document.autosaveIfAsked(QStringLiteral("PrefAutoSaveOnExecute"));
    // Declared outside the `try` because `Start` needs it after the preparation, and the failure
    // path has to free it.
    COSAID context(m_document.m_model->component().GetComponent());
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(Localized(QStringLiteral("Running"), "Running"), m_document.m_model->component(), 0);
        progress.SetMessage1(Localized(QStringLiteral("PreparingToExecuteStatus"), "Preparing to run…"));
        // A Stop by the user is thrown as a status and ends in the `catch` below, like any failing
        // call.
        progress.FailIfInterrupted();
        clearCodeCoverage();
        setState(kStateRunning);
        m_document.m_resultPanes->clearShownResult();
        setStatus(Localized(QStringLiteral("RunningStatus"), "Running…"));
        m_document.m_run.starting = true;
        COSALanguage* language = m_document.m_language;
        const COSAID& script = m_document.m_model->compiledScript();
        if (language && language->SupportsBreakpoints()) {
            progress.SetMessage1(Localized(QStringLiteral("EstablishingBreakpointsStatus"), "Setting breakpoints…"));
            progress.FailIfInterrupted();
            // The breakpoints of the last run are dropped first, so those removed in the editor
            // since then do not stop this one.
            language->ClearAllBreakpoints(script);
            language->SetBreakpointsEnabled(script, m_document.m_run.breakpointsEnabled);
            for (const auto& breakpoint : m_document.m_editorModel->breakpointSet()) {
                if (!m_document.m_editorModel->paragraphCanBeBP(breakpoint.paragraph))
                    continue;
                // The editor and the engine count text positions differently, so the paragraph's
                // start is converted before it is handed over.
                const SInt32 offset = m_document.editorToOSAOffset(m_document.m_editorModel->paragraphToOffset(breakpoint.paragraph));
                language->SetBreakpoint(script, offset, breakpoint.temporary ? CAEDesc::sTrue : CAEDesc::sFalse);
            }
        }
        if (language && language->SupportsBreakOnExceptions())
            language->SetBreakOnExceptions(script, m_document.m_run.breakOnExceptions);
        if (language && language->SupportsCodeCoverage())
            language->SetCodeCoverage(script, m_document.m_run.codeCoverage);
        if (language)
            language->SetTracing(script, tracing);
        // The run's context is a copy of the parent's script, stored without its source.
        if (ScriptDocumentBase* parent = m_document.parentScript()) {
            progress.SetMessage1(Localized(QStringLiteral("EstablishingParentScriptStatus"), "Setting up the parent script…"));
            progress.FailIfInterrupted();
            // A parent that has no compiled script can't be stored; the thrown status takes the
            // ordinary failure path.
            if (parent->m_model->scriptID() == kOSANullScript)
                throw long(errOSAInvalidID);
            // The parent's script lives in its own component. Storing it as data and loading that
            // data into `context` carries it over to this document's component.
            CAEDesc stored;
            {
                SProgressDialog parentScope(parent->m_model->component(), 0);
                FailOSErr(OSErr(OSAStore(parent->m_model->component().GetComponent(), parent->m_model->scriptID(),
                                         typeOSAGenericStorage, kOSAModePreventGetSource, &stored)));
            }
            context.Load(&stored, kOSAModeNull);
        }
    } catch (long status) {
        // A cancel by the user and status -1711 bring up no alert, though the status line still
        // reads "Error".
        if (status != userCanceledErr && status != -1711)
            ShowErrorAlert(Localized(QStringLiteral("CannotExecute"), "The script could not be run."), status,
                           m_document.windowForSheet());
        setState(kStateStopped);
        setStatus(Localized(QStringLiteral("ErrorStatus"), "Error"), true);
        m_document.m_run.starting = false;
        // The lock taken for the preparation is gone by now, and freeing an engine value needs it
        // again.
        const SOSAThreadLocker locker;
        context.Free();
        return;
    }
    // Logged before `Start`, so the run's entry is in place before its script can do anything.
    m_document.m_eventLog->logRunStarted(event);
    try {
        m_document.m_model->Start(event, &context);
    } catch (long status) {
        // No script thread runs: the document is stopped again.
        ShowErrorAlert(Localized(QStringLiteral("CannotExecute"), "The script could not be run."), status,
                       m_document.windowForSheet());
        setState(kStateStopped);
        setStatus(Localized(QStringLiteral("ErrorStatus"), "Error"), true);
        m_document.m_run.starting = false;
        return;
    }
    // Made at the first run and used again by later ones; `stopTimers` only stops it.
    if (!m_document.m_run.runTimer) {
        m_document.m_run.runTimer = new QTimer(&m_document);
        m_document.m_run.runTimer->setInterval(50);
        QObject::connect(m_document.m_run.runTimer, &QTimer::timeout, &m_document, [this] { didFireRunTimer(); });
    }
    m_document.m_run.runTimer->start();
}

// Refreshes the duration line about 20 times a second. In other states a tick is ignored, so it
// does not overwrite the line a pause has put there.
void ScriptRunControl::didFireRunTimer()
{
    if (m_document.state() != kStateRunning && m_document.state() != kStatePausing)
        return;
    // A reading that fails shows nothing new this time.
    TryOr(false, [&] {
        const ScriptModel::Timing timing = m_document.m_model->ReadTiming();
        // Time spent paused, including a pause still going on, is taken off. With 10 s running, 3
        // s of finished pauses and 1 s of the present one, the total is 6 s.
        const uint64_t paused = timing.paused + timing.pauseSoFar;
        const uint64_t total = timing.running > paused ? timing.running - paused : 0;
        showDurationLine(QStringLiteral("DurationStatusTemplate"), total, timing.events + timing.waitSoFar,
                         timing.eventCount);
        return true;
    });
}

void ScriptRunControl::setShowTraceSpeed(bool show)
{
    if (m_document.m_run.showTraceSpeed == show)
        return;
    m_document.m_run.showTraceSpeed = show;
    emit m_document.traceSpeedShown(show);
}

// `delay` is in seconds: 0.75 becomes 750 ms, and a negative one fires as soon as the event loop
// runs. Arming a timer that is already waiting starts its wait afresh.
void ScriptRunControl::armTraceTimer(double delay)
{
    if (!m_document.m_run.traceTimer) {
        m_document.m_run.traceTimer = new QTimer(&m_document);
        m_document.m_run.traceTimer->setSingleShot(true);
        QObject::connect(m_document.m_run.traceTimer, &QTimer::timeout, &m_document, [this] { traceTimerDidFire(); });
    }
    m_document.m_run.traceTimer->start(int(std::max(0.0, delay) * 1000));
}

// Keeps the speed within 0 to 1 and applies it to a wait already under way, not just to the next
// one.
void ScriptRunControl::setTraceSpeed(double speed)
{
    m_document.m_run.traceSpeed = std::clamp(speed, 0.0, 1.0);
    if (!m_document.m_run.traceTimer || !m_document.m_run.traceTimer->isActive() || m_document.state() != kStateTraceWait)
        return;
    m_document.m_run.traceTimer->stop();
    const double elapsed = double(QDateTime::currentMSecsSinceEpoch() - m_document.m_run.traceDate) / 1000.0;
    // The wait runs from 1.5 s at speed 0 down to none at 1. If 0.5 s have passed, moving to 0.8
    // gives a wait of 0.3 s and the script goes on at once; moving to 0.6 gives 0.6 s, so 0.1 s is
    // left.
    const double delay = (1.0 - m_document.m_run.traceSpeed) * 1.5;
    if (delay <= elapsed)
        traceTimerDidFire();
    else
        armTraceTimer(delay - elapsed);
}

void ScriptRunControl::traceTimerDidFire()
{
    // The state may have changed since the timer was armed; only a script still waiting between
    // steps is continued.
    if (m_document.state() != kStateTraceWait)
        return;
    try {
        continueScript(kDebuggerActionContinue, true);
    } catch (...) {
        // Qt does not support exceptions that leave a slot, so a failure is logged and ends here.
        Foundation::LogCaughtFailure(QStringLiteral("The traced script was not continued"));
    }
}

// Either timer is null until it is first needed.
void ScriptRunControl::stopTimers()
{
    if (m_document.m_run.runTimer)
        m_document.m_run.runTimer->stop();
    if (m_document.m_run.traceTimer)
        m_document.m_run.traceTimer->stop();
}

void ScriptRunControl::clearStack()
{
    // The outline lets go of its frame before the stack that holds the frames is emptied.
    m_document.variablesOutline().setStackFrame(nullptr, false);
    m_document.m_run.stack().clear(*m_document.m_editorModel);
}
