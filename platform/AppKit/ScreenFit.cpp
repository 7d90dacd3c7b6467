#include "AppKit/ScreenFit.h"

#include <QEvent>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace AppKit {
namespace {

// Set on a shown window whose decorations the window manager had not drawn yet.
const char* const kAwaitingFrameProperty = "AppKitAwaitingFrame";

const QScreen* ScreenHoldingMostOf(const QRect& frame)
{
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

bool IsFramed(const QWidget* window)
{
    return window->frameGeometry() != window->geometry();
}

// Windows the user places and moves: not menus, tool tips or splash screens.
bool IsPlacedWindow(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

bool IsAwaitingFrame(const QWidget* window)
{
    return window->property(kAwaitingFrameProperty).toBool();
}

// Fits the window once the window manager has framed it, then forgets it.
void FitFramedWindow(QWidget* window)
{
    window->setProperty(kAwaitingFrameProperty, QVariant());
    KeepWindowOnScreen(window);
}

// The decorations may come after the last event the window gets by itself: looks again every
// 50 ms, for five seconds at most.
void LookForFrame(QWidget* window, int looksLeft)
{
    QTimer::singleShot(50, window, [window, looksLeft] {
        if (!IsAwaitingFrame(window))
            return;
        if (IsFramed(window))
            FitFramedWindow(window);
        else if (looksLeft > 1)
            LookForFrame(window, looksLeft - 1);
    });
}

class ShownWindowKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize &&
            type != QEvent::WindowActivate && type != QEvent::Paint)
            return false;
        if (!watched->isWidgetType() || !IsPlacedWindow(static_cast<QWidget*>(watched)))
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (type == QEvent::Show) {
            // A window the window system shows again (after minimizing) keeps its place.
            if (event->spontaneous())
                return false;
            KeepWindowOnScreen(window);
            if (!IsFramed(window)) {
                window->setProperty(kAwaitingFrameProperty, true);
                LookForFrame(window, 100);
            }
        } else if (type == QEvent::Hide) {
            if (!event->spontaneous() && window->property(kAwaitingFrameProperty).isValid())
                window->setProperty(kAwaitingFrameProperty, QVariant());
        } else if (IsAwaitingFrame(window) && IsFramed(window)) {
            // The decorations have come, after the window manager placed the window: the frame
            // is larger than the window was by itself, and the window may not be where it was
            // asked to be. Known by the first move, activation or drawing that follows; once
            // only, so that the user's own moves are theirs.
            FitFramedWindow(window);
        } else if (type == QEvent::Resize && !event->spontaneous() && IsFramed(window) && window->isVisible()) {
            // The program made the window larger (a panel opened in it, its content grew): it
            // stays on the screen, moving up or left and, when larger than the screen, taking
            // its size. Sizes the window system reports are the user's.
            const auto* resize = static_cast<const QResizeEvent*>(event);
            if (resize->size().width() > resize->oldSize().width() || resize->size().height() > resize->oldSize().height())
                KeepWindowOnScreen(window);
        }
        return false;
    }
};

}  // namespace

QRect FrameOnScreen(const QRect& frame)
{
    const QScreen* screen = ScreenHoldingMostOf(frame);
    if (!screen || frame.isEmpty())
        return frame;
    const QRect area = screen->availableGeometry();
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

void KeepWindowOnScreen(QWidget* window, QSize size)
{
    if (!window)
        return;
    window = window->window();
    // The frame the window has, or will have at the new size (its top-left corner kept).
    const QSize decorations = window->frameGeometry().size() - window->geometry().size();
    const QRect frame(window->frameGeometry().topLeft(), size.isValid() ? size + decorations : window->frameGeometry().size());
    const QRect fitted = FrameOnScreen(frame);
    if (fitted.size() != window->frameGeometry().size())
        window->resize((fitted.size() - decorations).expandedTo(QSize(1, 1)));
    // A window's position is that of its frame.
    if (fitted.topLeft() != window->frameGeometry().topLeft())
        window->move(fitted.topLeft());
}

void KeepShownWindowsOnScreen(QObject* application)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new ShownWindowKeeper(application));
}

}  // namespace AppKit
