#pragma once
// The kit's document controller: it opens dictionary windows (by file reference and by path),
// finds an open one again, forgets it when its window closes, keeps dictionaries out of the
// recent documents, and sends the dictionary file types the open machinery hands over to
// dictionary windows instead of to documents.
#include "AppKit/DocumentController.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QList>
#include <QPointer>

class ApplicationViewer;

class PellamDocumentController : public AppKit::DocumentController {
    Q_OBJECT
public:
    explicit PellamDocumentController(QObject* parent = nullptr);
    ~PellamDocumentController() override;

    // Lets the parts below the dictionary viewer open its windows (dictionary/DictionaryWindows.h):
    // an application's window through the shared document controller when it is the kit's,
    // and the scripting additions' window. The program does this when it starts.
    static void installDictionaryWindowOpeners();

    // The six type names whose files open as dictionary windows.
    static const QStringList& dictionaryTypes();

    // The open dictionary windows, in the order they were opened.
    static const QList<ApplicationViewer*>& openDictionaries();

    // The first open viewer of the same item, or null.
    ApplicationViewer* dictionaryForFileSpec(const CFileSpec& file) const;
    // Shows the open viewer of the file, else a new one; null when the dictionary cannot be
    // read. `display` is not consulted: a dictionary window always shows.
    ApplicationViewer* openDictionaryFromFileSpec(const CFileSpec& file, bool display);
    // A new viewer, shown (moved to the next cascade position when `duplicate`) and listed;
    // null when the dictionary cannot be read.
    ApplicationViewer* newDictionaryFromFileSpec(const CFileSpec& file, bool display, bool duplicate);
    // As above by path: paths are compared as strings. A path whose dictionary cannot be read
    // raises the kit's ignored exception (see ApplicationViewer::withContentsOfFile).
    ApplicationViewer* openDictionaryFromPath(const QString& path, bool display);
    ApplicationViewer* newDictionaryFromPath(const QString& path, bool display);

    // A file of a dictionary type opens its dictionary window and answers null with an empty
    // error (nothing to report); other files open as documents.
    AppKit::Document* openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error) override;

private:
    static void track(ApplicationViewer* viewer);
    static void windowClosed(QWidget* window);
};
