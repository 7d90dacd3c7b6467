#include "CocoaAdditions/QVXUserDefaultsAdditions.h"

namespace QVX {

std::optional<QFont> FontForKey(const Foundation::UserDefaults& defaults, const QString& key)
{
    return defaults.font(key);
}

std::optional<QColor> ColorForKey(const Foundation::UserDefaults& defaults, const QString& key)
{
    return defaults.color(key);
}

void SetFont(Foundation::UserDefaults& defaults, const QFont& font, const QString& key)
{
    defaults.setFont(key, font);
}

void SetColor(Foundation::UserDefaults& defaults, const QColor& color, const QString& key)
{
    defaults.setColor(key, color);
}

}  // namespace QVX
