/*
 * Draws an item view's row as an image beside its text, where the text may be split into a name
 * and a smaller gray remainder. Painting goes from back to front: the style draws the row's
 * background without text, then the image is placed, then the text is drawn in what is left. The
 * image size computed from the model's icon drives both frames and the size hint, so these have to
 * agree on the gap. The image role, the edge and the name length role are settings of the delegate
 * that are read again on each call.
 */
#include "PellamKit/DictionaryViewer/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>

ImageAndTextCell::ImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ImageAndTextCell::imageSizeOf(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Width and height are capped separately: a 32 by 32 image in a row 18 high gives 32 by 18.
    // The height limit does not drop below 14, and is 64 while the row has no height yet.
    const QIcon icon = index.data(mImageRole).value<QIcon>();
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    QSize size = sizes.isEmpty() ? option.decorationSize : sizes.first();
    return size.boundedTo(QSize(64, option.rect.height() > 0 ? std::max(option.rect.height(), 14) : 64));
}

QRect ImageAndTextCell::textFrame(const QRect& frame, int imageWidth) const
{
    // The image's width and the gap come off the side where the image stands; the other edge of
    // the text stays put.
    const int slice = imageWidth + kGap;
    return mRightEdge ? frame.adjusted(0, 0, -slice, 0) : frame.adjusted(slice, 0, 0, 0);
}

QRect ImageAndTextCell::imageFrame(const QRect& frame, const QSize& imageSize) const
{
    // The added 1 puts an odd spare pixel above the image: 16 in a row of 19 starts 2 down.
    const int y = frame.y() + (frame.height() - imageSize.height() + 1) / 2;
    // QRect::right() is the last column inside the frame, hence the 1: a frame from 0 with width
    // 100 puts a 16 wide image at 84.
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
    // initStyleOption has already put an icon from this role into the option; left there, the
    // style would draw it as well.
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
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &textOnly, option.widget);
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    const QVariant nameLength = mNameLengthRole != 0 ? index.data(mNameLengthRole) : QVariant();
    painter->save();
    // With "open Standard Suite" and a length of 4, "open" is the name. A length that reaches the
    // end of the text takes the plain branch below.
    if (nameLength.isValid() && nameLength.toInt() < textOnly.text.size()) {
        // An entry without a name shows its kind and suite in the small gray style alone.
        // The name in the main colour, the rest smaller and gray.
        const QString name = textOnly.text.left(nameLength.toInt());
        const QString rest = textOnly.text.mid(nameLength.toInt());
        const QColor main = textOnly.palette.color(role);
        QFont small = textOnly.font;
        // A font set in pixels reports a point size of -1, so 11 stands in and gives 9.
        small.setPointSizeF(std::max(1.0, (small.pointSizeF() > 0 ? small.pointSizeF() : 11.0) - 2.0));
        // The gray follows the lightness of the main colour, so it stays on the same side of the
        // background when a selection turns the text light.
        const QColor secondary = main.lightness() < 128 ? QColor(Qt::darkGray) : QColor(Qt::lightGray);
        const QFontMetrics nameMetrics(textOnly.font);
        const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, textRect.width() - 4);
        const int nameWidth = nameMetrics.horizontalAdvance(shownName);
        const int flags = int(Qt::AlignLeft | Qt::AlignVCenter);
        painter->setFont(textOnly.font);
        painter->setPen(main);
        painter->drawText(textRect, flags, shownName);
        const QRect restRect = textRect.adjusted(nameWidth, 0, 0, 0);
        // A name that had to be shortened already fills the width, so the remainder is left out.
        if (shownName == name && restRect.width() > 4) {
            const QFontMetrics restMetrics(small);
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(restRect, flags, restMetrics.elidedText(rest, Qt::ElideRight, restRect.width() - 4));
        }
    } else {
        style->drawItemText(painter, textRect, int(textOnly.displayAlignment), textOnly.palette, true,
                            textOnly.fontMetrics.elidedText(textOnly.text, Qt::ElideRight, text.rect.width() - 4), role);
    }
    // The view paints its other cells with the same painter, so font and pen must not leak out.
    painter->restore();
}

#include "moc_ImageAndTextCell.cpp"
