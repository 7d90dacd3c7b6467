/*
 * Shows one gray label in a bar above the content view and paints the bar around it. Text enters
 * through setCurrentEvent, which makes the label when first needed, stores the whole text in it
 * and then switches the bar on or off. setBarVisible places and shows the label only when the
 * state changes, and resizeEvent places it again while the bar is up. The label's place and the
 * painting both start from calcBarFrame and rectForFrame, so the two stay aligned.
 */
#include "Application/CurrentEventView.h"

#include "AppKit/Window.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace {

// A label that cuts its text at the end when it is too wide. The event's text is shown as it
// is, never taken for markup.
class TailTruncatingLabel : public QLabel {
public:
    explicit TailTruncatingLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    void setFullText(const QString& text)
    {
        mText = text;
        updateShownText();
    }
    QString fullText() const { return mText; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        updateShownText();
    }

private:
    void updateShownText()
    {
        // Cuts from mText and not from the label's present text, so a label that grows wider gets
        // back the words it had lost.
        setText(fontMetrics().elidedText(mText, Qt::ElideRight, std::max(0, width())));
    }
    QString mText;
};

}  // namespace

CurrentEventView::CurrentEventView(QWidget* parent) : QVXHBarView(parent)
{
    // The view must be able to take the focus, or focusInEvent would have nothing to hand on to
    // the content.
    setFocusPolicy(Qt::StrongFocus);
}

void CurrentEventView::setCurrentEvent(const QString& text)
{
    // mCurrentEventView is assigned here alone and is a TailTruncatingLabel whenever it is set;
    // the static casts in this class depend on that.
    if (!mCurrentEventView && !text.isEmpty()) {
        auto* field = new TailTruncatingLabel(this);
        field->setObjectName(QStringLiteral("currentEvent"));
        field->setFrameShape(QFrame::NoFrame);
        field->setTextInteractionFlags(Qt::NoTextInteraction);
        field->setAutoFillBackground(false);
        QFont font = field->font();
        font.setPointSizeF(10);
        field->setFont(font);
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, Qt::gray);
        field->setPalette(palette);
        // The label starts hidden and without size; layOutField gives it its real frame once the
        // bar becomes visible.
        field->setGeometry(0, 0, 0, 0);
        field->hide();
        mCurrentEventView = field;
    }
    // An empty text goes to an existing label too, so currentEvent() does not go on answering an
    // event that is gone.
    if (mCurrentEventView)
        static_cast<TailTruncatingLabel*>(mCurrentEventView)->setFullText(text.isNull() ? QString(QLatin1String("")) : text);
    setBarVisible(!text.isEmpty());
}

QString CurrentEventView::currentEvent() const
{
    return mCurrentEventView ? static_cast<TailTruncatingLabel*>(mCurrentEventView)->fullText() : QString();
}

void CurrentEventView::setBarVisible(bool visible)
{
    // Compared before the base class changes the state. A second non-empty text therefore stops
    // here: the label has its new text already and keeps its place.
    if (visible == isBarVisible())
        return;
    QVXHBarView::setBarVisible(visible);
    if (!mCurrentEventView)
        return;
    if (!visible) {
        mCurrentEventView->hide();
        return;
    }
    layOutField();
    mCurrentEventView->show();
}

void CurrentEventView::layOutField()
{
    if (!mCurrentEventView)
        return;
    const QRectF bar = calcBarFrame();
    // The label is 14 high and centred: in a bar 18 high it starts (18 - 14) * 0.5 = 2 below the
    // bar's top. A bar 300 wide at x 0 gives a label from 4 to 299.
    const QRectF field(bar.x() + 4, bar.y() + (bar.height() - 14) * 0.5, bar.width() - 5, 14);
    mCurrentEventView->setGeometry(rectForFrame(field));
}

void CurrentEventView::resizeEvent(QResizeEvent* event)
{
    QVXHBarView::resizeEvent(event);
    // The field keeps its place under the top edge and follows the bar's width.
    if (isBarVisible())
        layOutField();
}

void CurrentEventView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    const QColor content = QColor::fromRgbF(0.9411765f, 0.9411765f, 0.9411765f);
    if (!isBarVisible()) {
        painter.fillRect(dirty, content);
        return;
    }
    // The fills are cut to the dirty rectangle, while the content fill comes last and covers
    // whatever it shares with the bar.
    const QRect bar = rectForFrame(calcBarFrame());
    painter.fillRect(bar.intersected(dirty), QColor::fromRgbF(0.7843137f, 0.7843137f, 0.7843137f));
    // The line along the bar's lower edge.
    painter.fillRect(QRect(0, bar.bottom(), bar.width(), 1), QColor(Qt::lightGray));
    painter.fillRect(rectForFrame(calcContentFrame()).intersected(dirty), content);
}

void CurrentEventView::focusInEvent(QFocusEvent* event)
{
    QVXHBarView::focusInEvent(event);
    // The bar takes no keys: the focus goes on to the content.
    if (QWidget* content = contentView()) {
        // An AppKit window changes its first responder itself; in any other window the content
        // gets plain Qt focus with the original reason.
        if (auto* window = qobject_cast<AppKit::Window*>(this->window()))
            window->makeFirstResponder(content);
        else
            content->setFocus(event->reason());
    }
}

#include "moc_CurrentEventView.cpp"
