// The compile of a script document: its text compiled into the document's component (the
// libraries merged in, the component's rendering shown), and the compile a run or a save
// asks for first.
#include "ScriptDocument/ScriptCompiling.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptLibraries.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "services/SProgressDialog.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "OSA/OSA.h"

#include <malloc.h>

using ScriptSavingSupport::Localized;

namespace {

// Errors the user caused or that are explained elsewhere: no alert.
bool IsQuietCompileError(long error)
{
    return error == 0 || error == userCanceledErr || error == -1711 || error == -30009;
}

// Older scripts hold the raw form of the ID keyword of an element form; it compiles as "ID".
const QString& FormIDConstantText()
{
    static const QString text = QStringLiteral("%1constant kfrmID  %2").arg(QChar(0x00AB), QChar(0x00BB));
    return text;
}

}  // namespace

ScriptCompiling::ScriptCompiling(ScriptDocumentBase& document) : m_document(document) {}

bool ScriptCompiling::askToStartApplicationForTerms()
{
    // A message that cannot be read leaves the reason out.
    const QString reason = TryOr(QString(), [&] {
        QString text;
        m_document.m_model->errorMessage().GetString(text);
        return text;
    });
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Localized(QStringLiteral("CompileLaunchesApp"), "Compiling needs an application that is not running."),
        Localized(QStringLiteral("Launch"), "Launch"), ScriptDocumentBase::tr("Cancel"), QString(),
        reason + QStringLiteral("\n\n")
            + Localized(QStringLiteral("CompileLaunchesAppMessage"),
                      "Launching it runs its program. Launch it only if you trust it."));
    alert->setAlertStyle(AppKit::Alert::Style::Warning);
    const int answer = alert->runModal();
    alert->deleteLater();
    return answer == AppKit::AlertDefaultReturn;
}

OSAError ScriptCompiling::compileUnderProgress(const QString& source, SInt32 mode)
{
    // The scope is the component's while it compiles: its waits (the terms an application
    // is asked for) pump the progress panel, whose Stop ends them, and the panel names the
    // application whose dictionary the compile waits for.
    try {
        SProgressDialog progress(Localized(QStringLiteral("Compile"), "Compile"), m_document.m_model->component(), 0);
        progress.SetMessage1(Localized(QStringLiteral("CompilingScript"), "Compiling Script..."));
        return m_document.m_model->Compile(source, mode);
    } catch (long status) {
        m_document.m_model->HandleCompileError(status);
        return OSAError(status);
    }
}

bool ScriptCompiling::compile(bool mayAsk)
{
    m_document.m_runControl->setState(kStateCompiling);
    int selectionStart = 0, selectionEnd = 0;
    m_document.selectedRange(selectionStart, selectionEnd);
    const QString typed = m_document.sourceString();
    QString source = typed;
    source.replace(FormIDConstantText(), QStringLiteral("ID"));
    // Without a parent the script is compiled into its own context; with one, the parent's
    // script is the context of the runs.
    const SInt32 mode = m_document.parentScript() ? kOSAModeNull : kOSAModeCompileIntoContext;
    OSAError status = compileUnderProgress(source, mode);
    // Compiling starts no application: one whose terms only its running program can tell is
    // started only when the user says so.
    if (mayAsk && status == errOSAScriptError && m_document.m_model->errorNumber() == errAEEventWouldRequireUserConsent
        && askToStartApplicationForTerms())
        status = compileUnderProgress(source, mode | ScriptModel::kStartApplicationsForTermsMode);
    // The libraries' properties and handlers join the new script (ScriptDocumentBase_Libraries.cpp).
    if (status == noErr)
        status = m_document.m_scriptLibraries->mergeLibraries();
    m_lastCompileStatus = status;
    if (status == noErr) {
        m_document.m_compiled = true;
        // The component's own rendering of the script, styled, replaces the text; undoing
        // it brings the typed text and its selection back.
        m_document.displayCompiledSource();
        // A rendering equal to the typed text leaves the editor nothing to undo.
        if (m_document.sourceString() != typed)
            m_checkSyntaxUndo = CheckSyntaxUndo{TLPackedText(typed), {selectionStart, selectionEnd - selectionStart}};
        else
            m_checkSyntaxUndo.reset();
        m_checkSyntaxRedo.reset();
        if (!m_document.m_changingLanguage)
            m_document.m_shouldAutoSave = true;
        if (m_document.m_editorModel->currentParagraphState() == 4)
            m_document.m_editorModel->clearCurrentParagraph();
        m_document.m_runControl->clearCodeCoverage();
        m_document.variablesOutline().update();
        m_document._updateExpressions();
    } else {
        m_document.m_compiled = false;
        // A syntax error: its range (clamped to the text) is selected and its paragraph marked.
        const OSAError error = m_document.m_model->errorNumber();
        if (status == errOSAScriptError && error != userCanceledErr && error != -1711 && error != -30003) {
            long start = 0, end = 0;
            m_document.m_model->errorRange(start, end);
            const long length = long(m_document.m_editorModel->length());
            start = std::clamp(start, 0L, length);
            end = std::clamp(end, start, length);
            m_document.setSelectedRange(int(start), int(end));
            m_document.m_editorModel->setCurrentParagraph(m_document.m_editorModel->offsetToParagraph(SInt32(start)), 4);
        }
    }
    m_document.m_runControl->setState(kStateStopped);
    if (status == noErr) {
        m_document.autosaveIfAsked(QStringLiteral("PrefAutoSaveOnCompile"));
        // Shown and saved: until a run, a save or another reader needs the tree, the component
        // may keep the script compact.
        m_document.m_model->LetScriptRest();
    }
    // Compiling a large script parses it twice and prints it (a tree, its rendering, their
    // styles: tens of megabytes for a long script) and frees most of that again, as does the
    // autosave that follows it (the stored script and the files written); the allocator keeps
    // the freed pages among the ones still in use unless asked to give them back, so it is
    // asked once both are done.
    ::malloc_trim(0);
    return status == noErr;
}

bool ScriptCompiling::ensureCompiled(bool showError, bool saving)
{
    if (!m_document.isStopped())
        return m_document.isCompiled();
    if (!m_document.isCompiled()) {
        if (!compile(showError)) {
            emit m_document.resultChanged();
            if (showError && !IsQuietCompileError(m_document.m_model->errorNumber()))
                showErrorSheet(saving, false);
            return false;
        }
        m_document.m_runEvents->forgetCurrentEventWithoutHandler();
    }
    // The parent's script is the run's context: it must compile too (a save needs only this one).
    ScriptDocumentBase* parent = m_document.parentScript();
    if (!parent || saving)
        return true;
    return parent->ensureCompiled(showError, false);
}
