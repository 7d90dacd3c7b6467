#include "Palettes/WindowsPaletteWindow.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"
#include "Views/SmallViews/QVXFocusRectScrollView.h"

#include "AppKit/WindowController.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/NotificationCenter.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QUrl>

WindowsPaletteWindow::WindowsPaletteWindow(QWidget* parent, Qt::WindowFlags flags) : QVXWindow(parent, flags) {}

WindowsPaletteWindow::~WindowsPaletteWindow()
{
    for (const auto& connection : std::as_const(mDocumentConnections))
        disconnect(connection);
    // A window destroyed while listed leaves the palette first.
    if (mIsVisible) {
        mIsVisible = false;
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowHiddenNotification, this);
    }
}

ScriptDocumentBase* WindowsPaletteWindow::document() const
{
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(this);
    return controller ? qobject_cast<ScriptDocumentBase*>(controller->document()) : nullptr;
}

int WindowsPaletteWindow::state() const
{
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(this);
    auto* document = controller ? qobject_cast<ScriptDocument*>(controller->document()) : nullptr;
    return document ? document->state() : 0;
}

bool WindowsPaletteWindow::isRunnable() const
{
    const int runState = state();
    return runState == kStateStopped || runState == kStatePaused;
}

bool WindowsPaletteWindow::isStoppable() const
{
    const int runState = state();
    return runState == kStateRunning || runState == kStateTraceWait || runState == kStatePaused ||
           runState == kStateRecording;
}

bool WindowsPaletteWindow::isSavable() const
{
    return document() != nullptr;
}

bool WindowsPaletteWindow::isDirty() const
{
    ScriptDocumentBase* scriptDocument = document();
    return scriptDocument && scriptDocument->isDocumentEdited();
}

QImage WindowsPaletteWindow::paletteIcon() const
{
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(this);
    if (!controller)
        return {};
    if (auto* viewer = qobject_cast<ApplicationViewer*>(controller))
        return QVX::gIconCache.GetIcon16(viewer->fileSpec());
    if (qobject_cast<ScriptingAdditionsViewer*>(controller))
        return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("osax"));
    ScriptDocumentBase* scriptDocument = document();
    if (!scriptDocument)
        return {};
    const QString path = scriptDocument->fileName();
    if (path.isEmpty())
        return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("docu"));
    // A file that cannot be looked up has no icon.
    try {
        return QVX::gIconCache.GetIcon16(CFileSpec(QUrl::fromLocalFile(path)));
    } catch (...) {
        return {};
    }
}

void WindowsPaletteWindow::refreshPaletteEntry()
{
    if (mIsVisible)
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowRefreshNotification, this);
}

void WindowsPaletteWindow::followDocument()
{
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(this);
    AppKit::Document* current = controller ? controller->document() : nullptr;
    if (current == mFollowedDocument)
        return;
    for (const auto& connection : std::as_const(mDocumentConnections))
        disconnect(connection);
    mDocumentConnections.clear();
    mFollowedDocument = current;
    if (!current)
        return;
    // Edits, saves (the change count is cleared) and a new file location.
    mDocumentConnections << connect(current, &AppKit::Document::changeCountChanged, this, &WindowsPaletteWindow::refreshPaletteEntry);
    mDocumentConnections << connect(current, &AppKit::Document::fileURLChanged, this, &WindowsPaletteWindow::refreshPaletteEntry);
    if (auto* scriptDocument = qobject_cast<ScriptDocumentBase*>(current))
        mDocumentConnections << connect(scriptDocument, &ScriptDocumentBase::stateChanged, this,
                                        &WindowsPaletteWindow::refreshPaletteEntry);
}

void WindowsPaletteWindow::showEvent(QShowEvent* event)
{
    QVXWindow::showEvent(event);
    followDocument();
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
    if (mIsVisible) {
        mIsVisible = false;
        Foundation::NotificationCenter::defaultCenter().postNotificationName(WindowsPaletteWindowHiddenNotification, this);
    }
}

ScriptWindow::ScriptWindow(QWidget* parent, Qt::WindowFlags flags) : WindowsPaletteWindow(parent, flags) {}

bool ScriptWindow::makeFirstResponder(QWidget* responder)
{
    QWidget* previous = firstResponder();
    const bool made = WindowsPaletteWindow::makeFirstResponder(responder);
    if (firstResponder() != previous) {
        QVariantMap userInfo;
        userInfo.insert(QStringLiteral("oldResponder"), QVariant::fromValue<QObject*>(previous));
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFocusRectScrollViewResponderChanged, responder,
                                                                            userInfo);
    }
    return made;
}
