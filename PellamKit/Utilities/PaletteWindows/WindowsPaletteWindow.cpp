/*
 * Keeps a window's entry in the Windows palette current by posting shown, hidden and refresh
 * notifications, and answers what the palette asks about the window's script document. mIsVisible
 * records whether the window is listed, so shown and hidden notices come in pairs and refreshes
 * are posted only in between. Each show also calls followDocument, which ties the refreshes to the
 * signals of the document the window has at that moment.
 */
#include "WindowsPaletteWindow.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"

#include "AppKit/Document.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/NotificationCenter.h"

#include <QHideEvent>
#include <QMetaMethod>
#include <QShowEvent>
#include <QUrl>

namespace {

// Run states the palette tells apart.
constexpr int kStopped = 1;
constexpr int kRunning = 5;
constexpr int kTraceWait = 6;
constexpr int kPaused = 7;
constexpr int kRecording = 9;

}  // namespace

WindowsPaletteWindow::WindowsPaletteWindow(QWidget* parent, Qt::WindowFlags flags) : QVXWindow(parent, flags) {}

WindowsPaletteWindow::~WindowsPaletteWindow()
{
    // Cut first, so that no document signal reaches the window while it is being torn down.
    for (const auto& connection : std::as_const(mDocumentConnections))
        disconnect(connection);
    // A window destroyed while listed leaves the palette first.
    if (mIsVisible) {
        // Cleared before posting, so a refresh set off by an observer posts nothing. Parts added
        // by derived classes are already destroyed here, and virtual calls from observers no
        // longer reach them.
        mIsVisible = false;
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowHiddenNotification, this);
    }
}

// Tests the class by name at run time; a window without a controller, or with another kind of
// document, gives null.
AppKit::Document* WindowsPaletteWindow::scriptDocument() const
{
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(this);
    AppKit::Document* document = controller ? controller->document() : nullptr;
    return document && document->inherits("ScriptDocumentBase") ? document : nullptr;
}

int WindowsPaletteWindow::state() const
{
    // External script documents answer 0 like every window without a script.
    AppKit::Document* document = scriptDocument();
    // Stays 0 if the call by name fails, and 0 is neither runnable nor stoppable.
    int runState = 0;
    if (document && document->inherits("ScriptDocument"))
        QMetaObject::invokeMethod(document, "state", Qt::DirectConnection, Q_RETURN_ARG(int, runState));
    return runState;
}

// A paused script can be both continued and stopped: 7 passes here and in isStoppable, 1 passes
// only here, and 5 only there.
bool WindowsPaletteWindow::isRunnable() const
{
    const int runState = state();
    return runState == kStopped || runState == kPaused;
}

bool WindowsPaletteWindow::isStoppable() const
{
    const int runState = state();
    return runState == kRunning || runState == kTraceWait || runState == kPaused || runState == kRecording;
}

bool WindowsPaletteWindow::isSavable() const
{
    // As its document decides for File ▸ Save: a script handed over to be debugged is never saved.
    struct SaveButton : AppKit::ValidatedItem {
        Kind kind() const override { return Kind::Control; }
        QString action() const override { return QStringLiteral("saveDocument:"); }
        QObject* itemObject() override { return nullptr; }
    } save;
    // The item above has no object behind it, so the document has to judge by the action name
    // alone.
    AppKit::Document* document = scriptDocument();
    return document && document->validateUserInterfaceItem(save);
}

bool WindowsPaletteWindow::isDirty() const
{
    AppKit::Document* document = scriptDocument();
    return document && document->isDocumentEdited();
}

QImage WindowsPaletteWindow::paletteIcon() const
{
    AppKit::Document* document = scriptDocument();
    if (!document)
        return {};
    // A document without a local file, such as one not yet saved, gets the generic document icon;
    // no document at all gives an empty image.
    const QUrl file = document->fileURL();
    if (!file.isLocalFile())
        return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("docu"));
    // A file that cannot be looked up has no icon.
    try {
        return QVX::gIconCache.GetIcon16(CFileSpec(file));
    } catch (...) {
        return {};
    }
}

// Target of the document connections. An unlisted window posts nothing, since it has no entry to
// refresh.
void WindowsPaletteWindow::refreshPaletteEntry()
{
    if (mIsVisible)
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowRefreshNotification, this);
}

// Moves the connections to the window's present document; calling it again with the same document
// changes nothing.
void WindowsPaletteWindow::followDocument()
{
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(this);
    AppKit::Document* current = controller ? controller->document() : nullptr;
    if (current == mFollowedDocument)
        return;
    for (const auto& connection : std::as_const(mDocumentConnections))
        disconnect(connection);
    // Old handles are dropped with their connections, so the list covers just the followed
    // document.
    mDocumentConnections.clear();
    mFollowedDocument = current;
    if (!current)
        return;
    // Edits, saves (the change count is cleared) and a new file location.
    mDocumentConnections << connect(current, &AppKit::Document::changeCountChanged, this, &WindowsPaletteWindow::refreshPaletteEntry);
    mDocumentConnections << connect(current, &AppKit::Document::fileURLChanged, this, &WindowsPaletteWindow::refreshPaletteEntry);
    // A script document's run state.
    const QMetaObject* documentClass = current->metaObject();
    // Looked up by signature because the base document class need not have this signal; without
    // it, only edits and file changes refresh the entry.
    const int stateChanged = documentClass->indexOfSignal("stateChanged(int)");
    if (stateChanged >= 0)
        mDocumentConnections << connect(current, documentClass->method(stateChanged), this,
                                        metaObject()->method(metaObject()->indexOfSlot("refreshPaletteEntry()")));
}

void WindowsPaletteWindow::showEvent(QShowEvent* event)
{
    QVXWindow::showEvent(event);
    // Comes before the shown notice, so the signals are already connected when observers learn of
    // the window.
    followDocument();
    // A minimised window stayed listed, so showing it again posts no second notice.
    if (!mIsVisible) {
        mIsVisible = true;
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowShownNotification, this);
    }
}

void WindowsPaletteWindow::hideEvent(QHideEvent* event)
{
    QVXWindow::hideEvent(event);
    // A window the window system hides on its own (minimised) stays listed.
    if (event->spontaneous())
        return;
    // Hiding a window that was never announced posts nothing.
    if (mIsVisible) {
        mIsVisible = false;
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowHiddenNotification, this);
    }
}

#include "moc_WindowsPaletteWindow.cpp"
