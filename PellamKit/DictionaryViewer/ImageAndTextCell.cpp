#include "PellamKit/DictionaryViewer/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>

ImageAndTextCell::ImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ImageAndTextCell::imageSizeOf(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QIcon icon = index.data(mImageRole).value<QIcon>();
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    QSize size = sizes.isEmpty() ? option.decorationSize : sizes.first();
    return size.boundedTo(QSize(64, option.rect.height() > 0 ? std::max(option.rect.height(), 14) : 64));
}

QRect ImageAndTextCell::textFrame(const QRect& frame, int imageWidth) const
{
    const int slice = imageWidth + kGap;
    return mRightEdge ? frame.adjusted(0, 0, -slice, 0) : frame.adjusted(slice, 0, 0, 0);
}

QRect ImageAndTextCell::imageFrame(const QRect& frame, const QSize& imageSize) const
{
    const int y = frame.y() + (frame.height() - imageSize.height() + 1) / 2;
    const int x = mRightEdge ? frame.right() + 1 - imageSize.width() : frame.x() + kGap;
    return QRect(QPoint(x, y), imageSize);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += imageSizeOf(option, index).width() + kGap;
    return size;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem text(option);
    initStyleOption(&text, index);
    const QSize imageSize = imageSizeOf(option, index);
    const QIcon icon = index.data(mImageRole).value<QIcon>();
    if (mImageRole == Qt::DecorationRole) {
        text.features &= ~QStyleOptionViewItem::HasDecoration;
        text.icon = QIcon();
    }
    // Background and selection over the whole row, then the text in its own frame.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionViewItem background(text);
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    if (!imageSize.isEmpty()) {
        text.rect = textFrame(option.rect, imageSize.width());
        const QRect image = imageFrame(option.rect, imageSize);
        icon.paint(painter, image, Qt::AlignCenter,
                   (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled);
    }
    text.backgroundBrush = Qt::NoBrush;
    text.state &= ~QStyle::State_HasFocus;
    QStyleOptionViewItem textOnly(text);
    textOnly.showDecorationSelected = false;
    painter->save();
    style->drawItemText(painter, style->subElementRect(QStyle::SE_ItemViewItemText, &textOnly, option.widget),
                        int(textOnly.displayAlignment), textOnly.palette, true,
                        textOnly.fontMetrics.elidedText(textOnly.text, Qt::ElideRight, text.rect.width() - 4),
                        (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    painter->restore();
}
