// Page setup and printing of a script document.
#include "ScriptDocument/ScriptPrinting.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptEditor/TLOSAScriptPrintView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "AppKit/Alert.h"
#include "AppKit/PageLayout.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/PrintOperation.h"

#include <QPointer>

#include <memory>

namespace {

// What a script prints with until the user sets its page up: the shared paper, the margins of
// a script listing, its pages from the top left.
AppKit::PrintInfo ScriptPrintInfo(const QVariantMap& pageSetup)
{
    // An empty map means no setup has been chosen, and only then are the margins below applied. A
    // stored setup keeps its own: a left margin of 50 saved earlier stays 50 and is not reset to
    // 72.
    AppKit::PrintInfo info = pageSetup.isEmpty() ? AppKit::PrintInfo::sharedPrintInfo() : AppKit::PrintInfo(pageSetup);
    if (pageSetup.isEmpty()) {
        info.setTopMargin(40);
        info.setBottomMargin(40);
        info.setLeftMargin(72);
        info.setRightMargin(30);
    }
    // These four settings apply in both cases, so they override whatever a stored page setup holds
    // for pagination and centring.
    info.setHorizontalPagination(AppKit::PrintInfo::AutoPagination);
    info.setVerticalPagination(AppKit::PrintInfo::AutoPagination);
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    return info;
}

}  // namespace

ScriptPrinting::ScriptPrinting(ScriptDocumentBase& document) : m_document(document) {}

void ScriptPrinting::runPageLayout()
{
    // The callback holds a guarded pointer instead of `this`, since the document, and this part
    // with it, may be gone when the sheet ends.
    QPointer<ScriptDocumentBase> self(&m_document);
    AppKit::PageLayout::beginSheet(ScriptPrintInfo(m_pageSetup), m_document.documentWindow(),
                                   [self](int code, const AppKit::PrintInfo& edited) {
                                       // Any code other than 1 leaves the earlier setup as it was.
                                       if (self && code == 1)
                                           self->printing().m_pageSetup = edited.dictionary();
                                   });
}

void ScriptPrinting::printShowingPrintPanel(bool showPanels)
{
    TLOSAScriptView* editorView = m_document.editorView();
    if (!editorView)
        return;
    const AppKit::PrintInfo info = ScriptPrintInfo(m_pageSetup);
    std::unique_ptr<TLOSAScriptPrintView> view =
        editorView->printableView(m_document.displayName(), m_document.description().styledScriptDescription());
    if (!view)
        return;
    view->setPrintInfo(info);
    // Ownership leaves the unique_ptr here because the view must last until the job's callback,
    // which may come after this function returns. From here on, that callback disposes of it.
    TLOSAScriptPrintView* printable = view.release();
    auto* operation = new AppKit::PrintOperation(printable, info, &m_document);
    operation->setShowsPrintPanel(showPanels);
    operation->setShowsProgressPanel(showPanels);
    operation->setJobTitle(m_document.displayName());
    QPointer<ScriptDocumentBase> self(&m_document);
    operation->runOperationModalForWindow(m_document.documentWindow(), [self, operation, printable](bool success) {
        // A job that failed says why; a cancelled one says nothing.
        const QString failure = success ? QString() : operation->errorString();
        // Both objects are released whether or not the document still exists, and only after the
        // error text has been taken. Deferred deletion keeps the operation alive while its own
        // callback is running.
        operation->deleteLater();
        printable->deleteLater();
        if (self && !failure.isEmpty()) {
            auto* alert = new AppKit::Alert(self);
            alert->setMessageText(QObject::tr("The script could not be printed."));
            alert->setInformativeText(failure);
            alert->beginSheetModalForWindow(self->documentWindow(), [alert](int) { alert->deleteLater(); });
        }
    });
}
