#include "CocoaAdditions/QVXWindowAdditions.h"

#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/ScreenFit.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMargins>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

#define WINDOW_ASSERT(condition) AK_ASSERT(condition, "Toolcrate/QVXAppKit/CocoaAdditions/QVXWindowAdditions")

namespace QVX {

namespace {

constexpr double kHugDistance = 40.0;
constexpr double kFirstWindowRight = 10.0;
constexpr double kFirstWindowDown = 5.0;
constexpr double kCascadeRight = 15.0;
constexpr double kCascadeExtraDown = 2.0;

// Where the next new window's top-left corner goes, in global coordinates; none until the
// first window is placed.
std::optional<QPointF> sNextTopLeft;

const QString kAccessoryStripName = QStringLiteral("QVXTitleBarAccessories");

// Placement works in coordinates whose origin is the bottom-left corner of the primary
// screen, y growing upwards, so "top" is the high-y edge; rectangles and points are converted
// only where they enter or leave.
struct UpSpace {
    // The primary screen's bottom edge in global coordinates.
    double base = 0.0;

    UpSpace()
    {
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            const QRect geometry = primary->geometry();
            base = geometry.y() + geometry.height();
        }
    }
    QRectF rect(const QRect& r) const { return QRectF(r.x(), base - (r.y() + r.height()), r.width(), r.height()); }
    QRect global(const QRectF& r) const
    {
        const int w = std::max(0, qRound(r.width()));
        const int h = std::max(0, qRound(r.height()));
        return QRect(qRound(r.x()), qRound(base - (r.y() + r.height())), w, h);
    }
    QPointF point(const QPointF& p) const { return QPointF(p.x(), base - p.y()); }
    QPointF global(const QPointF& p) const { return QPointF(p.x(), base - p.y()); }
};

double Top(const QRectF& r) { return r.y() + r.height(); }
double Right(const QRectF& r) { return r.x() + r.width(); }

bool PointInRect(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.x() && p.x() < Right(r) && p.y() >= r.y() && p.y() < Top(r);
}

QWidget* TopLevel(QWidget* widget)
{
    return widget ? widget->window() : nullptr;
}

const QWidget* TopLevel(const QWidget* widget)
{
    return widget ? widget->window() : nullptr;
}

bool IsFramed(const QWidget* window)
{
    return window->frameGeometry() != window->geometry();
}

QMargins MarginsOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The decorations the window manager draws around the window: its own once it has framed it;
// before that, those of a shown window of the same kind, which it frames alike.
QMargins Decorations(const QWidget* window)
{
    if (IsFramed(window) || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return MarginsOf(window);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && other->windowType() == window->windowType() && IsFramed(other))
            return MarginsOf(other);
    }
    return QMargins();
}

// The window's frame, decorations included: where it is, or, for a window not framed yet, where
// it will be around the window's own area.
QRect FrameOf(const QWidget* window)
{
    if (IsFramed(window))
        return window->frameGeometry();
    const QMargins margins = Decorations(window);
    return QRect(window->geometry().topLeft() - QPoint(margins.left(), margins.top()), window->size().grownBy(margins));
}

QScreen* ScreenOf(const QWidget* window)
{
    if (QScreen* screen = QGuiApplication::screenAt(FrameOf(window).center()))
        return screen;
    if (QScreen* screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

// Gives the window the frame `frame` (global coordinates, decorations included).
void SetFrame(QWidget* window, const QRect& frame)
{
    if (IsFramed(window)) {
        window->resize(frame.size().shrunkBy(MarginsOf(window)).expandedTo(QSize(1, 1)));
        window->move(frame.topLeft());
        return;
    }
    // Not framed yet: the window's own area goes where the frame the window manager will draw
    // puts it. (The position of a window not yet framed is not reliably taken as its frame's.)
    const QMargins margins = Decorations(window);
    window->setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()),
                              frame.size().shrunkBy(margins).expandedTo(QSize(1, 1))));
}

QRectF UsableArea(const QWidget* window, const QList<QWidget*>& windowsToAvoid, const UpSpace& up)
{
    QScreen* screen = ScreenOf(window);
    const QRectF visible = screen ? up.rect(screen->availableGeometry()) : QRectF();
    QRectF area = visible;
    for (qsizetype i = windowsToAvoid.size() - 1; i >= 0; --i) {
        const QWidget* other = TopLevel(windowsToAvoid.at(i));
        if (!other || other == window || !other->isVisible() || ScreenOf(other) != screen)
            continue;
        const QRectF frame = up.rect(FrameOf(other));
        if (frame.width() > visible.width() / 3.0)
            continue;
        const double left = frame.x();
        const double right = Right(frame);
        QRectF remaining = area;
        if (left <= visible.x() + kHugDistance) {
            QRectF band = visible;
            band.setLeft(right);
            remaining = remaining.intersected(band);
        }
        if (right >= Right(visible) - kHugDistance) {
            QRectF band = visible;
            band.setRight(left);
            remaining = remaining.intersected(band);
        }
        // Palettes that would leave no room at all are not avoided: a window has to go
        // somewhere on the screen.
        if (!remaining.isEmpty())
            area = remaining;
    }
    return area;
}

QPointF AreaTopLeft(const QRectF& area)
{
    return QPointF(area.x() + kFirstWindowRight, Top(area) - kFirstWindowDown);
}

// Cascades in upward coordinates; `restarted` tells whether the point went back to the
// area's left edge.
QPointF Cascade(QWidget* window, QPointF point, const QRectF& area, const UpSpace& up, bool* restarted)
{
    const QRectF current = up.rect(FrameOf(window));
    const double w = current.width();
    const double h = current.height();
    const double requestedX = point.x();

    if (!PointInRect(point, area))
        point = AreaTopLeft(area);
    if (point.x() + w > Right(area))
        point = AreaTopLeft(area);
    if (point.y() - h < area.y())
        point.setY(Top(area) - kFirstWindowDown);
    if (restarted)
        *restarted = point.x() != requestedX;

    QRectF frame(point.x(), point.y() - h, w, h);
    if (Right(frame) > Right(area))
        frame.setWidth(frame.width() - (Right(frame) - Right(area)));
    if (frame.y() < area.y()) {
        frame.setHeight(frame.height() - (area.y() - frame.y()));
        frame.moveTop(area.y());
    }
    SetFrame(window, up.global(frame));
    window->update();

    return QPointF(point.x() + kCascadeRight, point.y() - (TitleBarHeight(window) + kCascadeExtraDown));
}

// A window placed before the window manager had framed any window of its kind: its frame's
// size and title bar were not known, so it was placed as if it had none. Once it is framed,
// its frame goes where it was meant to go, and the next window's place steps down by its title
// bar as well, unless another window has been placed meanwhile.
class PlaceOnceFramed : public QObject {
public:
    PlaceOnceFramed(QWidget* window, const QPoint& frameTopLeft, const QPointF& next)
        : QObject(window), m_window(window), m_frameTopLeft(frameTopLeft), m_next(next)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched != m_window || !IsFramed(m_window) ||
            (type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowActivate && type != QEvent::Paint))
            return false;
        m_window->removeEventFilter(this);
        SetFrame(m_window, QRect(m_frameTopLeft, m_window->frameGeometry().size()));
        AppKit::KeepWindowOnScreen(m_window);
        if (sNextTopLeft == m_next)
            sNextTopLeft = m_next + QPointF(0, TitleBarHeight(m_window));
        deleteLater();
        return false;
    }

private:
    QWidget* m_window;
    QPoint m_frameTopLeft;
    QPointF m_next;
};

// The accessories of a window without a toolbar row sit at its top-right corner.
void PlaceAtTopRight(QWidget* strip)
{
    QWidget* window = strip->parentWidget();
    strip->adjustSize();
    strip->move(window->width() - strip->width(), 0);
    strip->raise();
}

// Keeps them there when the window resizes.
class TopRightPin : public QObject {
public:
    explicit TopRightPin(QWidget* strip) : QObject(strip), m_strip(strip)
    {
        strip->parentWidget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_strip->parentWidget() && event->type() == QEvent::Resize)
            PlaceAtTopRight(m_strip);
        return false;
    }

private:
    QWidget* m_strip;
};

QToolBar* TopToolBar(QMainWindow* window)
{
    const QList<QToolBar*> bars = window->findChildren<QToolBar*>();
    for (QToolBar* bar : bars) {
        if (bar->parentWidget() == window && window->toolBarArea(bar) == Qt::TopToolBarArea && !bar->isHidden())
            return bar;
    }
    return nullptr;
}

QWidget* AccessoryStrip(QWidget* window)
{
    if (auto* strip = window->findChild<QWidget*>(kAccessoryStripName))
        return strip;
    auto* strip = new QWidget;
    strip->setObjectName(kAccessoryStripName);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        if (QToolBar* bar = TopToolBar(main)) {
            auto* spacer = new QWidget;
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(spacer);
            bar->addWidget(strip);
        } else {
            main->menuBar()->setCornerWidget(strip, Qt::TopRightCorner);
            strip->show();
        }
    } else {
        strip->setParent(window);
        new TopRightPin(strip);
        strip->show();
    }
    return strip;
}

void AddAccessory(QWidget* window, QWidget* accessory)
{
    QWidget* strip = AccessoryStrip(window);
    static_cast<QHBoxLayout*>(strip->layout())->insertWidget(0, accessory, 0, Qt::AlignVCenter);
    accessory->show();
    if (strip->parentWidget() == window)
        PlaceAtTopRight(strip);
}

}  // namespace

QRect UsableAreaAvoidingWindows(const QWidget* window, const QList<QWidget*>& windowsToAvoid)
{
    WINDOW_ASSERT(window != nullptr);
    const UpSpace up;
    return up.global(UsableArea(TopLevel(window), windowsToAvoid, up));
}

QPoint CascadeTopLeftFromPoint(QWidget* window, const QPoint& topLeft, const QRect& area)
{
    WINDOW_ASSERT(window != nullptr);
    const UpSpace up;
    const QPointF next = Cascade(TopLevel(window), up.point(topLeft), up.rect(area), up, nullptr);
    return up.global(next).toPoint();
}

QPoint NextCascadePoint(const QWidget* window)
{
    WINDOW_ASSERT(window != nullptr);
    window = TopLevel(window);
    return FrameOf(window).topLeft() + QPoint(int(kCascadeRight), qRound(TitleBarHeight(window) + kCascadeExtraDown));
}

namespace {

// A window of the program's own that belongs to no document (a dictionary, a viewer, a log):
// one its window controller places as it places documents' windows.
bool IsPlacedWindowOfNoDocument(const QWidget* window)
{
    const AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
    return controller && !controller->document() && controller->shouldCascadeWindows()
        && !qobject_cast<const AppKit::Panel*>(window);
}

// What is open in the windows new windows cascade among, the new window included: the
// documents, with a new window that belongs to none counted as the document it would be, and
// every other shown window that belongs to none.
qsizetype OpenForPlacement(const QWidget* window)
{
    const AppKit::DocumentController* documents = AppKit::DocumentController::sharedIfMade();
    qsizetype open = documents ? documents->documents().size() : 0;
    if (IsPlacedWindowOfNoDocument(window))
        ++open;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && IsPlacedWindowOfNoDocument(other))
            ++open;
    return open;
}

}  // namespace

void PlaceNewWindow(QWidget* window, const QSize& size, double extraLeftSpace, const QList<QWidget*>& windowsToAvoid)
{
    WINDOW_ASSERT(window != nullptr);
    window = TopLevel(window);
    const UpSpace up;
    const QRectF area = UsableArea(window, windowsToAvoid, up);
    // The cascade starts over at the top left for the first window, and while at most one
    // thing is open: so a new window never lands exactly over one that is open.
    const bool startOver = !sNextTopLeft || OpenForPlacement(window) <= 1;
    QPointF next = startOver ? AreaTopLeft(area) : up.point(*sNextTopLeft);
    next.setX(next.x() + extraLeftSpace);

    // The new size keeps the frame's bottom-left corner; the cascade moves it right after.
    QRectF frame = up.rect(FrameOf(window));
    frame.setSize(QSizeF(size));
    SetFrame(window, up.global(frame));
    window->update();

    bool restarted = false;
    next = Cascade(window, next, area, up, &restarted);
    if (!restarted) {
        next.setX(next.x() - extraLeftSpace);
    } else {
        // Starting over at the left edge lost the room asked for: make it here; the next
        // window cascades from this one's place as usual.
        SetFrame(window, FrameOf(window).translated(qRound(extraLeftSpace), 0));
    }
    sNextTopLeft = up.global(next);
    if (!IsFramed(window) && Decorations(window).isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        new PlaceOnceFramed(window, FrameOf(window).topLeft(), *sNextTopLeft);
}

QList<QWidget*> VisiblePalettes(const QWidget* window)
{
    QList<QWidget*> palettes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window && widget->isVisible() && qobject_cast<AppKit::Panel*>(widget))
            palettes.append(widget);
    return palettes;
}

void PlaceNewDocumentWindow(QWidget* window)
{
    WINDOW_ASSERT(window != nullptr);
    window = TopLevel(window);
    PlaceNewWindow(window, FrameOf(window).size(), 0, VisiblePalettes(window));
}

double ToolbarHeight(const QWidget* window)
{
    const auto* main = qobject_cast<const QMainWindow*>(TopLevel(window));
    if (!main)
        return 0.0;
    QRect row;
    const QList<QToolBar*> bars = main->findChildren<QToolBar*>();
    for (const QToolBar* bar : bars) {
        if (bar->parentWidget() == main && main->toolBarArea(const_cast<QToolBar*>(bar)) == Qt::TopToolBarArea
            && bar->isVisibleTo(main))
            row = row.united(bar->geometry());
    }
    return row.height();
}

double TitleBarHeight(const QWidget* window)
{
    window = TopLevel(window);
    if (!window)
        return 0.0;
    const QMargins margins = Decorations(window);
    return margins.top() + margins.bottom();
}

QToolButton* AddButtonToTitleBar(QWidget* window, const QImage& image)
{
    WINDOW_ASSERT(window != nullptr);
    window = TopLevel(window);
    auto* button = new QToolButton;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
    button->setFixedSize(image.size());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    AddAccessory(window, button);
    return button;
}

QLabel* AddIconToTitleBar(QWidget* window, const QImage& image)
{
    WINDOW_ASSERT(window != nullptr);
    window = TopLevel(window);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(image.size());
    label->setAlignment(Qt::AlignCenter);
    label->setScaledContents(false);
    label->setFrameShape(QFrame::NoFrame);
    AddAccessory(window, label);
    return label;
}

void OrderPanelFrontOfWindow(QWidget* panel, const QWidget* requester)
{
    WINDOW_ASSERT(panel != nullptr);
    panel = TopLevel(panel);
    const QWidget* owner = TopLevel(requester);
    if (owner && owner != panel) {
        // The window manager keeps a window above the one it is transient for.
        panel->winId();
        if (QWindow* handle = panel->windowHandle())
            handle->setTransientParent(owner->windowHandle());
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

}  // namespace QVX
