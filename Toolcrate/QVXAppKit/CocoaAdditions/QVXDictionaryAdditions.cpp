#include "CocoaAdditions/QVXDictionaryAdditions.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>
#include <limits>

namespace QVX {
namespace {

// The archived form the user defaults write: a data stream (Qt 6.0 format) holding the type's
// name and then the value.
constexpr auto kArchiveVersion = QDataStream::Qt_6_0;

QByteArray Archive(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kArchiveVersion);
    stream << QByteArray(value.metaType().name());
    value.metaType().save(stream, value.constData());
    return bytes;
}

// Only the expected type is ever decoded; anything else, or bytes left over, reads as absent.
template <typename T>
std::optional<T> Unarchive(const QVariantMap& dictionary, const QString& key)
{
    const QVariant stored = dictionary.value(key);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = stored.toByteArray();
    const QMetaType type = QMetaType::fromType<T>();
    QDataStream stream(bytes);
    stream.setVersion(kArchiveVersion);
    QByteArray typeName;
    stream >> typeName;
    if (stream.status() != QDataStream::Ok || typeName != type.name())
        return std::nullopt;
    T value;
    if (!type.load(stream, &value) || stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return value;
}

// The number stored under the key; absent for anything that is not a number.
std::optional<QVariant> Number(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return value;
    default:
        return std::nullopt;
    }
}

bool IsFloatingPoint(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

}  // namespace

std::optional<QFont> FontForKey(const QVariantMap& dictionary, const QString& key)
{
    return Unarchive<QFont>(dictionary, key);
}

QFont FontForKey(const QVariantMap& dictionary, const QString& key, const QFont& defaultValue)
{
    return FontForKey(dictionary, key).value_or(defaultValue);
}

std::optional<QColor> ColorForKey(const QVariantMap& dictionary, const QString& key)
{
    return Unarchive<QColor>(dictionary, key);
}

QColor ColorForKey(const QVariantMap& dictionary, const QString& key, const QColor& defaultValue)
{
    return ColorForKey(dictionary, key).value_or(defaultValue);
}

float FloatForKey(const QVariantMap& dictionary, const QString& key, float defaultValue)
{
    const std::optional<QVariant> number = Number(dictionary, key);
    return number ? float(number->toDouble()) : defaultValue;
}

int IntegerForKey(const QVariantMap& dictionary, const QString& key, int defaultValue)
{
    const std::optional<QVariant> number = Number(dictionary, key);
    if (!number)
        return defaultValue;
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    if (IsFloatingPoint(*number)) {
        const double value = number->toDouble();
        if (std::isnan(value))
            return 0;
        if (value <= double(kMin))
            return kMin;
        if (value >= double(kMax))
            return kMax;
        return int(value);
    }
    if (number->typeId() == QMetaType::ULongLong || number->typeId() == QMetaType::ULong) {
        const qulonglong value = number->toULongLong();
        return value > qulonglong(kMax) ? kMax : int(value);
    }
    const qlonglong value = number->toLongLong();
    return value < kMin ? kMin : value > kMax ? kMax : int(value);
}

bool BoolForKey(const QVariantMap& dictionary, const QString& key, bool defaultValue)
{
    const std::optional<QVariant> number = Number(dictionary, key);
    if (!number)
        return defaultValue;
    if (IsFloatingPoint(*number))
        return number->toDouble() != 0.0;
    return number->toLongLong() != 0 || number->toULongLong() != 0;
}

void SetFont(QVariantMap& dictionary, const QFont& font, const QString& key)
{
    dictionary.insert(key, Archive(QVariant::fromValue(font)));
}

void SetColor(QVariantMap& dictionary, const QColor& color, const QString& key)
{
    dictionary.insert(key, Archive(QVariant::fromValue(color)));
}

void SetFloat(QVariantMap& dictionary, float value, const QString& key)
{
    dictionary.insert(key, QVariant(value));
}

void SetInteger(QVariantMap& dictionary, int value, const QString& key)
{
    dictionary.insert(key, QVariant(value));
}

void SetBool(QVariantMap& dictionary, bool value, const QString& key)
{
    dictionary.insert(key, QVariant(value));
}

}  // namespace QVX
