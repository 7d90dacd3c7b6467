// The text view's text commands: shifting, entab and detab, prefix and suffix, change case over
// several ranges, paste as string literal, select word and paragraph, zap gremlins, each one
// named undo step.

#include "TextViewFixture.h"

#include <QClipboard>
#include <QGuiApplication>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

class TextCommands : public texttest::TextViewTest {};

TEST_F(TextCommands, ShiftRightAndLeftChangeWholeLinesAsOneNamedStep)
{
    Defaults().setBool(QStringLiteral("kPrefEditorExpandTabs"), false);
    QVXTextView& view = show(QStringLiteral("a\nb\nc\n"));
    view.setSelectedRange({0, 5});
    view.doShiftRight();
    EXPECT_EQ(view.string(), QStringLiteral("\ta\n\tb\n\tc\n"));
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 9}));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("ShiftRight"));
    view.undo();
    EXPECT_EQ(view.string(), QStringLiteral("a\nb\nc\n"));

    // The empty last line: nothing changes, no undo step.
    view.setString(QStringLiteral("a\n"));
    view.setSelectedRange({2, 0});
    view.doShiftRight();
    EXPECT_EQ(view.string(), QStringLiteral("a\n"));

    // Expanded tabs shift by the preference's spaces; several ranges change as selected.
    Defaults().setBool(QStringLiteral("kPrefEditorExpandTabs"), true);
    Defaults().setInteger(QStringLiteral("PrefEditorTabSpaces"), 2);
    view.setString(QStringLiteral("ab\ncd\nef"));
    view.setSelectedRanges({TextRange{0, 2}, TextRange{6, 2}});
    view.doShiftRight();
    EXPECT_EQ(view.string(), QStringLiteral("  ab\ncd\n  ef"));
    EXPECT_EQ(view.selectedRanges(), (QList<TextRange>{{0, 4}, {8, 4}}));
    Defaults().setBool(QStringLiteral("kPrefEditorExpandTabs"), false);

    view.setTabSpaces(4);
    view.setString(QStringLiteral("  \tx\n      y\nz"));
    view.setSelectedRange({0, view.length()});
    view.doShiftLeft();
    EXPECT_EQ(view.string(), QStringLiteral("x\n  y\nz"));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("ShiftLeft"));
}

TEST_F(TextCommands, EntabAndDetabFollowTheTabStops)
{
    QVXTextView& view = show(QString());
    view.setTabSpaces(4);
    const struct {
        bool entab;
        QString before, after;
    } cases[] = {
        {true, QStringLiteral("        x"), QStringLiteral("\t\tx")},
        {true, QStringLiteral("a   b"), QStringLiteral("a\tb")},
        {true, QStringLiteral("abc d"), QStringLiteral("abc d")},
        {false, QStringLiteral("\tab\tc"), QStringLiteral("    ab  c")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        view.setString(c.before);
        view.setSelectedRange({1, 0});
        c.entab ? view.doEntab() : view.doDetab();
        EXPECT_EQ(view.string(), c.after);
        EXPECT_EQ(view.selectedRange(), (TextRange{0, c.after.size()}));
    }
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Detab"));
}

TEST_F(TextCommands, PrefixSuffixAddsAndRemovesAndKeepsLineEnds)
{
    QVXTextView& view = show(QStringLiteral("-- one;\n-- two;\nx"));
    view.setSelectedRange({0, view.length()});
    view.didEndPrefixSuffixSheet(1, 1, QStringLiteral("-- "), QStringLiteral(";"));
    EXPECT_EQ(view.string(), QStringLiteral("one\ntwo\nx"));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Prefix/Suffix"));
    EXPECT_EQ(view.extraState().value(QStringLiteral("prefixSuffixAction")).toInt(), 1);
    view.setSelectedRange({0, view.length()});
    view.didEndPrefixSuffixSheet(1, 0, QStringLiteral("<"), QStringLiteral(">"));
    EXPECT_EQ(view.string(), QStringLiteral("<one>\n<two>\n<x>"));
    // Cancel does nothing at all.
    view.didEndPrefixSuffixSheet(0, 1, QStringLiteral("<"), QString());
    EXPECT_EQ(view.string(), QStringLiteral("<one>\n<two>\n<x>"));
}

TEST_F(TextCommands, ChangeCaseOverSeveralRangesKeepsLaterRangesInPlace)
{
    QVXTextView& view = show(QStringLiteral("straße und fuß"));
    view.setSelectedRanges({TextRange{0, 6}, TextRange{11, 3}});
    view.didEndChangeCaseSheet(1, 0);
    EXPECT_EQ(view.string(), QStringLiteral("STRASSE und FUSS"));
    EXPECT_EQ(view.selectedRanges(), (QList<TextRange>{{0, 7}, {12, 4}}));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("ChangeCase"));
    EXPECT_EQ(view.extraState().value(QStringLiteral("changeCaseAction")).toInt(), 0);
    view.undo();
    EXPECT_EQ(view.string(), QStringLiteral("straße und fuß"));

    view.setSelectedRange({0, view.length()});
    view.didEndChangeCaseSheet(1, 3);
    EXPECT_EQ(view.string(), QStringLiteral("Straße Und Fuß"));
}

TEST_F(TextCommands, PasteAsStringLiteralEscapesQuotesAndLineEnds)
{
    QVXTextView& view = show(QStringLiteral("set x to "));
    QGuiApplication::clipboard()->setText(QStringLiteral("say \"hi\"\nnow"));
    view.doPasteAsStringLiteral();
    EXPECT_EQ(view.string(), QStringLiteral("set x to \"say \\\"hi\\\"\\n\\\rnow\""));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("PasteAsStringLiteral"));
}

TEST_F(TextCommands, SelectWordAndParagraphWidenEveryRange)
{
    QVXTextView& view = show(QStringLiteral("alpha beta_2\ngamma"));
    view.setSelectedRanges({TextRange{1, 0}, TextRange{8, 0}});
    view.doSelectWord();
    EXPECT_EQ(view.selectedRanges(), (QList<TextRange>{{0, 5}, {6, 6}}));
    view.setSelectedRange({15, 0});
    view.doSelectParagraph();
    EXPECT_EQ(view.selectedRange(), (TextRange{13, 5}));
}

TEST_F(TextCommands, ZapGremlinsActsByItsOptions)
{
    const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(7) + QStringLiteral("cé\td");
    QVXTextView& view = show(text);
    view.setSelectedRange({0, 0});
    view.didEndZapGremlinsSheet(1, 0, QString(), true, true, true);
    EXPECT_EQ(view.string(), QStringLiteral("abc\td"));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("ZapGremlins"));
    view.undo();
    EXPECT_EQ(view.string(), text);

    view.setSelectedRange({0, 0});
    view.didEndZapGremlinsSheet(1, 2, QString(), true, false, false);
    EXPECT_EQ(view.string().mid(4), QStringLiteral("c\\u00e9\td"));
    view.setString(text);
    view.didEndZapGremlinsSheet(1, 1, QStringLiteral("?"), false, true, true);
    EXPECT_EQ(view.string(), QStringLiteral("a?b?cé\td"));
    EXPECT_EQ(view.extraState().value(QStringLiteral("zapGremlinsReplaceWith")).toString(), QStringLiteral("?"));
}

}  // namespace
