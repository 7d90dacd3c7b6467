// The view's background marks: where the tab-stop lines and bands go, and when the line of
// the insertion point is highlighted (and how it looks with and without the focus).

#include "TextViewFixture.h"

#include "Foundation/NotificationCenter.h"

#include <QImage>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

class Marks : public texttest::TextViewTest {};

TEST_F(Marks, TabStopLinesAndBands)
{
    // Tab width 28, margin 8: lines one point left of 36, 64, 92; bands 0-36, 64-92, 120-148.
    const QRectF area(0, 0, 150, 10);
    std::vector<qreal> lines;
    for (const QRectF& r : QVXTextView::tabStopMarks(area, 28, 8, false)) {
        EXPECT_EQ(r.width(), 1);
        EXPECT_EQ(r.height(), 10);
        lines.push_back(r.x());
    }
    EXPECT_EQ(lines, (std::vector<qreal>{35, 63, 91, 119, 147}));
    std::vector<std::pair<qreal, qreal>> bands;
    for (const QRectF& r : QVXTextView::tabStopMarks(area, 28, 8, true))
        bands.emplace_back(r.left(), r.right());
    EXPECT_EQ(bands, (std::vector<std::pair<qreal, qreal>>{{0, 36}, {64, 92}, {120, 148}}));
    // An area further right starts at its own stops; a width of 0 marks nothing.
    EXPECT_EQ(QVXTextView::tabStopMarks(QRectF(100, 0, 30, 10), 28, 8, false).front().x(), 119);
    EXPECT_TRUE(QVXTextView::tabStopMarks(area, 0, 8, false).empty());
}

TEST_F(Marks, TheInsertionPointsLineIsHighlighted)
{
    QVXTextView& view = show(QStringLiteral("one\ntwo\n"), 1);
    const qreal lineTop = view.rangeArea(TextRange{4, 3}).top();
    struct Case {
        const char* name;
        TextRange selection;
        bool highlighted;
    };
    const Case cases[] = {
        {"a caret", {1, 0}, true},
        {"a selection within its line", {4, 2}, true},
        {"a selection up to its line end", {4, 3}, true},
        {"a selection with the line end", {4, 4}, false},
        {"a selection over two lines", {1, 4}, false},
        {"a caret after the last line end", {8, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setSelectedRange(c.selection);
        const QRectF h = view.selectionHighlightArea();
        EXPECT_EQ(!h.isEmpty(), c.highlighted);
        if (!h.isEmpty()) {
            EXPECT_EQ(h.x(), 1);
            EXPECT_EQ(h.width(), view.width() - 2);
        }
    }
    // A caret covers its own line only, the first line as the last of a text ending with a
    // line end.
    const qreal lineHeight = view.rangeArea(TextRange{4, 3}).height();
    for (const qsizetype caret : {1, 5}) {
        SCOPED_TRACE(caret);
        view.setSelectedRange({caret, 0});
        const QRectF h = view.selectionHighlightArea();
        EXPECT_NEAR(h.top(), (caret < 4 ? view.rangeArea(TextRange{0, 3}).top() : lineTop) - 1, 0.5);
        EXPECT_NEAR(h.height(), lineHeight + 2, 0.5);
    }

    // Off by preference, and never in a view that cannot be edited.
    Defaults().setBool(QStringLiteral("kPrefEditorHighlightInsertionPoint"), false);
    EXPECT_TRUE(view.selectionHighlightArea().isEmpty());
    Defaults().setBool(QStringLiteral("kPrefEditorHighlightInsertionPoint"), true);
    view.setReadOnly(true);
    EXPECT_TRUE(view.selectionHighlightArea().isEmpty());
}

TEST_F(Marks, TheHighlightIsFilledWithTheFocusAndFramedWithout)
{
    QVXTextView& view = show(QStringLiteral("one\n\n\n"), 4);
    view.activateWindow();
    view.setFocus();
    QApplication::processEvents();
    const QRectF area = view.contentRectToViewport(view.selectionHighlightArea());
    ASSERT_FALSE(area.isEmpty());
    const QPoint inside = (area.center() + QPointF(40, 0)).toPoint();
    auto pixel = [&] { return view.viewport()->grab().toImage().pixelColor(inside); };
    const QColor focused = pixel();
    EXPECT_GT(focused.red(), 200);
    EXPECT_LT(focused.blue(), focused.red() - 20) << "filled pale yellow";
    view.clearFocus();
    QApplication::processEvents();
    const QColor unfocused = pixel();
    EXPECT_GT(unfocused.blue(), 240) << "framed only: the inside stays the background";

    // The colour the user chose in the editor settings, announced as the pane announces it.
    view.setFocus();
    Defaults().setColor(QStringLiteral("PrefEditorHighlightInsertionColor"), QColor(120, 200, 255));
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("kPrefBackgroundColorChanged"), &Defaults());
    QApplication::processEvents();
    const QColor chosen = pixel();
    Defaults().removeObjectForKey(QStringLiteral("PrefEditorHighlightInsertionColor"));
    EXPECT_GT(chosen.blue(), 240);
    EXPECT_LT(chosen.red(), 200) << "filled with the chosen blue";
}

}  // namespace
