#pragma once
// The row behind the viewer window of a script document's last result. The document makes it
// once, keeps it and opens its window through it; the row is never expanded (the window's
// own view shows the value). The window's state goes to the document when the window closes
// and comes back from it when the window opens again.

#include "CBrowserOSAIDItem.h"

#include <QVariantMap>

// What the row asks of its script document: the saved state of the result viewer window.
// While the window is open the document first records the window's current state.
class ResultViewerDocument {
public:
    virtual ~ResultViewerDocument() = default;
    virtual QVariantMap resultInViewerState() = 0;
};

class CResultBrowserItem : public CBrowserOSAIDItem {
public:
    // `result` is the script model's result value; the row does not take it over.
    CResultBrowserItem(ResultViewerDocument* document, BrowserView* view, const COSAIDReader& result);
    ~CResultBrowserItem() override;

    TCLString GetViewerTitle() const override { return u"the result"; }
    void UpdateSubItems(bool) override {}
    void Expand(bool) override {}
    void SetViewer(std::shared_ptr<ValueViewer> viewer) override;
    void OpenViewer(bool bringToFront, const QVariantMap* savedState) override;

private:
    ResultViewerDocument* const mDocument;
};
