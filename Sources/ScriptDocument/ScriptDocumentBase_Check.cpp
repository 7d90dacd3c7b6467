// What follows a check of a script document: a failed check explains itself (the error sheet
// for a syntax error, an alert for anything else), the undo of a successful check brings the
// typed text and its selection back and its redo checks the script again, and the window
// state's chevron-syntax flag shows a compiled script in the form it asks for.
#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "services/ErrorAlert.h"

#include "PellamKit/Application/PellamApplication.h"

#include "CarbonCore/MacErrors.h"
#include "OSA/OSA.h"

namespace {

// The user refused the duplicate names the libraries bring in: the check ends quietly.
constexpr long kDuplicatesRefused = -30009;

QString CheckText(const char* key, const char* english)
{
    return PellamLocalizedString(QString::fromLatin1(key), QStringLiteral("Application"), QString::fromUtf8(english));
}

}  // namespace

void ScriptDocumentBase::reportCheckSyntaxFailure(QObject* sender, long status)
{
    if (status == errOSAScriptError) {
        // The syntax error's range and statement are already marked; the sheet explains it,
        // except for the statuses that mean the user stopped the check.
        const long error = m_model->errorNumber();
        if (error == userCanceledErr || error == -1711 || error == -30003)
            return;
        if (sender != this)
            doShowScriptError(sender);
        return;
    }
    if (status == kDuplicatesRefused)
        return;
    ShowErrorAlert(CheckText("CannotCompile", "The script could not be compiled."), status, windowForSheet());
}

void ScriptDocumentBase::followCheckSyntaxUndoRedo()
{
    if (m_checkSyntaxUndo && m_checkSyntaxUndo->source.isSameAs(m_editorModel->sourceString())) {
        // The check was undone: the typed text is back; its selection follows once the
        // editor has finished the undo, and the next redo is the check.
        const AppKit::TextRange selection = m_checkSyntaxUndo->selection;
        m_checkSyntaxRedo = m_checkSyntaxUndo->source.text();
        m_checkSyntaxUndo.reset();
        QMetaObject::invokeMethod(
            this, [this, selection] { setSelectedRange(int(selection.location), int(selection.end())); },
            Qt::QueuedConnection);
        return;
    }
    m_checkSyntaxRedo.reset();
}

bool ScriptDocumentBase::redoCheckSyntax()
{
    if (!m_checkSyntaxRedo || !isStopped() || m_editorModel->sourceString() != *m_checkSyntaxRedo)
        return false;
    // Checked again rather than the old rendering put back: the redo gives a compiled script,
    // and its undo brings the typed text back as the first one did.
    m_checkSyntaxRedo.reset();
    doCheckSyntax(this);
    return true;
}

void ScriptDocumentBase::applyChevronSyntax(bool chevron)
{
    // Only AppleScript writes terms in chevron form.
    chevron = chevron && isAppleScript();
    if (chevron == m_showInChevronSyntax)
        return;
    m_showInChevronSyntax = chevron;
    if (!m_editorView || !isCompiled() || !isStopped())
        return;
    // The compiled script is shown again in the new form, as no edit of the text.
    const int previous = m_run.state();
    m_run.storeState(kStateLoading);
    displayCompiledSource();
    m_run.storeState(previous);
}
