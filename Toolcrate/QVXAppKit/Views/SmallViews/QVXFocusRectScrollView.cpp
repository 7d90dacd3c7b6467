#include "Views/SmallViews/QVXFocusRectScrollView.h"

#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The ring itself: a child laid over the whole scroll view (frame, viewport and scroll bars)
// that paints only along the edges and lets every mouse event through.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
        // A soft outer band and a crisp inner line, as desktop focus rings look.
        QColor outer = accent;
        outer.setAlphaF(0.45);
        const QRectF bounds = QRectF(rect());
        painter.setPen(QPen(outer, 3));
        painter.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        painter.setPen(QPen(accent, 1));
        painter.drawRoundedRect(bounds.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    }
};

// The address an object-pointer value holds, read without touching the object: the old
// responder may already be on its way out. Null for values of any other kind.
const void* pointerIn(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (!(type.flags() & QMetaType::PointerToQObject) && type.id() != QMetaType::VoidStar)
        return nullptr;
    return *static_cast<const void* const*>(value.constData());
}

}  // namespace

QVXFocusRectScrollView::QVXFocusRectScrollView(QWidget* parent)
    : QScrollArea(parent)
    , mRing(new FocusRing(this))
{
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXFocusRectScrollViewResponderChanged, nullptr, [this](const Foundation::Notification& note) {
            const void* oldResponder = pointerIn(note.userInfo.value(QStringLiteral("oldResponder")));
            AppKit::CatchAtBoundary("QVXFocusRectScrollView::responderDidChange",
                                    [&] { responderDidChange(note.object, oldResponder); });
        });
    // Qt's own focus moves stand in for the platform asking the view on every display pass.
    mFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        responderDidChange(now, old);
    });
}

QVXFocusRectScrollView::~QVXFocusRectScrollView()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // Deleting a focused child below moves Qt's focus; this view must not hear of it then.
    disconnect(mFocusConnection);
}

bool QVXFocusRectScrollView::containsResponder(const void* responder) const
{
    if (!responder)
        return false;
    if (responder == static_cast<const QWidget*>(this))
        return true;
    const QList<QWidget*> inside = findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [responder](const QWidget* widget) { return widget == responder; });
}

void QVXFocusRectScrollView::responderDidChange(const void* newResponder, const void* oldResponder)
{
    if (containsResponder(newResponder) || containsResponder(oldResponder))
        needsDisplay();
}

bool QVXFocusRectScrollView::needsDisplay()
{
    QWidget* window = this->window();
    if (window->isActiveWindow()) {
        // The first responder: the kit window's own, else the window's focus widget; the
        // window itself when there is neither.
        const auto* kitWindow = qobject_cast<const AppKit::Window*>(window);
        QWidget* responder = kitWindow ? kitWindow->firstResponder() : window->focusWidget();
        if (!responder)
            responder = window;
        if (mHasLastResp && mLastResp == responder)
            return false;
        mLastResp = responder;
        mHasLastResp = true;
        showRing(responder == this || isAncestorOf(responder));
        return true;
    }
    if (mHasLastResp) {
        mLastResp = nullptr;
        mHasLastResp = false;
        showRing(false);
        return true;
    }
    return false;
}

void QVXFocusRectScrollView::showRing(bool on)
{
    mShouldDrawFocusRing = on;
    mRing->setGeometry(rect());
    if (on)
        mRing->raise();
    mRing->setVisible(on);
    mRing->update();
}

void QVXFocusRectScrollView::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        needsDisplay();
}

void QVXFocusRectScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    mRing->setGeometry(rect());
}

#include "moc_QVXFocusRectScrollView.cpp"
