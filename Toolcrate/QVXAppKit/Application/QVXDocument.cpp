#include "Application/QVXDocument.h"

#include "Application/QVXMultiDocumentWindowController.h"

namespace {

// Set while a multi-document window controller is added to a document: the document it
// already shows must keep it.
bool sDocumentIgnoreRemoveWindowController = false;

}  // namespace

void QVXDocument::shouldCloseWindowController(AppKit::WindowController* controller, std::function<void(bool)> done)
{
    m_closingWindowController = controller;
    if (!qobject_cast<QVXMultiDocumentWindowController*>(controller)) {
        AppKit::Document::shouldCloseWindowController(controller, std::move(done));
        return;
    }
    // The caller never closes anything itself: it hears "no", and this document closes
    // itself, or its place in the window, when the user agrees.
    QPointer<QVXDocument> self(this);
    AppKit::Document::shouldCloseWindowController(controller, [self, done = std::move(done)](bool shouldClose) {
        if (done)
            done(false);
        if (self)
            self->thisDocumentShouldClose(shouldClose);
    });
}

void QVXDocument::thisDocumentShouldClose(bool shouldClose)
{
    if (!shouldClose)
        return;
    if (windowControllers().size() == 1) {
        close();
        return;
    }
    if (auto* multi = qobject_cast<QVXMultiDocumentWindowController*>(m_closingWindowController.data())) {
        multi->documentWillClose(this);
        multi->close();
    }
}

void QVXDocument::close()
{
    // Every window that shows this document among others learns which one leaves, so that it
    // drops only this one (whichever way the document is being closed).
    for (AppKit::WindowController* controller : windowControllers()) {
        if (auto* multi = qobject_cast<QVXMultiDocumentWindowController*>(controller))
            multi->documentWillClose(this);
    }
    AppKit::Document::close();
}

void QVXDocument::addWindowController(AppKit::WindowController* controller)
{
    if (qobject_cast<QVXMultiDocumentWindowController*>(controller)) {
        sDocumentIgnoreRemoveWindowController = true;
        AppKit::Document::addWindowController(controller);
        sDocumentIgnoreRemoveWindowController = false;
        return;
    }
    AppKit::Document::addWindowController(controller);
}

void QVXDocument::removeWindowController(AppKit::WindowController* controller)
{
    if (sDocumentIgnoreRemoveWindowController)
        return;
    AppKit::Document::removeWindowController(controller);
}

#include "moc_QVXDocument.cpp"
