#pragma once
// The document controller: which kinds of document the application has (from its
// Info.plist), opening documents (Open panel, by URL, untitled), the open documents, the
// recent documents, saving all, and reviewing unsaved documents before the application quits.
//
// Document classes are registered by name with a factory; the Info.plist's document types
// name them under "NSDocumentClass". One controller exists per process: the first one made
// (a subclass may be made first, at start-up) is the shared one.
#include "AppKit/Validation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QMenu;
class QTimer;

namespace AppKit {

class Document;

struct DocumentType {
    QString name;                // CFBundleTypeName
    QStringList extensions;      // CFBundleTypeExtensions, lower case
    QStringList contentTypes;    // LSItemContentTypes
    QString className;           // NSDocumentClass
    QString role;                // CFBundleTypeRole: "Editor", "Viewer" or "None"
};

class DocumentController : public QObject, public ItemValidation {
    Q_OBJECT
public:
    using DocumentFactory = std::function<Document*()>;

    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    // The shared controller, made on first use.
    static DocumentController* shared();
    // The shared controller when one exists.
    static DocumentController* sharedIfMade();

    static void registerDocumentClass(const QString& className, DocumentFactory factory);

    // Document types from an Info.plist dictionary (its "CFBundleDocumentTypes"); entries
    // of the wrong form are skipped.
    void loadDocumentTypes(const QVariantMap& infoPlist);
    void setDocumentTypes(const QList<DocumentType>& types) { m_types = types; }
    const QList<DocumentType>& documentTypes() const { return m_types; }
    QString defaultType() const;
    // The declared type whose extensions claim the file; empty (with a reason) when none does.
    virtual QString typeForContentsOfURL(const QUrl& url, QString* error) const;
    QStringList fileExtensionsFromType(const QString& type) const;
    QString displayNameForType(const QString& type) const { return type; }
    virtual QStringList writableTypesForDocument(const Document* document) const;

    // Making and opening.
    virtual Document* makeUntitledDocumentOfType(const QString& type, QString* error);
    virtual Document* makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, QString* error);
    Document* openUntitledDocumentAndDisplay(bool display, QString* error);
    // An already open document is brought forward instead of opened twice. A document that
    // cannot be read is not kept: the error says why (and is shown when `display` is set).
    // A subclass may open some files as something other than a document: it then answers
    // null and leaves the error empty (nothing went wrong, nothing to report).
    virtual Document* openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error);
    // What the user and a request's sender are told of a file that could not be opened.
    static QString cannotOpenMessage(const QString& path);
    // Shows the Open panel; `done` hears the chosen URLs (none when cancelled).
    void runOpenPanel(std::function<void(const QList<QUrl>&)> done);

    // The open documents.
    const QList<Document*>& documents() const { return m_documents; }
    virtual void addDocument(Document* document);
    virtual void removeDocument(Document* document);
    Document* documentForURL(const QUrl& url) const;
    Document* documentForWindow(const QWidget* window) const;
    // The document of the main window.
    Document* currentDocument() const;
    bool hasEditedDocuments() const;

    // Recent documents, kept in the user defaults under "NSRecentDocuments" (newest first).
    void noteNewRecentDocumentURL(const QUrl& url);
    QList<QUrl> recentDocumentURLs() const;
    int maximumRecentDocumentCount() const { return 10; }
    // Keeps `menu` filled with the recent documents and a Clear Menu item.
    void attachRecentDocumentsMenu(QMenu* menu);

    // Asks about each edited document in turn (with an alert first when there are several),
    // saving the ones the user saves; `done` hears whether the application may quit. The
    // documents stay open: closing them is up to whoever quits, who may still want to know
    // which were open.
    void reviewUnsavedDocuments(const QString& title, bool cancellable, std::function<void(bool shouldTerminate)> done);
    // Closes every document, asking to save edited ones; `done` hears whether all closed.
    void closeAllDocuments(std::function<void(bool didCloseAll)> done);

    // Keeps the record of the open documents' autosaved copies up to date (the documents call it
    // when they write or remove one).
    void recordAutosaves();
    // Reopens the documents that a run of the program which ended without quitting had
    // autosaved: each comes back in a window, under its own file when it had one, with its
    // autosaved contents and marked edited. One that cannot be read is explained in an alert,
    // and its autosaved copy stays where it is. Answers how many were reopened.
    int reopenAutosavedDocuments();

    // Autosaves edited documents every `seconds` (0 turns it off).
    void setAutosavingDelay(double seconds);
    double autosavingDelay() const { return m_autosavingDelay; }

    bool validateUserInterfaceItem(ValidatedItem& item) override;

public slots:
    void newDocument(QObject* sender);
    void openDocument(QObject* sender);
    void saveAllDocuments(QObject* sender);
    void clearRecentDocuments(QObject* sender);

signals:
    void documentsChanged();
    void recentDocumentsChanged();

private:
    void closeNext(QList<QPointer<Document>> remaining, std::function<void(bool)> done);
    void reviewNext(QList<QPointer<Document>> remaining, std::function<void(bool)> done);
    void autosaveEditedDocuments();
    // The lowest number no untitled document of the same kind bears: an untitled project does
    // not count against "Untitled", an untitled script.
    int freeUntitledNumber(const Document* document) const;

    QList<DocumentType> m_types;
    QList<Document*> m_documents;
    double m_autosavingDelay = 0;
    QTimer* m_autosaveTimer = nullptr;
};

}  // namespace AppKit
