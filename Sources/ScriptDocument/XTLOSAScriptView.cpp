#include "ScriptDocument/XTLOSAScriptView.h"

#include "ScriptDocument/ScriptDocumentBase.h"

XTLOSAScriptTextView::XTLOSAScriptTextView(ScriptDocumentBase* document, TLOSAScriptModel* model, QWidget* gutterView,
                                           QWidget* parent)
    : TLOSAScriptTextView(model, gutterView, parent), mDocument(document)
{
}

bool XTLOSAScriptTextView::shouldChangeTextInRange(AppKit::TextRange range, const QString& replacement)
{
    if (mDocument && !mDocument->isStopped())
        return false;
    return TLOSAScriptTextView::shouldChangeTextInRange(range, replacement);
}

XTLOSAScriptView::XTLOSAScriptView(ScriptDocumentBase* document, QWidget* parent)
    : TLOSAScriptView(parent, DeferSetup), mDocument(document)
{
    setupView();
}

TLOSAScriptTextView* XTLOSAScriptView::makeScriptTextView(TLOSAScriptModel* model, QWidget* gutter)
{
    return new XTLOSAScriptTextView(mDocument, model, gutter);
}
