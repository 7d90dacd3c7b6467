// A script document's breakpoints, break on exceptions and code coverage as the debugging
// component is told of them: at once while a run lasts, with the next run otherwise.
#include "ScriptDocument/ScriptRunControl.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/ErrorAlert.h"
#include "services/OSALock.h"

#include "MacToolboxLib/FailOSErr.h"

using ScriptSavingSupport::Localized;

// Live covers a running script, one waiting between traced steps and a paused one.
// sendBreakpointChange uses it to decide whether a change goes to the component at once.
bool ScriptRunControl::runsLive() const
{
    const int current = m_document.state();
    return current == kStateRunning || current == kStateTraceWait || current == kStatePaused;
}

// Translates the paragraph in two steps, first to an editor offset and then to the component's
// offset in the compiled script. For a set, the paragraph's mark in the editor model decides
// between a temporary and a lasting breakpoint, so the model must already hold the mark. A status
// thrown here is caught in sendBreakpointChange.
void ScriptRunControl::sendBreakpoint(SInt32 paragraph, bool set)
{
    const SOSAThreadLocker locker;
    const SInt32 offset = m_document.editorToOSAOffset(m_document.m_editorModel->paragraphToOffset(paragraph));
    if (set)
        m_document.m_language->SetBreakpoint(m_document.m_model->compiledScript(), offset,
                                  m_document.m_editorModel->paragraphBP(paragraph) == kParagraphTempBP ? CAEDesc::sTrue
                                                                                            : CAEDesc::sFalse);
    else
        m_document.m_language->ClearBreakpoint(m_document.m_model->compiledScript(), offset);
}

void ScriptRunControl::didSetBreakpoint(SInt32 paragraph)
{
    breakpointChanged(paragraph, true);
}

void ScriptRunControl::willClearBreakpoint(SInt32 paragraph)
{
    breakpointChanged(paragraph, false);
}

void ScriptRunControl::breakpointChanged(SInt32 paragraph, bool set)
{
    // The lambda captures the parameters by reference, which holds only because
    // sendBreakpointChange calls it before returning and does not keep it.
    sendBreakpointChange([&] { sendBreakpoint(paragraph, set); },
                         set ? Localized(QStringLiteral("CannotSetBreakpoint"), "The breakpoint could not be set.")
                             : Localized(QStringLiteral("CannotClearBreakpoint"), "The breakpoint could not be cleared."));
}

void ScriptRunControl::willClearAllBreakpoints()
{
    sendBreakpointChange(
        [&] {
            const SOSAThreadLocker locker;
            m_document.m_language->ClearAllBreakpoints(m_document.m_model->compiledScript());
        },
        Localized(QStringLiteral("CannotClearBreakpoints"), "The breakpoints could not be cleared."));
}

// A language without breakpoint support ends the change here, before the document is marked dirty.
void ScriptRunControl::sendBreakpointChange(const std::function<void()>& send, const QString& failure)
{
    if (!m_document.m_language || !m_document.m_language->SupportsBreakpoints())
        return;
    if (m_document.isStopped()) {
        m_document.makeDirty();
        return;
    }
    // A state that is neither stopped nor live neither sends the change nor marks the document
    // dirty.
    if (!runsLive())
        return;
    // A script running on with breakpoints the editor no longer shows (or lacks one it shows)
    // is told to the user, never left to surprise them at the next pause.
    try {
        send();
    } catch (long status) {
        ShowErrorAlert(failure, status, m_document.windowForSheet());
    }
    // Reached after a refused change as well, since the handler shows the alert and falls through.
    m_document.makeDirty();
}

void ScriptRunControl::setBreakpointsEnabled(bool enabled)
{
    setComponentSwitch(m_document.m_run.breakpointsEnabled, enabled, &COSALanguage::GetBreakpointsEnabled,
                       &COSALanguage::SetBreakpointsEnabled,
                       Localized(QStringLiteral("CannotEnableDisableBreakpoints"), "Breakpoints could not be switched."));
}

void ScriptRunControl::setBreakOnExceptions(bool breakOnExceptions)
{
    setComponentSwitch(m_document.m_run.breakOnExceptions, breakOnExceptions, &COSALanguage::GetBreakOnExceptions,
                       &COSALanguage::SetBreakOnExceptions,
                       Localized(QStringLiteral("CannotEnableDisableBreakOnExceptions"),
                                 "Break on exceptions could not be switched."));
}

// The setting changes only after the component has accepted the value. A thrown status skips both
// the assignment and makeDirty, so the old setting stays in force.
void ScriptRunControl::setComponentSwitch(bool& setting, bool on, ComponentGetter get, ComponentSetter set,
                                          const QString& failure)
{
    if (setting == on)
        return;
    try {
        // Declared inside the try block so that the locker is destroyed before the handler puts up
        // its alert.
        const SOSAThreadLocker locker;
        COSALanguage* language = m_document.m_language;
        // Without a language or a compiled script there is nothing to tell, and only the setting
        // is recorded. The setter is called only when the component reports a different value.
        if (language && m_document.m_model->scriptID() != kOSANullScript
            && (language->*get)(m_document.m_model->compiledScript()) != on)
            (language->*set)(m_document.m_model->compiledScript(), on);
        setting = on;
        m_document.makeDirty();
    } catch (long status) {
        ShowErrorAlert(failure, status, m_document.windowForSheet());
    }
}

void ScriptRunControl::setCodeCoverage(bool coverage)
{
    if (m_document.m_run.codeCoverage == coverage)
        return;
    const SOSAThreadLocker locker;
    // Must come before the setting is changed, because clearCodeCoverage returns early once
    // codeCoverage is false. It takes the thread lock again while this method holds it, so the
    // lock has to nest on one thread.
    if (!coverage)
        clearCodeCoverage();
    m_document.m_run.codeCoverage = coverage;
    if (m_document.m_language && m_document.m_model->scriptID() != kOSANullScript)
        m_document.m_language->SetCodeCoverage(m_document.m_model->compiledScript(), coverage);
    // The setting is kept even for a language that lacks coverage, but the view then does not show
    // it.
    if (m_document.m_editorView)
        m_document.m_editorView->setShowCodeCoverage(coverage && m_document.m_language && m_document.m_language->SupportsCodeCoverage());
    m_document.makeDirty();
}

void ScriptRunControl::updateCodeCoverage()
{
    if (!m_document.m_language || !m_document.m_language->SupportsCodeCoverage() || m_document.m_model->scriptID() == kOSANullScript)
        return;
    const SOSAThreadLocker locker;
    ComponentInstance instance = m_document.m_model->component().GetComponent();
    CAEDesc counts;
    FailOSErr(OSErr(DebuggerComponentCall2100(instance, m_document.m_model->scriptID(), &counts)));
    if (counts.GetType() == typeNull || !counts.HasData())
        return;
    // The list is flat, alternating an offset with its run count, and its items are numbered from
    // 1. Six items give three pairs, and k = 2 reads items 3 and 4. An odd last item is ignored by
    // the integer division.
    const long pairs = counts.CountItems() / 2;
    const SInt32 length = m_document.m_editorModel->length();
    for (long k = 1; k <= pairs; ++k) {
        CAEDesc item;
        counts.GetItem(2 * k - 1, item);
        const long offset = item.GetLong();
        counts.GetItem(2 * k, item);
        const long runs = item.GetLong();
        // An offset outside the text is pulled to its nearest end: with a length of 100, an offset
        // of 120 becomes 100.
        const SInt32 editorOffset = std::clamp(m_document.OSAToEditorOffset(SInt32(offset)), SInt32(0), length);
        // Hits are added to those already shown, so several statements in one paragraph sum up, as
        // do successive updates.
        m_document.m_editorModel->incrementParagraphHits(m_document.m_editorModel->offsetToParagraph(editorOffset), SInt32(runs));
    }
    if (pairs > 0)
        FailOSErr(OSErr(DebuggerComponentCall2101(instance, m_document.m_model->scriptID())));
}

// Does nothing while the script runs or waits between traced steps, or while coverage is off.
// Otherwise the editor's hits are cleared even when there is no compiled script whose counts could
// be cleared.
void ScriptRunControl::clearCodeCoverage()
{
    const int current = m_document.state();
    if (current != kStateStopped && current != kStatePaused && current != kStateCompiling)
        return;
    if (!m_document.m_run.codeCoverage)
        return;
    const SOSAThreadLocker locker;
    m_document.m_editorModel->clearHits();
    if (m_document.m_language && m_document.m_model->scriptID() != kOSANullScript)
        m_document.m_language->ClearCodeCoverage(m_document.m_model->compiledScript());
}

void ScriptRunControl::doToggleBreakpoint()
{
    const SInt32 paragraph = selectedStatementParagraph();
    if (!m_document.m_editorModel->paragraphCanBeBP(paragraph))
        return;
    // Any existing mark, temporary or lasting, is removed; only an unmarked paragraph gets a
    // breakpoint.
    m_document.m_editorModel->setParagraphBP(paragraph, m_document.m_editorModel->paragraphBP(paragraph) == 0 ? 1 : 0);
}

void ScriptRunControl::doToggleTempBreakpoint()
{
    const SInt32 paragraph = selectedStatementParagraph();
    if (!m_document.m_editorModel->paragraphCanBeBP(paragraph))
        return;
    // Unlike doToggleBreakpoint, this turns a lasting breakpoint into a temporary one instead of
    // removing it; only a temporary one is cleared.
    m_document.m_editorModel->setParagraphBP(paragraph, m_document.m_editorModel->paragraphBP(paragraph) == kParagraphTempBP ? 0 : kParagraphTempBP);
}
