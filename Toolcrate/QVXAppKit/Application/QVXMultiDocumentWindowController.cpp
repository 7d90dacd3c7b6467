#include "Application/QVXMultiDocumentWindowController.h"

#include "AppKit/Document.h"
#include "AppKit/Exceptions.h"

#include <algorithm>

void QVXMultiDocumentWindowController::insertObjectInDocumentsAtIndex(AppKit::Document* document, int index)
{
    emit willChangeDocuments();
    m_documents.insert(std::clamp(index, 0, int(m_documents.size())), document);
    // A document that goes away on its own leaves the list without a dangling entry (watched
    // once, however often it is in the list).
    if (m_documents.count(document) == 1) {
        connect(document, &QObject::destroyed, this, [this, document] {
            if (m_documents.removeAll(document) > 0)
                emit documentsChanged();
        });
    }
    emit documentsChanged();
}

void QVXMultiDocumentWindowController::removeObjectFromDocumentsAtIndex(int index)
{
    if (index < 0 || index >= m_documents.size())
        return;
    emit willChangeDocuments();
    AppKit::Document* removed = m_documents.takeAt(index);
    if (!m_documents.contains(removed))
        disconnect(removed, &QObject::destroyed, this, nullptr);
    emit documentsChanged();
}

void QVXMultiDocumentWindowController::removeObjectFromDocuments(AppKit::Document* document)
{
    const int index = int(m_documents.indexOf(document));
    if (index < 0)
        AppKit::RaiseFailure(QStringLiteral("Toolcrate/QVXAppKit/Application/QVXMultiDocumentWindowController"), 133,
                             QStringLiteral("document is not associated with this window controller"));
    removeObjectFromDocumentsAtIndex(index);
}

void QVXMultiDocumentWindowController::setDocument(AppKit::Document* document)
{
    if (document && document == this->document())
        return;
    if (document && !m_documents.contains(document))
        insertObjectInDocumentsAtIndex(document, int(m_documents.size()));
    AppKit::WindowController::setDocument(document);
    emit documentChanged();
}

void QVXMultiDocumentWindowController::closeDocument(AppKit::Document* document)
{
    if (!document)
        return;
    QPointer<QVXMultiDocumentWindowController> self(this);
    QPointer<AppKit::Document> guarded(document);
    document->shouldCloseWindowController(this, [self, guarded](bool shouldClose) {
        if (self)
            self->documentShouldClose(guarded, shouldClose);
    });
}

void QVXMultiDocumentWindowController::documentShouldClose(AppKit::Document*, bool shouldClose)
{
    if (shouldClose)
        close();
}

void QVXMultiDocumentWindowController::close()
{
    AppKit::Document* closing = m_documentBeingClosed;
    if (!closing) {
        AppKit::WindowController::close();
        return;
    }
    const int index = int(m_documents.indexOf(closing));
    if (index >= 0) {
        const bool wasCurrent = document() == closing;
        removeObjectFromDocumentsAtIndex(index);
        if (wasCurrent) {
            if (m_documents.isEmpty())
                AppKit::WindowController::setDocument(nullptr);
            else
                setDocument(m_documents.at(std::min(index, int(m_documents.size()) - 1)));
        }
    }
    m_documentBeingClosed = nullptr;
    if (m_documents.isEmpty())
        AppKit::WindowController::close();
}

QObject* QVXMultiDocumentWindowController::currentDocumentObject() const
{
    return document();
}

QList<QObject*> QVXMultiDocumentWindowController::documentObjects() const
{
    return {m_documents.begin(), m_documents.end()};
}

#include "moc_QVXMultiDocumentWindowController.cpp"
