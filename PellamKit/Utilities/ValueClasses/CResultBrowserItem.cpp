/*
 * Carries the result viewer's window state between the script document and the viewer: losing an
 * open viewer makes the document record the state, and opening one without a given state asks the
 * document for it.
 */
#include "CResultBrowserItem.h"

#include "ValueViewer.h"

CResultBrowserItem::CResultBrowserItem(ResultViewerDocument* document, BrowserView* view, const COSAIDReader& result)
    : CBrowserOSAIDItem(view, result, 0), mDocument(document)
{
}

CResultBrowserItem::~CResultBrowserItem()
{
    BeginDisposing();
}

void CResultBrowserItem::SetViewer(std::shared_ptr<ValueViewer> viewer)
{
    // The window is going: its state is kept by the document for the next opening.
    if (!viewer && HasOpenViewer() && mDocument)
        mDocument->resultInViewerState();
    CBrowserOSAIDItem::SetViewer(std::move(viewer));
}

void CResultBrowserItem::OpenViewer(bool bringToFront, const QVariantMap* savedState)
{
    // Lives in the outer scope because savedState may point at it until the base call returns.
    QVariantMap state;
    if (!savedState && !HasOpenViewer() && mDocument) {
        state = mDocument->resultInViewerState();
        savedState = &state;
    }
    CBrowserOSAIDItem::OpenViewer(bringToFront, savedState);
}
