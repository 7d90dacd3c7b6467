// The script model as panes edit its one document: offsets in UTF-16 units whatever the
// characters, one edit for a replacement, and breakpoints, coverage hits, the current line
// and the error range following the text.

#include "ScriptModelTestSupport.h"

#include "AppKit/Exceptions.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace scriptmodeltest;

namespace {

// Checks the script model by making one edit, through a pane or the model itself, and comparing
// the outcome with a plain QString or with expected line numbers. A test builds the model,
// attaches panes where it needs them, sets the text and then the breakpoints, hits or error that
// the edit should move. The recorder is created after that setup, so it counts only the
// notifications of the edits under test. The error range is the exception to immediate results: it
// moves when the change is completed by textDidChange or by the event loop. The delegate class
// here just logs the breakpoint calls it receives.
class Delegate : public TLOSAScriptModelDelegate {
public:
    void scriptModelDidSetBreakpoint(TLOSAScriptModel*, SInt32 paragraph) override { set.push_back(paragraph); }
    void scriptModelWillClearBreakpoint(TLOSAScriptModel*, SInt32 paragraph) override { cleared.push_back(paragraph); }
    void scriptModelWillClearAllBreakpoints(TLOSAScriptModel*) override { ++clearedAll; }
    // Lines are kept in call order with repeats, so a test can check how often the delegate was
    // told as well as which lines it was told about.
    std::vector<SInt32> set, cleared;
    int clearedAll = 0;
};

// "é中😀 ¬" CR LF "set x" U+2029 "beep" CR "end": lines start at 0, 8, 14 and 19.
const QString kMixed = QStringLiteral("é中😀 ¬\r\nset x") + QChar(0x2029) + QStringLiteral("beep\rend");

// One row of the edit table. The location and length count UTF-16 units of kMixed before the edit,
// so the emoji takes two units, 2 and 3, and the CR LF takes 6 and 7.
struct EditCase {
    const char* name;
    long location, length;
    QString replacement;
    std::vector<SInt32> breakpoints;  // after the edit; before it: lines 2 and 3
    std::vector<SInt32> cleared;      // breakpoints the delegate heard cleared
    bool byModel = false;             // a pane's caret never stands between CR and LF
};

}  // namespace

// Every row runs on a fresh model and pane. The same replacement is made on a QString, whose
// offsets are UTF-16 units by definition, and the model, the pane and the notification must all
// agree with it.
TEST(ScriptModelEdits, OffsetsParagraphsAndBreakpointsAgreeWithQString)
{
    const std::vector<EditCase> cases = {
        {"lines inserted at a line start", 14, 0, QStringLiteral("😀\n"), {3, 4}, {}},
        {"a break replaced by itself", 13, 1, QString(QChar(0x2029)), {2, 3}, {}},
        {"a break typed over the line break before a breakpoint line", 18, 1, QStringLiteral("\n"), {2, 3}, {}},
        {"CR LF deleted", 6, 2, QString(), {1, 2}, {}},
        {"a character put between CR and LF", 7, 0, QStringLiteral("x"), {3, 4}, {}, true},
        {"LF after a lone CR makes one break", 19, 0, QStringLiteral("\n"), {2, 3}, {}},
        {"CJK replaced by lines", 1, 1, QStringLiteral("文字\r\n"), {3, 4}, {}},
        {"a deletion from one breakpoint line into the next", 16, 4, QString(), {2}, {}},
        {"a breakpoint's whole line deleted", 14, 5, QString(), {2}, {2}},
        {"the surrogate pair replaced", 2, 2, QStringLiteral("¬\r"), {3, 4}, {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLOSAScriptModel model;
        Pane pane(model);
        model.setString(kMixed);
        Delegate delegate;
        model.setDelegate(&delegate);
        // Two different kinds of breakpoint are used, so the rows cover a plain and a temporary
        // one moving together.
        model.setParagraphBP(2, kParagraphBP);
        model.setParagraphBP(3, kParagraphTempBP);
        Recorder recorder(model);

        if (c.byModel)
            model.replaceCharacters(NSRange{c.location, c.length}, c.replacement);
        else
            pane.Replace(c.location, c.length, c.replacement);
        QString expected = kMixed;
        expected.replace(c.location, c.length, c.replacement);

        EXPECT_EQ(model.sourceString(), expected);
        // The model and the pane must count the same units. A count in bytes or in whole
        // characters would differ here, since the text holds characters outside ASCII and a
        // surrogate pair.
        EXPECT_EQ(model.length(), pane.view().length());
        EXPECT_EQ(ModelStarts(model), ParagraphStarts(expected));
        // The pane breaks its lines where the model does, at U+2029 too.
        EXPECT_EQ(pane.LineStarts(), ParagraphStarts(expected));
        EXPECT_EQ(BreakpointLines(model), c.breakpoints);
        EXPECT_EQ(delegate.cleared, c.cleared);
        const auto edits = recorder.UserInfos(TLOSAScriptModelDidEditSource);
        // The check stops the test on failure because the lines below index the first entry, and a
        // replacement sent as a deletion plus an insertion would give two entries.
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits[0].value("start").toInt(), c.location);
        EXPECT_EQ(edits[0].value("inserted").toInt(), c.replacement.size());
        EXPECT_EQ(edits[0].value("deleted").toInt(), c.length);
        // The caret a pane leaves after the edit stands where QString puts the end of it.
        if (!c.byModel) {
            EXPECT_EQ(pane.view().selectedRange().location, c.location + c.replacement.size());
        }
        // Later edits still land where QString puts them.
        pane.Replace(expected.size() - 1, 0, QStringLiteral("é"));
        expected.insert(expected.size() - 1, QStringLiteral("é"));
        EXPECT_EQ(model.sourceString(), expected);
        EXPECT_EQ(model.length(), pane.view().length());
        // The delegate is declared after the model and is therefore destroyed before it. Detaching
        // it keeps the model from holding a pointer to a dead object.
        model.setDelegate(nullptr);
    }
}

TEST(ScriptModelEdits, TypingOverASelectionIsOneEdit)
{
    TLOSAScriptModel model;
    Pane pane(model);
    pane.view().show();
    model.setString(kMixed);
    model.setParagraphBP(2, kParagraphBP);
    model.setParagraphBP(3, kParagraphBP);
    model.setCurrentParagraph(2, 1);
    Recorder recorder(model);

    // Return replaces the selected separator at 13, so the line count stays the same and "beep"
    // still starts at 14. The letter then goes in at 14 and leaves the caret at 15.
    pane.view().setSelectedRange({13, 1});  // the paragraph separator before "beep"
    QTest::keyClick(&pane.view(), Qt::Key_Return);
    QTest::keyClick(&pane.view(), Qt::Key_A);

    const QString expected = QStringLiteral("é中😀 ¬\r\nset x\nabeep\rend");
    EXPECT_EQ(model.sourceString(), expected);
    EXPECT_EQ(ModelStarts(model), ParagraphStarts(expected));
    EXPECT_EQ(BreakpointLines(model), (std::vector<SInt32>{2, 3}));
    EXPECT_EQ(model.currentParagraph(), 2);
    // Two key presses give two edits: Return over the selection counts once although it both
    // deletes and inserts.
    EXPECT_EQ(recorder.Count(TLOSAScriptModelDidEditSource), 2);
    EXPECT_EQ(pane.view().selectedRange().location, 15);
    EXPECT_EQ(pane.LineStarts(), ParagraphStarts(expected));

    // A paragraph separator typed in a pane starts a line of the pane and a paragraph.
    pane.view().setSelectedRange({15, 0});
    // No Qt key stands for U+2029, so the event carries the character as its text with an unknown
    // key code.
    QKeyEvent separator(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x2029)));
    QApplication::sendEvent(&pane.view(), &separator);
    QTest::keyClick(&pane.view(), Qt::Key_B);
    const QString typed = QStringLiteral("é中😀 ¬\r\nset x\na") + QChar(0x2029) + QStringLiteral("bbeep\rend");
    EXPECT_EQ(model.sourceString(), typed);
    EXPECT_EQ(pane.LineStarts(), ParagraphStarts(typed));
    const long caret = pane.view().selectedRange().location;
    EXPECT_EQ(caret, 17);
    // Scintilla positions count bytes while the caret is in UTF-16 units, so the caret is
    // converted before the pane is asked for its line. Both sides must then name the same line.
    EXPECT_EQ(model.offsetToParagraph(SInt32(caret)),
              pane.view().SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pane.view().positionFromOffset(caret)));
    EXPECT_EQ(BreakpointLines(model), (std::vector<SInt32>{2, 4}));
}

TEST(ScriptModelEdits, EditsFromEveryPaneAndTheModelArriveOnce)
{
    TLOSAScriptModel model;
    Pane first(model), second(model);
    model.setString(QStringLiteral("one\ntwo\n"));
    Recorder recorder(model);
    first.Replace(0, 0, QStringLiteral("a"));
    // Offset 5 is the start of "two" only because the "a" from the first pane is already in the
    // shared document; in the original text that line starts at 4.
    second.Replace(5, 0, QStringLiteral("b"));
    model.replaceCharacters(NSRange{0, 1}, QStringLiteral("xy"));
    EXPECT_EQ(model.sourceString(), QStringLiteral("xyone\nbtwo\n"));
    // Three edits give three notifications. With two panes attached, one notification per pane
    // would give more.
    EXPECT_EQ(recorder.Count(TLOSAScriptModelDidEditSource), 3);
    EXPECT_EQ(first.view().text(), second.view().text());
    // Undo in a pane goes through the model too.
    second.view().undo();
    EXPECT_EQ(model.sourceString(), second.view().text());
}

TEST(ScriptModelEdits, AttributeChangesAnnounceAnEditButChangeNoText)
{
    TLOSAScriptModel model;
    Pane pane(model);
    model.setString(QStringLiteral("beep\n"));
    model.setCompiled(true);
    Recorder recorder(model);
    // Styling starts at position 0 and gives four bytes, the word "beep", style 5. This changes
    // how the text is marked but not the text.
    pane.view().SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0L, 0L);
    pane.view().SendScintilla(QsciScintillaBase::SCI_SETSTYLING, 4L, 5L);
    // A change of style announces that an edit is coming but not that one was made, so code that
    // pairs the two notifications cannot count on the second. The compiled flag survives as well.
    EXPECT_GE(recorder.Count(TLOSAScriptModelWillEditSource), 1);
    EXPECT_EQ(recorder.Count(TLOSAScriptModelDidEditSource), 0);
    EXPECT_TRUE(model.isCompiled());
    EXPECT_EQ(model.tokenStyleAt(1), 5);
    // The contrast to the styling above: a single inserted letter does clear the compiled flag.
    pane.Replace(0, 0, QStringLiteral("x"));
    EXPECT_FALSE(model.isCompiled());
}

TEST(ScriptModelEdits, CoverageHitsFollowTheirLines)
{
    const QString text = QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n");
    struct Case {
        const char* name;
        long location, length;
        QString replacement;
        std::vector<SInt32> hitLines;  // before: line 2 has 5 hits
        SInt32 hitsOfFirst;
    };
    const std::vector<Case> cases = {
        {"Return at the start of the line", 6, 0, QStringLiteral("\n"), {3}, 5},
        {"Return in the middle of the line", 7, 0, QStringLiteral("\n"), {2}, 5},
        {"a letter at the start of the line", 6, 0, QStringLiteral("x"), {2}, 5},
        {"three lines pasted at its start", 6, 0, QStringLiteral("a\nb\nc\n"), {5}, 5},
        {"the line before deleted", 3, 3, QString(), {1}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLOSAScriptModel model;
        Pane pane(model);
        model.setString(text);
        model.incrementParagraphHits(2, 5);
        pane.Replace(c.location, c.length, c.replacement);
        std::vector<SInt32> hits(model.hitsSet().begin(), model.hitsSet().end());
        // Comparing the whole list also proves that the old line number is no longer listed.
        EXPECT_EQ(hits, c.hitLines);
        EXPECT_EQ(model.paragraphData(c.hitLines[0])->hits, c.hitsOfFirst);
    }
}

TEST(ScriptModelEdits, JoiningLinesKeepsTheLastLinesHitsAndTheFirstLinesOwnData)
{
    TLOSAScriptModel model;
    Pane pane(model);
    model.setString(QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n"));
    model.incrementParagraphHits(3, 1);
    model.incrementParagraphHits(4, 2);
    model.incrementParagraphHits(5, 7);
    model.incrementParagraphHits(7, 9);
    model.incrementParagraphCalled(3);
    LineInfo info;
    info.kind = kLineKindStatement;
    model.setParagraphLineInfo(info, 3);
    // A count of 0 lists nothing.
    model.incrementParagraphHits(6, 0);

    pane.Replace(10, 6, QString());  // from inside line 3 to inside line 5
    EXPECT_EQ(model.sourceString(), QStringLiteral("l0\nl1\nl2\nl5\nl6\nl7\n"));
    std::vector<SInt32> hits(model.hitsSet().begin(), model.hitsSet().end());
    EXPECT_EQ(hits, (std::vector<SInt32>{3, 5}));
    EXPECT_EQ(model.paragraphData(3)->hits, 7);
    EXPECT_EQ(model.paragraphData(3)->called, 1);
    EXPECT_EQ(model.paragraphLineInfo(3)->kind, kLineKindStatement);
    EXPECT_EQ(model.paragraphData(5)->hits, 9);
}

TEST(ScriptModelEdits, TheCurrentLineFollowsItsText)
{
    struct Case {
        const char* name;
        SInt32 current;
        long location, length;
        QString replacement;
        SInt32 after;
    };
    const std::vector<Case> cases = {
        {"a break typed at its start", 2, 6, 0, QStringLiteral("\n"), 3},
        {"typing inside it", 2, 7, 0, QStringLiteral("x\n"), 2},
        {"its whole line deleted", 2, 6, 3, QString(), -1},
        {"a deletion ending inside it", 2, 4, 3, QString(), 1},
        {"line 0 never moves", 0, 0, 0, QStringLiteral("\n\n"), 0},
        {"typing on the empty last line", 4, 12, 0, QStringLiteral("x"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLOSAScriptModel model;
        Pane pane(model);
        model.setString(QStringLiteral("l0\nl1\nl2\nl3\n"));
        model.setCurrentParagraph(c.current, 1);
        pane.Replace(c.location, c.length, c.replacement);
        EXPECT_EQ(model.currentParagraph(), c.after);
        // Losing the current line also resets its state to 0, so a state of 1 is never left behind
        // without a line.
        EXPECT_EQ(model.currentParagraphState(), c.after < 0 ? 0 : 1);
    }
}

TEST(ScriptModelEdits, CurrentLineNotifications)
{
    TLOSAScriptModel model;
    model.setString(QStringLiteral("a\nb\n"));
    Recorder recorder(model);
    model.setCurrentParagraph(1, 2);
    // Setting the same line and state again must post nothing, which is why one notification is
    // expected below. Its old line of -1 means there was none before.
    model.setCurrentParagraph(1, 2);
    const auto posted = recorder.UserInfos(TLOSAScriptModelCurrentParaDidChange);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value("oldCurrPara").toInt(), -1);
    model.clearCurrentParagraphHightlight();
    model.clearCurrentParagraphHightlight();
    EXPECT_FALSE(model.showCurrentParagraphHighlight());
    // One more than before the clearing: the second clear finds no highlight left to remove and
    // stays silent.
    EXPECT_EQ(recorder.Count(TLOSAScriptModelCurrentParaDidChange), 2);
}

TEST(ScriptModelEdits, TheErrorRangeFollowsEditsOnceTheChangeIsComplete)
{
    struct Case {
        const char* name;
        long location, length;
        QString replacement;
        NSRange after;  // before: (7, 2) in line 2
    };
    // The range marks "bc". Three units inserted before it move it to 10, and two deleted move it
    // to 5. Deleting 5 to 10 swallows it, leaving an empty range where the deletion began. An edit
    // at 8, past its start, changes neither start nor length, even though the text under it grew.
    const std::vector<Case> cases = {
        {"text inserted before it", 0, 0, QStringLiteral("xx\n"), {10, 2}},
        {"text deleted before it", 1, 2, QString(), {5, 2}},
        {"a deletion that covers it", 5, 6, QString(), {5, 0}},
        {"an edit after its start", 8, 1, QStringLiteral("zzz"), {7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLOSAScriptModel model;
        Pane pane(model);
        model.setString(QStringLiteral("l0\nl1\nabcdef\nl3\n"));
        auto error = std::make_shared<TLOSAScriptError>(&model, NSRange{7, 2}, AttributedString("bad"), true);
        model.setLastError(error);
        // Setting the error is enough to make its line current and mark it with the error state;
        // the test makes no call of its own for that.
        EXPECT_EQ(model.currentParagraph(), 2);
        EXPECT_EQ(model.paragraphState(2), kParagraphStateError);
        pane.Replace(c.location, c.length, c.replacement);
        // Right after the edit the range still has its old numbers. Code that reads it between the
        // edit and textDidChange gets offsets of the text before the edit.
        EXPECT_EQ(error->errorRange(), (NSRange{7, 2}));
        model.textDidChange();
        EXPECT_EQ(error->errorRange(), c.after);
        EXPECT_EQ(model.paragraphState(model.offsetToParagraph(SInt32(c.after.location))), kParagraphStateError);
    }
}

TEST(ScriptModelEdits, TwoEditsBeforeTheViewReportsMoveTheErrorTwice)
{
    TLOSAScriptModel model;
    Pane pane(model);
    model.setString(QStringLiteral("l0\nl1\nabcdef\n"));
    auto error = std::make_shared<TLOSAScriptError>(&model, NSRange{7, 2}, AttributedString("bad"), true);
    model.setLastError(error);
    pane.Replace(0, 0, QStringLiteral("x"));
    pane.Replace(0, 0, QStringLiteral("y"));
    // Both edits wait for this one call, so the shifts must add up, 7 + 1 + 1 = 9. Keeping only
    // the latest edit would give 8.
    model.textDidChange();
    EXPECT_EQ(error->errorRange(), (NSRange{9, 2}));
}

TEST(ScriptModelEdits, ARegisteredViewCompletesTheChangeWhenTheEventLoopTurns)
{
    TLOSAScriptModel model;
    Pane pane(model);
    // With the view registered, the test never calls textDidChange itself; turning the event loop
    // once completes the change.
    model.addModelView(&pane.view());
    model.setString(QStringLiteral("l0\nabcdef\n"));
    auto error = std::make_shared<TLOSAScriptError>(&model, NSRange{4, 2}, AttributedString("bad"), false);
    model.setLastError(error);
    pane.Replace(0, 0, QStringLiteral("\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(error->errorRange(), (NSRange{5, 2}));
    EXPECT_EQ(model.currentParagraph(), 2);
    // Registration is strict both ways: adding a view that is already registered throws, and so
    // does removing one that no longer is.
    EXPECT_THROW(model.addModelView(&pane.view()), AppKit::Exception);
    model.removeModelView(&pane.view());
    EXPECT_THROW(model.removeModelView(&pane.view()), AppKit::Exception);
}

TEST(ScriptModelEdits, BreakpointOperationsTellTheDelegate)
{
    TLOSAScriptModel model;
    model.setString(QStringLiteral("a\nb\nc\n"));
    Delegate delegate;
    model.setDelegate(&delegate);
    Recorder recorder(model);
    model.setParagraphBP(1, kParagraphBP);
    model.setParagraphBP(1, kParagraphBP);       // the same: no change, still told
    model.setParagraphBP(1, kParagraphTempBP);   // the kind changes
    model.setParagraphBP(2, kParagraphNoBP);     // nothing there: nobody told
    EXPECT_EQ(delegate.set, (std::vector<SInt32>{1, 1, 1}));
    EXPECT_TRUE(delegate.cleared.empty());
    EXPECT_EQ(model.paragraphBP(1), kParagraphTempBP);
    // The two counts differ on purpose. The delegate hears all three settings, but only the first
    // and the change of kind alter the line, so the repeated setting posts no notification.
    EXPECT_EQ(recorder.Count(TLOSAScriptModelParaInfoDidChange), 2);
    model.setParagraphBP(1, kParagraphNoBP);
    EXPECT_EQ(delegate.cleared, (std::vector<SInt32>{1}));
    model.setParagraphBP(0, kParagraphBP);
    model.clearAllBreakpoints();
    model.clearAllBreakpoints();
    // The second clearing finds no breakpoints and does not tell the delegate again.
    EXPECT_EQ(delegate.clearedAll, 1);
    EXPECT_FALSE(model.hasSetBreakpoints());
    model.setDelegate(nullptr);
}

TEST(ScriptModelEdits, ReplacingTheTextKeepsBreakpointsOnLinesThatCanHoldThem)
{
    TLOSAScriptModel model;
    model.setString(QStringLiteral("set x to 1\nbeep\n-- note\nbeep 2\n"));
    LineInfo statement;
    statement.kind = kLineKindStatement;
    model.setParagraphBP(1, kParagraphBP);
    model.setParagraphBP(3, kParagraphTempBP);
    model.setCurrentParagraph(3, 1);
    // The new text moves "beep" down a line and puts a comment where "beep 2" was.
    model.setString(QStringLiteral("set x to 1\n\nbeep\n-- gone\n"));
    // Nothing can hold a breakpoint without line information: both are dropped.
    EXPECT_FALSE(model.hasSetBreakpoints());
    EXPECT_EQ(model.currentParagraph(), -1);

    model.setParagraphLineInfo(statement, 1);
    model.setParagraphBP(1, kParagraphBP);
    // The breakpoints are saved before the next setString, which replaces the text they refer to.
    const QVariantList saved = model.saveBreakpoints();
    model.setString(QStringLiteral("set x to 1\n\nBEEP\n"));
    // Every line is made a statement, so each could hold a breakpoint and the line chosen depends
    // on the saved entry alone.
    for (SInt32 p = 0; p < model.paragraphCount(); ++p)
        model.setParagraphLineInfo(statement, p);
    model.restoreBreakpoints(saved);
    // The breakpoint's empty line is found again on line 1.
    EXPECT_EQ(BreakpointLines(model), (std::vector<SInt32>{1}));
    // Entries of the wrong form are skipped.
    model.restoreBreakpoints({QVariant(3), QVariantMap{{"range", "x"}}});
    EXPECT_FALSE(model.hasSetBreakpoints());
}

TEST(ScriptModelEdits, StatementsContinuedOverLines)
{
    TLOSAScriptModel model;
    const QString text = QStringLiteral("set x to ¬\n  1 + ¬ \t\r\n  2\nbeep\n");
    model.setString(text);
    // The lines start at 0, 11, 22 and 26. The first two end in the continuation sign, and the
    // space and tab after the second sign do not stop it from continuing, so the statement runs to
    // 26, including its last break.
    const NSRange statement{0, 26};
    for (SInt32 p : {0, 1, 2}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(model.statementRangeAtParagraph(p, true), statement);
        EXPECT_EQ(model.offsetToStatement(model.paragraphToOffset(p) + 1), 0);
    }
    EXPECT_EQ(model.statementRangeAtParagraph(0, false), statement);
    // With false the range starts at the line asked for and only runs forward, 26 - 11 = 15 units;
    // with true, as above, it first goes back to the line where the statement begins.
    EXPECT_EQ(model.statementRangeAtParagraph(1, false), (NSRange{11, 15}));
    EXPECT_EQ(model.statementRangeAtParagraph(3, true), (NSRange{26, 5}));
    EXPECT_EQ(model.offsetToStatement(28), 3);

    // A token of style 5 that runs over a line break continues the statement too.
    TLOSAScriptModel styled;
    AttributedString source;
    source.append(QStringLiteral("set s to "), {{PellamTokenAttributeName, 1}});
    source.append(QStringLiteral("\"a\nb\""), {{PellamTokenAttributeName, 5}});
    source.append(QStringLiteral("\nbeep"), {{PellamTokenAttributeName, 2}});
    styled.setAttributedString(source);
    // The text before the string takes 9 units, the string 5, and the break after it 1, making 15.
    // That last break has style 2, so the statement ends there, while the break inside the string
    // has style 5 and does not end it.
    EXPECT_EQ(styled.statementRangeAtParagraph(0, false), (NSRange{0, 15}));
    EXPECT_EQ(styled.statementRangeAtParagraph(1, true), (NSRange{0, 15}));
}

TEST(ScriptModelEdits, TabsAndTypingAttributes)
{
    TLOSAScriptModel model;
    // Zero and negative widths fall back to 4 spaces, and the indent width below treats 0 the same
    // way.
    model.setTabSpaces(0);
    EXPECT_EQ(model.tabSpaces(), 4);
    model.setTabSpaces(-3);
    EXPECT_EQ(model.tabSpaces(), 4);
    model.setTabSpaces(2);
    Pane pane(model);
    EXPECT_EQ(pane.view().tabWidth(), 2);
    EXPECT_DOUBLE_EQ(model.indentWidthFromSpaces(0), model.indentWidthFromSpaces(4));
    EXPECT_DOUBLE_EQ(model.tabWidth(), std::trunc(model.indentWidthFromSpaces(2)));
    // The preference takes effect at once.
    Foundation::UserDefaults::standardUserDefaults().setInteger(QStringLiteral("PrefEditorTabSpaces"), 3);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        kPrefTabSpacesChanged, &Foundation::UserDefaults::standardUserDefaults());
    EXPECT_EQ(pane.view().tabWidth(), 3);
    const QFontMetricsF metrics(TLOSAScriptModel::typingFont());
    // A narrow and a wide letter with the same advance show that the typing font has a fixed
    // pitch, without naming a font.
    EXPECT_EQ(metrics.horizontalAdvance(QChar(u'i')), metrics.horizontalAdvance(QChar(u'M')));
}

TEST(ScriptModelEdits, ScriptTextOfAnyKindIsKept)
{
    const QString longLine(1 << 20, QChar(u'x'));
    // The NUL characters are appended one by one, since a string ending at the first NUL would
    // lose the rest. The long lines have 1,048,576 units each, and the last text is empty.
    const std::vector<QString> texts = {
        QString(QChar(0)) + QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("one\rtwo\rthree\r"),
        QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x0085) + QStringLiteral("c\n"),
        longLine + QStringLiteral("\n") + longLine,
        QString(),
    };
    for (const QString& text : texts) {
        TLOSAScriptModel model;
        Pane pane(model);
        model.setString(text);
        EXPECT_EQ(model.sourceString(), text);
        EXPECT_EQ(ModelStarts(model), ParagraphStarts(text));
        pane.Replace(model.length(), 0, QStringLiteral("\n"));
        // The added newline does not always add a line: after "three\r" it joins the CR, so the
        // count stays 4.
        EXPECT_EQ(model.paragraphCount(), SInt32(ParagraphStarts(text + u'\n').size()));
    }
    // A lone surrogate cannot be stored; it becomes U+FFFD and the offsets still agree.
    TLOSAScriptModel model;
    Pane pane(model);
    model.setString(QString(QChar(0xD800)) + QStringLiteral("\nx"));
    // The replacement character is one UTF-16 unit, just like the lone surrogate, so the length
    // stays 3 and the "x" is still at 2.
    EXPECT_EQ(model.sourceString(), QString(QChar(0xFFFD)) + QStringLiteral("\nx"));
    EXPECT_EQ(model.length(), pane.view().length());
}

// Replacing the whole text lets the document's UTF-16 line index go and builds it afresh
// afterwards: the deletion is still one edit of the old length, and every conversion after
// it, the model's and a pane's, counts the new text's units.
TEST(ScriptModelEdits, ReplacingTheWholeTextKeepsOffsetsRight)
{
    TLOSAScriptModel model;
    Pane pane(model);
    model.setString(kMixed);
    Recorder recorder(model);
    QString expected = QStringLiteral("😀😀\r\n中\rx") + QChar(0x2029) + QStringLiteral("é\n\nend");
    model.setString(expected);

    const auto edits = recorder.UserInfos(TLOSAScriptModelDidEditSource);
    // The old text has 22 units and the new one 16, and both lengths must arrive in a single
    // notification starting at 0.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].value("start").toInt(), 0);
    EXPECT_EQ(edits[0].value("inserted").toInt(), expected.size());
    EXPECT_EQ(edits[0].value("deleted").toInt(), kMixed.size());
    EXPECT_EQ(model.sourceString(), expected);
    EXPECT_EQ(ModelStarts(model), ParagraphStarts(expected));
    EXPECT_EQ(pane.LineStarts(), ParagraphStarts(expected));
    EXPECT_EQ(pane.view().length(), expected.size());

    // Between CR and LF (only the model reaches there), after a surrogate pair, on the last line.
    model.replaceCharacters(NSRange{5, 0}, QStringLiteral("y"));
    // The expected text is changed after each edit, because the next offset counts in the text as
    // already edited.
    expected.insert(5, QStringLiteral("y"));
    pane.Replace(2, 0, QStringLiteral("¬"));
    expected.insert(2, QStringLiteral("¬"));
    pane.Replace(expected.size() - 1, 1, QStringLiteral("😀"));
    expected.replace(expected.size() - 1, 1, QStringLiteral("😀"));
    EXPECT_EQ(model.sourceString(), expected);
    EXPECT_EQ(ModelStarts(model), ParagraphStarts(expected));
    EXPECT_EQ(pane.LineStarts(), ParagraphStarts(expected));

    // And back to nothing, and to text again.
    model.setString(QString());
    // The empty text is a step of its own: the next setString starts from a document with nothing
    // to delete and must still give the pane the right lines.
    EXPECT_EQ(model.length(), 0);
    model.setString(kMixed);
    EXPECT_EQ(pane.LineStarts(), ParagraphStarts(kMixed));
    EXPECT_EQ(pane.view().length(), kMixed.size());
}
