#pragma once
// The preferences window's search index: documents of text, each named by the pane it came
// from, searched in memory by prefix. Every word of a query must begin a word of a document;
// a document matches with a score from 0 to 1:
//   - above 0.9 when every query word is a whole word of the document, higher the more of
//     the document the query covers;
//   - below 0.9 when some query word only begins a longer word, higher the more of those
//     words it spells out.
// Words are broken as the platform's text boundaries break them and compared case-folded.
#include <QList>
#include <QString>
#include <QStringList>

class MVPreferencesSearchIndex {
public:
    struct Result {
        QString name;  // the document's name: a pane's bundle identifier
        float score = 0;
    };

    // Adds a document; one with the same text and name replaces it.
    void addDocument(const QString& text, const QString& name);
    int documentCount() const { return int(m_documents.size()); }

    // The best documents for `query`, at most `maxResults`, best first (equal scores in the
    // order the documents were added). An empty query finds nothing.
    QList<Result> search(const QString& query, int maxResults = 10) const;

    // The words of `text` as the index compares them.
    static QStringList words(const QString& text);

private:
    struct Document {
        QString text;
        QString name;
        QStringList words;
    };
    QList<Document> m_documents;
};
