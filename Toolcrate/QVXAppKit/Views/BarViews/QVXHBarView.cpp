#include "Views/BarViews/QVXHBarView.h"

#include "AppKit/Exceptions.h"
#include "Foundation/UserDefaults.h"

#include <QResizeEvent>
#include <QtMath>

#include <algorithm>

namespace {

const QString kVisibleKey = QStringLiteral("visible");

// A stored visibility counts only when it is a Boolean or a number; anything else (a string,
// a dictionary left by some other program) is treated as if nothing were stored.
std::optional<bool> BooleanValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0.0;
    default:
        return std::nullopt;
    }
}

}  // namespace

QVXHBarView::QVXHBarView(QWidget* parent) : QWidget(parent), m_layoutSize(size())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);
}

QVXHBarView::~QVXHBarView() = default;

QString QVXHBarView::barDefaultsKey() const
{
    return QString();
}

bool QVXHBarView::isInitiallyVisible() const
{
    return true;
}

bool QVXHBarView::positionBarAtTop() const
{
    AppKit::RaiseSubclassResponsibility(QString::fromLatin1(metaObject()->className()),
                                        QStringLiteral("positionBarAtTop"));
}

double QVXHBarView::barHeight() const
{
    if (!m_barView)
        AppKit::RaiseSubclassResponsibility(QString::fromLatin1(metaObject()->className()),
                                            QStringLiteral("barHeight"));
    return m_barView->height();
}

QWidget* QVXHBarView::contentView() const
{
    return m_contentView;
}

QWidget* QVXHBarView::barView() const
{
    return m_barView;
}

bool QVXHBarView::readInitialVisibility() const
{
    const QString key = barDefaultsKey();
    if (key.isNull())
        return isInitiallyVisible();
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    if (isInitiallyVisible())
        defaults.registerDefaults({{key, true}});
    return BooleanValue(defaults.objectForKey(key)).value_or(isInitiallyVisible());
}

bool QVXHBarView::isBarVisible() const
{
    if (!m_barVisible)
        m_barVisible = readInitialVisibility();
    return *m_barVisible;
}

void QVXHBarView::setBarVisible(bool visible)
{
    if (visible == isBarVisible())
        return;
    followSizeChange();
    const QRectF previous = calcContentFrame();
    m_barVisible = visible;
    tile(previous);
    update();
    const QString key = barDefaultsKey();
    if (!key.isNull())
        Foundation::UserDefaults::standardUserDefaults().setBool(key, visible);
}

QSize QVXHBarView::sizeHint() const
{
    const QSize content = contentView() ? contentView()->sizeHint() : QSize();
    return content.isValid() && !content.isEmpty() ? content : QSize(256, 192);
}

QRectF QVXHBarView::bounds() const
{
    return QRectF(0, 0, width(), height());
}

QRect QVXHBarView::rectForFrame(const QRectF& frame) const
{
    const int w = std::max(0, qRound(frame.width()));
    const int h = std::max(0, qRound(frame.height()));
    return QRect(qRound(frame.x()), qRound(height() - frame.y() - frame.height()), w, h);
}

QRectF QVXHBarView::frameForRect(const QRect& rect) const
{
    return QRectF(rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF QVXHBarView::calcBarFrame() const
{
    const QRectF b = bounds();
    const double h = barHeight();
    const double y = positionBarAtTop() ? height() - h : b.y();
    return QRectF(b.x(), y, b.width(), h);
}

QRectF QVXHBarView::calcContentFrame() const
{
    QRectF frame = bounds();
    if (isBarVisible()) {
        const double h = barHeight();
        frame.setHeight(frame.height() - h);
        if (!positionBarAtTop())
            frame.moveTop(frame.y() + h);
    }
    return frame;
}

void QVXHBarView::tile(const QRectF& previousContentFrame)
{
    followSizeChange();
    if (owns(m_contentView)) {
        const QRectF now = calcContentFrame();
        const QRectF& p = previousContentFrame;
        const QRectF old = frameForRect(m_contentView->geometry());
        const QRectF moved(old.x() + (now.x() - p.x()), old.y() + (now.y() - p.y()),
                           old.width() + (now.width() - p.width()), old.height() + (now.height() - p.height()));
        m_contentView->setGeometry(rectForFrame(moved));
    }
    if (owns(m_barView)) {
        m_barView->setGeometry(rectForFrame(calcBarFrame()));
        m_barView->setVisible(isBarVisible());
    }
}

void QVXHBarView::followSizeChange()
{
    if (m_layoutSize == size())
        return;
    const QSize change = size() - m_layoutSize;
    m_layoutSize = size();
    // The content view keeps its distances to all four edges; the bar keeps its edge and its
    // thickness and spans the side it sits on.
    if (owns(m_contentView)) {
        QRect rect = m_contentView->geometry();
        rect.setSize((rect.size() + change).expandedTo(QSize(0, 0)));
        m_contentView->setGeometry(rect);
    }
    if (owns(m_barView))
        m_barView->setGeometry(rectForFrame(calcBarFrame()));
}

void QVXHBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A subclass hook that raises must not unwind through Qt's event delivery.
    AppKit::CatchAtBoundary("QVXHBarView::resizeEvent", [this] { followSizeChange(); });
}

bool QVXHBarView::owns(const QWidget* view) const
{
    return view && view->parentWidget() == this;
}

void QVXHBarView::discard(QWidget* view)
{
    // Only a view still held here is ours to destroy; deferred, because the replacement may
    // come from one of its own signals.
    if (!owns(view))
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

void QVXHBarView::setBarView(QWidget* view)
{
    if (view == m_barView)
        return;
    followSizeChange();
    const QRectF previous = m_barView ? calcContentFrame() : bounds();
    discard(m_barView);
    m_barView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rectForFrame(calcBarFrame()));
    }
    tile(previous);
    update();
}

void QVXHBarView::setContentView(QWidget* view)
{
    installContentView(view, true);
}

void QVXHBarView::setContentViewNoResize(QWidget* view)
{
    installContentView(view, false);
}

void QVXHBarView::installContentView(QWidget* view, bool fitToContentArea)
{
    if (view == m_contentView)
        return;
    followSizeChange();
    discard(m_contentView);
    m_contentView = view;
    if (view) {
        const QRect keep = view->geometry();
        view->setParent(this);
        view->setGeometry(fitToContentArea ? rectForFrame(calcContentFrame()) : keep);
        view->show();
    }
    update();
}

QVariantMap QVXHBarView::saveState() const
{
    return {{kVisibleKey, isBarVisible()}};
}

void QVXHBarView::restoreState(const QVariantMap& state)
{
    if (std::optional<bool> visible = BooleanValue(state.value(kVisibleKey)))
        setBarVisible(*visible);
}

#include "moc_QVXHBarView.cpp"
