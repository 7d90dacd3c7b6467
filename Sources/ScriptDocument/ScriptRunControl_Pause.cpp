// A script document's run as the script thread reports it on the main thread: its pauses
// (the statement, the stack, the result and the variables shown), a continue or a step, the
// pause and stop commands, and its end (the error shown, the did-stop delegate told).
#include "ScriptDocument/ScriptRunControl.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/ActiveApplication.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDateTime>

using ScriptSavingSupport::Localized;

void ScriptRunControl::didPause(SInt32 reason)
{
    m_document.m_run.stoppingOrPausing = true;
    m_document.m_run.holdPausedScript();
    const auto continueAtOnce = [this] { m_document.m_run.releasePausedScript(kDebuggerActionContinue); };
    // A run asked to stop does not pause on its way out.
    if (m_document.m_model->isAborting()) {
        m_document.m_run.releasePausedScript(kDebuggerActionStop);
        m_document.m_run.stoppingOrPausing = false;
        return;
    }
    const SInt32 oldState = m_document.state();
    SInt32 paragraph = 0;
    bool exception = false;
    try {
        SProgressDialog progress(Localized(QStringLiteral("Pause"), "Pause"), m_document.m_model->component(), 0);
        const SOSAThreadLocker locker;
        ComponentInstance instance = m_document.m_model->component().GetComponent();
        const OSAID script = m_document.m_model->scriptID();
        long current = 0;
        FailOSErr(OSErr(OSAGetScriptInfo(instance, script, kDebuggerCurrentOffset, &current)));
        const SInt32 length = m_document.m_editorModel->length();
        const auto editorOffset = [&](long scriptOffset) {
            return std::clamp(m_document.OSAToEditorOffset(SInt32(scriptOffset)), SInt32(0), length);
        };
        paragraph = m_document.m_editorModel->offsetToParagraph(editorOffset(current));

        m_document.m_run.stack().readFrames(instance, m_document.m_model.get(), *m_document.m_editorModel, editorOffset);

        const COSAID& compiled = m_document.m_model->compiledScript();
        if (m_document.m_language && m_document.m_language->ExceptionThrown(compiled)) {
            try {
                m_document.m_model->HandleRuntimeError();
                m_document.m_language->ResetExceptionThrown(compiled);
            } catch (...) {
                Foundation::LogCaughtFailure(QStringLiteral("The script's run-time error was not handled"));
            }
            exception = true;
        }
        if (reason == 4 || (reason == 1 && !(m_document.m_language && m_document.m_language->GetBreakOnExceptions(compiled)))) {
            continueAtOnce();
            return;
        }
    } catch (...) {
        // Without the statement or the stack the document cannot show a pause: the script goes
        // on at once and the thread never waits on a document that is not paused.
        clearStack();
        if (oldState == kStatePausing)
            setState(kStateRunning);
        continueAtOnce();
        m_document.m_run.stoppingOrPausing = false;
        return;
    }

    const auto selectStatement = [&] {
        const NSRange statement = m_document.m_editorModel->statementRangeAtParagraph(paragraph, false);
        m_document.setSelectedRange(int(statement.location), int(statement.location + statement.length));
    };
    const auto exceptionLine = [&] {
        QString message = TryOr(QString(), [&] {
            QString text;
            m_document.m_model->errorMessage().GetString(text);
            return text;
        });
        if (message.isEmpty())
            message = QStringLiteral("unknown");
        setStatus(Localized(QStringLiteral("ExceptionStatusTemplate"), "Exception: %1").arg(message), true);
    };
    const ScriptModel::Timing timing = m_document.m_model->ReadTiming();
    const uint64_t notRunning = timing.paused + timing.pauseSoFar;
    const uint64_t total = timing.running > notRunning ? timing.running - notRunning : 0;
    if (reason == 2) {
        setShowTraceSpeed(false);
        setState(kStatePaused);
        m_document.m_editorModel->setCurrentParagraph(paragraph, 1);
        selectStatement();
        showDurationLine(QStringLiteral("BreakpointStatusTemplate"), total, timing.events, timing.eventCount);
    } else if (reason == 1) {
        setShowTraceSpeed(false);
        setState(kStatePaused);
        m_document.m_editorModel->setCurrentParagraph(paragraph, 3);
        selectStatement();
        exceptionLine();
    } else {
        if (reason == 0) {
            setShowTraceSpeed(false);
            setState(kStatePaused);
        } else {
            setShowTraceSpeed(true);
            setState(kStateTraceWait);
            m_document.m_run.traceDate = QDateTime::currentMSecsSinceEpoch();
            armTraceTimer((1.0 - m_document.m_run.traceSpeed) * 1.5);
        }
        m_document.m_editorModel->setCurrentParagraph(paragraph, 1);
        selectStatement();
        if (exception)
            exceptionLine();
        else
            showDurationLine(QStringLiteral("DurationStatusTemplate"), total, timing.events, timing.eventCount);
    }
    if (m_document.m_editorModel->paragraphBP(paragraph) == kParagraphTempBP)
        m_document.m_editorModel->setParagraphBP(paragraph, 0);

    const auto& frames = m_document.m_run.stack().frames();
    m_document.variablesOutline().setStackFrame(frames.empty() ? nullptr : frames.back().get(), false);
    try {
        m_document.m_resultPanes->_updateResult();
    } catch (long) {
        // No result so far (the call has not given one yet): the panes keep the last one.
    }
    m_document._updateExpressions();
    // The variables: the current frame reads its locals again when they may have changed.
    m_document.variablesOutline().update();
    try {
        updateCodeCoverage();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The code coverage was not brought up to date at the pause"));
    }
    if (m_document.m_run.starting && reason != 3) {
        m_document.m_resultPanes->revealResultAtFirstPause();
        m_document.m_run.starting = false;
    }
    if (reason != 3) {
        // While the user works in Traceleaf the paused script's window comes forward. While
        // they work in another program it comes, with the keyboard, only when they asked for
        // that; otherwise the other program stays in front.
        if (AppKit::IsActiveApplication())
            m_document.makeKeyAndOrderFront();
        else if (!m_document.m_run.fromDock
                 && Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefActivateOnScriptPause")))
            m_document.bringToFront();
    }
    m_document.m_run.fromDock = false;
    m_document.m_run.stoppingOrPausing = false;
    emit m_document.paused(int(reason));
    // The paused lock stays taken: the script thread waits for a continue, a step or a stop.
}

void ScriptRunControl::continueScript(SInt32 action, bool tracing)
{
    setState(kStateRunning);
    m_document.m_run.pausedLock()->setAction(action);
    try {
        const SOSAThreadLocker locker;
        if (m_document.m_language) {
            m_document.m_language->SetTracing(m_document.m_model->compiledScript(), tracing);
            if (m_document.m_language->SupportsCodeCoverage())
                m_document.m_language->SetCodeCoverage(m_document.m_model->compiledScript(), m_document.m_run.codeCoverage);
        }
    } catch (...) {
        // The script goes on with the settings it had.
        Foundation::LogCaughtFailure(QStringLiteral("The script's tracing and coverage settings were not changed; it goes on with those it had"));
    }
    m_document.m_editorModel->setCurrentParagraph(m_document.m_editorModel->currentParagraph(), 2);
    m_document.m_run.releasePausedScript();
}

void ScriptRunControl::doPause()
{
    if (m_document.state() == kStateRunning) {
        if (!m_document.isDebuggable())
            return;
        {
            const SOSAThreadLocker locker;
            FailOSErr(OSErr(OSASetScriptInfo(m_document.m_model->component().GetComponent(), m_document.m_model->scriptID(),
                                             kDebuggerPauseRequest, 1)));
        }
        setShowTraceSpeed(false);
        setState(kStatePausing);
    } else if (m_document.state() == kStateTraceWait) {
        {
            const SOSAThreadLocker locker;
            if (m_document.m_language)
                m_document.m_language->SetTracing(m_document.m_model->compiledScript(), false);
        }
        setShowTraceSpeed(false);
        setState(kStatePausing);
        m_document.m_run.releasePausedScript(kDebuggerActionPause);
    }
}

void ScriptRunControl::doStop()
{
    switch (m_document.state()) {
    case kStateRunning:
    case kStatePausing:
        m_document.m_model->Abort();
        break;
    case kStateTraceWait:
    case kStatePaused:
        continueScript(kDebuggerActionStop, false);
        // A script that does not stop at its next statement is stopped all the same.
        m_document.m_model->Abort();
        break;
    case kStateRecording:
        m_document.stopRecording();
        return;
    default:
        return;
    }
    setShowTraceSpeed(false);
    setState(kStateStopping);
    setStatus(Localized(QStringLiteral("StoppingStatus"), "Stopping…"));
}

void ScriptRunControl::didStop()
{
    stopTimers();
    setShowTraceSpeed(false);
    m_document.m_run.stoppingOrPausing = true;
    // A paused lock still held (the run ended while paused) is given back.
    m_document.m_run.releasePausedScript();
    setState(kStateStopped);
    // Records still unshown (a send that failed keeps its record without a reply) go to the log.
    m_document.m_eventLog->_updateEventLog();
    m_document.m_eventLog->logRunStopped();
    m_document.m_editorModel->clearCurrentParagraph();
    setStatus(Localized(QStringLiteral("StoppedStatus"), "Stopped"));
    clearStack();
    m_document._updateExpressions();
    m_document.variablesOutline().update();
    try {
        updateCodeCoverage();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The code coverage was not brought up to date at the end of the run"));
    }
    const OSAError error = m_document.m_model->errorNumber();
    if (error == noErr || error == userCanceledErr || error == -1711 || error == -30003) {
        const ScriptModel::Timing timing = m_document.m_model->ReadTiming();
        const uint64_t total = timing.running > timing.paused ? timing.running - timing.paused : 0;
        showDurationLine(QStringLiteral("DurationStatusTemplate"), total, timing.events, timing.eventCount);
    }
    // Temporary breakpoints last one run.
    std::vector<SInt32> temporary;
    for (const auto& breakpoint : m_document.m_editorModel->breakpointSet())
        if (breakpoint.temporary)
            temporary.push_back(breakpoint.paragraph);
    for (const SInt32 paragraph : temporary)
        m_document.m_editorModel->setParagraphBP(paragraph, 0);

    if (error == noErr) {
        m_document.m_resultPanes->revealResultAtRunEnd();
        if (!m_document.m_run.fromDock && !AppKit::IsActiveApplication()
            && Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefActivateOnScriptEnd")))
            m_document.bringToFront();
    }
    if (error == noErr || error == userCanceledErr || error == -1711 || error == -30003) {
        // What the run left open is shown after a success as after a cancel.
        if (m_document.m_model->closures().HasOpenClosures()) {
            m_document.m_runMonitors->keepExternalDebuggingDocumentOpen();
            m_document.doShowClosures(nullptr);
        }
    } else {
        long start = 0, end = 0;
        m_document.m_model->errorRange(start, end);
        const SInt32 length = m_document.m_editorModel->length();
        start = std::clamp(start, 0L, long(length));
        end = std::clamp(end, 0L, long(length));
        if (m_document.m_model->isRuntimeError()) {
            m_document.m_editorModel->setCurrentParagraph(m_document.m_editorModel->offsetToStatement(SInt32(start)), 3);
            if (start != 0 || end != 0)
                m_document.setSelectedRange(int(std::min(start, end)), int(std::max(start, end)));
        }
        if (Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefBeepOnScriptError")))
            QApplication::beep();
        // The user, busy in another program while the script ran, is shown the error when they
        // asked for it; otherwise the error sheet waits behind and the window asks for attention.
        const bool bringForward =
            Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefActivateOnScriptError"));
        if (bringForward)
            m_document.bringToFront();
        m_document.m_runMonitors->keepExternalDebuggingDocumentOpen();
        m_document.m_compiling->showErrorSheet(false, true, !bringForward);
    }
    m_document.m_run.fromDock = false;
    m_document.m_run.stoppingOrPausing = false;
    emit m_document.resultChanged();

    m_document.m_runMonitors->tellExternalDebuggingTaskDidStop();

    QPointer<QObject> delegate = m_didStopDelegate;
    void* context = m_didStopContext;
    m_didStopDelegate = nullptr;
    m_didStopContext = nullptr;
    if (delegate) {
        static const QByteArray signature = QMetaObject::normalizedSignature("documentDidStop(ScriptDocumentBase*,void*)");
        if (delegate->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(delegate, "documentDidStop", Qt::DirectConnection,
                                      Q_ARG(ScriptDocumentBase*, &m_document), Q_ARG(void*, context));
    }
    if (m_document.m_closeAfterStop) {
        m_document.m_closeAfterStop = false;
        m_document.close();
    }
}
