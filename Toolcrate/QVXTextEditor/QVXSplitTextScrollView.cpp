#include "QVXTextEditor/QVXSplitTextScrollView.h"

QVXSplitTextScrollView::QVXSplitTextScrollView(QWidget* parent, QVXTextView* textView)
    : QVXSplitEditorScrollView(parent)
{
    m_wrapButton = new QVXWrapLinesButton(this);
    m_wrapButton->hide();
    if (textView)
        setTextView(textView);
}

void QVXSplitTextScrollView::setTextView(QVXTextView* textView)
{
    if (!textView || textView == m_wrapButton->target())
        return;
    m_textView = textView;
    m_wrapButton->setTarget(textView);
    setDocumentView(textView);
    setWrapLines(textView->wrapLines());
}

void QVXSplitTextScrollView::tile()
{
    // Widgets put at the top of a scroll bar stack upwards: the wrap button goes first so the
    // split button ends up above it.
    if (m_textView) {
        m_wrapButton->show();
        m_wrapButton->placeOn(m_textView);
    }
    QVXSplitEditorScrollView::tile();
}

void QVXSplitTextScrollView::setWrapLines(bool wrap)
{
    if (m_wrapButton->showWrapping(wrap))
        update();
}

void QVXSplitTextScrollView::setControlSize(QVXTextView::ControlSize size)
{
    m_wrapButton->setControlSize(size);
}

#include "moc_QVXSplitTextScrollView.cpp"
