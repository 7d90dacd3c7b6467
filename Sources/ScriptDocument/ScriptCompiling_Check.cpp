// A script document's Check Syntax and its errors: a failed check explains itself (the error
// sheet for a syntax error, an alert for anything else), the undo of a successful check brings
// the typed text and its selection back and its redo checks the script again, and the last
// error is shown on the error sheet or selected in the text.
#include "ScriptDocument/ScriptCompiling.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "services/ErrorAlert.h"

#include "PellamKit/Application/PellamApplication.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "OSA/OSA.h"

using ScriptSavingSupport::Localized;

namespace {

// The user refused the duplicate names the libraries bring in: the check ends quietly.
constexpr long kDuplicatesRefused = -30009;

QString CheckText(const char* key, const char* english)
{
    return PellamLocalizedString(QString::fromLatin1(key), QStringLiteral("Application"), QString::fromUtf8(english));
}

}  // namespace

void ScriptCompiling::doCheckSyntax(QObject* sender)
{
    if (!m_document.isStopped())
        return;
    // The document's own check (a script's compile command) asks nothing, as it shows nothing.
    if (!compile(sender != &m_document)) {
        emit m_document.resultChanged();
        reportCheckSyntaxFailure(sender, m_lastCompileStatus);
    }
}

void ScriptCompiling::setOSAErrorRangeStart(long start, long end)
{
    if (!m_document.isStopped())
        return;
    const long length = m_document.m_editorModel->length();
    start = std::clamp(start, 0L, length);
    end = std::clamp(end, 0L, length);
    const long extent = start < end ? end - start : 0;
    if (start == 0 && extent == 0)
        return;
    m_document.m_editorModel->setCurrentParagraph(m_document.m_editorModel->offsetToStatement(SInt32(start)), 3);
    m_document.setSelectedRange(int(start), int(start + extent));
}

void ScriptCompiling::doGotoLastError()
{
    if (m_document.m_model->errorNumber() == -30009)
        return;
    long start = 0, end = 0;
    m_document.m_model->errorRange(start, end);
    m_document.setSelectedRange(int(start), int(std::max(start, end)));
}

void ScriptCompiling::reportCheckSyntaxFailure(QObject* sender, long status)
{
    if (status == errOSAScriptError) {
        // The syntax error's range and statement are already marked; the sheet explains it,
        // except for the statuses that mean the user stopped the check.
        const long error = m_document.m_model->errorNumber();
        if (error == userCanceledErr || error == -1711 || error == -30003)
            return;
        if (sender != &m_document)
            doShowScriptError();
        return;
    }
    if (status == kDuplicatesRefused)
        return;
    ShowErrorAlert(CheckText("CannotCompile", "The script could not be compiled."), status, m_document.windowForSheet());
}

void ScriptCompiling::followCheckSyntaxUndoRedo()
{
    if (m_checkSyntaxUndo && m_checkSyntaxUndo->source.isSameAs(m_document.m_editorModel->sourceString())) {
        // The check was undone: the typed text is back; its selection follows once the
        // editor has finished the undo, and the next redo is the check.
        const AppKit::TextRange selection = m_checkSyntaxUndo->selection;
        m_checkSyntaxRedo = m_checkSyntaxUndo->source.text();
        m_checkSyntaxUndo.reset();
        QMetaObject::invokeMethod(
            &m_document, [this, selection] { m_document.setSelectedRange(int(selection.location), int(selection.end())); },
            Qt::QueuedConnection);
        return;
    }
    m_checkSyntaxRedo.reset();
}

bool ScriptCompiling::redoCheckSyntax()
{
    if (!m_checkSyntaxRedo || !m_document.isStopped() || m_document.m_editorModel->sourceString() != *m_checkSyntaxRedo)
        return false;
    // Checked again rather than the old rendering put back: the redo gives a compiled script,
    // and its undo brings the typed text back as the first one did.
    m_checkSyntaxRedo.reset();
    doCheckSyntax(&m_document);
    return true;
}

void ScriptCompiling::doShowScriptError()
{
    QWidget* window = m_document.windowForSheet();
    if (ScriptErrorSheetController::attachedTo(window))
        return;
    const CAEDesc& message = m_document.m_model->errorMessage();
    if (m_document.m_model->errorNumber() != 0 || (message.GetType() != typeNull && message.HasData())) {
        showErrorSheet(false, false);
        return;
    }
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Informational);
    alert->setMessageText(Localized(QStringLiteral("RuntimeError"), "Script Error"));
    alert->setInformativeText(Localized(QStringLiteral("UnknownRuntimeErrorMessage"), "The script stopped for an unknown reason."));
    if (window)
        alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
    else {
        alert->runModal();
        alert->deleteLater();
    }
}

void ScriptCompiling::showErrorSheet(bool saving, bool showLeaks, bool mayWait)
{
    QWidget* window = m_document.windowForSheet();
    if (!window || ScriptErrorSheetController::attachedTo(window))
        return;
    const OSAError number = m_document.m_model->errorNumber();
    const CAEDesc& message = m_document.m_model->errorMessage();
    if (number == -30009 || (number == errAEEventNotHandled && (message.GetType() == typeNull || !message.HasData())))
        return;
    ScriptErrorSheetController::showSheet(window, &m_document, saving, showLeaks, mayWait);
}
