// Bracket balancing: the kit's scan over five bracket pairs, the operations built on it, the
// Balance command and the kiss highlight after a typed closing bracket.

#include "TextViewFixture.h"

#include "QVXTextEditor/QVXBracketScan.h"

#include <QTest>
#include <QTimer>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

class Balancing : public texttest::TextViewTest {};

}  // namespace

TEST(BracketScan, BalancesTheSelection)
{
    struct Case {
        QString text;
        TextRange selection;
        bool include;
        int code;
        TextRange result;
    };
    const Case cases[] = {
        {"f(g(x))", {2, 0}, true, kQVXBalanceFound, {1, 6}},
        {"f(g(x))", {1, 6}, true, kQVXBalanceNothing, {}},          // no enclosing pair
        {"(x(a))", {1, 0}, true, kQVXBalanceFound, {0, 6}},         // the nested pair is skipped
        {"(ab)", {0, 0}, true, kQVXBalanceFound, {0, 4}},
        {"(ab)", {0, 0}, false, kQVXBalanceFound, {1, 2}},
        {"(ab) x", {4, 0}, true, kQVXBalanceFound, {0, 4}},         // caret after the closer
        {"(ab) x", {4, 0}, false, kQVXBalanceFound, {1, 2}},
        {"((ab))", {1, 4}, true, kQVXBalanceFound, {0, 6}},
        {"((ab))", {2, 2}, false, kQVXBalanceFound, {1, 4}},        // contents grow to the next contents
        {"[(x)]", {2, 0}, true, kQVXBalanceFound, {1, 3}},
        {"[(x)]", {1, 3}, true, kQVXBalanceFound, {0, 5}},
        {"[(x)]", {0, 5}, true, kQVXBalanceNothing, {}},
        {"(a]", {1, 0}, true, kQVXBalanceMismatch, {}},
        {"(a", {1, 0}, true, kQVXBalanceUnbalanced, {}},
        {"a)", {0, 0}, true, kQVXBalanceNothing, {}},
        {"", {0, 0}, true, kQVXBalanceNothing, {}},
        // The pair right after a block is a nested pair like any other.
        {"[(x)(y)]", {1, 3}, true, kQVXBalanceFound, {0, 8}},
        // A caret at the very end balances the closer before it and reads nothing past it.
        {"(ab)", {4, 0}, true, kQVXBalanceFound, {0, 4}},
        {"ab", {2, 0}, true, kQVXBalanceNothing, {}},
        {"«a “b” c»", {4, 0}, true, kQVXBalanceFound, {3, 3}},
        {"«a “b” c»", {3, 3}, true, kQVXBalanceFound, {0, 9}},
        {"\"a\"", {1, 0}, true, kQVXBalanceNothing, {}},            // straight quotes are no brackets
        {"[[", {1, 0}, true, kQVXBalanceUnbalanced, {}},
        {QString("(") + QChar(0xD800) + ")", {1, 0}, true, kQVXBalanceFound, {0, 3}},   // a lone surrogate is a character
        {"(a)", {1, 99}, true, kQVXBalanceFound, {0, 3}},           // a range past the end is cut
    };
    for (const Case& c : cases) {
        TextRange result{-1, -1};
        const int code = QVXBalanceBrackets(c.text, c.selection, c.include, result);
        EXPECT_EQ(code, c.code) << c.text.toStdString() << " at " << c.selection.location << "," << c.selection.length;
        if (c.code == kQVXBalanceFound) {
            EXPECT_EQ(result, c.result) << c.text.toStdString() << " gave " << result.location << "," << result.length;
        }
    }
}

TEST(BracketScan, DeepNestingFailsWithoutExhaustingTheStack)
{
    const QString deep = QString(100000, '(') + "x" + QString(100000, ')');
    TextRange result;
    EXPECT_EQ(QVXBalanceBrackets(deep, {100000, 0}, true, result), kQVXBalanceFound);
    EXPECT_EQ(result, TextRange({99999, 3}));
    // From the end the scan would have to follow every level.
    EXPECT_EQ(QVXBalanceBrackets(deep, {deep.size(), 0}, true, result), kQVXBalanceUnbalanced);
    EXPECT_EQ(QVXBalanceBrackets(QString(1000000, '['), {500000, 0}, true, result), kQVXBalanceUnbalanced);
}

TEST_F(Balancing, BalanceCommandSelectsEachEnclosingBlockThenBeeps)
{
    QVXTextView& view = show("f(g(x))", 4);
    const int beeps = AppKit::App()->beepCount();
    view.doBalance();
    EXPECT_EQ(view.selectedRange(), TextRange({3, 3}));
    view.doBalance();
    EXPECT_EQ(view.selectedRange(), TextRange({1, 6}));
    EXPECT_EQ(AppKit::App()->beepCount(), beeps);
    view.doBalance();
    EXPECT_EQ(view.selectedRange(), TextRange({1, 6}));
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);

    // The preference picks the contents; forcing always includes the brackets.
    Defaults().setBool("kPrefEditorBalanceIncludesEnclosingCharacter", false);
    view.setSelectedRange({5, 0});
    EXPECT_TRUE(view.balanceSelection(false));
    EXPECT_EQ(view.selectedRange(), TextRange({4, 1}));
    view.setSelectedRange({5, 0});
    EXPECT_TRUE(view.balanceSelection(true));
    EXPECT_EQ(view.selectedRange(), TextRange({3, 3}));
}

TEST_F(Balancing, KissShowsTheOpenerThenRestoresTheSelection)
{
    Defaults().setFloat("PrefEditorParenKissDelay", 0.05f);
    QVXTextView& view = show("(a", 2);
    TextRange duringKiss{-1, -1};
    bool highlighting = false;
    QTimer::singleShot(0, &view, [&] {
        duringKiss = view.selectedRange();
        highlighting = view.hightlightingBalance();
    });
    QTest::keyClick(&view, ')');
    EXPECT_TRUE(highlighting);
    EXPECT_EQ(duringKiss, TextRange({0, 1}));
    EXPECT_EQ(view.string(), "(a)");
    EXPECT_EQ(view.selectedRange(), TextRange({3, 0}));
    EXPECT_FALSE(view.hightlightingBalance());

    // A closer without an opener beeps and kisses nothing.
    const int beeps = AppKit::App()->beepCount();
    view.setSelectedRange({0, 0});
    QTest::keyClick(&view, ']');
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    EXPECT_EQ(view.string(), "](a)");
}

TEST_F(Balancing, TheNextKeyEndsTheKissAndIsTypedAsUsual)
{
    Defaults().setFloat("PrefEditorParenKissDelay", 5.0f);
    QVXTextView& view = show("(a", 2);
    bool stillHighlighting = true;
    QTimer::singleShot(0, &view, [&] {
        QTest::keyClick(&view, 'x');
        // Runs once the key has been handled: after the kiss's wait, had the key ended it.
        QTimer::singleShot(0, &view, [&] { stillHighlighting = view.hightlightingBalance(); });
    });
    QTest::keyClick(&view, ')');
    QApplication::processEvents();
    EXPECT_FALSE(stillHighlighting);
    EXPECT_EQ(view.string(), "(a)x");
    EXPECT_EQ(view.selectedRange(), TextRange({4, 0}));
}
