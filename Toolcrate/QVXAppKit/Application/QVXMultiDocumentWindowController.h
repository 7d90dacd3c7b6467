#pragma once
// A window controller that shows several documents in one window, one of them current.
// Closing a document removes it and makes its neighbour current; the window closes with its
// last document.
#include "AppKit/WindowController.h"

#include <QList>
#include <QPointer>

class QVXMultiDocumentWindowController : public AppKit::WindowController {
    Q_OBJECT
    Q_PROPERTY(QObject* document READ currentDocumentObject NOTIFY documentChanged)
    Q_PROPERTY(QList<QObject*> documents READ documentObjects NOTIFY documentsChanged)
public:
    using AppKit::WindowController::WindowController;

    const QList<AppKit::Document*>& documents() const { return m_documents; }
    const QList<AppKit::Document*>& openDocuments() const { return m_documents; }

    // The list's accessors; observers hear willChangeDocuments and documentsChanged.
    void insertObjectInDocumentsAtIndex(AppKit::Document* document, int index);
    void removeObjectFromDocumentsAtIndex(int index);
    // Removes a document it shows; any other is a contract violation.
    void removeObjectFromDocuments(AppKit::Document* document);

    // Makes `document` current, adding it first when it is new; null clears the current one.
    void setDocument(AppKit::Document* document) override;
    // Asks the document whether it may close (it may ask to save).
    void closeDocument(AppKit::Document* document);
    // The answer to closeDocument: closes when allowed.
    void documentShouldClose(AppKit::Document* document, bool shouldClose);
    void documentWillClose(AppKit::Document* document) { m_documentBeingClosed = document; }
    AppKit::Document* documentBeingClosed() const { return m_documentBeingClosed; }

public slots:
    // With a document being closed: removes it and keeps the window while others remain.
    // Otherwise closes the window.
    void close() override;

signals:
    void willChangeDocuments();
    void documentsChanged();
    void documentChanged();

private:
    QObject* currentDocumentObject() const;
    QList<QObject*> documentObjects() const;

    QList<AppKit::Document*> m_documents;
    QPointer<AppKit::Document> m_documentBeingClosed;
};
