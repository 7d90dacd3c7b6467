#include "Views/QVXSourceList/QVXSourceListCell.h"

#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXColorAdditions.h"
#include "Views/QVXSourceList/QVXSourceListView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

// Titles start this far into the text frame.
constexpr qreal kTitleInset = 3.0;
// The offset of a title's embossed copy.
constexpr qreal kShadowOffset = 1.0;

}  // namespace

std::unique_ptr<QVXNameAndImageCell> QVXSourceListCell::copy() const
{
    return std::make_unique<QVXSourceListCell>(*this);
}

QColor QVXSourceListCell::highlightColor(const QWidget*) const
{
    return {};
}

QFont QVXSourceListCell::titleFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

QRectF QVXSourceListCell::titleRect(const QRectF& textFrame) const
{
    const qreal height = QFontMetricsF(titleFont()).height();
    return {textFrame.x() + kTitleInset, textFrame.y() + (textFrame.height() - height) * 0.5, textFrame.width(), height};
}

void QVXSourceListCell::drawTitle(QPainter* painter, const QRectF& rect, const QString& text, const QColor& color) const
{
    const QFont bold = titleFont();
    // The rectangle is as wide as the frame but starts inside it: keep the text in the frame.
    const qreal width = std::max<qreal>(0.0, rect.width() - kTitleInset);
    const QString shown = QFontMetricsF(bold).elidedText(text, elideMode(), width);
    painter->save();
    painter->setFont(bold);
    painter->setPen(color);
    painter->drawText(QRectF(rect.topLeft(), QSizeF(width, rect.height())),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

void QVXSourceListCell::drawInteriorWithFrame(QPainter* painter, const QRectF& textFrame, QWidget* controlView)
{
    const auto* sourceList = qobject_cast<const QVXSourceListView*>(controlView);
    const bool controlViewIsSourceList = sourceList != nullptr;
    AK_ASSERT(controlViewIsSourceList, "Toolcrate/QVXAppKit/Views/QVXSourceList/QVXSourceListCell");

    if (!isHighlighted()) {
        QVXNameAndImageCell::drawInteriorWithFrame(painter, textFrame, controlView);
        return;
    }
    const QRectF rect = titleRect(textFrame);
    // The flat selection of an inactive list is a light grey: a dark copy would smudge there.
    const bool embossed = sourceList->appearance() != QVXSourceListView::FlatAppearance || sourceList->isFocused();
    if (embossed)
        drawTitle(painter, rect.translated(0.0, kShadowOffset), stringValue(), QVX::DarkGrayColor());
    drawTitle(painter, rect, stringValue(), Qt::white);
}

std::unique_ptr<QVXNameAndImageCell> QVXSourceListSourceGroupCell::copy() const
{
    return std::make_unique<QVXSourceListSourceGroupCell>(*this);
}

void QVXSourceListSourceGroupCell::drawInteriorWithFrame(QPainter* painter, const QRectF& textFrame, QWidget*)
{
    const QRectF rect = titleRect(textFrame);
    const QString title = stringValue().toUpper();
    if (isHighlighted()) {
        drawTitle(painter, rect, title, Qt::white);
    } else {
        drawTitle(painter, rect.translated(0.0, kShadowOffset), title, Qt::white);
        drawTitle(painter, rect, title, QVX::DarkGrayColor());
    }
}
