// The kit's base text view: UTF-16 offsets over the editor's byte positions, selections,
// clipped ranges, the character at a point, range areas, scrolling with a margin and the
// one-step replacement of the whole text.

#include "AppKit/TextView.h"

#include <QApplication>

#include <gtest/gtest.h>

using AppKit::TextRange;
using AppKit::TextView;

namespace {

const QString kGrin = QString::fromUtf8("\xF0\x9F\x98\x80");   // two UTF-16 units, four bytes

struct ShownView {
    TextView view;
    explicit ShownView(const QString& text, QSize size = QSize(300, 200))
    {
        view.setText(text);
        view.resize(size);
        view.show();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(TextView, OffsetsAreUtf16)
{
    ShownView shown("a" + kGrin + QString::fromUtf8("é\nc") + kGrin + "d");
    TextView& view = shown.view;
    EXPECT_EQ(view.length(), 9);
    EXPECT_EQ(view.QsciScintilla::length(), 14);

    view.setSelectedRange({1, 2});
    EXPECT_EQ(view.selectedText(), kGrin);
    EXPECT_EQ(view.selectedRange(), TextRange({1, 2}));
    view.setSelectedRange({6, 3});
    EXPECT_EQ(view.selectedText(), kGrin + "d");
    EXPECT_EQ(view.selectedRange(), TextRange({6, 3}));

    for (qsizetype offset = 0; offset <= 9; ++offset) {
        if (offset == 2 || offset == 7)
            continue;   // inside a pair
        EXPECT_EQ(view.offsetFromPosition(view.positionFromOffset(offset)), offset);
    }
    // An offset between the halves of a pair stands for the pair's start.
    EXPECT_EQ(view.positionFromOffset(2), view.positionFromOffset(1));
    EXPECT_EQ(view.positionFromOffset(7), view.positionFromOffset(6));
    EXPECT_EQ(view.positionFromOffset(100), 14);
    EXPECT_EQ(view.positionFromOffset(-3), 0);

    // Several selections: from the first start to the last end, whatever their order.
    view.SendScintilla(QsciScintillaBase::SCI_SETMULTIPLESELECTION, 1);
    view.setSelectedRange({5, 3});
    view.SendScintilla(QsciScintillaBase::SCI_ADDSELECTION, view.positionFromOffset(1), view.positionFromOffset(0));
    EXPECT_EQ(view.selectedTotalRange(), TextRange({0, 8}));
    EXPECT_EQ(view.selectedRange(), TextRange({0, 1}));   // the main selection is the newest
}

TEST(TextView, MakeClippedRange)
{
    TextView view;
    view.setText("abcdef");
    struct Case {
        qsizetype location;
        qsizetype length;
        TextRange expected;
    };
    const Case cases[] = {
        {-5, 3, {0, 0}}, {-2, 5, {0, 3}}, {6, 2, {6, 0}}, {100, 2, {6, 0}},
        {2, 100, {2, 4}}, {1, -3, {1, 0}}, {1, 2, {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.makeClippedRange(c.location, c.length), c.expected) << c.location << "," << c.length;
}

TEST(TextView, CharacterAtPointStaysOnItsLine)
{
    ShownView shown("abc\ndef");
    TextView& view = shown.view;
    const QRectF b = view.rangeArea({1, 1});
    const QRectF c = view.rangeArea({2, 1});
    ASSERT_GT(b.width(), 2);
    const qreal y = b.center().y();

    EXPECT_EQ(view.characterAtPoint(QPointF(b.left() + b.width() * 0.25, y)), 1);
    EXPECT_EQ(view.characterAtPoint(QPointF(b.left() + b.width() * 0.75, y)), 2);
    // Right of the middle of the line's last character: its end, never past the line break.
    EXPECT_EQ(view.characterAtPoint(QPointF(c.left() + c.width() * 0.75, y)), 3);
    EXPECT_EQ(view.characterAtPoint(QPointF(c.right() + 100, y)), 3);
    // The last character of the text steps to the end.
    const QRectF f = view.rangeArea({6, 1});
    EXPECT_EQ(view.characterAtPoint(QPointF(f.left() + f.width() * 0.75, f.center().y())), 7);
}

TEST(TextView, RangeAreas)
{
    ShownView empty("");
    const QPointF inset = empty.view.textContainerInset();
    const int lineHeight = int(empty.view.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
    const QRectF caret(5 + inset.x(), inset.y(), 1, lineHeight);
    EXPECT_EQ(empty.view.rangeArea({0, 0}), caret);
    EXPECT_EQ(empty.view.rangeArea({3, 7}), caret);
    EXPECT_TRUE(empty.view.rangeVisible({0, 0}));

    ShownView shown("abc\ndefgh\nij");
    TextView& view = shown.view;
    // On one line the area spans the characters; over lines it reaches back to their starts.
    const QRectF bc = view.rangeArea({1, 2});
    EXPECT_EQ(bc.height(), lineHeight);
    EXPECT_EQ(bc.left(), view.rangeArea({1, 0}).left());
    EXPECT_EQ(bc.right(), view.rangeArea({3, 0}).left());
    const QRectF lines = view.rangeArea({2, 6});
    EXPECT_EQ(lines.top(), 0);
    EXPECT_EQ(lines.height(), 2 * lineHeight);
    EXPECT_EQ(lines.left(), caret.left());
    EXPECT_EQ(view.rangeArea({11, 90}), view.rangeArea({11, 1}));   // clipped to the text
}

TEST(TextView, ScrollingKeepsAQuarterMargin)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    ShownView shown(lines.join('\n'), QSize(300, 240));
    TextView& view = shown.view;
    const qsizetype line150 = lines.mid(0, 150).join('\n').size() + 1;
    const TextRange range{line150, 4};
    EXPECT_FALSE(view.rangeVisible(range));

    view.scrollRangeToVisible(range);
    EXPECT_TRUE(view.rangeVisible(range));
    QRectF visible = view.visibleRect();
    const qreal lineHeight = view.rangeArea(range).height();
    // Brought up from below: about a quarter of the view's height above the bottom.
    EXPECT_NEAR(visible.bottom() - view.rangeArea(range).bottom(), visible.height() / 4, lineHeight + 1);

    const TextRange line10{lines.mid(0, 10).join('\n').size() + 1, 4};
    view.scrollRangeToVisible(line10);
    visible = view.visibleRect();
    EXPECT_TRUE(view.rangeVisible(line10));
    EXPECT_NEAR(view.rangeArea(line10).top() - visible.top(), visible.height() / 4, lineHeight + 1);

    // A range well inside the view does not move it.
    const long top = view.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    view.scrollRangeToVisible(line10);
    EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), top);
}

TEST(TextView, FastSetStringIsOneUndoStep)
{
    TextView view;
    view.setText("first");
    view.insert("typed ");
    view.setSelectedRange({2, 3});
    view.fastSetString("replaced " + kGrin);
    EXPECT_EQ(view.text(), "replaced " + kGrin);
    EXPECT_EQ(view.selectedRange(), TextRange({0, 0}));
    view.undo();
    EXPECT_EQ(view.text(), "typed first");
    view.undo();
    EXPECT_EQ(view.text(), "first");

    view.setReadOnly(true);
    view.fastSetString("again");
    EXPECT_EQ(view.text(), "again");
    EXPECT_TRUE(view.isReadOnly());
}
