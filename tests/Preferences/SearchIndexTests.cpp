// The preferences search: word breaking, prefix matching and the score bands.
#include "Preferences/MVPreferencesSearchIndex.h"

#include <gtest/gtest.h>

namespace {

TEST(SearchIndex, ScoresWholeWordsAboveAndPrefixesBelowTheThreshold)
{
    MVPreferencesSearchIndex index;
    index.addDocument(QStringLiteral("Colors and fonts"), QStringLiteral("editing"));
    index.addDocument(QStringLiteral("Color"), QStringLiteral("general"));
    index.addDocument(QStringLiteral("Check for updates automatically"), QStringLiteral("updates"));
    index.addDocument(QStringLiteral("Font smoothing"), QStringLiteral("general"));
    index.addDocument(QStringLiteral(""), QStringLiteral("empty"));

    struct Row {
        QString query;
        QStringList names;  // best first
        bool whole;         // every query word matched a whole word in the best result
    } rows[] = {
        {QStringLiteral("color"), {QStringLiteral("general"), QStringLiteral("editing")}, true},
        {QStringLiteral("COLORS"), {QStringLiteral("editing")}, true},
        {QStringLiteral("font"), {QStringLiteral("general"), QStringLiteral("editing")}, true},
        {QStringLiteral("upd"), {QStringLiteral("updates")}, false},
        {QStringLiteral("check auto"), {QStringLiteral("updates")}, false},
        {QStringLiteral("check for"), {QStringLiteral("updates")}, true},
        {QStringLiteral("colors zebra"), {}, false},
        {QStringLiteral("  "), {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query.toStdString());
        const QList<MVPreferencesSearchIndex::Result> results = index.search(row.query);
        QStringList names;
        for (const auto& result : results) {
            names << result.name;
            EXPECT_GT(result.score, 0.0f);
            EXPECT_LE(result.score, 1.0f);
        }
        EXPECT_EQ(names, row.names);
        if (!results.isEmpty()) {
            EXPECT_EQ(results.first().score > 0.9f, row.whole) << results.first().score;
        }
    }
    // A whole word in a shorter text ranks above the same word in a longer one.
    index.addDocument(QStringLiteral("Show line numbers in the gutter"), QStringLiteral("long"));
    index.addDocument(QStringLiteral("Line numbers"), QStringLiteral("short"));
    const auto numbers = index.search(QStringLiteral("line numbers"));
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0].name, QStringLiteral("short"));
    EXPECT_GT(numbers[0].score, numbers[1].score);
    EXPECT_GT(numbers[1].score, 0.9f);
}

TEST(SearchIndex, KeepsTheTenBestAndReplacesEqualDocuments)
{
    MVPreferencesSearchIndex index;
    for (int i = 1; i <= 14; ++i)
        index.addDocument(QStringLiteral("script%1").arg(QString(i, QLatin1Char('x'))), QStringLiteral("pane%1").arg(i));
    index.addDocument(QStringLiteral("script"), QStringLiteral("pane0"));
    index.addDocument(QStringLiteral("script"), QStringLiteral("pane0"));
    EXPECT_EQ(index.documentCount(), 15);

    const auto results = index.search(QStringLiteral("scr"), 10);
    ASSERT_EQ(results.size(), 10);
    // Shorter words are spelled out more by the prefix and rank first.
    EXPECT_EQ(results[0].name, QStringLiteral("pane0"));
    for (int i = 1; i < results.size(); ++i)
        EXPECT_GE(results[i - 1].score, results[i].score);
    EXPECT_EQ(index.search(QStringLiteral("script")).first().score > 0.9f, true);
}

}  // namespace
