// Clipping expansion: placeholders, indentation carried to further lines, whole-line
// clippings, outside text inserted literally, and insertion into a text view as one undo step.

#include "TextViewFixture.h"

#include "QVXTextEditor/QVXClippingEngine.h"

#include "AppKit/Sheets.h"

#include <QDialog>
#include <QTest>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

QVXClippingContext Context(const QString& selection = {}, const QString& indent = "    ")
{
    QVXClippingContext context;
    context.selection = selection;
    context.indent = indent;
    context.userFullName = "Ada Lovelace";
    context.accountName = "ada";
    context.now = 1700000000;
    context.environment = [](const QString& name) -> std::optional<QString> {
        if (name == "HOME")
            return QString("/home/ada");
        return std::nullopt;
    };
    return context;
}

class Clipping : public texttest::TextViewTest {};

}  // namespace

TEST(ClippingExpansion, Placeholders)
{
    const QString tellBlock = "if [[select:condition]] then\n\t[[selection]]\nend if";
    struct Case {
        QString clipping;
        QVXClippingContext context;
        QString text;
        TextRange selection;
        bool setsSelection;
    };
    QVXClippingContext lf = Context();
    QVXClippingContext cr = Context();
    cr.newline = QChar(13);
    QVXClippingContext expanding = Context();
    expanding.expandTabs = true;
    const Case cases[] = {
        {tellBlock, lf, "if condition then\n    \t\n    end if", {3, 9}, true},
        // The first placeholder that selects wins; the selection lines take the indentation.
        {tellBlock, Context("x\ny"), "if condition then\n    \tx\n    \ty\n    end if", {3, 9}, true},
        {"-- [[selected-lines]]\n", Context("  a\n  b\n", "  "), "  -- a\n  -- b\n", {2, 11}, true},
        // The selected lines keep the break that ended them.
        {"-- [[selected-lines]]", Context("  a\n  b\n", "  "), "  -- a\n  -- b\n", {2, 11}, true},
        {"-- [[selected-lines]]", Context("  a\n  b", "  "), "  -- a\n  -- b", {2, 11}, true},
        {"[[select]]abc", lf, "abc", {0, 3}, true},
        {"plain\ntext", lf, "plain\n    text", {0, 14}, false},
        {"a\nb", cr, "a\r    b", {0, 7}, false},
        {"a\r\nb\u2029c", lf, "a\n    b\n    c", {0, 13}, false},
        {"[[HOME]]/x", lf, "/home/ada/x", {0, 11}, false},
        {"[[NOPE]] [[NOPE:]] [[NOPE:x:y]]", lf, "[[NOPE]] [[NOPE]] [[NOPE:x:y]]", {0, 30}, false},
        {"[[Home]]", lf, "[[Home]]", {0, 8}, false},   // names are compared exactly
        {"[[user]] ([[account]])", lf, "Ada Lovelace (ada)", {0, 18}, false},
        {"[[a[[b]]", lf, "[[a[[b]]", {0, 8}, false},
        {"x [[open\tend", lf, "x [[open\tend", {0, 12}, false},
        {"x [[open\tend", expanding, "x [[open    end", {0, 15}, false},
        {"do [[selection:it\tnow]]", expanding, "do it    now", {3, 9}, true},
        {"[[selection]]", lf, "", {0, 0}, true},
    };
    for (const Case& c : cases) {
        const QVXClippingExpansion expansion = QVXExpandClipping(c.clipping, c.context);
        EXPECT_EQ(expansion.text, c.text) << c.clipping.toStdString();
        EXPECT_EQ(expansion.selection, c.selection) << c.clipping.toStdString() << " selects "
                                                    << expansion.selection.location << "," << expansion.selection.length;
        EXPECT_EQ(expansion.setsSelection, c.setsSelection) << c.clipping.toStdString();
    }
}

TEST(ClippingExpansion, Dates)
{
    const QVXClippingContext context = Context();
    EXPECT_EQ(QVXExpandClipping(QString("[[date:%Y]]"), context).text, QVXFormatClippingDate("%Y", context.now));
    EXPECT_EQ(QVXFormatClippingDate("%Y", context.now).size(), 4);
    EXPECT_EQ(QVXExpandClipping(QString("[[date]]"), context).text, QVXFormatClippingDate("%x %X", context.now));
    // A result too long for the buffer gives nothing.
    EXPECT_EQ(QVXFormatClippingDate(QString("%Y").repeated(80), context.now), "");
}

TEST(ClippingExpansion, OutsideTextIsInsertedLiterally)
{
    // Generated text whose application name comes from outside: it holds what looks like
    // placeholders, which must not expand.
    QVXClipping tell;
    tell.appendTemplate("tell application \"")
        .appendLiteral("[[HOME]] ]] [[select:x]] [[selected-lines]]")
        .appendTemplate("\"\n\t[[select]]\nend tell");
    EXPECT_FALSE(tell.wantsWholeLines());
    const QVXClippingExpansion expansion = QVXExpandClipping(tell, Context());
    EXPECT_EQ(expansion.text, "tell application \"[[HOME]] ]] [[select:x]] [[selected-lines]]\"\n    \t\n    end tell");
    EXPECT_EQ(expansion.selection, TextRange({68, 0}));

    // Brackets of the template around an outside name do not make it a placeholder.
    QVXClipping wrapped;
    wrapped.appendTemplate("[[").appendLiteral("HOME").appendTemplate("]]");
    EXPECT_EQ(QVXExpandClipping(wrapped, Context()).text, "[[HOME]]");
    // Outside text may be the argument the user types over.
    QVXClipping argument;
    argument.appendTemplate("open [[select:").appendLiteral("My ]] File").appendTemplate("]]");
    const QVXClippingExpansion typedOver = QVXExpandClipping(argument, Context());
    EXPECT_EQ(typedOver.text, "open My ]] File");
    EXPECT_EQ(typedOver.selection, TextRange({5, 10}));
}

// The indent is the blanks from the caret's line start up to the caret, whatever ends the
// line before and whatever characters come before it.
TEST_F(Clipping, IndentIsTheBlanksOfTheCaretsLineBeforeTheCaret)
{
    struct Case {
        QString text;
        qsizetype caret;
        QString indent;
    };
    const QString separator(QChar(0x2029));
    const std::vector<Case> cases = {
        {"x\n\t  y", 8, "\t  "},
        {"x\r\t y", 5, "\t "},
        {"x\r\n  y", 5, "  "},
        {"x" + separator + "   y", 5, "   "},
        {"é😀漢\n\t\ty", 7, "\t\t"},
        {"é" + separator + " é", 3, " "},
        {"  é\u00A9 y", 5, "  "},  // © ends in byte A9, as the separator does
        {"  ab", 1, " "},
        {"  ab", 0, ""},
        {"\t\t", 2, "\t\t"},
        {"ab\n", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QVXTextView& view = show(c.text, c.caret);
        EXPECT_EQ(view.indentString(), c.indent);
    }
}

TEST_F(Clipping, InsertsAsOneUndoStep)
{
    QVXTextView& view = show("begin\n    \nend", 10);
    EXPECT_EQ(view.indentString(), "    ");
    EXPECT_TRUE(view.insertClipping(QString("if [[select:condition]] then\n\t[[selection]]\nend if")));
    EXPECT_EQ(view.string(), "begin\n    if condition then\n    \t\n    end if\nend");
    EXPECT_EQ(view.selectedString(), "condition");
    EXPECT_EQ(view.undoActionName(), "Insert Clipping");
    view.SendScintilla(QsciScintillaBase::SCI_UNDO);
    EXPECT_EQ(view.string(), "begin\n    \nend");

    // Whole lines: the clipping replaces the lines the selection touches.
    QVXTextView& lines = show("x\n  a\n  b\ny");
    lines.setSelectedRange({4, 4});
    EXPECT_TRUE(lines.insertClipping(QString("-- [[selected-lines]]\n")));
    EXPECT_EQ(lines.string(), "x\n  -- a\n  -- b\ny");
    EXPECT_EQ(lines.selectedString(), "-- a\n  -- b");

    // The view's newline preference separates the lines, whatever the clipping uses.
    Defaults().setBool("PrefEditorNewLineIsCR", true);
    QVXTextView& cr = show("");
    EXPECT_FALSE(cr.insertClipping(QString("a\nb")));
    EXPECT_EQ(cr.string(), "a\rb");
}

TEST_F(Clipping, RefusedWhileASheetIsShown)
{
    QVXTextView& view = show("keep");
    auto* sheet = new QDialog();
    AppKit::BeginSheet(sheet, &view, [](int) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::AttachedSheet(&view) != nullptr; }));
    const int beeps = AppKit::App()->beepCount();
    EXPECT_FALSE(view.insertClipping(QString("[[select:lost]]")));
    EXPECT_EQ(view.string(), "keep");
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    AppKit::EndSheet(sheet, AppKit::SheetCancel);
    delete sheet;
}
