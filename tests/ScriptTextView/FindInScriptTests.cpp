// The find engine and the kit's text commands on the script editor's text view over a real
// script model: Replace All is one undo step there too, and a replacement selects its text.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "QVXSplitEditor/QVXSplitEditorScrollView.h"
#include "QVXTextEditor/QVXFindEngine.h"

#include "services/AttributedString.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <Qsci/qsciscintillabase.h>

#include <gtest/gtest.h>

using namespace scripttextviewtest;
using AppKit::TextRange;

namespace {

class FindInScriptTest : public ScriptEditorTest {
protected:
    void SetUp() override
    {
        ScriptEditorTest::SetUp();
        QVXFindEngine::initializePreferences();
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        for (const char* key : {"PrefFindIgnoreCase", "PrefFindWholeWord", "PrefFindWrapSearch", "PrefFindRegEx"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        window = std::make_unique<AppKit::Window>();
        view = new TLOSAScriptView(window.get());
        window->setCentralWidget(view);
        view->setScriptModel(model.get());
        window->resize(700, 400);
        window->show();
        textView = view->currentTextView();
        window->makeFirstResponder(textView);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        ScriptEditorTest::TearDown();
    }

    std::unique_ptr<AppKit::Window> window;
    TLOSAScriptView* view = nullptr;
    TLOSAScriptTextView* textView = nullptr;
};

TEST_F(FindInScriptTest, ReplaceAllInTheScriptIsOneUndoStep)
{
    SetMarked(*textView, "‸set x to 1\nset y to x + 1\n");
    QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();
    ASSERT_EQ(engine->findTarget(), textView);
    engine->saveFindString(QStringLiteral("x"));
    engine->setReplaceString(QStringLiteral("xx"));
    engine->doReplaceAll(nullptr);
    EXPECT_EQ(textView->string(), QStringLiteral("set xx to 1\nset y to xx + 1\n"));
    // The kit names the step by its string key ("Replace All" in the application), not "Replace".
    EXPECT_EQ(textView->lastActionName(), QStringLiteral("ReplaceAll"));
    textView->undo();
    EXPECT_EQ(textView->string(), QStringLiteral("set x to 1\nset y to x + 1\n"));

    // A single replacement selects the new text.
    textView->setSelectedRange({4, 1});
    engine->doReplace(nullptr);
    EXPECT_EQ(textView->selectedRange(), (TextRange{4, 2}));
}

// Replace All over matches near each other and far apart keeps what the panes show between
// them: the styles and automatic-closer marks of the text there, a breakpoint, another pane's
// caret and first line. Its undo puts the caret after the first original match, its redo
// selects nothing and leaves the caret after the last replacement, with the same text, styles
// and breakpoint each time.
TEST_F(FindInScriptTest, ReplaceAllKeepsWhatThePanesShowBetweenMatches)
{
    using B = QsciScintillaBase;
    QString text;
    // Matches on line 1, twice on line 2 (near enough to be one edit of the document) and on
    // line 30; between the two on line 2 a styled and marked "-- tip", on a breakpoint's line,
    // where the other pane has its caret.
    for (int line = 0; line < 40; ++line) {
        if (line == 1 || line == 30)
            text += QStringLiteral("set xv to %1\n").arg(line);
        else if (line == 2)
            text += QStringLiteral("log xv -- tip xv\n");
        else
            text += QStringLiteral("log %1 -- a comment to part the matches\n").arg(line);
    }
    const QString replaced = QString(text).replace(QStringLiteral("xv"), QStringLiteral("value"));
    AttributedString styled(text);
    for (qsizetype at = text.indexOf(QStringLiteral("log")); at >= 0; at = text.indexOf(QStringLiteral("log"), at + 1))
        styled.addAttribute(QString::fromLatin1(PellamTokenAttributeName), 3, at, 3);
    const qsizetype comment = text.indexOf(QStringLiteral("-- tip"));
    styled.addAttribute(QString::fromLatin1(PellamTokenAttributeName), 4, comment, 6);
    model->setAttributedString(styled);
    model->setParagraphBP(2, kParagraphBP);
    const qsizetype marked = text.indexOf(QStringLiteral("tip"));
    textView->SendScintilla(B::SCI_SETINDICATORCURRENT, TLOSAScriptTextViewParingIndicator);
    textView->SendScintilla(B::SCI_SETINDICATORVALUE, 41L);
    textView->SendScintilla(B::SCI_INDICATORFILLRANGE, textView->positionFromOffset(marked), 3L);

    TLOSAScriptTextView other(model.get());
    other.resize(400, 120);
    other.show();
    const qsizetype otherCaret = marked + 1;
    other.setSelectedRange({otherCaret, 0});
    other.SendScintilla(B::SCI_SETFIRSTVISIBLELINE, 2L);
    QCoreApplication::processEvents();

    // What the panes show, with `grown` characters more after each match.
    auto expectShown = [&](const QString& expected, qsizetype grown) {
        EXPECT_EQ(textView->string(), expected);
        EXPECT_EQ(model->sourceString(), expected);
        for (SInt32 line = 0; line < 40; ++line) {
            const qsizetype start = model->paragraphToOffset(line);
            const bool logLine = expected.mid(start, 3) == QStringLiteral("log");
            EXPECT_EQ(model->tokenStyleAt(SInt32(start)), logLine ? 3 : 0) << "line " << line;
            if (!logLine) {
                EXPECT_EQ(model->tokenStyleAt(SInt32(start + 4)), 0) << "line " << line;
            }
        }
        EXPECT_EQ(model->tokenStyleAt(SInt32(comment + 2 * grown)), 4);
        EXPECT_EQ(model->tokenStyleAt(SInt32(comment + 2 * grown + 5)), 4);
        EXPECT_EQ(model->tokenStyleAt(SInt32(comment + 2 * grown + 7)), 0);
        EXPECT_EQ(model->paragraphBP(2), kParagraphBP);
        EXPECT_EQ(model->breakpointSet().size(), 1u);
        const long at = textView->positionFromOffset(marked + 2 * grown);
        EXPECT_EQ(textView->SendScintilla(B::SCI_INDICATORVALUEAT, TLOSAScriptTextViewParingIndicator, at), 41);
        EXPECT_EQ(textView->SendScintilla(B::SCI_INDICATOREND, TLOSAScriptTextViewParingIndicator, at), at + 3);
        EXPECT_EQ(textView->SendScintilla(B::SCI_INDICATORVALUEAT, TLOSAScriptTextViewParingIndicator, at - 1), 0);
        EXPECT_EQ(other.selectedRange(), (TextRange{otherCaret + 2 * grown, 0}));
        EXPECT_EQ(other.SendScintilla(B::SCI_GETFIRSTVISIBLELINE), 2);
    };

    QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();
    textView->setSelectedRange({0, 0});
    engine->saveFindString(QStringLiteral("xv"));
    engine->setReplaceString(QStringLiteral("value"));
    engine->doReplaceAll(nullptr);
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("replaced");
        expectShown(replaced, 3);
        const qsizetype last = replaced.lastIndexOf(QStringLiteral("value"));
        EXPECT_EQ(textView->selectedRange(), (TextRange{last, 5}));
    }

    textView->undo();
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("undone");
        expectShown(text, 0);
        EXPECT_EQ(textView->selectedRange(), (TextRange{text.indexOf(QStringLiteral("xv")) + 2, 0}));
    }

    textView->redo();
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("redone");
        expectShown(replaced, 3);
        EXPECT_EQ(textView->selectedRange(), (TextRange{replaced.lastIndexOf(QStringLiteral("value")) + 5, 0}));
    }
}

// Replace All that makes lines longer or shorter, over ASCII text, text with other characters
// and CR LF line ends (a match between a CR and its LF joins them into one line break): the
// breakpoints stay on their statements, the model's lines and the pane's own line index agree
// with the text, and the undo and redo bring back each text exactly. A copy of the text taken
// at any point (as the find engine takes one) keeps that text through every later step, in
// this model and the next.
TEST_F(FindInScriptTest, ReplaceAllChangingLineLengthsKeepsBreakpointsAndEarlierCopiesOfTheText)
{
    using B = QsciScintillaBase;
    struct Case {
        const char* name;
        QString text;
        QString replacement;
        std::vector<SInt32> breakpoints;
        std::vector<SInt32> breakpointsAfter;
    };
    QString ascii;
    for (int handler = 0; handler < 40; ++handler)
        ascii += QStringLiteral("on work%1(x)\n\tset total to work%1 + x\n\treturn total\nend work%1\n\n").arg(handler);
    const std::vector<Case> cases = {
        {"ASCII text, each match longer", ascii, QStringLiteral("labour_of_love"), {1, 2, 101, 196}, {1, 2, 101, 196}},
        {"other characters, each match shorter",
         QStringLiteral("-- é 😀 work\nset work to \"中文 work\"\nlog work\nset x to work & \"ü\"\n"), QStringLiteral("w"),
         {1, 2, 3}, {1, 2, 3}},
        {"CR LF line ends, a match between a CR and its LF",
         QStringLiteral("set a to 1\rwork\nset b to 2\r\nset c to work\r\nset d to work\r\n"), QString(), {2, 3, 4},
         {1, 2, 3}},
    };
    auto paragraphStarts = [](const QString& text) {
        std::vector<SInt32> starts{0};
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if ((c == QLatin1Char('\r') && !(i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')))
                || c == QLatin1Char('\n'))
                starts.push_back(SInt32(i + 1));
        }
        return starts;
    };
    auto expectText = [&](const QString& expected, const std::vector<SInt32>& breakpoints) {
        EXPECT_EQ(textView->string(), expected);
        EXPECT_EQ(model->sourceString(), expected);
        const std::vector<SInt32> starts = paragraphStarts(expected);
        ASSERT_EQ(model->paragraphCount(), SInt32(starts.size()));
        for (SInt32 line = 0; line < SInt32(starts.size()); ++line) {
            EXPECT_EQ(model->paragraphToOffset(line), starts[std::size_t(line)]) << "line " << line;
            EXPECT_EQ(textView->SendScintilla(B::SCI_INDEXPOSITIONFROMLINE, long(line), long(B::SC_LINECHARACTERINDEX_UTF16)),
                      starts[std::size_t(line)])
                << "line " << line;
        }
        std::vector<SInt32> lines;
        for (const auto& bp : model->breakpointSet())
            lines.push_back(bp.paragraph);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, breakpoints);
    };

    QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();
    std::vector<std::pair<QString, QString>> copies;  // a copy of the text, and what it must hold
    auto keepCopy = [&] {
        const QString copy = textView->string();
        copies.emplace_back(copy, QString(copy.constData(), copy.size()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString replaced = QString(c.text).replace(QStringLiteral("work"), c.replacement);
        model->setString(c.text);
        for (SInt32 line : c.breakpoints) {
            model->setParagraphBP(line, kParagraphBP);
            ASSERT_EQ(model->paragraphBP(line), kParagraphBP) << "line " << line;
        }
        textView->setSelectedRange({0, 0});
        QCoreApplication::processEvents();
        keepCopy();

        engine->saveFindString(QStringLiteral("work"));
        engine->setReplaceString(c.replacement);
        quint64 generation = model->textGeneration();
        engine->doReplaceAll(nullptr);
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("replaced");
            expectText(replaced, c.breakpointsAfter);
            EXPECT_NE(model->textGeneration(), generation);
        }
        keepCopy();

        generation = model->textGeneration();
        textView->undo();
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("undone");
            expectText(c.text, c.breakpoints);
            EXPECT_NE(model->textGeneration(), generation);
        }
        keepCopy();

        textView->redo();
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("redone");
            expectText(replaced, c.breakpointsAfter);
        }
        keepCopy();
        model->clearAllBreakpoints();
    }

    // The next model's replacements and their undo.
    TLOSAScriptModel next;
    TLOSAScriptTextView nextView(&next);
    next.setString(ascii);
    std::vector<TLOSAScriptModel::Replacement> replacements;
    for (qsizetype at = ascii.indexOf(QStringLiteral("work")); at >= 0; at = ascii.indexOf(QStringLiteral("work"), at + 1))
        replacements.push_back({NSRange{at, 4}, QStringLiteral("job")});
    next.replaceRangesInOneEdit(replacements);
    EXPECT_EQ(next.sourceString(), QString(ascii).replace(QStringLiteral("work"), QStringLiteral("job")));
    nextView.undo();
    EXPECT_EQ(next.sourceString(), ascii);

    for (const auto& [copy, expected] : copies)
        EXPECT_EQ(copy, expected);
}

// Replace All in one of two split panes: both show the one changed text with the same styles
// and breakpoint, each keeps its own selection, first line and horizontal scroll, and the
// step is undone from the other pane and redone from the first; the same when the other
// pane wraps its lines.
TEST_F(FindInScriptTest, ReplaceAllInOneSplitPaneLeavesTheOtherPaneItsOwnView)
{
    using B = QsciScintillaBase;
    QString text;
    for (int line = 0; line < 200; ++line)
        text += line % 7 == 3 ? QStringLiteral("on work%1(x) -- a long line to scroll sideways past the "
                                               "right edge of a narrow pane, and further still\n").arg(line)
                              : QStringLiteral("log %1\n").arg(line);
    QString replaced = text;
    replaced.replace(QRegularExpression(QStringLiteral("\\bwork(\\d+)\\b")), QStringLiteral("task\\1!"));
    AttributedString styled(text);
    for (qsizetype at = text.indexOf(QStringLiteral("log")); at >= 0; at = text.indexOf(QStringLiteral("log"), at + 1))
        styled.addAttribute(QString::fromLatin1(PellamTokenAttributeName), 3, at, 3);

    QVXSplitEditorScrollView* pane = nullptr;
    for (QWidget* widget = textView; widget && !pane; widget = widget->parentWidget())
        pane = qobject_cast<QVXSplitEditorScrollView*>(widget);
    ASSERT_NE(pane, nullptr);
    pane->splitHorizontally();
    ASSERT_EQ(view->textViews().size(), 2);
    TLOSAScriptTextView* first = view->textViews().value(0);
    TLOSAScriptTextView* second = view->textViews().value(1);
    ASSERT_NE(first, second);
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("PrefFindRegEx"), true);
    QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();

    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "the other pane wraps" : "no pane wraps");
        model->setAttributedString(styled);
        model->setParagraphBP(101, kParagraphBP);
        second->setWrapLines(wrap);
        QCoreApplication::processEvents();

        // The second pane: a selection over "log 151" on line 151, its first line 140, scrolled
        // sideways.
        const qsizetype selected = text.indexOf(QStringLiteral("log 151\n"));
        ASSERT_GT(selected, 0);
        second->setSelectedRange({selected, 7});
        second->SendScintilla(B::SCI_SETFIRSTVISIBLELINE, second->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, 140L));
        second->SendScintilla(B::SCI_SETXOFFSET, wrap ? 0L : 40L);
        auto firstLine = [](TLOSAScriptTextView* textPane) {
            return textPane->SendScintilla(B::SCI_DOCLINEFROMVISIBLE,
                                           textPane->SendScintilla(B::SCI_GETFIRSTVISIBLELINE));
        };
        first->SendScintilla(B::SCI_SETFIRSTVISIBLELINE, 5L);
        first->setSelectedRange({0, 0});
        window->makeFirstResponder(first);
        QCoreApplication::processEvents();

        ASSERT_EQ(engine->findTarget(), first);
        engine->saveFindString(QStringLiteral("\\bwork(\\d+)\\b"));
        engine->setReplaceString(QStringLiteral("task$1!"));
        engine->doReplaceAll(nullptr);
        QCoreApplication::processEvents();

        auto expectShared = [&](const QString& expected) {
            EXPECT_EQ(model->sourceString(), expected);
            for (TLOSAScriptTextView* textPane : {first, second}) {
                EXPECT_EQ(textPane->string(), expected);
                EXPECT_EQ(textPane->SendScintillaPtrResult(B::SCI_GETDOCPOINTER),
                          first->SendScintillaPtrResult(B::SCI_GETDOCPOINTER));
                const qsizetype log = expected.indexOf(QStringLiteral("log 151\n"));
                EXPECT_EQ(textPane->SendScintilla(B::SCI_GETSTYLEAT, textPane->positionFromOffset(log)), 3);
                const qsizetype on = expected.indexOf(QStringLiteral("on "), log);
                EXPECT_EQ(textPane->SendScintilla(B::SCI_GETSTYLEAT, textPane->positionFromOffset(on)), 0);
            }
            EXPECT_EQ(model->paragraphBP(101), kParagraphBP);
            EXPECT_EQ(model->breakpointSet().size(), 1u);
        };
        // The last replacement, "task199!".
        const TextRange lastReplacement{replaced.lastIndexOf(QStringLiteral("task")), 8};
        {
            SCOPED_TRACE("replaced");
            expectShared(replaced);
            EXPECT_EQ(first->selectedRange(), lastReplacement);
            EXPECT_EQ(second->selectedRange(), (TextRange{replaced.indexOf(QStringLiteral("log 151\n")), 7}));
            EXPECT_EQ(firstLine(second), 140);
            EXPECT_EQ(second->SendScintilla(B::SCI_GETXOFFSET), wrap ? 0 : 40);
            EXPECT_EQ(second->wrapLines(), wrap);
        }

        // Undone from the second pane: its caret goes where the undo ends; the first pane's
        // selection of the last replacement, now taken back, closes where it stood.
        window->makeFirstResponder(second);
        second->undo();
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("undone");
            expectShared(text);
            EXPECT_EQ(second->selectedRange(), (TextRange{text.indexOf(QStringLiteral("work")) + 5, 0}));
            EXPECT_EQ(first->selectedRange(), (TextRange{text.lastIndexOf(QStringLiteral("work")), 0}));
        }

        first->redo();
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("redone");
            expectShared(replaced);
            EXPECT_EQ(first->selectedRange(), (TextRange{lastReplacement.end(), 0}));
        }
    }
}

TEST_F(FindInScriptTest, ShiftRightOverScriptLinesIsOneUndoStep)
{
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("kPrefEditorExpandTabs"), false);
    SetMarked(*textView, "⟦set x to 1\nset y to 2⟧\n");
    textView->doShiftRight();
    EXPECT_EQ(textView->string(), QStringLiteral("\tset x to 1\n\tset y to 2\n"));
    textView->undo();
    EXPECT_EQ(textView->string(), QStringLiteral("set x to 1\nset y to 2\n"));
}

}  // namespace
