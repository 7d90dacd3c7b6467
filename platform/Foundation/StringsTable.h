#pragma once
// Strings tables: the key-to-text tables of localised strings kept in ".strings" files.
// A table file is either the old-style text form
//
//     /* A comment */
//     "Open" = "Öffnen";      // quoted strings, with \n \t \" \\ \UXXXX and octal escapes
//     Cancel = Abbrechen;      // unquoted simple tokens
//     "Same";                  // a key that stands for itself
//
// in UTF-16 (with or without a byte-order mark) or UTF-8, or an XML or binary property list
// whose top level is a dictionary of strings.

#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace Foundation {

// Where and why reading a table failed. The line is 1-based; 0 when the table is a property
// list, whose reader reports no line.
struct StringsTableError {
    int line = 0;
    QString reason;
};

class StringsTable {
public:
    // Reads a table from its file's bytes. Malformed input gives coreFoundationUnknownErr,
    // fills `error` and leaves the table empty.
    OSStatus Read(const QByteArray& bytes, StringsTableError* error = nullptr);

    // Reads a table file: fnfErr when there is none, ioErr when it can't be read, else as Read.
    OSStatus ReadFile(const QString& path, StringsTableError* error = nullptr);

    // The text for `key`. A key the table lacks gives `defaultValue` when that is not empty,
    // else the key itself.
    QString Lookup(const QString& key, const QString& defaultValue = QString()) const;

    bool Contains(const QString& key) const { return m_entries.contains(key); }
    qsizetype Count() const { return m_entries.size(); }
    const QHash<QString, QString>& Entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};

}  // namespace Foundation
