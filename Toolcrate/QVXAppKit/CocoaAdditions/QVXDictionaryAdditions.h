#pragma once
// Typed values in dictionaries of saved state. Fonts and colours are kept as archived data,
// byte for byte the form the user defaults give them, so a dictionary can move between the
// two; numbers are kept as numbers (float, int, bool).
//
// A getter answers its default only when the key holds no usable value: absent, of another
// type, or archived data that is damaged or holds another kind of value.

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace QVX {

std::optional<QFont> FontForKey(const QVariantMap& dictionary, const QString& key);
QFont FontForKey(const QVariantMap& dictionary, const QString& key, const QFont& defaultValue);
std::optional<QColor> ColorForKey(const QVariantMap& dictionary, const QString& key);
QColor ColorForKey(const QVariantMap& dictionary, const QString& key, const QColor& defaultValue);
float FloatForKey(const QVariantMap& dictionary, const QString& key, float defaultValue = 0.0f);
// A 32-bit integer: fractions are cut off and values beyond its range are held at its ends.
int IntegerForKey(const QVariantMap& dictionary, const QString& key, int defaultValue = 0);
bool BoolForKey(const QVariantMap& dictionary, const QString& key, bool defaultValue = false);

void SetFont(QVariantMap& dictionary, const QFont& font, const QString& key);
void SetColor(QVariantMap& dictionary, const QColor& color, const QString& key);
void SetFloat(QVariantMap& dictionary, float value, const QString& key);
void SetInteger(QVariantMap& dictionary, int value, const QString& key);
void SetBool(QVariantMap& dictionary, bool value, const QString& key);

}  // namespace QVX
