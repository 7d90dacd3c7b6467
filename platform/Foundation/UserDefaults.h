#pragma once
// User defaults: named settings of one domain (e.g. "com.qvx.traceleaf"). Values stored by the
// program live in the property list `$XDG_CONFIG_HOME/<domain>.plist` (`~/.config` when the
// variable is not set); under them lies a registration domain of defaults that the program
// registers at start-up and that is never saved. A stored value shadows a registered one;
// removing it shows the registered value again.
//
// Values are property-list values (bool, integers, double, QString, QByteArray, QDateTime,
// QVariantList, QVariantMap). Fonts and colours are kept as archived data: QDataStream bytes
// (version Qt_6_0) of the type's name as a QByteArray ("QFont", "QColor") followed by the
// value. Archived data that cannot be read back, or that holds another type, reads as absent;
// only the expected type is ever decoded.
//
// Changes are saved by synchronize() and when the object is destroyed. A file that cannot be
// read is logged and left alone until a value is set; the registered defaults apply meanwhile.
// A key or value the file cannot hold (a NUL character, half of a surrogate pair) is refused
// when it is set, so one bad setting never keeps the others from being saved.
// Every change of a value posts "NSUserDefaultsDidChangeNotification" (object: this) on the
// default notification centre, after the change and outside the lock. A save that fails posts
// "UserDefaultsCouldNotWriteNotification" (object: this; user info "path" and "status"), once
// until a save succeeds again, so the program can tell the user. All calls are thread-safe.

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <optional>

class QColor;
class QFont;

namespace Foundation {

inline const QString UserDefaultsDidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");
inline const QString UserDefaultsCouldNotWriteNotification = QStringLiteral("UserDefaultsCouldNotWriteNotification");

class UserDefaults {
public:
    explicit UserDefaults(const QString& domain);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The defaults of the program's own domain: the one given to setStandardDomain before the
    // first call, else the application's name.
    static UserDefaults& standardUserDefaults();
    static void setStandardDomain(const QString& domain);

    QString domain() const { return m_domain; }
    QString filePath() const { return m_filePath; }

    // Adds to the registration domain (replacing registered values of the same keys).
    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // Stores a value; an invalid QVariant removes the key. A key or value with no property-list
    // form is refused (false, with a warning naming the key) and nothing changes.
    bool setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);
    // The value of the registration domain alone (invalid when none is registered): what a
    // setting shows when the stored value is of a kind its reader cannot use.
    QVariant registeredObjectForKey(const QString& key) const;

    // Typed reads. Numbers and strings convert as settings expect ("YES"/"true" or a non-zero
    // number is true, "12" is 12); other values and absent keys give false, 0 or empty.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    float floatForKey(const QString& key) const { return float(doubleForKey(key)); }
    QString stringForKey(const QString& key) const;  // null when absent
    QByteArray dataForKey(const QString& key) const;
    QDateTime dateForKey(const QString& key) const;  // invalid when absent
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, qlonglong(value)); }
    void setDouble(const QString& key, double value) { setObject(key, value); }
    void setFloat(const QString& key, float value) { setObject(key, double(value)); }
    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void setData(const QString& key, const QByteArray& value) { setObject(key, value); }
    void setDate(const QString& key, const QDateTime& value) { setObject(key, value); }
    void setArray(const QString& key, const QVariantList& value) { setObject(key, value); }
    void setDictionary(const QString& key, const QVariantMap& value) { setObject(key, value); }

    // Archived values: any value QVariant can stream, stored as data. archivedValue gives an
    // invalid QVariant when the key holds no data, or data that is damaged or of another type.
    bool setArchivedValue(const QString& key, const QVariant& value);
    QVariant archivedValue(const QString& key, QMetaType type) const;

    // Fonts and colours (QtGui types: the caller includes <QFont>/<QColor> and links QtGui).
    template <typename Font = QFont>
    std::optional<Font> font(const QString& key) const { return archived<Font>(key); }
    template <typename Font = QFont>
    void setFont(const QString& key, const Font& value) { setArchivedValue(key, QVariant::fromValue(value)); }
    template <typename Color = QColor>
    std::optional<Color> color(const QString& key) const { return archived<Color>(key); }
    template <typename Color = QColor>
    void setColor(const QString& key, const Color& value) { setArchivedValue(key, QVariant::fromValue(value)); }

    // Writes the changes made here since the last call (merged over what the file holds now,
    // so changes saved meanwhile by another object of the domain are kept and read in), then
    // reloads. Answers false when the file could not be written; the changes stay pending and
    // the failure is announced (see above).
    bool synchronize();

private:
    template <typename T>
    std::optional<T> archived(const QString& key) const
    {
        QVariant value = archivedValue(key, QMetaType::fromType<T>());
        if (!value.isValid())
            return std::nullopt;
        return value.template value<T>();
    }

    void load();
    bool save(bool announce);
    QVariant lookup(const QString& key) const;  // caller holds m_mutex
    void announceChange();

    const QString m_domain;
    const QString m_filePath;
    mutable std::mutex m_mutex;
    QVariantMap m_registered;
    QVariantMap m_stored;
    QSet<QString> m_changedKeys;  // set or removed since the last save
    bool m_writeFailing = false;  // the last save failed, and that was announced
};

}  // namespace Foundation
