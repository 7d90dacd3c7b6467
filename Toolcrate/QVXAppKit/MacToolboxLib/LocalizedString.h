#pragma once
// Localised texts of the running program, looked up by key in its main bundle (never in the
// bundle of a library or plug-in that calls this).

#include "MacToolboxLib/TCLString.h"

#include <QString>

// The text of `key` in the strings table `table`, or in the bundle's default table when no
// table is named. A key the table lacks, or a program without a main bundle, gives the key.
TCLString TCLLocalizedString(const QString& key);
TCLString TCLLocalizedString(const QString& key, const QString& table);
// The same with the program's own text for a key the table lacks, so that no key reaches the
// user as a text.
TCLString TCLLocalizedString(const QString& key, const QString& table, const TCLString& fallback);
TCLString TCLLocalizedString(const TCLString& key);
TCLString TCLLocalizedString(const TCLString& key, const TCLString& table);
