#include "QVXTextEditor/QVXTextScrollView.h"

#include "CocoaAdditions/QVXViewAdditions.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

QVXTextScrollView::QVXTextScrollView(QWidget* parent, QVXTextView* textView) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_wrapButton = new QVXWrapLinesButton(this);
    m_wrapButton->hide();   // until there is a text view to put it on
    if (textView)
        setTextView(textView);
}

QVXTextScrollView::~QVXTextScrollView() = default;

void QVXTextScrollView::setTextView(QVXTextView* textView)
{
    if (!textView || textView == m_wrapButton->target())
        return;
    m_textView = textView;
    if (textView->parentWidget() != this) {
        textView->setParent(this);
        textView->show();
    }
    if (layout()->indexOf(textView) < 0)
        layout()->addWidget(textView);
    m_wrapButton->setTarget(textView);
    m_wrapButton->placeOn(textView);
    setWrapLines(textView->wrapLines());
}

void QVXTextScrollView::setWrapLines(bool wrap)
{
    if (m_wrapButton->showWrapping(wrap))
        update();
}

void QVXTextScrollView::setControlSize(QVXTextView::ControlSize size)
{
    m_wrapButton->setControlSize(size);
    m_wrapButton->placeOn(m_textView);
}

// ---- Focus ring

QVXTextFocusRectScrollView::QVXTextFocusRectScrollView(QWidget* parent, QVXTextView* textView)
    : QVXTextScrollView(parent, textView)
{
    layout()->setContentsMargins(2, 2, 2, 2);   // room for the ring
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("QVXFocusRectScrollViewResponderChanged"), nullptr,
        [this](const Foundation::Notification& notification) {
            auto* now = static_cast<const QObject*>(notification.object);
            const QObject* old = notification.userInfo.value(QStringLiteral("oldResponder")).value<QObject*>();
            auto inside = [this](const QObject* object) {
                auto* widget = qobject_cast<const QWidget*>(object);
                return widget && (widget == this || QVX::ContainsSubview(this, widget));
            };
            if (inside(now) || inside(old))
                evaluateFocus();
        });
    connect(qApp, &QApplication::focusChanged, this, [this] { evaluateFocus(); });
}

QVXTextFocusRectScrollView::~QVXTextFocusRectScrollView()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

bool QVXTextFocusRectScrollView::evaluateFocus()
{
    QWidget* responder = nullptr;
    if (window()->isActiveWindow())
        responder = window()->focusWidget();
    if (responder == m_lastResponder && (responder || !m_shouldDrawFocusRing))
        return false;
    m_lastResponder = responder;
    const bool ring = responder && QVX::ContainsSubview(this, responder);
    if (ring == m_shouldDrawFocusRing)
        return false;
    m_shouldDrawFocusRing = ring;
    update();
    return true;
}

void QVXTextFocusRectScrollView::paintEvent(QPaintEvent* event)
{
    QVXTextScrollView::paintEvent(event);
    if (!m_shouldDrawFocusRing)
        return;
    QPainter painter(this);
    QColor ring = palette().color(QPalette::Highlight);
    ring.setAlpha(200);
    painter.setPen(QPen(ring, 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// ---- Inspector panels

QVXInspectorTextScrollView::QVXInspectorTextScrollView(QWidget* parent, QVXTextView* textView)
    : QVXTextScrollView(parent, textView)
{
}

void QVXInspectorTextScrollView::setWrapLines(bool wrap)
{
    QVXTextScrollView::setWrapLines(wrap);
    if (window())
        window()->update();
}

#include "moc_QVXTextScrollView.cpp"
