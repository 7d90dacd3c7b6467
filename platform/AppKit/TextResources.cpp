#include "AppKit/TextResources.h"

#include <QPainter>
#include <QTextDocument>

namespace AppKit {

QImage BrokenImageMark()
{
    static const QImage mark = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QColor(0x8a, 0x8a, 0x8a));
        painter.drawRect(0, 0, 15, 15);
        painter.setPen(QColor(0xc0, 0x30, 0x30));
        painter.drawLine(4, 4, 11, 11);
        painter.drawLine(11, 4, 4, 11);
        return image;
    }();
    return mark;
}

QVariant UnservedTextResource(int type)
{
    // A picture that draws nothing would be loaded again by its name; the mark draws.
    if (type == QTextDocument::ImageResource)
        return BrokenImageMark();
    return QString(QLatin1String(""));
}

QString PlainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

}  // namespace AppKit
