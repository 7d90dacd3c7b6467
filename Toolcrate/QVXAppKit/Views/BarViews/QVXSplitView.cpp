#include "Views/BarViews/QVXSplitView.h"

#include <QStyle>
#include <QtMath>

QVXSplitView::QVXSplitView(QWidget* parent) : QSplitter(parent)
{
}

QVXSplitView::QVXSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
}

void QVXSplitView::setDividerThickness(double thickness)
{
    if (thickness == m_dividerThickness)
        return;
    m_dividerThickness = thickness;
    layOutDividers();
    update();
}

double QVXSplitView::dividerThickness() const
{
    if (m_dividerThickness > 0.0)
        return m_dividerThickness;
    return style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, this);
}

void QVXSplitView::layOutDividers()
{
    // Dividers are whole pixels; a thickness below one still leaves a divider to grab.
    setHandleWidth(std::max(1, qCeil(dividerThickness())));
}

#include "moc_QVXSplitView.cpp"
