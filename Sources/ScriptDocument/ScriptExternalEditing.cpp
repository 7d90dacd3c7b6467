// The script's text edited in the user's external editor.
#include "ScriptDocument/ScriptExternalEditing.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "Utilities/ExternalEditor/ExternalEditor.h"

#include "AppKit/Alert.h"
#include "AppKit/Sheets.h"

#include <QDialog>
#include <QTimer>

ScriptExternalEditing::ScriptExternalEditing(ScriptDocumentBase& document) : m_document(document) {}

bool ScriptExternalEditing::isEditingExternally() const
{
    return m_sheet != nullptr;
}

QDialog* ScriptExternalEditing::sheet() const
{
    return m_sheet;
}

void ScriptExternalEditing::doEditWithBBEdit()
{
    QWidget* window = m_document.documentWindow();
    if (!window || m_sheet || !m_document.isStopped())
        return;
    const QString editor = ExternalEditor::editorDisplayName();
    auto* alert = new AppKit::Alert(&m_document);
    alert->setMessageText(QStringLiteral("Edit With %1").arg(editor));
    alert->setInformativeText(QStringLiteral("The content of this document is being edited in %1.\n\nClose the corresponding "
                                             "%1 document or press the Cancel button to abandon changes made in %1.")
                                  .arg(editor));
    alert->addButtonWithTitle(QStringLiteral("Cancel"));
    m_sheet = alert->box();
    m_closing = false;
    alert->beginSheetModalForWindow(window, [this, alert](int) {
        // Cancel abandons what the editor still has; a close of the editor's document has
        // delivered its text already.
        endExternalEditing(!m_closing);
        alert->deleteLater();
    });
    QPointer<ScriptDocumentBase> self(&m_document);
    QTimer::singleShot(10, &m_document, [this, self] {
        if (self && m_sheet)
            beginExternalEditing();
    });
}

void ScriptExternalEditing::beginExternalEditing()
{
    m_document.m_editorModel->setEditable(false);
    if (!ExternalEditor::externalEditString(m_document.sourceString(), m_document.displayName(), 0, &m_document)) {
        // No file to hand over: the sheet goes and the script stays editable.
        m_closing = true;
        if (m_sheet)
            AppKit::EndSheet(m_sheet, AppKit::SheetCancel);
    }
}

void ScriptExternalEditing::editorDidModifyString(const QString& text)
{
    if (!m_sheet)
        return;
    // The model is read-only only against typing in the window: the editor's text goes in.
    m_document.m_editorModel->setEditable(true);
    m_document.setSourceString(text);
    m_document.m_editorModel->setEditable(false);
}

void ScriptExternalEditing::editorDidClose()
{
    m_closing = true;
    if (m_sheet)
        AppKit::EndSheet(m_sheet, AppKit::SheetOK);
    else
        endExternalEditing(false);
}

void ScriptExternalEditing::endExternalEditing(bool abandon)
{
    if (abandon)
        ExternalEditor::abortExternalEditorForDelegate(&m_document);
    m_sheet = nullptr;
    m_closing = false;
    m_document.m_editorModel->setEditable(true);
}
