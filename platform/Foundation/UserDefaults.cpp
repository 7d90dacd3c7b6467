#include "Foundation/UserDefaults.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Foundation {

namespace {

constexpr auto kArchiveVersion = QDataStream::Qt_6_0;

QString ConfigFolder()
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder;
}

QString FilePathForDomain(const QString& domain)
{
    // The domain names a file inside the config folder, never a path elsewhere.
    QString name = domain;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return ConfigFolder() + QLatin1Char('/') + name + QStringLiteral(".plist");
}

// The value in the form the property-list file can hold, or nothing when it has none.
std::optional<QVariant> PropertyListForm(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QVariant(value.toULongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return std::nullopt;
        return value;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            std::optional<QVariant> form = PropertyListForm(item);
            if (!form)
                return std::nullopt;
            list.append(*form);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            std::optional<QVariant> form = PropertyListForm(it.value());
            if (!form)
                return std::nullopt;
            map.insert(it.key(), *form);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// The key as a message can show it: control characters and stray halves of surrogate pairs
// as \uXXXX.
QString PrintableKey(const QString& key)
{
    QString text;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c.isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate()) {
            text += c;
            text += key.at(++i);
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate()) {
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    return text;
}

bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Whole part of a number, clamped to the integer range (NaN gives 0).
qint64 ToInteger(double number)
{
    if (std::isnan(number))
        return 0;
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

// A string read as a number the way settings are: leading blanks, a sign and the leading
// digits; whatever follows is ignored.
qint64 LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 result = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

// "YES", "true", "1"... : after blanks, a sign and leading zeros, Y, T or a digit 1-9.
bool StringIsTrue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
        || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

std::mutex sStandardMutex;
QString sStandardDomain;

}  // namespace

UserDefaults::UserDefaults(const QString& domain) : m_domain(domain), m_filePath(FilePathForDomain(domain))
{
    load();
}

UserDefaults::~UserDefaults()
{
    bool pending;
    {
        std::lock_guard guard(m_mutex);
        pending = !m_changedKeys.isEmpty();
    }
    // No change notification from here: observers must not see an object being destroyed.
    if (pending && !save(false))
        qWarning("UserDefaults: could not save %s", qUtf8Printable(m_filePath));
}

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Destroyed at exit, which saves what is still pending.
    static UserDefaults defaults([] {
        std::lock_guard guard(sStandardMutex);
        if (!sStandardDomain.isEmpty())
            return sStandardDomain;
        const QString name = QCoreApplication::applicationName();
        return name.isEmpty() ? QStringLiteral("default") : name;
    }());
    return defaults;
}

void UserDefaults::setStandardDomain(const QString& domain)
{
    std::lock_guard guard(sStandardMutex);
    sStandardDomain = domain;
}

void UserDefaults::load()
{
    if (!QFileInfo::exists(m_filePath))
        return;
    QVariant contents;
    if (ReadPropertyListFile(m_filePath, contents) != noErr || contents.typeId() != QMetaType::QVariantMap) {
        qWarning("UserDefaults: %s is not a readable property list; using the registered defaults",
                 qUtf8Printable(m_filePath));
        return;
    }
    m_stored = contents.toMap();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard guard(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::lookup(const QString& key) const
{
    auto stored = m_stored.constFind(key);
    if (stored != m_stored.cend())
        return *stored;
    return m_registered.value(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard guard(m_mutex);
    return lookup(key);
}

QVariant UserDefaults::registeredObjectForKey(const QString& key) const
{
    std::lock_guard guard(m_mutex);
    return m_registered.value(key);
}

bool UserDefaults::setObject(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return true;
    }
    std::optional<QVariant> form = PropertyListForm(value);
    if (!form) {
        qWarning("UserDefaults: a value of type %s has no property-list form; \"%s\" not set",
                 value.typeName() ? value.typeName() : "(unknown)", qUtf8Printable(PrintableKey(key)));
        return false;
    }
    // Checked here, once, rather than found when the file is written: a setting the file
    // cannot hold would fail every later save of all the others.
    if (!HasPropertyListForm(QVariantMap{{key, *form}})) {
        qWarning("UserDefaults: \"%s\" cannot be stored (its key or value holds a NUL character or a "
                 "broken surrogate pair); not set",
                 qUtf8Printable(PrintableKey(key)));
        return false;
    }
    {
        std::lock_guard guard(m_mutex);
        auto stored = m_stored.constFind(key);
        if (stored != m_stored.cend() && stored->typeId() == form->typeId() && *stored == *form)
            return true;
        m_stored.insert(key, *form);
        m_changedKeys.insert(key);
    }
    announceChange();
    return true;
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_stored.remove(key))
            return;
        m_changedKeys.insert(key);
    }
    announceChange();
}

void UserDefaults::announceChange()
{
    NotificationCenter::defaultCenter().postNotificationName(UserDefaultsDidChangeNotification, this);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return StringIsTrue(value.toString());
    if (IsNumber(value))
        return value.toDouble() != 0.0;
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return LeadingInteger(value.toString());
    case QMetaType::Double:
    case QMetaType::Float:
        return ToInteger(value.toDouble());
    case QMetaType::ULongLong:
        return qint64(std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    default:
        return IsNumber(value) ? value.toLongLong() : 0;
    }
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok ? number : 0.0;
    }
    return IsNumber(value) ? value.toDouble() : 0.0;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (IsNumber(value))
        return value.toString();
    return QString();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QDateTime UserDefaults::dateForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool UserDefaults::setArchivedValue(const QString& key, const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (!value.isValid() || !type.hasRegisteredDataStreamOperators()) {
        qWarning("UserDefaults: a value of type %s cannot be archived; \"%s\" not set",
                 value.typeName() ? value.typeName() : "(none)", qUtf8Printable(key));
        return false;
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kArchiveVersion);
    stream << QByteArray(type.name());
    if (!type.save(stream, value.constData()) || stream.status() != QDataStream::Ok)
        return false;
    return setObject(key, bytes);
}

QVariant UserDefaults::archivedValue(const QString& key, QMetaType type) const
{
    const QByteArray bytes = dataForKey(key);
    if (bytes.isEmpty() || !type.isValid() || !type.hasRegisteredDataStreamOperators())
        return QVariant();
    QDataStream stream(bytes);
    stream.setVersion(kArchiveVersion);
    QByteArray typeName;
    stream >> typeName;
    if (stream.status() != QDataStream::Ok || typeName != type.name())
        return QVariant();
    QVariant value(type);
    if (!type.load(stream, value.data()) || stream.status() != QDataStream::Ok || !stream.atEnd())
        return QVariant();
    return value;
}

bool UserDefaults::synchronize()
{
    return save(true);
}

bool UserDefaults::save(bool announce)
{
    bool saved = true;
    bool changed = false;
    bool tellFailure = false;
    OSStatus status = noErr;
    {
        std::lock_guard guard(m_mutex);
        // Start from the file as it is now, so values saved meanwhile by others are kept; a
        // file that can't be read leaves what this object holds as the base.
        QVariantMap merged;
        bool readable = true;
        if (QFileInfo::exists(m_filePath)) {
            QVariant contents;
            readable = ReadPropertyListFile(m_filePath, contents) == noErr
                && contents.typeId() == QMetaType::QVariantMap;
            if (readable)
                merged = contents.toMap();
        }
        if (!readable)
            merged = m_stored;
        for (const QString& key : std::as_const(m_changedKeys)) {
            auto stored = m_stored.constFind(key);
            if (stored != m_stored.cend())
                merged.insert(key, *stored);
            else
                merged.remove(key);
        }
        if (!m_changedKeys.isEmpty()) {
            QDir().mkpath(QFileInfo(m_filePath).absolutePath());
            status = WritePropertyListFile(m_filePath, merged);
            saved = status == noErr;
            if (saved) {
                m_changedKeys.clear();
                m_writeFailing = false;
            } else {
                qWarning("UserDefaults: could not write %s (error %d)", qUtf8Printable(m_filePath), int(status));
                tellFailure = !m_writeFailing;
                m_writeFailing = true;
            }
        }
        changed = merged != m_stored;
        m_stored = merged;
    }
    if (changed && announce)
        announceChange();
    if (tellFailure && announce)
        NotificationCenter::defaultCenter().postNotificationName(
            UserDefaultsCouldNotWriteNotification, this,
            QVariantMap{{QStringLiteral("path"), m_filePath}, {QStringLiteral("status"), int(status)}});
    return saved;
}

}  // namespace Foundation
