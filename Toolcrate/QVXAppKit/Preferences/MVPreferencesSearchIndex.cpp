#include "Preferences/MVPreferencesSearchIndex.h"

#include <QTextBoundaryFinder>

#include <cmath>

#include <algorithm>

QStringList MVPreferencesSearchIndex::words(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = finder.position();
        const QString piece = text.mid(start, end - start);
        start = end;
        if (std::any_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            result.append(piece.toCaseFolded());
    }
    return result;
}

void MVPreferencesSearchIndex::addDocument(const QString& text, const QString& name)
{
    Document document{text, name, words(text)};
    for (Document& existing : m_documents) {
        if (existing.text == text && existing.name == name) {
            existing = std::move(document);
            return;
        }
    }
    m_documents.append(std::move(document));
}

QList<MVPreferencesSearchIndex::Result> MVPreferencesSearchIndex::search(const QString& query, int maxResults) const
{
    QStringList queryWords = words(query);
    queryWords.removeDuplicates();
    if (queryWords.isEmpty() || maxResults <= 0)
        return {};

    QList<Result> results;
    for (const Document& document : m_documents) {
        if (document.words.isEmpty())
            continue;
        bool allWhole = true;
        double spelledOut = 0;  // how much of the matched words the query words spell
        bool matched = true;
        for (const QString& word : queryWords) {
            double best = -1;
            for (const QString& candidate : document.words) {
                if (candidate == word) {
                    best = 1;
                    break;
                }
                if (candidate.startsWith(word))
                    best = std::max(best, double(word.size()) / double(candidate.size()));
            }
            if (best < 0) {
                matched = false;
                break;
            }
            allWhole = allWhole && best == 1;
            spelledOut += best;
        }
        if (!matched)
            continue;
        float score;
        if (allWhole) {
            const double coverage = std::min(1.0, double(queryWords.size()) / double(document.words.size()));
            score = float(0.9 + 0.1 * coverage);
            if (score <= 0.9f)
                score = std::nextafter(0.9f, 1.0f);
        } else {
            score = float(0.9 * spelledOut / double(queryWords.size()));
            if (score >= 0.9f)
                score = std::nextafter(0.9f, 0.0f);
        }
        results.append({document.name, score});
    }
    std::stable_sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.score > b.score; });
    if (results.size() > maxResults)
        results.resize(maxResults);
    return results;
}
