// The text rules of the script editor's typing aids, against the real AppleScript balancing.
#include "ScriptEditor/TLOSAScriptTypingAids.h"

#include "languages/AppleScriptBalance.h"

#include <gtest/gtest.h>

using namespace ScriptTypingAids;

namespace {

// The AppleScript language's balancing, without lexical states (plain code everywhere).
BalanceLanguage AppleScriptBalancing()
{
    BalanceLanguage language;
    language.balance = [](const QString& text, long start, long end, long& outStart, long& outEnd, bool& block) {
        return AppleScriptSource::Balance(SourceText(reinterpret_cast<const char16_t*>(text.utf16()), text.size()),
                                          start, end, outStart, outEnd, block);
    };
    return language;
}

}  // namespace

TEST(ScriptTypingAids, StringLiteralEscapesBackslashesBeforeQuotes)
{
    EXPECT_EQ(StringLiteralText(QStringLiteral("a\\b\"c"), false), QStringLiteral("\"a\\\\b\\\"c\""));
    EXPECT_EQ(StringLiteralText(QStringLiteral("a\\b\"c"), true), QStringLiteral("a\\\\b\\\"c"));
    EXPECT_EQ(StringLiteralText(QString(), false), QStringLiteral("\"\""));
}

TEST(ScriptTypingAids, WordRangeFollowsStylesAndNames)
{
    // "set |my var| to x": a barred identifier of style 6 at 5..11, a string of style 2.
    const QString text = QStringLiteral("set |my var| to \"abc\" & (f.g_1)");
    const StyledRunAt runAt = [](qsizetype offset) -> std::optional<StyledRun> {
        if (offset >= 5 && offset < 11)
            return StyledRun{6, {5, 6}};
        if (offset >= 16 && offset < 21)
            return StyledRun{2, {16, 5}};
        if (offset < 3)
            return StyledRun{4, {0, 3}};
        return std::nullopt;
    };
    struct Case {
        const char* name;
        TextRange range;
        TextRange expected;
    } const cases[] = {
        {"barred identifier takes its bars", {7, 0}, {4, 8}},
        {"string run is whole", {18, 1}, {16, 5}},
        {"keyword style keeps the caret", {1, 0}, {1, 0}},
        {"a name starts at the character before it", {27, 0}, {24, 6}},
        {"a caret on a bracket alone", {24, 0}, {24, 1}},
        {"past the end unchanged", {40, 0}, {40, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordRange(text, c.range, runAt), c.expected) << c.name;
    // A name at the very start begins at 0; a barred identifier at the very end keeps its bar.
    EXPECT_EQ(WordRange(QStringLiteral("abc def"), {1, 0}, {}), (TextRange{0, 3}));
    const QString barred = QStringLiteral("|a b|");
    EXPECT_EQ(WordRange(barred, {2, 0}, [](qsizetype) { return StyledRun{6, {1, 3}}; }), (TextRange{0, 5}));
}

TEST(ScriptTypingAids, UncommentRemovesMarkerBlanksAndTakesOptionalSpaces)
{
    const QStringList prefixes{QStringLiteral("-- "), QStringLiteral("# ")};
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    } const cases[] = {
        {"indented marker", "    -- beep\n", "beep\n"},
        {"marker without its blank", "--beep\r\n", "beep\r\n"},
        {"hash prefix", "\t# x", "x"},
        {"hyphen then hash stays", "-#x\n", "-#x\n"},
        {"plain line stays", "  beep\n", "  beep\n"},
        {"each paragraph alone", "-- a\nb\n# c\u2029-- d", "a\nb\nc\u2029d"},
        {"marker line alone", "--\n", "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UncommentParagraphs(QString::fromUtf8(c.text), prefixes), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(ScriptTypingAids, BlockPatternsDecideWhatReturnAdds)
{
    struct Case {
        const char* statement;
        bool opens, continued, tellTo;
    } const cases[] = {
        {"tell application \"Finder\"", true, false, false},
        {"  repeat with i from 1 to 3", true, false, false},
        {"tell application \"Finder\" to activate", false, false, false},
        {"tell application \"Finder\" to", true, false, true},
        {"tell application \"Finder\" to \u00AC", true, true, false},
        {"if x then", true, false, false},
        {"if x then beep", false, false, false},
        {"if x > 1 then \u00AC", true, true, false},
        {"on run", true, false, false},
        {"on error", false, false, false},
        {"on \u00ABevent aevtoapp\u00BB", true, false, false},
        {"try", true, false, false},
        {"set x to 1", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        const QString s = QString::fromUtf8(c.statement);
        EXPECT_EQ(OpensBlock(s), c.opens) << c.statement;
        EXPECT_EQ(IsContinuedOneLiner(s), c.continued) << c.statement;
        EXPECT_EQ(EndsWithTellTo(s), c.tellTo) << c.statement;
    }
}

TEST(ScriptTypingAids, BalanceSelectsPairsBlocksAndStrings)
{
    const BalanceLanguage language = AppleScriptBalancing();
    const QString text = QStringLiteral("set x to (a + [b, c]) & f(1)");
    struct Case {
        const char* name;
        TextRange range;
        bool include;
        long status;
        TextRange expected;
    } const cases[] = {
        {"caret inside brackets with the brackets", {16, 0}, true, 0, {14, 6}},
        {"caret inside brackets, contents only", {16, 0}, false, 0, {15, 4}},
        {"caret right after a closer balances it", {20, 0}, true, 0, {14, 6}},
        {"caret at the very end after a closer", {28, 0}, true, 0, {25, 3}},
        {"contents selected go to the enclosing pair", {15, 4}, false, 0, {10, 10}},
        {"nothing around", {2, 0}, true, 3, {}},
    };
    for (const Case& c : cases) {
        TextRange result{-1, -1};
        bool block = true;
        EXPECT_EQ(BalanceRange(text, c.range, c.include, language, &result, &block), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(result, c.expected) << c.name;
            EXPECT_FALSE(block) << c.name;
        }
    }
    // A block: from its opener to the line end of its "end" line.
    const QString script = QStringLiteral("tell app \"X\"\n\tbeep\nend tell\n");
    TextRange result;
    bool block = false;
    EXPECT_EQ(BalanceRange(script, {15, 0}, false, language, &result, &block), 0);
    EXPECT_TRUE(block);
    EXPECT_EQ(result.location, 0);
    // Strings: a caret inside selects the whole string; with the string selected it goes around.
    BalanceLanguage withStates = language;
    withStates.sourceState = [](qsizetype offset, TextRange* token) -> long {
        const bool inString = offset >= 4 && offset < 9;
        if (token && inString)
            *token = {4, 5};
        return inString ? 1 : 0;
    };
    withStates.extendedStateRange = [](qsizetype) { return TextRange{4, 5}; };
    const QString stringText = QStringLiteral("f(1,\"abc\")");
    EXPECT_EQ(BalanceRange(stringText, {6, 0}, true, withStates, &result, &block), 0);
    EXPECT_EQ(result, (TextRange{4, 5}));
    EXPECT_FALSE(block);
    EXPECT_EQ(BalanceRange(stringText, {4, 5}, true, withStates, &result, &block), 0);
    EXPECT_EQ(result, (TextRange{1, 9}));
    // Bad input: empty text, unbalanced openers, ranges past the end.
    EXPECT_EQ(BalanceRange(QString(), {0, 0}, true, language, &result, &block), 3);
    EXPECT_NE(BalanceRange(QStringLiteral("[[x"), {3, 0}, true, language, &result, &block), 0);
    EXPECT_EQ(BalanceRange(QStringLiteral("(x)"), {9, 4}, true, BalanceLanguage{}, &result, &block), 3);
}
