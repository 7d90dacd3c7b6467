// Smart ranges: a range of the old text found again in a replaced text, through the model's
// alignment of the two texts when the range was taken in the text replaced, else by the
// signatures of its ends (a range read back from its archive); and their keyed archive.

#include "ScriptModelTestSupport.h"
#include "ScriptEditor/TLPackedText.h"

#include <gtest/gtest.h>

using namespace scriptmodeltest;

namespace {

struct Case {
    const char* name;
    QString before;
    SInt32 location, length;
    QString after;
    SInt32 foundLocation, foundLength;
    // Taken back from its archive, which knows nothing of the text it was taken in: found by
    // its signatures.
    bool archived = false;
};

}  // namespace

TEST(SmartRanges, FoundAgainAfterTheTextIsReplaced)
{
    const std::vector<Case> cases = {
        {"at the end of the text", QStringLiteral("beep\n"), 5, 0, QStringLiteral("beep\nbeep\nbeep\n"), 15, 0},
        {"re-indented and recapitalised", QStringLiteral("if x then\n    set Y to 1\nend if\n"), 14, 3,
         QStringLiteral("if x then\n\tSET y TO 1\nend if\n"), 11, 3},
        {"a changed word falls back to the old offset", QStringLiteral("beep 1\nbeep 2\n"), 7, 0,
         QStringLiteral("beep 1\nsay 2\n"), 7, 0},
        {"a changed word, found by signature, falls back to the old offset", QStringLiteral("beep 1\nbeep 2\n"), 7, 0,
         QStringLiteral("beep 1\nsay 2\n"), 7, 0, true},
        {"the old offset limited to the new length", QStringLiteral("one\ntwo\nthree\n"), 8, 2, QStringLiteral("one\n"),
         4, 0},
        {"a start found after the end collapses the range", QStringLiteral("xx a\nb"), 3, 2,
         QStringLiteral("b xx a\n"), 0, 0, true},
        {"the signature search stays within the old line", QStringLiteral("set x\nbeep\n"), 6, 0,
         QStringLiteral("set x\nset y\nbeep\n"), 6, 0, true},
        {"a line added above: the range follows its text", QStringLiteral("set x\nbeep\n"), 6, 0,
         QStringLiteral("set x\nset y\nbeep\n"), 12, 0},
        {"lines above indented: the range stays on its statement",
         QStringLiteral("if true then\nset a to 1\nset b to 2\nset c to 3\nend if\n"), 35, 10,
         QStringLiteral("if true then\n\tset a to 1\n\tset b to 2\n\tset c to 3\nend if\n"), 38, 10},
        {"blanks squeezed out above and inside the range",
         QStringLiteral("set   a   to   1\nset  b  to  (2 + 3)\n"), 29, 7,
         QStringLiteral("set a to 1\nset b to (2 + 3)\n"), 20, 7},
        {"a word spelled out before the range", QStringLiteral("tell app \"X\"\nbeep\nend\n"), 13, 4,
         QStringLiteral("tell application \"X\"\n\tbeep\nend tell\n"), 22, 4},
        {"the caret in an indentation that grew stays in it, on its line",
         QStringLiteral("repeat\n  beep\nend\n"), 8, 0, QStringLiteral("repeat\n\t\t\tbeep\nend repeat\n"), 8, 0},
        {"the end of a line stays the end of that line", QStringLiteral("set   x to 1\nbeep\n"), 12, 0,
         QStringLiteral("set x to 1\nbeep\n"), 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLOSAScriptModel model;
        model.setString(c.before);
        TLSmartRange range(c.location, c.length, model, true);
        if (c.archived)
            range = TLSmartRange::decode(range.encode());
        model.setString(c.after);
        const auto found = range.rangeWithScriptModel(model, nullptr);
        EXPECT_EQ(found.first, c.foundLocation);
        EXPECT_EQ(found.second, c.foundLength);
        EXPECT_TRUE(range.wasVisible());
    }
}

// The alignment is for the text the model replaced: a range taken before further edits, or
// asked for again after the text changed, is found by its signatures.
TEST(SmartRanges, OnlyTheTextJustReplacedIsFoundThroughTheAlignment)
{
    TLOSAScriptModel model;
    model.setString(QStringLiteral("set x\nbeep\n"));
    TLSmartRange range(6, 0, model, false);
    model.setString(QStringLiteral("set x\nset y\nbeep\n"));
    model.replaceCharacters({0, 0}, QStringLiteral("-- n\n"));
    // The text changed after the replacement: the signature, near the old offset.
    EXPECT_EQ(range.rangeWithScriptModel(model, nullptr).first, 6);
    // Taken in the text now and that text replaced: through the alignment again.
    TLSmartRange fresh(17, 0, model, false);
    model.setString(QStringLiteral("-- n\nset x\nset y\n\nbeep\n"));
    EXPECT_EQ(fresh.rangeWithScriptModel(model, nullptr).first, 18);
}

// Offsets carried through a reformatting of a large script: every statement's first
// character lands on the same statement, whatever moved above it.
TEST(SourceAlignment, EveryStatementOfALargeReformattedScriptKeepsItsPlace)
{
    QString before, after;
    std::vector<std::pair<SInt32, SInt32>> statements;  // (offset before, offset after)
    for (int h = 0; h < 2000; ++h) {
        const QString n = QString::number(h);
        const QStringList lines{QStringLiteral("on work%1(x)").arg(n), QStringLiteral("set total to x + %1").arg(n),
                                QStringLiteral("repeat 3 times"), QStringLiteral("set total to total + 1"),
                                QStringLiteral("end"), QStringLiteral("return total"), QStringLiteral("end work%1").arg(n)};
        const int depths[] = {0, 1, 1, 2, 1, 1, 0};
        for (int i = 0; i < lines.size(); ++i) {
            // Typed without indentation, every other handler with blanks the compiler drops.
            const QString typed = h % 2 ? QString(lines[i]).replace(QLatin1Char(' '), QStringLiteral("  ")) : lines[i];
            QString shown = QString(depths[i], QLatin1Char('\t')) + lines[i];
            if (lines[i] == QLatin1String("end"))
                shown += QStringLiteral(" repeat");
            statements.emplace_back(SInt32(before.size()), SInt32(after.size() + depths[i]));
            before += typed + QLatin1Char('\n');
            after += shown + QLatin1Char('\n');
        }
    }
    const TLSourceAlignment alignment(before, after);
    for (const auto& [was, is] : statements)
        ASSERT_EQ(alignment.mapOffset(was), is) << before.mid(was, 30).toStdString();
    EXPECT_EQ(alignment.mapOffset(SInt32(before.size())), SInt32(after.size()));
}

TEST(SmartRanges, SignaturesFoldBlanksCaseAndLineBreaks)
{
    EXPECT_EQ(TLSmartRange::Signature(u"\t  set x\t to\x01 1\r\nnext", 0), QStringLiteral(" SET X TO 1\r"));
    EXPECT_TRUE(TLSmartRange::MatchesAt(u"set  x to 1\n", QStringLiteral("SET X TO 1\r"), 0));
    EXPECT_TRUE(TLSmartRange::MatchesAt(u"anything", QString(), 3));
    EXPECT_FALSE(TLSmartRange::MatchesAt(u"set", QStringLiteral("SET X"), 0));
}

TEST(SmartRanges, ArchiveRoundTripAndBadArchives)
{
    TLOSAScriptModel model;
    model.setString(QStringLiteral("one\ntwo\n"));
    TLSmartRange range(4, 3, model, false);
    TLSmartRange copy = TLSmartRange::decode(range.encode());
    EXPECT_EQ(copy.encode(), range.encode());

    QVariantMap bad = range.encode();
    bad["mSelStart"] = QStringLiteral("four");
    bad["mSelEnd"] = -5;
    bad["mMatchStart"] = 12;
    bad["mSelStartEOF"] = QStringLiteral("yes");
    const TLSmartRange decoded = TLSmartRange::decode(bad);
    const QVariantMap back = decoded.encode();
    EXPECT_EQ(back["mSelStart"].toInt(), 0);
    EXPECT_EQ(back["mSelEnd"].toInt(), 0);
    EXPECT_EQ(back["mMatchStart"].toString(), QString());
    EXPECT_FALSE(back["mSelStartEOF"].toBool());
    TLSmartRange restored = decoded;
    const auto found = restored.rangeWithScriptModel(model, nullptr);
    EXPECT_LE(found.first + found.second, model.length());
}

// A packed text gives back every unit it was given, and tells a text of the same length
// apart from it.
TEST(PackedText, KeepsEveryUnitAndTellsTextsApart)
{
    QString large;
    for (int i = 0; i < 20000; ++i)
        large += QStringLiteral("set total%1 to total + %1\n").arg(i);
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"a lone surrogate and a pair", QString(QChar(0xD800)) + QStringLiteral("x\U0001F600y") + QChar(0xDC00)},
        {"a large script", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TLPackedText packed(c.text);
        EXPECT_EQ(packed.text(), c.text);
        EXPECT_EQ(packed.size(), c.text.size());
        EXPECT_TRUE(packed.isSameAs(c.text));
        if (!c.text.isEmpty()) {
            QString other = c.text;
            other[other.size() / 2] = QLatin1Char('#');
            EXPECT_FALSE(packed.isSameAs(other));
            EXPECT_FALSE(packed.isSameAs(c.text + QLatin1Char('\n')));
        }
    }
}
