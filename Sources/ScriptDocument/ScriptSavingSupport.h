#pragma once
// What the script document's file code shares between its reading, writing and questions:
// the texts of the "Application" table, the critical alert sheet that only tells, and the
// status the script-file classes answer for a file that holds no script.
#include "AppKit/Alert.h"
#include "Foundation/Bundle.h"

#include <QString>
#include <QWidget>

namespace ScriptSavingSupport {

// The text of a key of the "Application" table; the English text when the table has none.
inline QString Localized(const QString& key, const char* english, const QString& table = QStringLiteral("Application"))
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, table);
    return fallback;
}

// A critical alert with one "OK" button as a sheet of `window`: it stays until the user ends
// it, also when the caller goes on or gives up at once.
inline void ShowCriticalSheet(QWidget* window, const QString& title, const QString& message)
{
    AppKit::Alert* alert = AppKit::Alert::withMessage(title, QStringLiteral("OK"), QString(), QString(), message);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
}

// What the script-file classes answer for a file that holds no script.
constexpr long kNotAScriptErr = 1002;

}  // namespace ScriptSavingSupport
