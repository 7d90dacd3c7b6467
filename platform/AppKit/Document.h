#pragma once
// A document: its file, type and change count, its window controllers, reading and writing,
// saving (Save, Save As, Save To, revert, autosave) and closing with the question whether to
// save. Writing always goes to a temporary file that is renamed over the old one, so a failed
// save never destroys the file it was to replace; a failure is explained in an alert.
//
// Subclasses read and write by overriding readFromData/dataOfType (or readFromURL/writeToURL
// for files that are more than bytes) and make their windows in makeWindowControllers.
// Questions that need the user (save sheets, alerts) answer through continuations.
#include "AppKit/Validation.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QFileDialog;
class QFileInfo;
class QWidget;

namespace AppKit {

class WindowController;

enum class SaveOperation { Save, SaveAs, SaveTo, Autosave };

class Document : public QObject, public ItemValidation {
    Q_OBJECT
public:
    enum ChangeType { ChangeDone = 0, ChangeUndone = 1, ChangeCleared = 2, ChangeReadOtherContents = 3, ChangeAutosaved = 4 };

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    QUrl fileURL() const { return m_fileURL; }
    // Virtual: a document may tell others where its file went.
    virtual void setFileURL(const QUrl& url);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    QDateTime fileModificationDate() const { return m_modificationDate; }
    void setFileModificationDate(const QDateTime& date) { m_modificationDate = date; }
    // Another program changed the document's file since the document read or saved it.
    bool fileChangedElsewhere() const;
    // The document's file, renamed or moved within its file system while the document was
    // open (nothing stands at the document's path any more), becomes the document's file
    // again at its new place; true when it did. A file that was deleted, or moved into the
    // Trash, is gone: the document keeps its path and a save writes the file there again.
    bool followMovedFile();
    // The document's file is there and read-only (for this user, or for everyone).
    bool fileIsReadOnly() const;
    // The file's name, or "Untitled" (numbered from the second untitled document on).
    virtual QString displayName() const;
    // The number the document controller gave an untitled document when it joined the open
    // documents; 0 before.
    int untitledNumber() const { return m_untitledNumber; }
    void setUntitledNumber(int number) { m_untitledNumber = number; }
    // A document read from a file it must not be written back to (one converted from a format
    // that is no longer written) asks for this while it reads: it then stays untitled, so that
    // its next Save asks for a new file and the original stays as it was.
    void setUntitledAfterRead(bool untitled) { m_untitledAfterRead = untitled; }
    bool isUntitledAfterRead() const { return m_untitledAfterRead; }

    // Edits: done and redone edits count up, undone ones down; saving clears.
    void updateChangeCount(ChangeType change);
    // Virtual: a document may answer otherwise (while the application quits, say), and every
    // question the kit asks before closing or quitting hears that answer.
    virtual bool isDocumentEdited() const { return m_changeCount != 0; }
    bool hasUnautosavedChanges() const { return m_unautosaved; }

    // Reading and writing; failures set `error` to a sentence for the user.
    virtual bool readFromData(const QByteArray& data, const QString& type, QString* error);
    virtual QByteArray dataOfType(const QString& type, QString* error);
    virtual bool readFromURL(const QUrl& url, const QString& type, QString* error);
    virtual bool writeToURL(const QUrl& url, const QString& type, SaveOperation operation, QString* error);
    // Writes and, for Save and Save As, makes the URL the document's file. No alert. A
    // document that must never take a file as its own writes every save as Save To.
    virtual bool saveToURL(const QUrl& url, const QString& type, SaveOperation operation, QString* error);
    bool revertToContentsOfURL(const QUrl& url, const QString& type, QString* error);
    // The types the document can be saved as (the first is the default).
    virtual QStringList writableTypes() const;
    virtual QString fileNameExtensionForType(const QString& type) const;

    // Saves with the user: Save As when the document has no file; alerts on failure. A file
    // that is read-only is not written over (the user may save elsewhere), and one changed by
    // another program since it was read or saved only when the user says so.
    void saveDocumentWithCompletion(std::function<void(bool saved)> done);
    void runSavePanel(SaveOperation operation, std::function<void(bool saved)> done);
    // Sets up a save panel before it is shown (accessory controls, proposed name); false
    // shows no panel. The default changes nothing.
    virtual bool prepareSavePanel(QFileDialog* panel, SaveOperation operation);

    // Autosave: edits since the last save are kept in a separate file that the document
    // controller can offer back; none is written when nothing changed.
    QUrl autosavedContentsFileURL() const { return m_autosaveURL; }
    void setAutosavedContentsFileURL(const QUrl& url) { m_autosaveURL = url; }
    bool autosaveDocument(QString* error);
    void removeAutosave();
    // Reads the autosaved contents a program that ended without quitting left, into a document
    // that has its file URL (if it had one) already set. The default reads them as any file.
    virtual bool readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error);

    // Window controllers: made by makeWindowControllers, owned by the document.
    virtual void makeWindowControllers() {}
    const QList<WindowController*>& windowControllers() const { return m_windowControllers; }
    virtual void addWindowController(WindowController* controller);
    virtual void removeWindowController(WindowController* controller);
    void showWindows();
    // The window a sheet about this document goes on (the first controller's).
    virtual QWidget* windowForSheet() const;

    // Closing: canCloseDocument asks to save when edited (sheet with Save, Cancel, Don't
    // Save) and answers whether the document may close.
    virtual void canCloseDocument(std::function<void(bool shouldClose)> done);
    // Called when `controller`'s window is to close: asks to save only when closing that
    // window closes the document.
    virtual void shouldCloseWindowController(WindowController* controller, std::function<void(bool shouldClose)> done);
    // Closes every window and leaves the document controller; the document is deleted later.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // Shows an alert (sheet on windowForSheet) with a message and the reason. A reason equal
    // to alreadyReportedError() shows nothing.
    void presentError(const QString& message, const QString& reason) const;
    // The error a read or write answers when it has told the user itself (its own alert or
    // sheet, or the user cancelled): the kit adds no second alert.
    static QString alreadyReportedError();

    bool validateUserInterfaceItem(ValidatedItem& item) override;

public slots:
    void saveDocument(QObject* sender);
    void saveDocumentAs(QObject* sender);
    void saveDocumentTo(QObject* sender);
    void revertDocumentToSaved(QObject* sender);

signals:
    void changeCountChanged();
    void fileURLChanged();
    void willClose();

protected:
    // The path of the file a save writes (local files only).
    static QString localPath(const QUrl& url);

private:
    void refreshWindows();
    // Holds on to the item at the document's path (whatever it is renamed to) and watches
    // that path, so that the document can follow the item when it moves.
    void trackFile();
    void stopTrackingFile();
    static bool isReadOnly(const QFileInfo& file);
    void askToSaveReadOnlyFileElsewhere(std::function<void(bool saved)> done);
    void askBeforeSavingOverChangedFile(std::function<void(bool saved)> done);
    // Writes the document's own file, alerting on failure.
    void saveInPlace(std::function<void(bool saved)> done);

    QUrl m_fileURL;
    int m_fileHandle = -1;     // a path-only handle on the item at the document's path
    QString m_watchedPath;
    bool m_writing = false;
    QString m_fileType;
    QDateTime m_modificationDate;
    QUrl m_autosaveURL;
    QList<WindowController*> m_windowControllers;
    int m_changeCount = 0;
    int m_untitledNumber = 0;
    bool m_untitledAfterRead = false;
    bool m_unautosaved = false;
    bool m_closed = false;
};

}  // namespace AppKit
