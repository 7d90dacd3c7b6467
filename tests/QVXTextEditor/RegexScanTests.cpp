// The regular-expression scan that looks for a pattern's literal start before ICU tries it:
// which patterns have one, and that the matches it finds are those of ICU's own search.

#include "QVXTextEditor/QVXRegexScan.h"

#include <gtest/gtest.h>

#include <unicode/uregex.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kFlags = UREGEX_MULTILINE | UREGEX_DOTALL;

const UChar* Chars(const QString& s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

using Regex = std::unique_ptr<URegularExpression, decltype(&uregex_close)>;

Regex Compile(const QString& pattern, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    Regex regex(uregex_open(Chars(pattern), int32_t(pattern.size()), flags, &parseError, &status), &uregex_close);
    EXPECT_TRUE(U_SUCCESS(status)) << pattern.toStdString();
    return regex;
}

using Matches = std::vector<std::pair<int32_t, int32_t>>;

// Every match from `from` on, each search going on after the last.
Matches ScanMatches(const QString& pattern, uint32_t flags, const QString& text, int32_t from, bool literalStart)
{
    Regex regex = Compile(pattern, flags);
    UErrorCode status = U_ZERO_ERROR;
    QVXRegexScan scan(regex.get(), text, literalStart ? RegexLiteralStart(pattern, flags) : QString(), &status);
    Matches out;
    for (bool more = scan.find(from, &status); more && U_SUCCESS(status); more = scan.findNext(&status)) {
        out.emplace_back(uregex_start(regex.get(), 0, &status), uregex_end(regex.get(), 0, &status));
        if (out.size() > 1000)
            break;
    }
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

TEST(RegexScan, ReadsTheLiteralStartOfAPatternOnlyWhereEveryMatchHasIt)
{
    struct Case {
        const char* pattern;
        uint32_t flags;
        const char* literal;
    };
    const Case cases[] = {
        {"\\bwork(\\d+)\\b", kFlags, "work"},
        {"^on run", kFlags, "on run"},
        {"end tell", kFlags, "end tell"},
        {"a\\.b\\(c", kFlags, "a.b(c"},
        {"works?", kFlags, "work"},  // the quantified character may be missing
        {"ab*c", kFlags, "a"},
        {"ab+", kFlags, "a"},
        {"ab{0}c", kFlags, "a"},
        {"x", kFlags, "x"},
        {"x?", kFlags, ""},
        {"work|task", kFlags, ""},  // another alternative
        {"work(a|b)", kFlags, ""},  // any alternative at all
        {"work", kFlags | UREGEX_CASE_INSENSITIVE, ""},  // ICU folds more than ASCII
        {"work", kFlags | UREGEX_COMMENTS, ""},
        {"(work)", kFlags, ""},
        {"[w]ork", kFlags, ""},
        {"\\w+", kFlags, ""},
        {"\\Qwork\\E", kFlags, ""},
        {"\\Bork", kFlags, ""},
        {"work\\G", kFlags, ""},
        {"(?i)work", kFlags, ""},
        {".work", kFlags, ""},
        {"\xc3\xa9t\xc3\xa9", kFlags, ""},  // only ASCII is read
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegexLiteralStart(QString::fromUtf8(c.pattern), c.flags), QString::fromUtf8(c.literal)) << c.pattern;
}

// The scan with a literal start finds exactly what ICU's own search finds, from any start:
// near misses of the literal, word boundaries and look-behind that see the text before a
// candidate, matches next to each other, and candidates that fail with a match after them.
TEST(RegexScan, FindsWhatIcusOwnSearchFinds)
{
    const QString text = QStringLiteral(
        "network1 work2 work3work4 xwork5\n"
        "work work6x on run on running\n"
        "aab abbbc ac a.b(c a.b(cc works workss wor work\n"
        "end tell end telling\xe2\x80\xa8work7 \xf0\x9f\x98\x80work8 work");
    const char* patterns[] = {
        "\\bwork(\\d+)\\b", "work\\d", "work(?=\\d)", "work(?<=xwork)\\d", "^on run", "on run\\b", "ab*c", "ab+",
        "a\\.b\\(c+", "works?", "work\\b", "end tell$", "work.", "w",
    };
    for (const char* p : patterns) {
        const QString pattern = QString::fromUtf8(p);
        ASSERT_FALSE(RegexLiteralStart(pattern, kFlags).isEmpty()) << p;
        for (int32_t from : {0, 1, 9, 10, 20, int32_t(text.size()) - 4, int32_t(text.size())}) {
            const Matches icu = ScanMatches(pattern, kFlags, text, from, false);
            EXPECT_EQ(ScanMatches(pattern, kFlags, text, from, true), icu) << p << " from " << from;
        }
    }
    // A text shorter than the literal start, and one that ends with part of it.
    EXPECT_TRUE(ScanMatches(QStringLiteral("work"), kFlags, QStringLiteral("wor"), 0, true).empty());
    EXPECT_TRUE(ScanMatches(QStringLiteral("work"), kFlags, QString(), 0, true).empty());
}

}  // namespace
