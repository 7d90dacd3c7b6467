#include "Views/QVXSourceList/QVXNameAndImageCell.h"

#include "CocoaAdditions/QVXImageAdditions.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString kNameKey = QStringLiteral("name");
const QString kIconKey = QStringLiteral("icon");
const QString kEditedKey = QStringLiteral("edited");

// Room around the icon: the strip is the icon's width plus this, the icon starts 3.0 into it.
constexpr qreal kIconGap = 5.0;
constexpr qreal kIconInset = 3.0;
// A text field cell keeps its text this far from its left and right edges.
constexpr qreal kTextInset = 2.0;

QImage ImageFromValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QImage:
        return value.value<QImage>();
    case QMetaType::QPixmap:
        return value.value<QPixmap>().toImage();
    case QMetaType::QIcon: {
        const QIcon icon = value.value<QIcon>();
        if (icon.isNull())
            return {};
        // An icon has no size of its own: take the largest it was given, or a usual icon size
        // for scalable artwork.
        QSize size(32, 32);
        const QList<QSize> sizes = icon.availableSizes();
        if (!sizes.isEmpty())
            size = *std::max_element(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
                return a.width() * a.height() < b.width() * b.height();
            });
        return icon.pixmap(size).toImage();
    }
    default:
        return {};
    }
}

}  // namespace

QVXNameAndImageCell::QVXNameAndImageCell() = default;
QVXNameAndImageCell::~QVXNameAndImageCell() = default;

std::unique_ptr<QVXNameAndImageCell> QVXNameAndImageCell::copy() const
{
    return std::make_unique<QVXNameAndImageCell>(*this);
}

void QVXNameAndImageCell::setObjectValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        setImage(ImageFromValue(map.value(kIconKey)));
        setEdited(map.value(kEditedKey).toBool());
        m_name = map.value(kNameKey).toString();
    } else {
        m_name = value.toString();
    }
}

QVariant QVXNameAndImageCell::objectValue() const
{
    QVariantMap map;
    map.insert(kNameKey, m_name);
    if (!m_image.isNull())
        map.insert(kIconKey, m_image);
    return map;
}

void QVXNameAndImageCell::setImage(const QImage& image)
{
    // One cell draws every row in turn; setting the row's icon again is no change and keeps
    // the scaled copy.
    if (image.cacheKey() == m_image.cacheKey() && image.isNull() == m_image.isNull())
        return;
    m_image = image;
    dropScaledImage();
}

void QVXNameAndImageCell::setScaled(bool scaled)
{
    if (scaled == m_isScaled)
        return;
    m_isScaled = scaled;
    dropScaledImage();
}

void QVXNameAndImageCell::dropScaledImage()
{
    m_scaledImage = QImage();
    m_scaledSize = QSizeF(0.0, 0.0);
}

QColor QVXNameAndImageCell::highlightColor(const QWidget* controlView) const
{
    return (controlView ? controlView->palette() : QPalette()).color(QPalette::Active, QPalette::Highlight);
}

bool QVXNameAndImageCell::iconNeedsScaling(const QRectF& cellFrame) const
{
    const QSizeF own = m_image.deviceIndependentSize();
    const qreal larger = std::max(own.width(), own.height());
    return larger > cellFrame.height() || larger > cellFrame.width();
}

QSizeF QVXNameAndImageCell::iconSizeForFrame(const QRectF& cellFrame) const
{
    QSizeF size = m_image.isNull() ? QSizeF(0.0, 0.0) : m_image.deviceIndependentSize();
    if (m_isScaled && !m_image.isNull() && iconNeedsScaling(cellFrame)) {
        // The icon's larger side becomes the frame's height.
        const qreal factor = cellFrame.height() / std::max(size.width(), size.height());
        size = QSizeF(size.width() * factor, size.height() * factor);
    }
    return size;
}

void QVXNameAndImageCell::calcDrawInfo(const QRectF& cellFrame)
{
    m_scaledSize = iconSizeForFrame(cellFrame);
}

QSizeF QVXNameAndImageCell::drawnIconSize() const
{
    if (m_image.isNull())
        return {0.0, 0.0};
    if (m_isScaled && !m_scaledSize.isNull())
        return m_scaledSize;
    return m_image.deviceIndependentSize();
}

qreal QVXNameAndImageCell::iconStripWidth() const
{
    return m_image.isNull() ? kIconGap : drawnIconSize().width() + kIconGap;
}

QString QVXNameAndImageCell::displayedString() const
{
    return m_edited ? QStringLiteral("\u2022 %1").arg(m_name) : m_name;
}

QSizeF QVXNameAndImageCell::textCellSize() const
{
    const QFontMetricsF metrics(m_font);
    return {metrics.horizontalAdvance(displayedString()) + 2 * kTextInset, metrics.height()};
}

QSizeF QVXNameAndImageCell::cellSize() const
{
    const QSizeF text = textCellSize();
    return {text.width() + iconStripWidth(), text.height()};
}

void QVXNameAndImageCell::drawWithFrame(QPainter* painter, const QRectF& cellFrame, QWidget* controlView)
{
    QRectF frame = cellFrame;
    if (!m_image.isNull()) {
        if (m_isScaled && m_scaledSize.isNull())
            calcDrawInfo(cellFrame);
        QImage icon = m_image;
        QSizeF iconSize = m_image.deviceIndependentSize();
        if (m_isScaled && iconNeedsScaling(cellFrame)) {
            if (m_scaledImage.isNull())
                m_scaledImage = m_scaledSize.toSize().isEmpty() ? QImage() : QVX::ScaledImage(m_image, m_scaledSize.toSize());
            icon = m_scaledImage;
            iconSize = m_scaledSize;
        }

        const qreal stripWidth = iconSize.width() + kIconGap;
        QRectF strip(frame.x(), frame.y(), stripWidth, frame.height());
        if (m_rightEdge) {
            strip.moveLeft(frame.right() - stripWidth);
            frame.setWidth(frame.width() - stripWidth);
        } else {
            frame.setLeft(frame.left() + stripWidth);
        }
        if (m_drawsBackground)
            painter->fillRect(strip, m_backgroundColor);

        // The icon's bottom edge sits at the middle of the frame plus half the icon.
        const qreal bottom = strip.y() + std::floor((frame.height() + iconSize.height()) * 0.5);
        if (!icon.isNull())
            painter->drawImage(QRectF(QPointF(strip.x() + kIconInset, bottom - iconSize.height()), iconSize), icon);
    }

    // The bullet of an edited item is shown for this drawing only; the name itself stays.
    const QString plainName = m_name;
    m_name = displayedString();
    const qreal textHeight = textCellSize().height();
    const QRectF textFrame(frame.x(), frame.y() + (frame.height() - textHeight) * 0.5, frame.width(), textHeight);
    try {
        drawInteriorWithFrame(painter, textFrame, controlView);
    } catch (...) {
        m_name = plainName;
        throw;
    }
    m_name = plainName;
}

void QVXNameAndImageCell::drawInteriorWithFrame(QPainter* painter, const QRectF& textFrame, QWidget* controlView)
{
    const QColor color = m_highlighted && controlView
                             ? controlView->palette().color(QPalette::Active, QPalette::HighlightedText)
                             : m_textColor;
    const QRectF textRect = textFrame.adjusted(kTextInset, 0.0, -kTextInset, 0.0);
    const QString text = QFontMetricsF(m_font).elidedText(m_name, m_elideMode, std::max<qreal>(0.0, textRect.width()));
    painter->save();
    painter->setFont(m_font);
    painter->setPen(color);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QRectF QVXNameAndImageCell::editingFrame(const QRectF& cellFrame) const
{
    qreal stripWidth = kIconGap;
    if (!m_image.isNull()) {
        QSizeF iconSize = m_image.deviceIndependentSize();
        // The same size the next drawing in this frame uses.
        if (m_isScaled && iconNeedsScaling(cellFrame))
            iconSize = m_scaledSize.isNull() ? iconSizeForFrame(cellFrame) : m_scaledSize;
        stripWidth = iconSize.width() + kIconGap;
    }
    QRectF frame = cellFrame;
    if (m_rightEdge)
        frame.setWidth(std::max<qreal>(0.0, frame.width() - stripWidth));
    else
        frame.setLeft(std::min(frame.right(), frame.left() + stripWidth));
    return frame;
}

QRectF QVXNameAndImageCell::imageFrameForCellFrame(const QRectF& cellFrame) const
{
    if (m_image.isNull())
        return {};
    const QSizeF size = drawnIconSize();
    const qreal x = m_rightEdge ? cellFrame.right() - kIconGap - size.width() : cellFrame.x() + kIconGap;
    const qreal y = cellFrame.y() + std::ceil((cellFrame.height() - size.height()) * 0.5);
    return {QPointF(x, y), size};
}
