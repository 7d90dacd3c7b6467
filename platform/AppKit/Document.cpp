/*
 * Ties a document to its file: reads and writes it, follows it when it moves, autosaves it, and
 * asks before changes are lost. Save commands pass through saveDocumentWithCompletion or
 * runSavePanel and end in saveToURL, which writes first and then brings the URL, the modification
 * date, the change count and the autosaved copy into line. Questions are sheets answered later
 * through callbacks, so those that use the document hold it by QPointer. The tracking methods
 * share an open handle, a watched path and the process-wide watch counts, which trackFile and
 * stopTrackingFile must keep balanced.
 */
#include "AppKit/Document.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/AutosaveRecord.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/MacErrors.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/FileHelpers.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "Files/Sidecars.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QHash>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppKit {
namespace {

QString statusReason(OSErr status)
{
    // Codes that come to the same thing for the user share a sentence; the others keep their
    // number in the text.
    switch (status) {
    case -34:  // dskFulErr
        return QObject::tr("The disk is full.");
    case -54:  // permErr
    case -61:  // wrPermErr
    case -5000:  // afpAccessDenied
        return QObject::tr("You don't have permission to write to the folder.");
    case -43:  // fnfErr
    case -120:  // dirNFErr
        return QObject::tr("The folder doesn't exist.");
    default:
        return QObject::tr("The file could not be written (error %1).").arg(status);
    }
}

// An autosaved copy is for this user only, whatever the umask made it: the group's and others'
// permissions go from the item, from everything inside a package, and from its sidecar.
void MakeAutosavedCopyPrivate(const QString& path)
{
    // Masking with 0700 keeps the owner's bits and drops the rest: a file's 0644 becomes 0600, a
    // folder's 0755 becomes 0700. Links are left alone, here and inside a package, since chmod
    // would change the item they point to.
    const QByteArray item = QFile::encodeName(path);
    struct stat info {};
    if (item.isEmpty() || ::lstat(item.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return;
    ::chmod(item.constData(), info.st_mode & 0700);
    if (S_ISDIR(info.st_mode)) {
        QDirIterator inside(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
        while (inside.hasNext()) {
            const QByteArray entry = QFile::encodeName(inside.next());
            if (::lstat(entry.constData(), &info) == 0 && !S_ISLNK(info.st_mode))
                ::chmod(entry.constData(), info.st_mode & 0700);
        }
    }
    const std::string sidecar = Files::SidecarPath(item.toStdString());
    if (!sidecar.empty() && ::lstat(sidecar.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::chmod(sidecar.c_str(), info.st_mode & 0700);
}

// The one watcher of every document's file (one per process: each watcher costs the system a
// watch instance, of which a user has few).
QFileSystemWatcher* DocumentFileWatcher()
{
    // The watcher belongs to the application object and is deleted with it. The QPointer then
    // turns null, so a document destroyed later gets null here instead of a dangling pointer.
    static QPointer<QFileSystemWatcher> watcher;
    if (!watcher && QCoreApplication::instance())
        watcher = new QFileSystemWatcher(QCoreApplication::instance());
    return watcher;
}

// How many documents watch each path.
QHash<QString, int>& WatchCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

// Whether `path` lies in the user's Trash.
bool IsInTrash(const QString& path)
{
    const std::string trash = Files::FolderPathForType(kUserDomain, kTrashFolderType);
    if (trash.empty())
        return false;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(trash));
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The folder is tried as spelled and with its links resolved, because the path the system
    // reports for an open handle has none. The added slash keeps "/x/Trash2" from counting as
    // inside "/x/Trash".
    for (const QString& root : {folder, canonical})
        if (!root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/'))))
            return true;
    return false;
}

}  // namespace

Document::Document(QObject* parent) : QObject(parent) {}

Document::~Document()
{
    stopTrackingFile();
    // A copy is walked because removeWindowController takes each controller out of
    // m_windowControllers.
    const QList<WindowController*> controllers = m_windowControllers;
    for (WindowController* controller : controllers)
        removeWindowController(controller);
}

void Document::trackFile()
{
    // Letting go first makes repeated calls harmless: otherwise the old handle would leak and this
    // document would be counted twice on its path.
    stopTrackingFile();
    const QString path = localPath(m_fileURL);
    if (path.isEmpty() || m_closed)
        return;
    // O_PATH needs no read permission and stays with the item itself through renames, which is how
    // followMovedFile finds it again. O_CLOEXEC keeps the handle out of programs started from
    // here.
    m_fileHandle = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    QFileSystemWatcher* watcher = DocumentFileWatcher();
    if (m_fileHandle < 0 || !watcher)
        return;
    // A path that another document already watches is just counted, since addPath answers false
    // for it. When the watch cannot be set up the handle stays open, so a move is still found when
    // a save or revert asks.
    if (!watcher->files().contains(path) && !watcher->directories().contains(path) && !watcher->addPath(path))
        return;
    m_watchedPath = path;
    ++WatchCounts()[path];
    // A watched item that is renamed, moved or replaced: the document follows it when it moved,
    // and holds on to what now stands at its path otherwise.
    const auto changed = [this](const QString& changedPath) {
        // The watcher is shared, so its signals also name the paths of other documents.
        if (changedPath != m_watchedPath)
            return;
        // When the path is empty and the item was not found elsewhere, the old handle is kept, so
        // a later call can still find it.
        if (!followMovedFile() && QFileInfo::exists(changedPath))
            trackFile();
    };
    // Qt reports files and folders by separate signals, and a document that is a package is a
    // folder.
    connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void Document::stopTrackingFile()
{
    if (m_fileHandle >= 0)
        ::close(m_fileHandle);
    m_fileHandle = -1;
    if (m_watchedPath.isEmpty())
        return;
    if (QFileSystemWatcher* watcher = DocumentFileWatcher()) {
        // Drops both connections trackFile made, for this document alone; other documents keep
        // theirs.
        watcher->disconnect(this);
        // Another document may watch the same path: the watch stays while one does.
        if (--WatchCounts()[m_watchedPath] <= 0) {
            WatchCounts().remove(m_watchedPath);
            watcher->removePath(m_watchedPath);
        }
    }
    m_watchedPath.clear();
}

// Answers true only when the item was found at a new place and the URL now names it; setFileURL
// has then already begun tracking there. False covers everything else: no local file, no handle, a
// save under way, or something still at the old path.
bool Document::followMovedFile()
{
    const QString path = localPath(m_fileURL);
    if (path.isEmpty() || m_fileHandle < 0 || m_writing)
        return false;
    // Whatever stands at the document's path is its file (replaced, perhaps, by another
    // program's save, which the save asks about).
    struct stat info {};
    // Only ENOENT means that the path is empty. Another error, such as a folder that may not be
    // entered, does not tell whether the file has gone.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT)
        return false;
    // Where the item held on to is now: the system names it, with " (deleted)" once it has no
    // name left.
    char buffer[PATH_MAX + 1];
    const QByteArray handlePath = "/proc/self/fd/" + QByteArray::number(m_fileHandle);
    const ssize_t length = ::readlink(handlePath.constData(), buffer, PATH_MAX);
    if (length <= 0)
        return false;
    // readlink does not end its text with a null byte, so the length it returned bounds the name.
    const QByteArray now(buffer, qsizetype(length));
    // The reported name counts only if it leads to the same device and inode as the handle. A
    // deleted item's name with " (deleted)" added normally leads nowhere, and a file that happens
    // to bear that name has another inode.
    struct stat held {}, there {};
    if (!now.startsWith('/') || ::fstat(m_fileHandle, &held) != 0 || ::lstat(now.constData(), &there) != 0
        || held.st_dev != there.st_dev || held.st_ino != there.st_ino)
        return false;
    const QString moved = QFile::decodeName(now);
    // A document thrown in the Trash keeps its old URL, so the next save writes at the old path
    // and not inside the Trash.
    if (IsInTrash(moved))
        return false;
    setFileURL(QUrl::fromLocalFile(moved));
    return true;
}

// Empty for a URL that is not a local file, which callers take as having no path.
QString Document::localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void Document::setFileURL(const QUrl& url)
{
    // An unchanged URL returns before trackFile, so a caller that knows the item at the same path
    // was replaced must call trackFile itself, as saveToURL and revertToContentsOfURL do.
    if (m_fileURL == url)
        return;
    m_fileURL = url;
    trackFile();
    refreshWindows();
    emit fileURLChanged();
}

QString Document::displayName() const
{
    if (!m_fileURL.isEmpty())
        return QFileInfo(m_fileURL.path()).fileName();
    // Numbers up to 1 give plain "Untitled"; 2 gives "Untitled 2".
    return m_untitledNumber <= 1 ? tr("Untitled") : tr("Untitled %1").arg(m_untitledNumber);
}

// Keeps two separate facts: how many steps the contents are from the saved file, and whether they
// differ from the last autosaved copy. The count may go below zero: a save sets it to 0, and
// undoing one step after that makes it -1. An undo also needs a new autosave, since the copy still
// holds the undone step. ChangeAutosaved leaves the count alone because the document's own file is
// still behind.
void Document::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeDone:
        ++m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeUndone:
        --m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeCleared:
    case ChangeReadOtherContents:
        m_changeCount = 0;
        m_unautosaved = false;
        break;
    case ChangeAutosaved:
        m_unautosaved = false;
        break;
    }
    refreshWindows();
    emit changeCountChanged();
}

void Document::refreshWindows()
{
    for (WindowController* controller : m_windowControllers)
        controller->synchronizeWindowTitleWithDocumentName();
}

// The fallback for a document class that does not read data: it fails with a message, and
// readFromURL passes that on.
bool Document::readFromData(const QByteArray&, const QString&, QString* error)
{
    if (error)
        *error = tr("This kind of document cannot be read.");
    return false;
}

QByteArray Document::dataOfType(const QString&, QString* error)
{
    if (error)
        *error = tr("This kind of document cannot be written.");
    return {};
}

bool Document::readFromURL(const QUrl& url, const QString& type, QString* error)
{
    // The whole file is read into memory, up to the kDocument limit, before readFromData sees it,
    // so a failed read leaves the document's contents untouched.
    std::string bytes;
    const OSErr status =
        Files::ReadRegularFile(QFile::encodeName(localPath(url)).toStdString(), Files::BundleFileLimits::kDocument, bytes);
    if (status != noErr) {
        if (error) {
            switch (status) {
            case fnfErr: *error = tr("The file doesn't exist."); break;
            case notAFileErr: *error = tr("It is not a file that can be opened."); break;
            case fsDataTooBigErr: *error = tr("The file is too large to open."); break;
            default: *error = tr("You don't have permission to read it."); break;
            }
        }
        return false;
    }
    return readFromData(QByteArray::fromStdString(bytes), type, error);
}

bool Document::writeToURL(const QUrl& url, const QString& type, SaveOperation, QString* error)
{
    // Failure is told by the error text and not by empty data, because an empty document is valid
    // and has no bytes. An override of dataOfType must therefore set the text to stop the write;
    // without it, the returned bytes replace the file.
    QString dataError;
    const QByteArray data = dataOfType(type, &dataError);
    if (!dataError.isEmpty()) {
        if (error)
            *error = dataError;
        return false;
    }
    const QString path = localPath(url);
    if (path.isEmpty()) {
        if (error)
            *error = tr("Only files on this computer can be saved.");
        return false;
    }
    if (const OSErr status = Files::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                                        std::string_view(data.constData(), size_t(data.size())))) {
        if (error)
            *error = statusReason(status);
        return false;
    }
    return true;
}

// Writes first and touches the document's state only after the write succeeded, so a failed save
// leaves the URL, the type, the change count and the autosaved copy as they were.
bool Document::saveToURL(const QUrl& requested, const QString& type, SaveOperation operation, QString* error)
{
    // A save of the document's own file writes it where it is now.
    const QUrl url = operation == SaveOperation::Save && requested == m_fileURL && followMovedFile() ? m_fileURL : requested;
    // The type asked for wins, then the document's own, then the first writable one. With both
    // empty and writable types "A" and "B", "A" is used.
    const QString writeType = type.isEmpty() ? (m_fileType.isEmpty() ? writableTypes().value(0) : m_fileType) : type;
    bool written = false;
    QString reason;
    // While the save puts its items in place, the old file may stand aside for a moment: that
    // is no move of the document's file.
    m_writing = true;
    // An exception must stop here: if it got past, m_writing would stay true and followMovedFile
    // would refuse from then on.
    const bool finished = CatchAtBoundary("saving a document", [&] { written = writeToURL(url, writeType, operation, &reason); });
    m_writing = false;
    if (!finished || !written) {
        if (error)
            *error = reason.isEmpty() ? tr("An unexpected error occurred while saving.") : reason;
        return false;
    }
    // Save and SaveAs make the written file the document's own, SaveTo leaves the document as it
    // was, and Autosave notes only that the contents have a copy.
    switch (operation) {
    case SaveOperation::Save:
    case SaveOperation::SaveAs:
        setFileType(writeType);
        setFileURL(url);
        // The save put a new item at the path: that one is the document's now.
        trackFile();
        // fileChangedElsewhere compares against this date. If it were not renewed, the next save
        // would take this one for another program's change.
        setFileModificationDate(QFileInfo(localPath(url)).lastModified());
        removeAutosave();
        updateChangeCount(ChangeCleared);
        if (DocumentController* controller = DocumentController::sharedIfMade())
            controller->noteNewRecentDocumentURL(url);
        break;
    case SaveOperation::SaveTo:
        break;
    case SaveOperation::Autosave:
        // The copy is closed to others before it is recorded, and recorded only once it exists,
        // since its alias can be made only of an item that is there.
        MakeAutosavedCopyPrivate(localPath(url));
        updateChangeCount(ChangeAutosaved);
        if (DocumentController* controller = DocumentController::sharedIfMade())
            controller->recordAutosaves();
        break;
    }
    return true;
}

bool Document::revertToContentsOfURL(const QUrl& url, const QString& type, QString* error)
{
    if (!readFromURL(url, type, error))
        return false;
    // The path may hold a newer item than the one the handle was opened on, so tracking starts
    // again. Contents read from another URL leave it alone.
    if (url == m_fileURL)
        trackFile();
    setFileModificationDate(QFileInfo(localPath(url)).lastModified());
    updateChangeCount(ChangeCleared);
    return true;
}

// Falls back to the document's own type when there is no controller or it names none. The list can
// be empty, so callers take value(0), which is then an empty string.
QStringList Document::writableTypes() const
{
    if (DocumentController* controller = DocumentController::sharedIfMade()) {
        const QStringList types = controller->writableTypesForDocument(this);
        if (!types.isEmpty())
            return types;
    }
    return m_fileType.isEmpty() ? QStringList() : QStringList{m_fileType};
}

QString Document::fileNameExtensionForType(const QString& type) const
{
    if (DocumentController* controller = DocumentController::sharedIfMade())
        return controller->fileExtensionsFromType(type).value(0);
    return {};
}

// Asks at most one question, in this order: no file yet leads to the save panel, a read-only file
// to saving elsewhere, and a file changed elsewhere to a warning. Read-only comes before changed,
// since offering to overwrite would be no use there. The method may return before the save is
// made; `done`, which may be empty, carries the result.
void Document::saveDocumentWithCompletion(std::function<void(bool)> done)
{
    // The questions below are about the file where it is now.
    followMovedFile();
    if (m_fileURL.isEmpty()) {
        runSavePanel(SaveOperation::SaveAs, std::move(done));
        return;
    }
    if (fileIsReadOnly()) {
        askToSaveReadOnlyFileElsewhere(std::move(done));
        return;
    }
    if (fileChangedElsewhere()) {
        askBeforeSavingOverChangedFile(std::move(done));
        return;
    }
    saveInPlace(std::move(done));
}

bool Document::fileChangedElsewhere() const
{
    // Any difference counts, an earlier date too, as when an older copy was put back. A file that
    // is gone or a date never recorded gives false, and the save goes ahead.
    const QFileInfo file(localPath(m_fileURL));
    return !m_fileURL.isEmpty() && file.exists() && m_modificationDate.isValid() &&
           file.lastModified() != m_modificationDate;
}

bool Document::fileIsReadOnly() const
{
    const QFileInfo file(localPath(m_fileURL));
    return !m_fileURL.isEmpty() && file.exists() && isReadOnly(file);
}

bool Document::isReadOnly(const QFileInfo& file)
{
    // Read-only for this user, or for everyone (which the user means also when the system
    // would let this user write it all the same).
    constexpr QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A file with mode 0444 is read-only even for a user the system lets write anyway, because no
    // write bit is set; one with 0644 owned by somebody else is read-only because isWritable says
    // no.
    return !file.isWritable() || !(file.permissions() & writable);
}

void Document::askToSaveReadOnlyFileElsewhere(std::function<void(bool)> done)
{
    // The alert has no parent, so the callback must free it. It uses deleteLater because the alert
    // may still be at work when the callback runs.
    auto* alert = new Alert;
    alert->setMessageText(tr("The file “%1” is read-only.").arg(displayName()));
    alert->setInformativeText(tr("Your changes can be saved in another file."));
    alert->addButtonWithTitle(tr("Save As…"));
    alert->addButtonWithTitle(tr("Cancel"));
    QPointer<Document> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert, done](int code) {
        alert->deleteLater();
        // A document that went away meanwhile is answered like Cancel, so that whoever waits on
        // `done` still hears false.
        if (self && code == AlertFirstButtonReturn)
            self->runSavePanel(SaveOperation::SaveAs, done);
        else if (done)
            done(false);
    });
}

void Document::askBeforeSavingOverChangedFile(std::function<void(bool)> done)
{
    auto* alert = new Alert;
    alert->setMessageText(
        tr("The file “%1” has been changed by another application since you opened or saved it.").arg(displayName()));
    alert->setInformativeText(tr("Saving replaces the changes made there with this window's text."));
    // Cancel is what Return and Escape answer: nobody loses the other changes by a key.
    QPushButton* cancel = alert->addButtonWithTitle(tr("Cancel"));
    alert->addButtonWithTitle(tr("Save Anyway"));
    alert->box()->setDefaultButton(cancel);
    QPointer<Document> self(this);
    // Cancel was added first here, so "Save Anyway" is the second button, unlike in the other
    // alerts, where the first one acts.
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert, done](int code) {
        alert->deleteLater();
        if (self && code == AlertSecondButtonReturn)
            self->saveInPlace(done);
        else if (done)
            done(false);
    });
}

void Document::saveInPlace(std::function<void(bool)> done)
{
    // Asks nothing: the checks for a read-only or changed file must have been made by the caller.
    // A failure is shown to the user here, so `done` need not report it again.
    QString error;
    const bool saved = saveToURL(m_fileURL, m_fileType, SaveOperation::Save, &error);
    if (!saved)
        presentError(tr("The document “%1” could not be saved.").arg(displayName()), error);
    if (done)
        done(saved);
}

void Document::runSavePanel(SaveOperation operation, std::function<void(bool)> done)
{
    auto* panel = new FilePanel(windowForSheet(), operation == SaveOperation::SaveTo ? tr("Save To") : tr("Save As"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel adds this extension to a name typed without one. It is found from the type
    // saveToURL will fall back on, so the name and the contents agree.
    const QString extension = fileNameExtensionForType(m_fileType.isEmpty() ? writableTypes().value(0) : m_fileType);
    if (!extension.isEmpty())
        panel->setDefaultSuffix(extension);
    QString folder = m_fileURL.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                         : QFileInfo(localPath(m_fileURL)).absolutePath();
    panel->setDirectory(folder);
    panel->selectFile(displayName());
    // A refused panel is never shown and so never closes, which means WA_DeleteOnClose would not
    // free it; it is deleted by hand.
    if (!prepareSavePanel(panel, operation)) {
        delete panel;
        if (done)
            done(false);
        return;
    }
    QPointer<Document> self(this);
    BeginSheet(panel, windowForSheet(), [self, panel, operation, done](int code) {
        bool saved = false;
        if (self && code == SheetOK && !panel->chosenFiles().isEmpty()) {
            const QUrl url = QUrl::fromLocalFile(panel->chosenFiles().constFirst());
            QString error;
            // Two windows must not hold one file: each would save over the other's text.
            const DocumentController* controller = DocumentController::sharedIfMade();
            const Document* holder = controller ? controller->documentForURL(url) : nullptr;
            // The document itself may be the holder: choosing its own file in the panel is
            // allowed.
            if (holder && holder != self) {
                self->presentError(tr("The document “%1” could not be saved as “%2”.")
                                       .arg(self->displayName(), QFileInfo(url.toLocalFile()).fileName()),
                                   tr("That file is open in another window. Close it there first, or choose another name."));
                if (done)
                    done(false);
                return;
            }
            // An empty type is passed on as it is, since saveToURL chooses one in that case.
            saved = self->saveToURL(url, self->m_fileType, operation, &error);
            if (!saved)
                self->presentError(tr("The document “%1” could not be saved as “%2”.")
                                       .arg(self->displayName(), QFileInfo(url.toLocalFile()).fileName()),
                                   error);
        }
        if (done)
            done(saved);
    });
}

bool Document::autosaveDocument(QString* error)
{
    // Having nothing to copy is a success. A second call without a change in between stops at
    // m_unautosaved and writes nothing.
    if (!m_unautosaved || !isDocumentEdited())
        return true;
    // The place is chosen once and kept until removeAutosave, so later autosaves replace the same
    // copy and do not leave a trail of them.
    if (m_autosaveURL.isEmpty()) {
        // Scripts often hold passwords: the folder is one nobody else can enter.
        const QString folder = AutosaveRecord::Folder();
        // Only the parent folders are made here; the folder itself is left to EnsurePrivateFolder.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (const OSErr status = Files::EnsurePrivateFolder(QFile::encodeName(folder).toStdString(), true)) {
            if (error)
                *error = statusReason(status);
            return false;
        }
        // A slash in the name would split the path. "a/b" becomes "a_b (Autosaved)", and if that
        // is taken, "a_b (Autosaved 2)", then 3 and so on, so the copy of another document is not
        // overwritten.
        QString base = displayName();
        base.replace(QLatin1Char('/'), QLatin1Char('_'));
        QString path = folder + QLatin1Char('/') + base + QStringLiteral(" (Autosaved)");
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = folder + QLatin1Char('/') + base + QStringLiteral(" (Autosaved %1)").arg(n);
        m_autosaveURL = QUrl::fromLocalFile(path);
    }
    return saveToURL(m_autosaveURL, m_fileType, SaveOperation::Autosave, error);
}

bool Document::readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error)
{
    return readFromURL(autosaved, type, error);
}

void Document::removeAutosave()
{
    if (m_autosaveURL.isEmpty())
        return;
    // The autosaved item may be a package, and carries its sidecar: both go.
    const QByteArray path = QFile::encodeName(localPath(m_autosaveURL));
    FSRef item;
    Boolean isFolder = false;
    // The last part of the path is not followed when it is a link, so the link is deleted and not
    // the item it points to. If nothing is there, only the URL is forgotten.
    if (!path.isEmpty() &&
        FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(path.constData()), kFSPathMakeRefDoNotFollowLeafSymlink,
                                 &item, &isFolder) == noErr) {
        if (isFolder)
            FSDeleteContainer(&item);
        else
            FSDeleteObject(&item);
    }
    // Cleared before the controller is told, so that it finds the document without a copy when it
    // makes the record anew.
    m_autosaveURL.clear();
    if (DocumentController* controller = DocumentController::sharedIfMade())
        controller->recordAutosaves();
}

void Document::addWindowController(WindowController* controller)
{
    if (!controller || m_windowControllers.contains(controller))
        return;
    // A controller shows one document unless it says otherwise: it leaves its former one.
    if (Document* former = controller->document(); former && former != this)
        former->removeWindowController(controller);
    // The controller is listed before setDocument is called: should that call come back here, the
    // check at the top ends it, and the controller is not retained twice.
    m_windowControllers.append(controller);
    controller->retainByDocument();
    if (controller->document() != this)
        controller->setDocument(this);
}

void Document::removeWindowController(WindowController* controller)
{
    // A controller that is not listed is ignored, so releaseByDocument runs once for each
    // retainByDocument, however often removal is asked for.
    if (!m_windowControllers.removeOne(controller))
        return;
    // A controller that wants to know which document leaves it hears it first.
    if (RespondsToAction(controller, QStringLiteral("willRemoveWindowController:")))
        PerformAction(controller, QStringLiteral("willRemoveWindowController:"), this);
    if (controller->document() == this)
        controller->setDocument(nullptr);
    // Comes last because the document's hold may be the one keeping the controller alive.
    controller->releaseByDocument();
}

void Document::showWindows()
{
    for (WindowController* controller : m_windowControllers)
        controller->showWindow(this);
}

QWidget* Document::windowForSheet() const
{
    // Takes the first controller whose window is already loaded, so that asking for a sheet's
    // parent does not load one. Callers pass a null result on as it is.
    for (WindowController* controller : m_windowControllers) {
        if (controller->isWindowLoaded())
            return controller->window();
    }
    return nullptr;
}

// Tells `done` whether the document may close; it closes nothing itself. Unlike in the save
// methods, `done` must not be empty, as it is called without a check.
void Document::canCloseDocument(std::function<void(bool)> done)
{
    if (!isDocumentEdited()) {
        done(true);
        return;
    }
    auto* alert = new Alert;
    alert->setMessageText(tr("Do you want to save the changes you made in the document “%1”?").arg(displayName()));
    alert->setInformativeText(tr("Your changes will be lost if you don't save them."));
    alert->addButtonWithTitle(tr("Save"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->addButtonWithTitle(tr("Don't Save"));
    QPointer<Document> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert, done](int code) {
        alert->deleteLater();
        if (!self) {
            done(false);
            return;
        }
        // Save lets the close go on only if the save succeeded, so a cancelled save panel also
        // keeps the document open. Otherwise "Don't Save", the third button, gives true and
        // Cancel, the second, gives false.
        if (code == AlertFirstButtonReturn)
            self->saveDocumentWithCompletion([done](bool saved) { done(saved); });
        else
            done(code == AlertThirdButtonReturn);
    });
}

void Document::shouldCloseWindowController(WindowController* controller, std::function<void(bool)> done)
{
    // With two windows, closing one whose controller does not close the document asks nothing, as
    // the document stays open in the other. With one window left the question is asked; a null
    // controller means the document as a whole.
    const bool closesDocument = !controller || controller->shouldCloseDocument() || m_windowControllers.size() <= 1;
    if (!closesDocument) {
        done(true);
        return;
    }
    canCloseDocument(std::move(done));
}

void Document::close()
{
    if (m_closed)
        return;
    // Set before anything else, since closing the controllers may lead back here, and so that
    // trackFile refuses to start again.
    m_closed = true;
    stopTrackingFile();
    emit willClose();
    // Each controller closes (its window, or for a controller of several documents just this
    // document's place in it), then lets the document go.
    const QList<WindowController*> controllers = m_windowControllers;
    for (WindowController* controller : controllers) {
        // Closing may delete the controller; the guard then turns null and there is nothing left
        // to remove.
        QPointer<WindowController> guard(controller);
        controller->close();
        if (guard)
            removeWindowController(controller);
    }
    // By now the changes were saved or given up, so the copy must go, or a later launch could
    // offer it again.
    removeAutosave();
    if (DocumentController* controller = DocumentController::sharedIfMade())
        controller->removeDocument(this);
    // Deletion waits for the event loop because the caller may still be running inside one of this
    // document's methods.
    deleteLater();
}

// Called before the panel is shown; answering false gives up the save, and `done` hears false.
bool Document::prepareSavePanel(QFileDialog*, SaveOperation)
{
    return true;
}

// A reason that code which has already told the user can return as its error: presentError shows
// nothing for it, while the save or revert still counts as failed. The control character in front
// keeps it apart from ordinary messages.
QString Document::alreadyReportedError()
{
    return QStringLiteral("\u0001reported");
}

void Document::presentError(const QString& message, const QString& reason) const
{
    if (reason == alreadyReportedError())
        return;
    auto* alert = new Alert;
    alert->setAlertStyle(Alert::Style::Warning);
    alert->setMessageText(message);
    alert->setInformativeText(reason);
    alert->addButtonWithTitle(tr("OK"));
    alert->beginSheetModalForWindow(windowForSheet(), [alert](int) { alert->deleteLater(); });
}

bool Document::validateUserInterfaceItem(ValidatedItem& item)
{
    const QString action = item.action();
    // Reverting needs a file to go back to and changes to give up; without either the item is
    // disabled.
    if (action == QLatin1String("revertDocumentToSaved:"))
        return !m_fileURL.isEmpty() && isDocumentEdited();
    return true;
}

void Document::saveDocument(QObject*)
{
    // No one waits for the result, so the completion is empty; the methods it reaches check it
    // before calling.
    saveDocumentWithCompletion({});
}

void Document::saveDocumentAs(QObject*)
{
    runSavePanel(SaveOperation::SaveAs, {});
}

void Document::saveDocumentTo(QObject*)
{
    runSavePanel(SaveOperation::SaveTo, {});
}

void Document::revertDocumentToSaved(QObject*)
{
    // The saved version is the file where it is now.
    followMovedFile();
    if (m_fileURL.isEmpty())
        return;
    auto* alert = new Alert;
    alert->setMessageText(tr("Do you want to revert to the most recently saved version of the document “%1”?").arg(displayName()));
    alert->setInformativeText(tr("Your current changes will be lost."));
    alert->addButtonWithTitle(tr("Revert"));
    alert->addButtonWithTitle(tr("Cancel"));
    QPointer<Document> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert](int code) {
        alert->deleteLater();
        if (!self || code != AlertFirstButtonReturn)
            return;
        QString error;
        // The URL is read when the user answers and not when the question was put, so a file that
        // moved while the sheet was up is read from its new place.
        if (!self->revertToContentsOfURL(self->m_fileURL, self->m_fileType, &error))
            self->presentError(tr("The document “%1” could not be reverted.").arg(self->displayName()), error);
    });
}

}  // namespace AppKit

#include "moc_Document.cpp"
