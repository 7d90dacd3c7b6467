// Smart ranges: a range of the old text found again in a replaced text by the signatures of
// its ends, and their keyed archive.

#include "ScriptModelTestSupport.h"

#include <gtest/gtest.h>

using namespace scriptmodeltest;

namespace {

struct Case {
    const char* name;
    QString before;
    SInt32 location, length;
    QString after;
    SInt32 foundLocation, foundLength;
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
        {"the old offset limited to the new length", QStringLiteral("one\ntwo\nthree\n"), 8, 2, QStringLiteral("one\n"),
         4, 0},
        {"a start found after the end collapses the range", QStringLiteral("xx a\nb"), 3, 2,
         QStringLiteral("b xx a\n"), 0, 0},
        {"the search stays within the old line", QStringLiteral("set x\nbeep\n"), 6, 0,
         QStringLiteral("set x\nset y\nbeep\n"), 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLOSAScriptModel model;
        model.setString(c.before);
        TLSmartRange range(c.location, c.length, model, true);
        model.setString(c.after);
        const auto found = range.rangeWithScriptModel(model, nullptr);
        EXPECT_EQ(found.first, c.foundLocation);
        EXPECT_EQ(found.second, c.foundLength);
        EXPECT_TRUE(range.wasVisible());
    }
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
