/*
 * Keeps the list of open documents and turns files, types and user commands into documents on it.
 * Types loaded from an Info.plist name a class, and a factory registered under that name builds
 * the document, so both must be in place before one can be made. Opening goes from the file's
 * extension to a type, then to a document that reads the file, the open list and its windows.
 * Closing and quitting walk a copy of the list through continuations, one question at a time.
 * Recent files live in the user defaults; autosaved copies are listed in a record that a later run
 * can reopen.
 */
#include "AppKit/DocumentController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/AutosaveRecord.h"
#include "AppKit/Document.h"
#include "AppKit/Exceptions.h"
#include "AppKit/FilePanel.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "AppKit/WindowController.h"
#include "Foundation/UserDefaults.h"
#include "Processes/UniformTypes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>

namespace AppKit {
namespace {

// Set by the first controller constructed and cleared by that same controller's destructor; null
// in between means none exists.
DocumentController* sSharedController = nullptr;
const QString kRecentDocumentsKey = QStringLiteral("NSRecentDocuments");

// The table is a function-local static, built on first call, so a class may be registered during
// static initialization, whatever order the source files are initialized in.
QHash<QString, DocumentController::DocumentFactory>& factories()
{
    static QHash<QString, DocumentController::DocumentFactory> table;
    return table;
}

// Reads a property list value defensively: a value that is no list gives an empty result, and list
// items that are not strings are dropped.
QStringList stringList(const QVariant& value)
{
    QStringList strings;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return strings;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QString)
            strings.append(item.toString());
    }
    return strings;
}

}  // namespace

// The first controller made becomes the shared one, so an application can install its own subclass
// by constructing it before shared() is called. Later ones do not replace it.
DocumentController::DocumentController(QObject* parent) : QObject(parent)
{
    if (!sSharedController)
        sSharedController = this;
}

DocumentController::~DocumentController()
{
    if (sSharedController == this)
        sSharedController = nullptr;
}

DocumentController* DocumentController::shared()
{
    // The result of new is not stored here because the constructor sets sSharedController itself.
    // The application object is the parent and so owns the controller.
    if (!sSharedController)
        new DocumentController(Application::shared());
    return sSharedController;
}

// Gives null rather than creating a controller, for callers that must not bring one into being.
DocumentController* DocumentController::sharedIfMade()
{
    return sSharedController;
}

void DocumentController::registerDocumentClass(const QString& className, DocumentFactory factory)
{
    // Registering a class name again replaces the earlier factory.
    factories().insert(className, std::move(factory));
}

void DocumentController::loadDocumentTypes(const QVariantMap& infoPlist)
{
    // Clearing first means a second load replaces the types, and a plist without a type list
    // leaves none.
    m_types.clear();
    const QVariant types = infoPlist.value(QStringLiteral("CFBundleDocumentTypes"));
    if (types.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& entry : types.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        DocumentType type;
        type.name = map.value(QStringLiteral("CFBundleTypeName")).toString();
        // The name is the key by which the other methods find a type, so an entry without one is
        // skipped.
        if (type.name.isEmpty())
            continue;
        // Stored in lower case because typeForContentsOfURL lowers a file's suffix before
        // comparing: "TXT" in the plist still matches notes.Txt.
        for (const QString& extension : stringList(map.value(QStringLiteral("CFBundleTypeExtensions"))))
            type.extensions.append(extension.toLower());
        type.contentTypes = stringList(map.value(QStringLiteral("LSItemContentTypes")));
        type.className = map.value(QStringLiteral("NSDocumentClass")).toString();
        // A type that states no role counts as an Editor, which makes it writable and a candidate
        // for the default type.
        type.role = map.value(QStringLiteral("CFBundleTypeRole"), QStringLiteral("Editor")).toString();
        m_types.append(type);
    }
}

// The first Editor type in plist order wins. With none the name is empty, which matches no loaded
// type, so making a document from it fails with an error.
QString DocumentController::defaultType() const
{
    for (const DocumentType& type : m_types) {
        if (type.role == QLatin1String("Editor"))
            return type.name;
    }
    return {};
}

// Takes the first type in plist order that lists the suffix or "*", so a "*" type placed early
// hides those after it. The suffix is what follows the last dot: archive.tar.gz is looked up as
// "gz". Content types are not consulted.
QString DocumentController::typeForContentsOfURL(const QUrl& url, QString* error) const
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    for (const DocumentType& type : m_types) {
        if (type.extensions.contains(extension) || type.extensions.contains(QStringLiteral("*")))
            return type.name;
    }
    if (error)
        *error = tr("The application can't open files of this kind.");
    return {};
}

QStringList DocumentController::fileExtensionsFromType(const QString& typeName) const
{
    for (const DocumentType& type : m_types) {
        if (type.name == typeName)
            return type.extensions;
    }
    return {};
}

QStringList DocumentController::writableTypesForDocument(const Document* document) const
{
    QStringList types;
    for (const DocumentType& type : m_types) {
        if (type.role == QLatin1String("Editor"))
            types.append(type.name);
    }
    // Moves the document's present type to the front, where the default is expected. With types A,
    // B, C and a document of type B the result is B, A, C. A present type that is not an Editor
    // type is not in the list and stays out.
    if (document && types.removeOne(document->fileType()))
        types.prepend(document->fileType());
    return types;
}

// The returned document is not yet on the open list; the caller adds it with addDocument or
// deletes it.
Document* DocumentController::makeUntitledDocumentOfType(const QString& typeName, QString* error)
{
    for (const DocumentType& type : m_types) {
        if (type.name != typeName)
            continue;
        auto factory = factories().constFind(type.className);
        // The type is known but no factory is registered for its class; leaving the loop leads to
        // the same error as an unknown type.
        if (factory == factories().constEnd())
            break;
        Document* document = (*factory)();
        if (document)
            document->setFileType(typeName);
        return document;
    }
    if (error)
        *error = tr("The application has no kind of document named “%1”.").arg(typeName);
    return nullptr;
}

Document* DocumentController::makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, QString* error)
{
    Document* document = makeUntitledDocumentOfType(type, error);
    if (!document)
        return nullptr;
    // Starts as false, so a read that is cut short by an exception before it assigns a result
    // counts as failed.
    bool read = false;
    QString reason;
    CatchAtBoundary("reading a document", [&] { read = document->readFromURL(url, type, &reason); });
    if (!read) {
        // The half-read document has not been added to the open list, so it can be deleted
        // directly.
        delete document;
        if (error)
            *error = reason.isEmpty() ? tr("The file could not be read.") : reason;
        return nullptr;
    }
    // The file is attached after a successful read, unless the document asked during reading to
    // stay untitled. Such a document has no file URL, so addDocument numbers it and its next Save
    // asks for a place.
    if (!document->isUntitledAfterRead()) {
        document->setFileURL(url);
        // Records the date the file had when it was read, the reference for noticing later changes
        // by other programs.
        document->setFileModificationDate(QFileInfo(url.toLocalFile()).lastModified());
    }
    return document;
}

Document* DocumentController::openUntitledDocumentAndDisplay(bool display, QString* error)
{
    Document* document = makeUntitledDocumentOfType(defaultType(), error);
    if (!document)
        return nullptr;
    // Joining the list comes before making windows, because it assigns the untitled number that
    // the display name in a window title may need.
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

Document* DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error)
{
    // A file that is already open is not read a second time, which would give two documents
    // competing for one file; its existing windows are shown instead.
    if (Document* open = documentForURL(url)) {
        if (display)
            open->showWindows();
        return open;
    }
    QString reason;
    Document* document = nullptr;
    const QString type = typeForContentsOfURL(url, &reason);
    if (!type.isEmpty())
        document = makeDocumentWithContentsOfURL(url, type, &reason);
    if (!document) {
        // The document has told the user already, or the user cancelled: nothing more to say.
        if (reason == Document::alreadyReportedError()) {
            if (error)
                error->clear();
            return nullptr;
        }
        if (error)
            *error = reason;
        // With display set the failure is shown here, so callers such as openDocument pass a null
        // error. Without it the caller must present the reason itself.
        if (display) {
            auto* alert = Alert::withMessage(cannotOpenMessage(url.path()), {}, {}, {},
                                             reason + QStringLiteral("\n\n") + url.toLocalFile());
            alert->runModal();
            delete alert;
        }
        return nullptr;
    }
    addDocument(document);
    noteNewRecentDocumentURL(url);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

QString DocumentController::cannotOpenMessage(const QString& path)
{
    return tr("The document “%1” could not be opened.").arg(QFileInfo(path).fileName());
}

// Rewrites the record from the current state: open documents with a local autosave file are
// listed, closed ones are left out, and with no such documents an empty list is written.
void DocumentController::recordAutosaves()
{
    QList<AutosaveRecord::Entry> entries;
    for (const Document* document : std::as_const(m_documents)) {
        const QUrl autosaved = document->autosavedContentsFileURL();
        if (!document->isClosed() && autosaved.isLocalFile())
            entries.append({autosaved.toLocalFile(), document->fileURL(), document->fileType()});
    }
    AutosaveRecord::Write(entries);
}

// Rebuilds documents from the autosaves that an earlier run left behind and returns how many came
// back. One that fails is reported and skipped, and the rest are still tried.
int DocumentController::reopenAutosavedDocuments()
{
    int reopened = 0;
    for (const AutosaveRecord::Entry& entry : AutosaveRecord::TakeAbandoned()) {
        const QUrl autosaved = QUrl::fromLocalFile(entry.autosavedPath);
        const QString type = entry.fileType.isEmpty() ? defaultType() : entry.fileType;
        QString reason;
        Document* document = makeUntitledDocumentOfType(type, &reason);
        bool read = false;
        if (document) {
            const QString filePath = entry.fileURL.toLocalFile();
            // The document gets its old file back if the folder still exists, even when the file
            // itself is gone, since a save can recreate it there. If the folder is gone too, it
            // comes back untitled. This happens before reading because readAutosavedContents
            // expects the URL to be set.
            if (!filePath.isEmpty() && QFileInfo::exists(QFileInfo(filePath).absolutePath())) {
                document->setFileURL(entry.fileURL);
                document->setFileModificationDate(QFileInfo(filePath).lastModified());
            }
            CatchAtBoundary("reading an autosaved document",
                            [&] { read = document->readAutosavedContents(autosaved, type, &reason); });
        }
        if (!read) {
            // The document may be null here when its type could not be made; deleting null does
            // nothing. The autosaved copy itself stays on disk, and the alert says where.
            delete document;
            if (reason != Document::alreadyReportedError()) {
                const QString name = entry.fileURL.isEmpty() ? QFileInfo(entry.autosavedPath).fileName()
                                                             : QFileInfo(entry.fileURL.path()).fileName();
                auto* alert = Alert::withMessage(
                    tr("The unsaved changes to “%1” could not be reopened.").arg(name), {}, {}, {},
                    (reason.isEmpty() ? tr("The autosaved copy could not be read.") : reason)
                        + tr("\n\nThe autosaved copy is kept at:\n%1").arg(entry.autosavedPath));
                alert->runModal();
                delete alert;
            }
            continue;
        }
        document->setAutosavedContentsFileURL(autosaved);
        // The recovered contents differ from the saved file, so the document is marked as edited
        // and closing it will ask to save. The second change then notes that these edits are
        // already in an autosave file; it has to follow the first, which reports a new edit.
        document->updateChangeCount(Document::ChangeDone);
        document->updateChangeCount(Document::ChangeAutosaved);
        addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        ++reopened;
    }
    // Writes a record for this run, so the reopened documents can be recovered again if it too
    // ends without quitting.
    recordAutosaves();
    return reopened;
}

// Shows the panel and returns; `done` receives the chosen files later, or an empty list when the
// user cancels.
void DocumentController::runOpenPanel(std::function<void(const QList<QUrl>&)> done)
{
    auto* panel = new FilePanel(nullptr, tr("Open"));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // The panel deletes itself once closed, so nothing here has to keep or free it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QStringList filters;
    QStringList all;
    for (const DocumentType& type : m_types) {
        if (type.role == QLatin1String("None"))
            continue;
        // A type named by its content types only (applications) is shown by their extensions.
        QStringList extensions = type.extensions;
        for (const QString& contentType : type.contentTypes) {
            const QString extension = UTTypeCopyPreferredTagWithClass(contentType, kUTTagClassFilenameExtension);
            if (!extension.isEmpty() && !extensions.contains(extension.toLower()))
                extensions.append(extension.toLower());
        }
        if (extensions.isEmpty())
            continue;
        // Builds one filter per type: a type named Text with the extensions txt and md becomes
        // "Text (*.txt *.md)". The wildcard "*" is kept bare, as "*.*" would miss names without a
        // dot.
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns.append(extension == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + extension);
        filters.append(QStringLiteral("%1 (%2)").arg(type.name, patterns.join(QLatin1Char(' '))));
        all.append(patterns);
    }
    if (!filters.isEmpty()) {
        // Two types may share an extension, so the combined filter drops repeated patterns. It
        // goes first, which makes it the one the dialog starts with.
        all.removeDuplicates();
        filters.prepend(tr("All Documents (%1)").arg(all.join(QLatin1Char(' '))));
        panel->setNameFilters(filters);
    }
    BeginSheet(panel, nullptr, [panel, done = std::move(done)](int code) {
        QList<QUrl> urls;
        if (code == SheetOK) {
            for (const QString& file : panel->chosenFiles())
                urls.append(QUrl::fromLocalFile(file));
        }
        done(urls);
    });
}

void DocumentController::addDocument(Document* document)
{
    // Adding a document twice would also connect its destroyed signal twice, so a repeat is
    // ignored, as is null.
    if (!document || m_documents.contains(document))
        return;
    // Untitled documents are told apart by number ("Untitled", "Untitled 2", ...), also by
    // scripts that name them.
    if (document->fileURL().isEmpty() && document->untitledNumber() == 0)
        document->setUntitledNumber(freeUntitledNumber(document));
    m_documents.append(document);
    // Catches documents deleted without removeDocument. By the time destroyed is emitted the
    // Document part is already gone, so the pointer is compared but must not be dereferenced.
    connect(document, &QObject::destroyed, this, [this, document] {
        if (m_documents.removeOne(document))
            emit documentsChanged();
    });
    emit documentsChanged();
}

// Finds the lowest free number among open untitled documents of the same class: with 1 and 3 taken
// the answer is 2. Documents of other classes are counted separately, and numbers of closed
// documents become free again.
int DocumentController::freeUntitledNumber(const Document* document) const
{
    QList<int> taken;
    for (const Document* other : m_documents) {
        if (other->fileURL().isEmpty() && other->metaObject() == document->metaObject())
            taken.append(other->untitledNumber());
    }
    int number = 1;
    while (taken.contains(number))
        ++number;
    return number;
}

// Takes the document off the list without deleting it. When it is destroyed later, nothing is left
// to remove and no second signal goes out.
void DocumentController::removeDocument(Document* document)
{
    if (m_documents.removeOne(document))
        emit documentsChanged();
}

Document* DocumentController::documentForURL(const QUrl& url) const
{
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    for (Document* document : m_documents) {
        if (document->fileURL() == url)
            return document;
        // Comparing canonical paths finds a file opened through a symbolic link or another
        // spelling of its path. The path is empty for a file that doesn't exist; without the empty
        // check, a missing file would match an untitled document.
        if (!path.isEmpty() && QFileInfo(document->fileURL().toLocalFile()).canonicalFilePath() == path)
            return document;
    }
    return nullptr;
}

Document* DocumentController::documentForWindow(const QWidget* window) const
{
    WindowController* controller = WindowController::forWindow(window);
    return controller ? controller->document() : nullptr;
}

Document* DocumentController::currentDocument() const
{
    // App() may be null when no application object exists, and then there is no current document.
    return App() ? documentForWindow(App()->mainWindow()) : nullptr;
}

bool DocumentController::hasEditedDocuments() const
{
    for (const Document* document : m_documents) {
        if (document->isDocumentEdited())
            return true;
    }
    return false;
}

void DocumentController::noteNewRecentDocumentURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return;
    QList<QUrl> urls = recentDocumentURLs();
    // Removing before prepending moves a known file to the front instead of listing it twice. With
    // room for three, A, B, C becomes B, A, C after opening B, and D, A, B after opening D.
    urls.removeAll(url);
    urls.prepend(url);
    while (urls.size() > maximumRecentDocumentCount())
        urls.removeLast();
    QVariantList stored;
    for (const QUrl& recent : urls)
        stored.append(recent.toString());
    Foundation::UserDefaults::standardUserDefaults().setArray(kRecentDocumentsKey, stored);
    emit recentDocumentsChanged();
}

// Returns the stored order, newest first, and passes over entries that are not local file URLs.
QList<QUrl> DocumentController::recentDocumentURLs() const
{
    QList<QUrl> urls;
    for (const QString& text : stringList(Foundation::UserDefaults::standardUserDefaults().objectForKey(kRecentDocumentsKey))) {
        const QUrl url(text);
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

// Fills the menu now and refills it whenever the recent list changes. The menu is the context of
// the connection, so destroying it also ends the updates, and the captured pointer is not used
// afterwards.
void DocumentController::attachRecentDocumentsMenu(QMenu* menu)
{
    auto rebuild = [this, menu] {
        menu->clear();
        for (const QUrl& url : recentDocumentURLs()) {
            QAction* item = menu->addAction(QFileInfo(url.toLocalFile()).fileName());
            item->setToolTip(url.toLocalFile());
            connect(item, &QAction::triggered, this, [this, url] { openDocumentWithContentsOfURL(url, true, nullptr); });
        }
        menu->addSeparator();
        QAction* clear = MainMenu::shared().addItem(menu, tr("Clear Menu"), QStringLiteral("clearRecentDocuments:"));
        clear->setEnabled(!recentDocumentURLs().isEmpty());
    };
    connect(this, &DocumentController::recentDocumentsChanged, menu, rebuild);
    rebuild();
}

void DocumentController::clearRecentDocuments(QObject*)
{
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(kRecentDocumentsKey);
    emit recentDocumentsChanged();
}

// Asks the first remaining document, closes it if allowed, then calls itself with the rest. The
// first refusal stops the walk with false; documents closed before it stay closed. The list holds
// QPointers because a document may be deleted while a question is waiting.
void DocumentController::closeNext(QList<QPointer<Document>> remaining, std::function<void(bool)> done)
{
    while (!remaining.isEmpty() && !remaining.constFirst())
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        done(true);
        return;
    }
    QPointer<Document> document = remaining.takeFirst();
    document->showWindows();
    document->canCloseDocument([this, document, remaining, done](bool shouldClose) {
        if (!shouldClose) {
            done(false);
            return;
        }
        // The document may have been deleted while its question was open; then there is nothing to
        // close and the walk goes on.
        if (document)
            document->close();
        closeNext(remaining, done);
    });
}

// Walks like closeNext but closes nothing, so a cancel at the third document leaves the first two
// open as well.
void DocumentController::reviewNext(QList<QPointer<Document>> remaining, std::function<void(bool)> done)
{
    while (!remaining.isEmpty() && !remaining.constFirst())
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        done(true);
        return;
    }
    QPointer<Document> document = remaining.takeFirst();
    document->showWindows();
    document->canCloseDocument([this, remaining, done](bool mayGo) {
        if (!mayGo) {
            done(false);
            return;
        }
        reviewNext(remaining, done);
    });
}

void DocumentController::closeAllDocuments(std::function<void(bool)> done)
{
    // Works on a copy, since closing a document changes m_documents during the walk.
    QList<QPointer<Document>> remaining;
    for (Document* document : m_documents)
        remaining.append(document);
    closeNext(remaining, std::move(done));
}

// Answers true through `done` when the quit may go ahead. One edited document is asked about
// directly; with several, the user first chooses between reviewing them one by one and discarding
// the changes.
void DocumentController::reviewUnsavedDocuments(const QString& title, bool cancellable, std::function<void(bool)> done)
{
    QList<QPointer<Document>> edited;
    for (Document* document : m_documents) {
        if (document->isDocumentEdited())
            edited.append(document);
    }
    if (edited.isEmpty()) {
        done(true);
        return;
    }
    if (edited.size() == 1) {
        // The one document is asked about in a sheet on its window, which leaves the request
        // (if one is served) as if the quit went ahead: a sender that waits for the reply is
        // refused with the question instead, as it is about several documents.
        if (cancellable
            && Alert::RequestScope::refuses(tr("Do you want to save the changes you made in the document “%1” before quitting?")
                                                .arg(edited.constFirst()->displayName()))) {
            done(false);
            return;
        }
        reviewNext(edited, std::move(done));
        return;
    }
    Alert alert;
    alert.setMessageText(tr("You have %1 documents with unsaved changes. Do you want to review these changes before quitting?")
                             .arg(edited.size()));
    alert.setInformativeText(tr("If you don't review your documents, all your changes will be lost."));
    alert.addButtonWithTitle(tr("Review Changes…"));
    // The button order decides the return codes. When cancellable, Cancel is second and Discard
    // third; otherwise Discard moves up to second. That is why the second code counts as a cancel
    // only together with `cancellable`.
    if (cancellable)
        alert.addButtonWithTitle(tr("Cancel"));
    alert.addButtonWithTitle(tr("Discard Changes"));
    alert.box()->setWindowTitle(title);
    const int code = alert.runModal();
    if (code == AlertFirstButtonReturn)
        reviewNext(edited, std::move(done));
    else if (cancellable && code == AlertSecondButtonReturn)
        done(false);
    else
        done(true);
}

void DocumentController::setAutosavingDelay(double seconds)
{
    m_autosavingDelay = seconds;
    // The timer is made once and reused; a later call restarts it with the new interval. It
    // repeats until a delay of zero or less stops it, and 2.5 seconds becomes 2500 milliseconds.
    if (!m_autosaveTimer) {
        m_autosaveTimer = new QTimer(this);
        connect(m_autosaveTimer, &QTimer::timeout, this, &DocumentController::autosaveEditedDocuments);
    }
    if (seconds > 0)
        m_autosaveTimer->start(int(seconds * 1000));
    else
        m_autosaveTimer->stop();
}

void DocumentController::autosaveEditedDocuments()
{
    // A failed autosave keeps its changes marked unautosaved, so the next round tries again.
    for (Document* document : m_documents)
        document->autosaveDocument(nullptr);
}

// Decides whether a menu item is enabled. Actions not named here are available at all times.
bool DocumentController::validateUserInterfaceItem(ValidatedItem& item)
{
    if (item.action() == QLatin1String("clearRecentDocuments:"))
        return !recentDocumentURLs().isEmpty();
    if (item.action() == QLatin1String("saveAllDocuments:"))
        return hasEditedDocuments();
    return true;
}

void DocumentController::newDocument(QObject*)
{
    QString error;
    if (!openUntitledDocumentAndDisplay(true, &error)) {
        Alert* alert = Alert::withMessage(tr("A new document could not be made."), {}, {}, {}, error);
        alert->runModal();
        delete alert;
    }
}

void DocumentController::openDocument(QObject*)
{
    runOpenPanel([this](const QList<QUrl>& urls) {
        // Files are opened one after another; one that fails shows its own alert and does not keep
        // the rest from opening.
        for (const QUrl& url : urls)
            openDocumentWithContentsOfURL(url, true, nullptr);
    });
}

void DocumentController::saveAllDocuments(QObject*)
{
    for (Document* document : m_documents) {
        // Unedited documents are passed over. An edited one without a file brings up a save panel,
        // as with a single Save.
        if (document->isDocumentEdited())
            document->saveDocumentWithCompletion({});
    }
}

}  // namespace AppKit

#include "moc_DocumentController.cpp"
