// Edits taken in one go (Replace All and its undo) against the same edits taken one at a
// time: the text, the lines, breakpoints, coverage hits, the current line and the error range
// must end the same, also when the document takes them as few edits of one undo step.

#include "ScriptModelTestSupport.h"

#include "ScriptEditor/TLOSAScriptError.h"

#include <Qsci/qsciscintillabase.h>

#include <gtest/gtest.h>

using namespace scriptmodeltest;

namespace {

struct Edit {
    long location, length;
    QString text;
};

struct State {
    QString text;
    std::vector<SInt32> starts;
    std::vector<SInt32> breakpoints;
    std::vector<SInt32> hitLines;
    std::vector<SInt32> hitCounts;
    SInt32 current;
    NSRange error;

    bool operator==(const State&) const = default;
};

// A model with its pane, breakpoints on lines 1, 2 and the last, hits on every line, the
// current line on line 2 and an error range.
struct Fixture {
    Fixture(const QString& text, NSRange error) : pane(model)
    {
        model.setString(text);
        const SInt32 last = model.paragraphCount() - 1;
        for (SInt32 line : {SInt32(1), SInt32(2), last})
            model.setParagraphBP(line, kParagraphBP);
        for (SInt32 line = 0; line <= last; ++line)
            model.incrementParagraphHits(line, line + 1);
        mError = std::make_shared<TLOSAScriptError>(&model, error, AttributedString("bad"), false);
        model.setLastError(mError);
        model.setCurrentParagraph(last, 1);
    }
    State state()
    {
        model.textDidChange();
        State s{model.sourceString(), ModelStarts(model), BreakpointLines(model), {}, {}, model.currentParagraph(),
                mError->errorRange()};
        s.hitLines = model.hitsSet();
        for (SInt32 line = 0; line < model.paragraphCount(); ++line)
            s.hitCounts.push_back(model.paragraphData(line)->hits);
        return s;
    }

    TLOSAScriptModel model;
    Pane pane;
    std::shared_ptr<TLOSAScriptError> mError;
};

void PrintTo(const State& s, std::ostream* out)
{
    *out << s.text.toStdString() << " bps";
    for (SInt32 b : s.breakpoints)
        *out << ' ' << b;
    *out << " current " << s.current << " error " << s.error.location << '+' << s.error.length;
}

TEST(ScriptModelBatch, EditsTakenInOneGoEndAsOneAtATime)
{
    struct Case {
        const char* name;
        QString text;
        NSRange error;
        std::vector<Edit> edits;  // in text order, offsets of the text before any of them
    };
    const std::vector<Case> cases = {
        {"a name renamed, at line starts, inside lines and as the whole last line",
         QStringLiteral("set x to 1\nx\nset y to x + x\nx"), {17, 1},
         {{4, 1, QStringLiteral("value")}, {11, 1, QStringLiteral("value")}, {17, 1, QStringLiteral("value")},
          {21, 1, QStringLiteral("value")}, {25, 1, QStringLiteral("value")}}},
        {"matches deleted, the last line emptied", QStringLiteral("ab\nab ab\nab"), {3, 2},
         {{0, 2, QString()}, {3, 2, QString()}, {6, 2, QString()}, {9, 2, QString()}}},
        {"the error range covered by a match", QStringLiteral("l0\nabcdef\nl2\n"), {4, 2},
         {{3, 4, QStringLiteral("Z")}, {10, 1, QStringLiteral("L")}}},
        {"other characters: CR LF, U+2029 and surrogates kept", QStringLiteral("é😀x\r\nx") + QChar(0x2029) + QStringLiteral("x😀"),
         {6, 1}, {{3, 1, QStringLiteral("yy")}, {6, 1, QStringLiteral("")}, {8, 1, QStringLiteral("中")}}},
        {"runs of ASCII and other characters between ranges on different lines",
         QStringLiteral("set naïve to \"中文 text 😀\"\nlog naïve -- comment é\r\nnaïve\n"), {30, 5},
         {{4, 5, QStringLiteral("simple")}, {30, 5, QStringLiteral("x\ny")}, {50, 5, QStringLiteral("ü")}}},
        {"matches across line breaks", QStringLiteral("a\nb\na\nb\nc"), {6, 1},
         {{0, 3, QStringLiteral("X")}, {4, 3, QStringLiteral("Y\nZ")}}},
        {"a match between CR and LF joins them", QStringLiteral("a\rQ\nb\rQ\nc"), {8, 1},
         {{2, 1, QString()}, {7, 1, QStringLiteral("q")}}},
        {"two ranges side by side between CR and LF, both emptied, join them", QStringLiteral("a\rQR\nb\nc"), {7, 1},
         {{2, 1, QString()}, {3, 1, QString()}}},
        {"ranges far apart and side by side, a CR LF parted and joined",
         QStringLiteral("ab\r\n") + QString(100, QLatin1Char('-')) + QStringLiteral("\nabab\n") + QString(100, QLatin1Char('='))
             + QStringLiteral("\nab"),
         {110, 4},
         {{2, 0, QStringLiteral("Q")}, {2, 2, QStringLiteral("\n\r")}, {105, 2, QStringLiteral("x\r")},
          {107, 2, QStringLiteral("\ny")}, {211, 2, QString()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture single(c.text, c.error);
        Fixture batch(c.text, c.error);
        const State before = single.state();
        ASSERT_EQ(batch.state(), before);

        for (auto e = c.edits.rbegin(); e != c.edits.rend(); ++e)
            single.pane.Replace(e->location, e->length, e->text);
        // One step of the document's undo, gathered by the model.
        batch.pane.view().SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
        batch.model.beginBatchEdit();
        for (auto e = c.edits.rbegin(); e != c.edits.rend(); ++e)
            batch.pane.Replace(e->location, e->length, e->text);
        batch.model.endBatchEdit();
        batch.pane.view().SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
        const State after = single.state();
        EXPECT_EQ(batch.state(), after);
        EXPECT_NE(after.text, before.text);

        // The undo: each edit undone, first to last in text order.
        for (const Edit& e : c.edits) {
            const QString original = c.text.mid(e.location, e.length);
            // Through the model: a pane's caret never stands between CR and LF.
            single.model.replaceCharacters(NSRange{e.location, long(e.text.size())}, original);
        }
        batch.pane.view().SendScintilla(QsciScintillaBase::SCI_UNDO);
        const State undone = single.state();
        EXPECT_EQ(undone.text, before.text);
        EXPECT_EQ(batch.state(), undone);

        // The same replacements as one undo step of few edits of the document, against one
        // edit each as Replace All made them: from the first to the last, each moved by the
        // ones before it; undone from the last to the first; redone from the first again.
        Fixture made(c.text, c.error);
        Fixture oneEdit(c.text, c.error);
        std::vector<TLOSAScriptModel::Replacement> replacements;
        std::vector<long> madeAt;
        long shift = 0;
        for (const Edit& e : c.edits) {
            replacements.push_back({NSRange{e.location, e.length}, e.text});
            madeAt.push_back(e.location + shift);
            shift += e.text.size() - e.length;
        }
        auto makeOneByOne = [&] {
            for (std::size_t i = 0; i < c.edits.size(); ++i)
                made.model.replaceCharacters(NSRange{madeAt[i], c.edits[i].length}, c.edits[i].text);
        };
        makeOneByOne();
        oneEdit.model.replaceRangesInOneEdit(replacements);
        const State madeState = made.state();
        EXPECT_EQ(oneEdit.state(), madeState);
        EXPECT_EQ(oneEdit.pane.LineStarts(), madeState.starts);
        EXPECT_EQ(oneEdit.pane.view().text(), madeState.text);

        for (std::size_t i = c.edits.size(); i-- > 0;)
            made.model.replaceCharacters(NSRange{madeAt[i], long(c.edits[i].text.size())},
                                         c.text.mid(c.edits[i].location, c.edits[i].length));
        oneEdit.pane.view().SendScintilla(QsciScintillaBase::SCI_UNDO);
        const State madeUndone = made.state();
        EXPECT_EQ(madeUndone.text, before.text);
        EXPECT_EQ(oneEdit.state(), madeUndone);
        EXPECT_EQ(oneEdit.pane.LineStarts(), madeUndone.starts);

        makeOneByOne();
        oneEdit.pane.view().SendScintilla(QsciScintillaBase::SCI_REDO);
        const State madeRedone = made.state();
        EXPECT_EQ(oneEdit.state(), madeRedone);
        EXPECT_EQ(oneEdit.pane.LineStarts(), madeRedone.starts);
    }
}

}  // namespace
