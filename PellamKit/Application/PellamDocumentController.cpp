/*
 * Opens dictionary viewers by file reference or by path and keeps them in one process-wide list.
 * The open methods first look for a listed viewer of the same file and show it; failing that, a
 * new viewer is made, shown and passed to track(), which lists it and ties its window's closing to
 * windowClosed(). That call takes the viewer off the list and deletes it. URLs of a dictionary
 * type are diverted to the path route instead of becoming documents.
 */
#include "PellamKit/Application/PellamDocumentController.h"

#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "Files/Files.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "dictionary/DictionaryWindows.h"

#include <QUrl>

namespace {

QList<ApplicationViewer*>& Viewers()
{
    static QList<ApplicationViewer*> viewers;
    return viewers;
}

// Shows the chosen entry of the viewer's dictionary; false without a viewer.
bool ShowChosenEntry(DictionaryViewer* viewer, const DictionaryWindows::EntryChooser& choose)
{
    if (!viewer)
        return false;
    // The result tells whether there is a viewer, not whether an entry was shown: with no
    // dictionary, or when the chooser returns null, the viewer stays as it is and the answer is
    // still true.
    if (Dictionary* shown = viewer->dictionary())
        if (const SDEFDictionary::EntryBase* entry = choose(*shown))
            viewer->showDocumentationForEntry(entry);
    return true;
}

}  // namespace

void PellamDocumentController::installDictionaryWindowOpeners()
{
    DictionaryWindows::SetOpeners(
        [](const CFileSpec& file, const DictionaryWindows::EntryChooser& choose) {
            // Looked up at each call, so the opener follows whichever controller is shared by
            // then. One of another class casts to null, and the opener answers false.
            auto* controller = qobject_cast<PellamDocumentController*>(AppKit::DocumentController::shared());
            return ShowChosenEntry(controller ? controller->openDictionaryFromFileSpec(file, true) : nullptr, choose);
        },
        [](const DictionaryWindows::EntryChooser& choose) {
            ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer();
            if (viewer)
                viewer->showWindow();
            return ShowChosenEntry(viewer, choose);
        });
}

PellamDocumentController::PellamDocumentController(QObject* parent) : AppKit::DocumentController(parent) {}

PellamDocumentController::~PellamDocumentController() = default;

const QStringList& PellamDocumentController::dictionaryTypes()
{
    static const QStringList types{QStringLiteral("Application"),          QStringLiteral("Dictionary"),
                                   QStringLiteral("Scripting Addition"),   QStringLiteral("Resource File"),
                                   QStringLiteral("Scripting Definition"), QStringLiteral("Scripting Definition (XML)")};
    return types;
}

const QList<ApplicationViewer*>& PellamDocumentController::openDictionaries()
{
    return Viewers();
}

ApplicationViewer* PellamDocumentController::dictionaryForFileSpec(const CFileSpec& file) const
{
    for (ApplicationViewer* viewer : Viewers()) {
        const CFileSpec shown = viewer->fileSpec();
        // Compares the items, not their paths; any result but noErr, an error included, counts as
        // no match.
        if (FSCompareFSRefs(&shown, &file) == noErr)
            return viewer;
    }
    return nullptr;
}

ApplicationViewer* PellamDocumentController::openDictionaryFromFileSpec(const CFileSpec& file, bool display)
{
    if (ApplicationViewer* open = dictionaryForFileSpec(file)) {
        open->showWindow(this);
        return open;
    }
    return newDictionaryFromFileSpec(file, display, false);
}

ApplicationViewer* PellamDocumentController::newDictionaryFromFileSpec(const CFileSpec& file, bool, bool duplicate)
{
    ApplicationViewer* viewer = ApplicationViewer::withContentsOfFileSpec(file);
    if (!viewer)
        return nullptr;
    viewer->showWindow(this);
    if (duplicate)
        viewer->cascadeWindowPosition();
    track(viewer);
    return viewer;
}

ApplicationViewer* PellamDocumentController::openDictionaryFromPath(const QString& path, bool display)
{
    for (ApplicationViewer* viewer : Viewers()) {
        if (viewer->fileName() == path) {
            viewer->showWindow(this);
            return viewer;
        }
    }
    return newDictionaryFromPath(path, display);
}

ApplicationViewer* PellamDocumentController::newDictionaryFromPath(const QString& path, bool)
{
    ApplicationViewer* viewer = ApplicationViewer::withContentsOfFile(path);
    // No null check here: an unreadable dictionary leaves withContentsOfFile() by exception,
    // before anything is shown or listed.
    viewer->showWindow(this);
    track(viewer);
    return viewer;
}

void PellamDocumentController::track(ApplicationViewer* viewer)
{
    Viewers().append(viewer);
    // The list is the process's: a viewer leaves it when its window closes, whichever
    // controller opened it and whether or not that controller still exists.
    QWidget* window = viewer->window();
    // Holds the window, not the viewer, and uses it only as a pointer to compare, which still
    // works when destroyed is the signal that calls it.
    auto forget = [window] { windowClosed(window); };
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window))
        connect(kitWindow, &AppKit::Window::willClose, viewer, forget);
    else
        connect(window, &QObject::destroyed, viewer, forget);
}

void PellamDocumentController::windowClosed(QWidget* window)
{
    QList<ApplicationViewer*>& viewers = Viewers();
    for (qsizetype i = 0; i < viewers.size(); ++i) {
        ApplicationViewer* viewer = viewers.at(i);
        // Asks for the window only once it is loaded; a viewer without one cannot be the match.
        if (viewer->isWindowLoaded() && viewer->window() == window) {
            viewers.removeAt(i);
            // Deferred because the viewer is the receiver of the signal being handled; deleting it
            // at once would destroy it during its own call.
            viewer->deleteLater();
            return;
        }
    }
}

AppKit::Document* PellamDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error)
{
    const QString type = typeForContentsOfURL(url, nullptr);
    if (dictionaryTypes().contains(type)) {
        if (error)
            error->clear();
        // The viewer is no Document, so it is not returned; null with a cleared error tells the
        // caller that the URL was dealt with.
        openDictionaryFromPath(url.toLocalFile(), display);
        return nullptr;
    }
    return AppKit::DocumentController::openDocumentWithContentsOfURL(url, display, error);
}

#include "moc_PellamDocumentController.cpp"
