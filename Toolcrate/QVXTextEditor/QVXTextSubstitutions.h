#pragma once
// The text-substitution table: typed abbreviations and their replacements, from the user
// default "PrefEditorTextSubstitutions" or, when that default does not exist, from the
// application's "TextCorrections.plist". Entries are dictionaries {"enabled", "replace",
// "with"}; an entry of another shape is skipped.

#include <QHash>
#include <QString>
#include <QVariant>

struct QVXSubstitution {
    qsizetype length = 0;   // of the abbreviation before the caret
    QString replacement;
};

class QVXSubstitutionTable {
public:
    // The table from a list in the user defaults' format.
    static QVXSubstitutionTable fromList(const QVariant& list);
    // The process-wide table, built at its first use after each discard.
    static const QVXSubstitutionTable& shared();
    static void discardShared();

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype longest() const { return m_longest; }

    // The longest abbreviation that ends at the caret and stands on its own: it starts with a
    // character that is no letter or digit, or at the start of the text, or after a blank, a
    // line end or punctuation. Length 0 when none does.
    QVXSubstitution find(const QString& text, qsizetype caret) const;

private:
    QHash<QString, QString> m_entries;
    qsizetype m_longest = 0;
};
