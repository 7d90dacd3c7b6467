#pragma once
// A script document's text edited in the user's external editor: the sheet that stays on the
// window while the editor has the text, the text the editor hands back, and the end of the
// edit (the editor's document closed, or the sheet's Cancel abandoning what it still has). The
// document stays the editor's delegate and forwards its callbacks to it.
#include <QPointer>

class QDialog;
class ScriptDocumentBase;

class ScriptExternalEditing {
public:
    explicit ScriptExternalEditing(ScriptDocumentBase& document);

    // The external edit in progress (its alert sheet is on the window).
    bool isEditingExternally() const;
    QDialog* sheet() const;

    // Edit With: the sheet goes on the stopped document's window and the editor gets the text.
    void doEditWithBBEdit();
    // The external editor's callbacks.
    void editorDidModifyString(const QString& text);
    void editorDidClose();

private:
    void beginExternalEditing();
    void endExternalEditing(bool abandon);

    ScriptDocumentBase& m_document;
    QPointer<QDialog> m_sheet;
    bool m_closing = false;
};
