#include "AppKit/Window.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "AppKit/ScreenFit.h"
#include "AppKit/Toolbar.h"
#include "AppKit/WindowController.h"
#include "Foundation/UserDefaults.h"

#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace AppKit {
namespace {

QString frameKey(const QString& name)
{
    return QStringLiteral("NSWindow Frame ") + name;
}

}  // namespace

Window::Window(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    setShowsMainMenu(true);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && !isInMenuBar(now))
            m_focusOutsideMenuBar = now;
    });
}

Window::~Window()
{
    // Focus moves while the widgets below go; by then this is no window to ask any more.
    disconnect(m_focusWatch);
}

bool Window::isKeyWindow() const
{
    return App() && App()->keyWindow() == this;
}

bool Window::isMainWindow() const
{
    return App() && App()->mainWindow() == this;
}

bool Window::makeFirstResponder(QWidget* responder)
{
    if (responder && responder->window() != this)
        return false;
    m_firstResponder = responder;
    if (responder)
        responder->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    return true;
}

bool Window::isInMenuBar(const QWidget* widget) const
{
    const QWidget* bar = menuWidget();
    return bar && widget && (widget == bar || bar->isAncestorOf(widget));
}

QWidget* Window::firstResponder() const
{
    QWidget* focus = focusWidget();
    if (isInMenuBar(focus)) {
        focus = m_focusOutsideMenuBar;
        if (focus && focus->window() != this)
            focus = nullptr;
    }
    if (focus)
        return focus;
    return m_firstResponder;
}

void Window::setDocumentEdited(bool edited)
{
    setWindowModified(edited);
}

void Window::setShowsMainMenu(bool shows)
{
    if (shows) {
        MainMenu::shared().installIn(this);
    } else {
        if (menuWidget())
            setMenuWidget(nullptr);
        MainMenu::shared().holdKeyEquivalentsIn(this);
    }
}

void Window::setFrameAutosaveName(const QString& name)
{
    if (!name.isEmpty()) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const auto* other = qobject_cast<const Window*>(widget);
            if (other && other != this && other->isVisible() && other->m_autosaveName == name)
                return;
        }
    }
    m_autosaveName = name;
    if (!name.isEmpty())
        setFrameUsingName(name);
}

void Window::saveFrameUsingName(const QString& name) const
{
    if (name.isEmpty())
        return;
    const QRect frame = geometry();
    Foundation::UserDefaults::standardUserDefaults().setString(
        frameKey(name), QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

bool Window::setFrameUsingName(const QString& name)
{
    // A value of the wrong form counts as absent; a frame that leaves the screens comes back
    // onto the one it lies most on.
    const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(frameKey(name));
    if (stored.typeId() != QMetaType::QString)
        return false;
    const QStringList parts = stored.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    setGeometry(FrameOnScreen(QRect(values[0], values[1], values[2], values[3])));
    return true;
}

void Window::setVisible(bool visible)
{
    if (visible && !m_shownBefore && !testAttribute(Qt::WA_Moved))
        WindowController::placeNewWindow(this);
    if (visible)
        m_shownBefore = true;
    QMainWindow::setVisible(visible);
}

void Window::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    saveFrameUsingName(m_autosaveName);
}

void Window::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    saveFrameUsingName(m_autosaveName);
}

void Window::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && App())
        App()->noteWindowActivated(this);
}

void Window::makeKeyAndOrderFront(QObject*)
{
    orderFront(nullptr);
    activateWindow();
    if (App())
        App()->noteWindowActivated(this);
}

void Window::orderFront(QObject*)
{
    // A minimized window comes back to the screen, in the state it had before.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

void Window::orderOut(QObject*)
{
    hide();
}

void Window::performMiniaturize(QObject*)
{
    showMinimized();
}

// Zooming asks the delegate, when it has the invokable
// `QRect windowWillUseStandardFrame(QWidget* window, QRect defaultFrame)`, for the frame to zoom
// to (frames include the decorations; the default frame is the screen's available area) and
// toggles between that frame and the user's; without it the window maximizes.
QRect Window::standardFrame()
{
    if (!m_delegate || m_delegate->metaObject()->indexOfMethod("windowWillUseStandardFrame(QWidget*,QRect)") < 0)
        return {};
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect defaultFrame = screen ? screen->availableGeometry() : frameGeometry();
    QRect standard;
    CatchAtBoundary("windowWillUseStandardFrame", [&] {
        QMetaObject::invokeMethod(m_delegate, "windowWillUseStandardFrame", Qt::DirectConnection,
                                  Q_RETURN_ARG(QRect, standard), Q_ARG(QWidget*, this), Q_ARG(QRect, defaultFrame));
    });
    return standard.isEmpty() ? QRect() : standard;
}

bool Window::isZoomed()
{
    if (isMaximized())
        return true;
    const QRect standard = standardFrame();
    return standard.isValid() && frameGeometry() == standard;
}

void Window::setZoomed(bool zoomed)
{
    if (zoomed == isZoomed())
        return;
    // A window the window manager maximized goes back to its normal frame.
    if (!zoomed && isMaximized()) {
        showNormal();
        return;
    }
    performZoom(this);
}

void Window::performZoom(QObject*)
{
    const QRect standard = standardFrame();
    if (standard.isValid()) {
        // A zoomed window goes back to the user's frame; any other zooms.
        // The frame before zooming is kept on the window for the way back.
        const QRect frame = frameGeometry();
        const QRect userFrame = property("userFrameBeforeZoom").toRect();
        QRect wanted = standard;
        if (frame == standard && userFrame.isValid())
            wanted = userFrame;
        else
            setProperty("userFrameBeforeZoom", frame);
        // The frame includes the decorations; the geometry is what lies inside them.
        const QMargins decorations(geometry().left() - frame.left(), geometry().top() - frame.top(),
                                   frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
        setGeometry(wanted.marginsRemoved(decorations));
        return;
    }
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void Window::performClose(QObject*)
{
    if (m_closeInProgress)
        return;
    if (m_delegate && RespondsToAction(m_delegate, QStringLiteral("windowShouldClose"))) {
        bool shouldClose = true;
        CatchAtBoundary("windowShouldClose", [&] {
            QMetaObject::invokeMethod(m_delegate, "windowShouldClose", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, shouldClose), Q_ARG(QObject*, this));
        });
        if (!shouldClose) {
            if (App())
                App()->beep();
            return;
        }
    }
    WindowController* controller = WindowController::forWindow(this);
    Document* document = controller ? controller->document() : nullptr;
    if (!document) {
        finishClose();
        return;
    }
    // The document decides (and may ask to save in a sheet); the window closes when it agrees.
    m_closeInProgress = true;
    QPointer<Window> self(this);
    document->shouldCloseWindowController(controller, [self, controller](bool shouldClose) {
        if (!self)
            return;
        self->m_closeInProgress = false;
        if (shouldClose) {
            if (controller)
                controller->close();
            else
                self->finishClose();
        }
    });
}

void Window::finishClose()
{
    m_closingApproved = true;
    close();
    m_closingApproved = false;
}

void Window::closeWithoutAsking()
{
    finishClose();
}

void Window::setToolbar(Toolbar* toolbar)
{
    if (m_toolbar == toolbar)
        return;
    if (m_toolbar)
        m_toolbar->attachToWindow(nullptr);
    m_toolbar = toolbar;
    if (toolbar)
        toolbar->attachToWindow(this);
}

Toolbar* Window::toolbar() const
{
    return m_toolbar;
}

bool Window::validateMenuItem(ValidatedItem& item)
{
    const QString action = item.action();
    if (action != QLatin1String("toggleToolbarShown:") && action != QLatin1String("runToolbarCustomizationPalette:"))
        return ItemValidation::validateMenuItem(item);
    if (m_toolbar)
        return m_toolbar->validateMenuItem(item);
    if (auto* menuItem = dynamic_cast<MenuItem*>(item.itemObject()); menuItem && action.startsWith(QLatin1String("toggle")))
        menuItem->setTitle(Toolbar::tr("Show Toolbar"));
    return false;
}

void Window::toggleToolbarShown(QObject* sender)
{
    if (m_toolbar)
        m_toolbar->toggleToolbarShown(sender);
}

void Window::runToolbarCustomizationPalette(QObject* sender)
{
    if (m_toolbar)
        m_toolbar->runToolbarCustomizationPalette(sender);
}

bool Window::event(QEvent* event)
{
    // A window let go while a dialog runs in it has that dialog's event loop, and the code that
    // started it, on the stack below this event: an alert a panel puts up lives in that code's
    // frame. Deleted now, the window would delete them beneath their callers. The dialogs are
    // ended instead, and the window goes once their loops have returned.
    if (event->type() == QEvent::DeferredDelete && endDialogsWithin()) {
        hide();
        deleteOnceDialogsHaveReturned();
        return true;
    }
    return QMainWindow::event(event);
}

void Window::deleteOnceDialogsHaveReturned()
{
    // Ended dialogs leave their loops before the event loop takes the next posted call.
    QPointer<Window> window(this);
    QTimer::singleShot(0, qApp, [window] {
        if (!window)
            return;
        if (window->endDialogsWithin())
            window->deleteOnceDialogsHaveReturned();
        else
            delete window.data();
    });
}

bool Window::endDialogsWithin()
{
    QList<QDialog*> shown;
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            shown.append(dialog);
    // The innermost first: a sheet's alert ends before the sheet.
    std::reverse(shown.begin(), shown.end());
    for (QDialog* dialog : shown)
        dialog->reject();
    return !shown.isEmpty();
}

void Window::closeEvent(QCloseEvent* event)
{
    if (!m_closingApproved) {
        // The close box and the window manager's close ask first, like the Close command.
        event->ignore();
        QPointer<Window> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self) self->performClose(nullptr); }, Qt::QueuedConnection);
        return;
    }
    if (m_delegate && RespondsToAction(m_delegate, QStringLiteral("windowWillClose")))
        CatchAtBoundary("windowWillClose", [&] { PerformAction(m_delegate, QStringLiteral("windowWillClose"), this); });
    emit willClose();
    QMainWindow::closeEvent(event);
}

Panel::Panel(QWidget* parent) : Window(parent, Qt::Tool)
{
    setShowsMainMenu(false);
}

void Panel::setVisible(bool visible)
{
    if (visible && !wasShownBefore() && !testAttribute(Qt::WA_Moved)) {
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            // The width it will show with: its content's, which the layout gives it.
            ensurePolished();
            if (QLayout* content = layout())
                content->activate();
            const QRect usable = screen->availableGeometry();
            // Where its frame will be is known only once the window manager has framed it; the
            // window is then kept on the screen as every window is.
            move(usable.right() + 1 - width(), usable.top());
        }
    }
    Window::setVisible(visible);
}

void Panel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        performClose(this);
        return;
    }
    Window::keyPressEvent(event);
}

}  // namespace AppKit

#include "moc_Window.cpp"
