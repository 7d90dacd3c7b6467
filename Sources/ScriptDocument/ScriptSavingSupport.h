#pragma once
// What the script document's file code shares between its reading, writing and questions:
// the texts of the "Application" table and the status the script-file classes answer for a
// file that holds no script.
#include "Foundation/Bundle.h"

#include <QString>

namespace ScriptSavingSupport {

// The text of a key of the "Application" table; the English text when the table has none.
inline QString Localized(const QString& key, const char* english, const QString& table = QStringLiteral("Application"))
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, table);
    return fallback;
}

// What the script-file classes answer for a file that holds no script.
constexpr long kNotAScriptErr = 1002;

}  // namespace ScriptSavingSupport
