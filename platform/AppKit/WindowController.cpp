/*
 * Joins a window to the controller that loads, titles, shows and closes it, and to the document it
 * displays. The window is loaded on demand, and setWindow() enters the pair in a process-wide list
 * that look-ups by window read. Setting either the window or the document brings the title up to
 * date once both are there. Closing runs from the window on to the document, while release by the
 * last document hides the window and deletes the controller.
 */
#include "AppKit/WindowController.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/NibRegistry.h"
#include "AppKit/Window.h"

#include <QWidget>

#include <algorithm>

namespace AppKit {
namespace {

// The loaded windows and their controllers, in the order they were loaded. A program has a
// handful of windows, and every look-up of a document walks them all (each Apple event about
// a document does, several times): a flat list walks them in a few steps where a hash table
// would step through all of its empty buckets.
struct ControlledWindow {
    const QWidget* window;
    WindowController* controller;
};

std::vector<ControlledWindow>& controlledWindowList()
{
    static std::vector<ControlledWindow> list;
    return list;
}

// Compares addresses and reads nothing through them, so it can run while the window is being
// destroyed; a window not in the list changes nothing.
void forgetWindow(const QWidget* window)
{
    auto& list = controlledWindowList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [window](const ControlledWindow& entry) { return entry.window == window; }),
               list.end());
}

WindowController::NewWindowPlacement& newWindowPlacement()
{
    static WindowController::NewWindowPlacement placement;
    return placement;
}

}  // namespace

WindowController::WindowController(const QString& windowNibName, QObject* owner)
    : m_nibName(windowNibName), m_owner(owner)
{
}

WindowController::WindowController(QWidget* window)
{
    setWindow(window);
}

WindowController::~WindowController()
{
    if (m_window) {
        // The destroyed connection ends with this controller, so the entry has to go now or it
        // would keep a dangling controller. A window with a parent is left to that parent.
        forgetWindow(m_window);
        if (!m_window->parent())
            m_window->deleteLater();
    }
}

WindowController* WindowController::forWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // Climbs to the top-level window, so a widget inside a window finds the controller too.
    const QWidget* topLevel = window->window();
    for (const ControlledWindow& entry : controlledWindowList())
        if (entry.window == topLevel)
            return entry.controller;
    return nullptr;
}

std::vector<QWidget*> WindowController::controlledWindows()
{
    std::vector<QWidget*> windows;
    windows.reserve(controlledWindowList().size());
    for (const ControlledWindow& entry : controlledWindowList()) {
        if (entry.window->isWindow())
            windows.push_back(const_cast<QWidget*>(entry.window));
    }
    return windows;
}

QWidget* WindowController::window()
{
    if (!m_window) {
        windowWillLoad();
        loadWindow();
        // After a load that yields no window, the two notifications are skipped and the next call
        // tries again, windowWillLoad() included.
        if (m_window) {
            windowDidLoad();
            emit windowLoaded();
        }
    }
    return m_window;
}

void WindowController::setWindow(QWidget* window)
{
    if (m_window)
        forgetWindow(m_window);
    m_window = window;
    if (window) {
        forgetWindow(window);  // one controller a window, as a table keyed by window keeps it
        controlledWindowList().push_back({window, this});
        connect(window, &QObject::destroyed, this, [window] { forgetWindow(window); });
        if (m_document)
            synchronizeWindowTitleWithDocumentName();
    }
}

void WindowController::loadWindow()
{
    if (!m_window && !windowNibName().isEmpty())
        setWindow(LoadNib(windowNibName(), owner()));
}

void WindowController::setDocument(Document* document)
{
    m_document = document;
    if (m_window)
        synchronizeWindowTitleWithDocumentName();
}

void WindowController::synchronizeWindowTitleWithDocumentName()
{
    if (!m_window || !m_document)
        return;
    // Qt shows the modified mark where "[*]" stands and hides the placeholder otherwise; the mark
    // set on the next line needs it.
    m_window->setWindowTitle(windowTitleForDocumentDisplayName(m_document->displayName()) + QStringLiteral("[*]"));
    m_window->setWindowModified(m_document->isDocumentEdited());
    if (auto* kitWindow = qobject_cast<Window*>(m_window))
        kitWindow->setWindowFilePath(m_document->fileURL().toLocalFile());
}

void WindowController::setWindowFrameAutosaveName(const QString& name)
{
    m_autosaveName = name;
    // Goes through window(), so setting a name loads the window if it is not loaded yet.
    if (auto* kitWindow = qobject_cast<Window*>(window()))
        kitWindow->setFrameAutosaveName(name);
}

void WindowController::showWindow(QObject*)
{
    QWidget* shown = window();
    if (!shown)
        return;
    if (auto* kitWindow = qobject_cast<Window*>(shown)) {
        kitWindow->makeKeyAndOrderFront(this);
    } else {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void WindowController::setNewWindowPlacement(NewWindowPlacement placement)
{
    newWindowPlacement() = std::move(placement);
}

void WindowController::placeNewWindow(QWidget* window)
{
    const WindowController* controller = forWindow(window);
    if (controller && controller->m_shouldCascade && newWindowPlacement())
        newWindowPlacement()(window);
}

void WindowController::releaseByDocument()
{
    // With two holders the count goes 2 to 1 and nothing happens; the next release makes it 0.
    // Deletion waits for the event loop, so the caller can still finish with the controller.
    if (--m_documentReferences > 0)
        return;
    if (m_window)
        m_window->hide();
    deleteLater();
}

void WindowController::close()
{
    if (m_closing)
        return;
    m_closing = true;
    // Closing the window or the document can run code that deletes this controller; members are
    // touched again only while this pointer holds.
    QPointer<WindowController> self(this);
    if (auto* kitWindow = qobject_cast<Window*>(m_window))
        kitWindow->closeWithoutAsking();
    else if (m_window)
        m_window->close();
    if (!self)
        return;
    QPointer<Document> document = m_document;
    if (document) {
        // Counted before the removal, while this controller is still among them: a size of 1 means
        // it is the last, and the document closes even when m_shouldCloseDocument is false.
        const bool closesDocument = m_shouldCloseDocument || document->windowControllers().size() <= 1;
        document->removeWindowController(this);
        if (closesDocument && document)
            document->close();
    }
    if (self)
        m_closing = false;
}

}  // namespace AppKit

#include "moc_WindowController.cpp"
