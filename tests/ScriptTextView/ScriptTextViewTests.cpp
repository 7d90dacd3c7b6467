// The script text view on a real script model with the real AppleScript language: panes that
// share one text, the selection across whole-text replacements, pasting as string literal,
// insertion, and the typing aids driven by real key events.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "AppKit/Application.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using AppKit::TextRange;
using namespace scripttextviewtest;

namespace {

class ScriptTextViewTest : public ScriptEditorTest {};

// Types `keys` into a view showing `marked` and answers the text marked with its selection.
QString Typed(TLOSAScriptTextView& view, const char* marked, const QString& keys,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    SetMarked(view, marked);
    for (QChar key : keys) {
        if (key == QLatin1Char('\n'))
            QTest::keyClick(&view, Qt::Key_Return, modifiers);
        else if (key == QLatin1Char('\b'))
            QTest::keyClick(&view, Qt::Key_Backspace, modifiers);
        else
            QTest::keyClick(&view, key.toLatin1() ? key.toLatin1() : char(0), modifiers);
    }
    return Marked(view);
}

}  // namespace

TEST_F(ScriptTextViewTest, PanesShareTheTextAndKeepTheirOwnSelections)
{
    model->setString(QStringLiteral("set x to 1\nset y to 2\n"));
    TLOSAScriptTextView first(model.get());
    TLOSAScriptTextView second(model.get());
    EXPECT_EQ(model->modelViews().size(), 2);
    first.setSelectedRange({4, 1});
    second.setSelectedRange({15, 1});
    first.insertSourceString(QStringLiteral("abc"));
    EXPECT_EQ(second.string(), QStringLiteral("set abc to 1\nset y to 2\n"));
    EXPECT_EQ(first.selectedRange(), (TextRange{4, 3}));
    // The other pane's selection moved with the text before it.
    EXPECT_EQ(second.selectedRange(), (TextRange{17, 1}));

    // A read-only model makes every pane read-only at once.
    model->setEditable(false);
    EXPECT_TRUE(first.isReadOnly());
    EXPECT_TRUE(second.isReadOnly());
    model->setEditable(true);
    EXPECT_FALSE(second.isReadOnly());
}

TEST_F(ScriptTextViewTest, WholeTextReplacementKeepsTheSelectionOnTheSameText)
{
    model->setString(QStringLiteral("set x to  1\nset y to x+2\nreturn y\n"));
    TLOSAScriptTextView view(model.get());
    view.resize(400, 300);
    view.setSelectedRange({25, 8});  // "return y"
    // The compiler's rendering: other spacing before the selection.
    model->setString(QStringLiteral("set x to 1\nset y to x + 2\nreturn y\n"));
    EXPECT_EQ(view.selectedString(), QStringLiteral("return y"));
}

TEST_F(ScriptTextViewTest, PasteAsStringLiteralEscapesAndQuotesOutsideStrings)
{
    QApplication::clipboard()->setText(QStringLiteral("a\\b\"c"));
    TLOSAScriptTextView view(model.get());
    SetMarked(view, "set x to ‸");
    view.doPasteAsStringLiteral();
    EXPECT_EQ(Marked(view), QStringLiteral("set x to \"a\\\\b\\\"c\"‸"));
    EXPECT_EQ(view.lastActionName(), QStringLiteral("Paste As String Literal"));
    SetMarked(view, "set x to \"1‸2\"");
    view.doPasteAsStringLiteral();
    EXPECT_EQ(Marked(view), QStringLiteral("set x to \"1a\\\\b\\\"c‸2\""));
}

TEST_F(ScriptTextViewTest, ReplacementAndRecordingSelectWhatTheyInsert)
{
    TLOSAScriptTextView view(model.get());
    SetMarked(view, "say ⟦hi⟧ there");
    view.replaceSelectionWithString(QStringLiteral("hello"));
    EXPECT_EQ(Marked(view), QStringLiteral("say ⟦hello⟧ there"));
    EXPECT_EQ(view.lastActionName(), QStringLiteral("Replace"));
    view.appendSourceString(QStringLiteral("\nbeep"));
    EXPECT_EQ(Marked(view), QStringLiteral("say hello there⟦\nbeep⟧"));

    // A read-only view beeps and changes nothing.
    model->setEditable(false);
    const int beeps = AppKit::Application::shared()->beepCount();
    view.replaceSelectionWithString(QStringLiteral("x"));
    EXPECT_EQ(AppKit::Application::shared()->beepCount(), beeps + 1);
    EXPECT_EQ(view.string(), QStringLiteral("say hello there\nbeep"));
}

TEST_F(ScriptTextViewTest, BracketsAndQuotesCloseThemselves)
{
    TLOSAScriptTextView view(model.get());
    struct Case {
        const char* name;
        const char* text;
        const char* keys;
        const char* expected;
    } const cases[] = {
        {"opener before a blank closes", "x ‸ y", "(", "x (‸) y"},
        {"typing the closer types over it", "x ‸ y", "()", "x ()‸ y"},
        {"every opener", "‸", "[{\"", "[{\"‸\"}]"},
        {"not before a letter", "‸abc", "(", "(‸abc"},
        {"a selection is wrapped", "⟦abc⟧ d", "(", "(abc)‸ d"},
        {"other keys type as typed", "‸ x", "a)", "a)‸ x"},
        {"backspace takes the automatic pair", "f‸ x", "(\b", "f‸ x"},
        {"escaped quote inside a string", "set s to ‸", "\"\\\"", "set s to \"\\\"‸\""},
        {"an even run of backslashes types over", "set s to ‸", "\"\\\\\"", "set s to \"\\\\\"‸"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(view, c.text, QString::fromUtf8(c.keys)), QString::fromUtf8(c.expected)) << c.name;

    // Deleting an opener whose closer was typed by hand removes only the opener.
    SetMarked(view, "f(‸) x");
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(Marked(view), QStringLiteral("f‸) x"));
    // Control turns auto-close off for the key; so does the preference.
    EXPECT_EQ(Typed(view, "x ‸ y", QStringLiteral("("), Qt::MetaModifier), QStringLiteral("x (‸ y"));
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorAutoCloseParens"), false);
    EXPECT_EQ(Typed(view, "x ‸ y", QStringLiteral("(")), QStringLiteral("x (‸ y"));
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefEditorAutoCloseParens"));
    // Text typed after an automatic closer is not automatic itself.
    EXPECT_EQ(Typed(view, "‸ ", QStringLiteral("(")), QStringLiteral("(‸) "));
    view.setSelectedRange({2, 0});
    QTest::keyClicks(&view, QStringLiteral(")"));
    EXPECT_TRUE(view.paringCharacterAt(2).isNull());
}

TEST_F(ScriptTextViewTest, ReturnIndentsAndClosesBlocks)
{
    TLOSAScriptTextView view(model.get());
    struct Case {
        const char* name;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    } const cases[] = {
        {"tell block gets its end", "tell application \"Finder\"‸", Qt::NoModifier,
         "tell application \"Finder\"\n\t‸\nend"},
        {"indented block keeps its indentation", "on run\n\trepeat 3 times‸\nend run", Qt::NoModifier,
         "on run\n\trepeat 3 times\n\t\t‸\n\tend\nend run"},
        {"a closed block gets no second end", "tell app \"X\"‸\n\tbeep\nend tell\n", Qt::NoModifier,
         "tell app \"X\"\n\t‸\n\tbeep\nend tell\n"},
        {"option continues the statement", "tell app \"X\"‸", Qt::AltModifier, "tell app \"X\"\u00AC\n‸"},
        {"control adds no end", "tell app \"X\"‸", Qt::MetaModifier, "tell app \"X\"\n‸"},
        {"continued one-line tell", "tell app \"X\" to \u00AC‸", Qt::NoModifier, "tell app \"X\" to \u00AC\n\t‸"},
        {"complete one-line tell", "tell app \"X\" to beep‸", Qt::NoModifier, "tell app \"X\" to beep\n‸"},
        {"tell ending in to without completion", "tell app \"X\" to‸", Qt::MetaModifier, "tell app \"X\" to\n\t‸"},
        {"on error adds no end", "try\n\tbeep\non error‸\nend try", Qt::NoModifier, "try\n\tbeep\non error\n‸\nend try"},
        {"handler gets its end", "on greet(x)‸", Qt::NoModifier, "on greet(x)\n\t‸\nend"},
        {"plain line keeps its blanks", "  \tbeep‸", Qt::NoModifier, "  \tbeep\n  \t‸"},
        {"shift gives a bare line end", "  beep‸", Qt::ShiftModifier, "  beep\n‸"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(view, c.text, QStringLiteral("\n"), c.modifiers), QString::fromUtf8(c.expected)) << c.name;
}

TEST_F(ScriptTextViewTest, BalancingSelectsPairsAndStrings)
{
    TLOSAScriptTextView view(model.get());
    SetMarked(view, "set x to f(1, 2)‸ & 3");
    view.balanceSelection(false);
    EXPECT_EQ(Marked(view), QStringLiteral("set x to f⟦(1, 2)⟧ & 3"));
    SetMarked(view, "set s to \"ab‸c\" & f(1)");
    view.balanceSelection(false);
    EXPECT_EQ(Marked(view), QStringLiteral("set s to ⟦\"abc\"⟧ & f(1)"));
    // Unbalanced text: nothing selected, nothing lost.
    SetMarked(view, "[[x‸");
    EXPECT_FALSE(view.balanceSelection(false));
    EXPECT_EQ(view.string(), QStringLiteral("[[x"));
}

TEST_F(ScriptTextViewTest, CommentAndUncommentWholeLines)
{
    TLOSAScriptTextView view(model.get());
    SetMarked(view, "beep\n\tse⟦t x to 1\nbee⟧p 2\nend");
    view.doComment();
    EXPECT_EQ(Marked(view), QStringLiteral("beep\n⟦-- \tset x to 1\n-- beep 2\n⟧end"));
    view.doUncomment();
    EXPECT_EQ(Marked(view), QStringLiteral("beep\n⟦\tset x to 1\nbeep 2\n⟧end"));
    SetMarked(view, "    --x‸\n-#y");
    view.doUncomment();
    EXPECT_EQ(Marked(view), QStringLiteral("⟦x\n⟧-#y"));
}

TEST_F(ScriptTextViewTest, OffsetsAfterKeystrokesCountUtf16)
{
    TLOSAScriptTextView view(model.get());
    // é, a CJK character, a surrogate pair, "¬", CR LF and U+2029 before the caret.
    const QString prefix = QStringLiteral("set é to \"漢😀\" \u00AC\r\n\u2029x ");
    view.setString(prefix);
    view.setSelectedRange({prefix.size(), 0});
    QTest::keyClicks(&view, QStringLiteral("(a"));
    EXPECT_EQ(view.string(), prefix + QStringLiteral("(a)"));
    EXPECT_EQ(view.selectedRange(), (TextRange{prefix.size() + 2, 0}));
    EXPECT_EQ(view.paringCharacterAt(prefix.size() + 2), QLatin1Char('('));
    EXPECT_EQ(model->offsetToParagraph(SInt32(prefix.size())), 2);
}

// Notices of inserted and deleted text reach a pane's widget (and from it its accessibility
// support) only while an assistive technology listens; the model follows every edit either way.
TEST_F(ScriptTextViewTest, PanesPassTextNoticesOnOnlyWhileAssistiveTechnologyListens)
{
    model->setString(QStringLiteral("set x to 1\nset y to 2\n"));
    model->setParagraphBP(1, kParagraphBP);
    TLOSAScriptTextView view(model.get());
    int textNotices = 0;
    QObject::connect(&view, &QsciScintillaBase::SCN_MODIFIED, &view,
                     [&](int, int type, const char*, int, int, int, int, int, int, int) {
                         if (type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
                             ++textNotices;
                     });
    struct Case {
        bool listening;
        bool noticed;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}, Case{false, false}}) {
        QAccessible::setActive(c.listening);
        textNotices = 0;
        view.setSelectedRange({0, 0});
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(textNotices > 0, c.noticed) << c.listening;
        // The breakpoint moved down with its line, and one undo brings both back.
        EXPECT_EQ(model->offsetToParagraph(SInt32(model->sourceString().indexOf(QStringLiteral("set y")))), 2);
        EXPECT_NE(model->paragraphBP(2), kParagraphNoBP);
        view.undo();
        EXPECT_EQ(model->sourceString(), QStringLiteral("set x to 1\nset y to 2\n"));
        EXPECT_NE(model->paragraphBP(1), kParagraphNoBP);
        EXPECT_EQ(model->paragraphBP(2), kParagraphNoBP);
    }
    QAccessible::setActive(false);
}

// The editor widget's text interface counts the characters before the caret at every caret
// move; a pane offers it only while an assistive technology listens, and a plain interface
// otherwise, switching as one comes and goes.
TEST_F(ScriptTextViewTest, PanesOfferTheirTextInterfaceOnlyWhileAssistiveTechnologyListens)
{
    model->setString(QStringLiteral("set x to 1\nset y to 2\n"));
    TLOSAScriptTextView view(model.get());
    view.resize(300, 200);
    view.show();
    for (const bool listening : {false, true, false}) {
        QAccessible::setActive(listening);
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(interface->role(), QAccessible::EditableText);
        QAccessibleTextInterface* text = interface->textInterface();
        ASSERT_EQ(text != nullptr, listening);
        if (!text)
            continue;
        view.setSelectedRange({4, 0});
        QTest::keyClick(&view, Qt::Key_Z);
        QApplication::processEvents();
        EXPECT_EQ(text->text(0, text->characterCount()), model->sourceString());
        EXPECT_EQ(text->cursorPosition(), 5);
    }
    QAccessible::setActive(false);
}
