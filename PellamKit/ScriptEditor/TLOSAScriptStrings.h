#pragma once
// The script editor's texts, looked up by key in the string table "PellamKit"; the fallback
// is shown when the table has no text for the key.

#include <QString>

QString TLPellamKitString(const QString& key, const QString& fallback);
