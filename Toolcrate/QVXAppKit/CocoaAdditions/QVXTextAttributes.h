#pragma once
// Shared truncating paragraph styles and the text-with-attributes values the framework's
// lists and outlines draw. A style is made once and kept for the life of the process, so
// callers may compare styles by address.

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace QVX {

// How a paragraph's lines are cut when they do not fit. The line-break mode numbers are the
// ones attributed strings carry (4 truncates at the end, 5 in the middle).
struct ParagraphStyle {
    int lineBreakMode;
    Qt::TextElideMode elideMode;
};

const ParagraphStyle* GetTruncateMiddleAttribute();
const ParagraphStyle* GetTruncateEndAttribute();

// Text with its font, foreground colour and, when it is truncated, its paragraph style.
struct AttributedText {
    QString text;
    QFont font;
    QColor foregroundColor;
    const ParagraphStyle* paragraphStyle = nullptr;  // null: lines are not truncated
};

// The text in the font (the application's font when absent) and the colour (black when
// absent), truncated at the end when asked.
AttributedText ToAttributedString(const QString& text, const std::optional<QFont>& font,
                                  const std::optional<QColor>& color, bool truncateAtEnd);

}  // namespace QVX
