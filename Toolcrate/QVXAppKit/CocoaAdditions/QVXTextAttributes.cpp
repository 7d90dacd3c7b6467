#include "CocoaAdditions/QVXTextAttributes.h"

#include <QGuiApplication>

namespace QVX {

const ParagraphStyle* GetTruncateMiddleAttribute()
{
    static const ParagraphStyle style{5, Qt::ElideMiddle};
    return &style;
}

const ParagraphStyle* GetTruncateEndAttribute()
{
    static const ParagraphStyle style{4, Qt::ElideRight};
    return &style;
}

AttributedText ToAttributedString(const QString& text, const std::optional<QFont>& font,
                                  const std::optional<QColor>& color, bool truncateAtEnd)
{
    AttributedText attributed;
    attributed.text = text;
    attributed.font = font.value_or(QGuiApplication::font());
    attributed.foregroundColor = color.value_or(QColor(Qt::black));
    attributed.paragraphStyle = truncateAtEnd ? GetTruncateEndAttribute() : nullptr;
    return attributed;
}

}  // namespace QVX
