#pragma once
// Fonts and colours in the user defaults, as archived data under their keys (the same bytes
// the dictionary additions keep). Absent when the key holds no data, or data that is damaged
// or holds another kind of value.

#include "Foundation/UserDefaults.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace QVX {

std::optional<QFont> FontForKey(const Foundation::UserDefaults& defaults, const QString& key);
std::optional<QColor> ColorForKey(const Foundation::UserDefaults& defaults, const QString& key);
void SetFont(Foundation::UserDefaults& defaults, const QFont& font, const QString& key);
void SetColor(Foundation::UserDefaults& defaults, const QColor& color, const QString& key);

}  // namespace QVX
