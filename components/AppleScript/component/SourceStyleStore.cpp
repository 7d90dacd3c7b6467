/*
 * Keeps the source styles in memory as a copy of a property-list file shared between processes.
 * Each read or store takes the mutex, compares the file's stamp with the one remembered, and
 * reloads only if they differ. Loading lays the file's valid fields over the default styles, so a
 * damaged or partial file still gives a full list. Storing writes the file first and changes the
 * memory copy only once that has succeeded.
 */
#include "component/SourceStyleStore.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Foundation/PropertyList.h"
#include "component/SourceStyles.h"

#include <QDir>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <sys/stat.h>

namespace AppleScript {

namespace {

const QString kFontKey = QStringLiteral("font");
const QString kSizeKey = QStringLiteral("size");
const QString kFaceKey = QStringLiteral("face");
const QString kRedKey = QStringLiteral("red");
const QString kGreenKey = QStringLiteral("green");
const QString kBlueKey = QStringLiteral("blue");

// In points; a larger size in the file is ignored, not clamped.
constexpr double kLargestPointSize = 512;

// What identifies one version of the file: a change by any process changes at least one.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// A file that cannot be examined for whatever reason counts as absent. Two absent stamps compare
// equal, so a missing file does not cause a reload on each call.
FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
}

struct Store {
    std::mutex mutex;
    bool loaded = false;
    FileStamp stamp;
    std::vector<OSATextAttributes> styles;
};

Store& TheStore()
{
    static Store store;
    return store;
}

// An integer property-list value in [low, high]; false for anything else.
bool ReadInteger(const QVariant& value, qlonglong low, qlonglong high, qlonglong& out)
{
    const auto type = value.typeId();
    // The type is checked before converting because QVariant would also turn strings and booleans
    // into numbers: the text "12" is refused here.
    if (type != QMetaType::LongLong && type != QMetaType::ULongLong && type != QMetaType::Int)
        return false;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < low || number > high)
        return false;
    out = number;
    return true;
}

// Each field stands alone: one that is missing, of the wrong type or out of range leaves the value
// already in `style`, while the others are still taken. A size of 600 is dropped, for instance,
// but the font beside it is kept.
void ReadStyle(const QVariantMap& entry, OSATextAttributes& style)
{
    if (const QVariant font = entry.value(kFontKey); font.typeId() == QMetaType::QString) {
        const QString family = font.toString().trimmed();
        if (!family.isEmpty())
            style.fontFamily = family.toStdString();
    }
    if (const QVariant size = entry.value(kSizeKey);
        size.typeId() == QMetaType::Double || size.typeId() == QMetaType::LongLong) {
        const double points = size.toDouble();
        if (points >= 1 && points <= kLargestPointSize)
            style.pointSize = points;
    }
    qlonglong number = 0;
    if (ReadInteger(entry.value(kFaceKey), 0, 0xFF, number))
        style.face = UInt16(number);
    if (ReadInteger(entry.value(kRedKey), 0, 0xFFFF, number))
        style.red = UInt16(number);
    if (ReadInteger(entry.value(kGreenKey), 0, 0xFFFF, number))
        style.green = UInt16(number);
    if (ReadInteger(entry.value(kBlueKey), 0, 0xFFFF, number))
        style.blue = UInt16(number);
}

// The defaults fix the length of the list. With three entries in the file, the first three styles
// are overlaid and the rest stay default; surplus entries are ignored. An entry that is not a
// dictionary still uses up its position, so those after it keep their places.
std::vector<OSATextAttributes> ReadStyles(const std::string& path)
{
    std::vector<OSATextAttributes> styles = DefaultSourceStyles();
    QVariant plist;
    if (Foundation::ReadPropertyListFile(QFile::decodeName(path.c_str()), plist) != noErr)
        return styles;
    const QVariantList entries = plist.toList();
    for (std::size_t i = 0; i < styles.size() && i < std::size_t(entries.size()); ++i) {
        if (entries[qsizetype(i)].typeId() == QMetaType::QVariantMap)
            ReadStyle(entries[qsizetype(i)].toMap(), styles[i]);
    }
    return styles;
}

QVariantList StylesAsPropertyList(const std::vector<OSATextAttributes>& styles)
{
    QVariantList entries;
    for (const auto& style : styles) {
        entries.append(QVariantMap{
            {kFontKey, QString::fromStdString(style.fontFamily)},
            {kSizeKey, style.pointSize},
            {kFaceKey, qlonglong(style.face)},
            {kRedKey, qlonglong(style.red)},
            {kGreenKey, qlonglong(style.green)},
            {kBlueKey, qlonglong(style.blue)},
        });
    }
    return entries;
}

// Brings the store in line with the file; the caller holds the mutex.
void Refresh(Store& store, const std::string& path)
{
    // The stamp is taken before the file is read. If the file changes in between, the remembered
    // stamp is the older one, and the next call sees a difference and reads again.
    const FileStamp stamp = StampOf(path);
    if (store.loaded && stamp == store.stamp)
        return;
    store.styles = stamp.exists ? ReadStyles(path) : DefaultSourceStyles();
    store.stamp = stamp;
    store.loaded = true;
}

}  // namespace

std::string SourceStylesPath()
{
    return Files::FolderPathForType(kUserDomain, kPreferencesFolderType) + "/traceleaf/AppleScriptSourceStyles.plist";
}

std::vector<OSATextAttributes> CurrentSourceStyles()
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    Refresh(store, SourceStylesPath());
    // The copy is made while the lock is still held, so the caller's list cannot change under it.
    return store.styles;
}

OSErr StoreSourceStyles(const std::vector<OSATextAttributes>& styles)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    const std::string path = SourceStylesPath();
    // Picks up what another process has written, so that the styles not passed in are carried over
    // from the current file rather than from an old copy.
    Refresh(store, path);
    if (styles.empty() || styles.size() > store.styles.size())
        return paramErr;
    std::vector<OSATextAttributes> updated = store.styles;
    // A shorter list replaces only the first styles: two given out of five held leave the last
    // three as they were. The check above keeps the copy within bounds.
    std::copy(styles.begin(), styles.end(), updated.begin());
    const QString file = QFile::decodeName(path.c_str());
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    if (!QDir().mkpath(folder))
        return ioErr;
    if (const OSStatus status = Foundation::WritePropertyListFile(file, StylesAsPropertyList(updated)); status != noErr)
        return OSErr(status);
    store.styles = std::move(updated);
    // Remembering the stamp of the file just written spares the next call from reading it back.
    store.stamp = StampOf(path);
    return noErr;
}

}  // namespace AppleScript
