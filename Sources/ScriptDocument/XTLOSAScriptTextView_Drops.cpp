// The document's part in drops on its script's text: running the open handler with dropped
// files, and inserting values only while the view belongs to a document.

#include "ScriptDocument/XTLOSAScriptView.h"

#include "ScriptDocument/ScriptDocumentBase.h"


#include "AppleEvents/AEConstants.h"

bool XTLOSAScriptTextView::canRunOpenHandlerForDrop()
{
    return mDocument && mDocument->state() == kStateStopped && mDocument->hasOpenHandler();
}

void XTLOSAScriptTextView::runOpenEventForDrop(const AEDesc& event)
{
    if (mDocument)
        mDocument->doExecuteEvent(event, true, false, true);
}

void XTLOSAScriptTextView::insertAEDesc(const CAEDescReader& descriptor, bool selected)
{
    if (!mDocument)
        return;
    TLOSAScriptTextView::insertAEDesc(descriptor, selected);
}

bool XTLOSAScriptTextView::applicationFileOf(const CAEDescReader& application, FSRef& file) const
{
    return ScriptTellContext::applicationFile(application, file);
}
