#include "Processes/ProcessRegistry.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

namespace Processes::Registry {

namespace {

constexpr qint64 kMaxEntrySize = 64 * 1024;  // an entry is a few hundred bytes

// Makes `path` a folder of this user's that nobody else may enter. An existing folder of
// another owner (or anything that is not a plain folder) is refused rather than used.
bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Writes one file of the registry folder. The folder lives in the session's runtime folder and
// its files describe processes that are running now, so nothing in it needs to outlast a
// crash of the machine: a file is replaced whole (written aside, then renamed into place, so a
// reader never sees half of it) but is not forced out to the disk, which would hold up every
// launch while the disk is busy.
OSStatus WriteRegistryFile(const QString& path, const QVariantMap& map)
{
    QByteArray bytes;
    if (const OSStatus status = Foundation::WritePropertyList(map, Foundation::PropertyListFormat::XML, bytes);
        status != noErr)
        return status;
    // The name aside is this process's own: one left by a process that died while writing
    // (and had the same number) is simply written over. The folder is private to the user.
    static std::atomic<unsigned> sWrites{0};
    const QString aside = path + QStringLiteral(".%1-%2.new").arg(::getpid()).arg(sWrites++);
    QFile file(aside);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.error() == QFileDevice::PermissionsError ? permErr : ioErr;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    const QByteArray asidePath = QFile::encodeName(aside);
    if (!written || file.error() != QFileDevice::NoError
        || ::rename(asidePath.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(asidePath.constData());
        return ioErr;
    }
    return noErr;
}

QString EntryPath(const QString& folder, pid_t pid)
{
    return folder + QLatin1Char('/') + QString::number(pid) + QStringLiteral(".plist");
}

// Fields after the command name of /proc/<pid>/stat: [0] is the state, [19] the start time.
QList<QByteArray> StatFields(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 1).simplified().split(' ');
}

QVariantMap ToMap(const ProcessEntry& entry, qint64 startTime, qint64 registered)
{
    QVariantMap map;
    map.insert(QStringLiteral("pid"), qlonglong(entry.pid));
    map.insert(QStringLiteral("StartTime"), startTime);
    map.insert(QStringLiteral("Registered"), registered);
    map.insert(QStringLiteral("CFBundleIdentifier"), entry.bundleIdentifier);
    map.insert(QStringLiteral("CFBundleName"), entry.name);
    map.insert(QStringLiteral("Signature"), qlonglong(entry.signature));
    map.insert(QStringLiteral("Type"), qlonglong(entry.type));
    map.insert(QStringLiteral("BundlePath"), entry.bundlePath);
    map.insert(QStringLiteral("LSBackgroundOnly"), entry.backgroundOnly);
    map.insert(QStringLiteral("EventSocket"), entry.eventSocketPath);
    map.insert(QStringLiteral("Launcher"), qlonglong(entry.launcherPid));
    map.insert(QStringLiteral("CheckedIn"), entry.checkedIn);
    return map;
}

struct StoredEntry {
    ProcessEntry entry;
    qint64 startTime = 0;
    qint64 registered = 0;
};

std::optional<StoredEntry> ReadStored(const QString& folder, pid_t pid)
{
    const QString path = EntryPath(folder, pid);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxEntrySize)
        return std::nullopt;
    QVariant value;
    if (Foundation::ReadPropertyListFile(path, value) != noErr || value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    if (map.value(QStringLiteral("pid")).toLongLong() != pid)
        return std::nullopt;
    StoredEntry stored;
    stored.entry.pid = pid;
    stored.startTime = map.value(QStringLiteral("StartTime")).toLongLong();
    stored.registered = map.value(QStringLiteral("Registered")).toLongLong();
    stored.entry.bundleIdentifier = map.value(QStringLiteral("CFBundleIdentifier")).toString();
    stored.entry.name = map.value(QStringLiteral("CFBundleName")).toString();
    stored.entry.signature = OSType(map.value(QStringLiteral("Signature")).toLongLong());
    stored.entry.type = OSType(map.value(QStringLiteral("Type")).toLongLong());
    stored.entry.bundlePath = map.value(QStringLiteral("BundlePath")).toString();
    stored.entry.backgroundOnly = map.value(QStringLiteral("LSBackgroundOnly")).toBool();
    stored.entry.eventSocketPath = map.value(QStringLiteral("EventSocket")).toString();
    stored.entry.launcherPid = pid_t(map.value(QStringLiteral("Launcher")).toLongLong());
    stored.entry.checkedIn = map.value(QStringLiteral("CheckedIn")).toBool();
    return stored;
}

// The stored entry when its process still runs; a stale entry is removed.
std::optional<StoredEntry> ReadLive(const QString& folder, pid_t pid)
{
    std::optional<StoredEntry> stored = ReadStored(folder, pid);
    if (!stored)
        return std::nullopt;
    if (!IsAlive(pid, stored->startTime)) {
        QFile::remove(EntryPath(folder, pid));
        return std::nullopt;
    }
    return stored;
}

}  // namespace

QString PrivateFallbackFolder()
{
    QString home = QFile::decodeName(qgetenv("HOME"));
    if (!QDir::isAbsolutePath(home)) {
        const passwd* user = ::getpwuid(::geteuid());
        home = user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
    }
    QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (!QDir::isAbsolutePath(cache))
        cache = home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
    QStringList candidates;
    if (!cache.isEmpty())
        candidates << QDir::cleanPath(cache + QStringLiteral("/traceleaf-runtime"));
    if (QDir::isAbsolutePath(home))
        candidates << QDir::cleanPath(home + QStringLiteral("/.traceleaf-runtime"));
    // Sockets live below it and their paths are short: a shorter place is taken over a deep
    // cache folder.
    constexpr qsizetype kShortEnough = 60;
    for (const bool mustBeShort : {true, false}) {
        for (const QString& candidate : candidates) {
            if (mustBeShort && QFile::encodeName(candidate).size() > kShortEnough)
                continue;
            const QString parent = QFileInfo(candidate).path();
            if (!QDir().mkpath(parent))
                continue;
            if (MakePrivateFolder(candidate))
                return candidate;
        }
    }
    return QString();
}

namespace {

// The registry folder as last made and checked, with the environment it was found from. Every
// look-up of a process asks for the folder; while the environment is the same and the folder
// and the one holding it are still those very folders, private and ours, they are not made and
// checked again.
struct CheckedFolder {
    QByteArray runtime;
    QByteArray home;
    QByteArray cacheHome;
    QString folder;
    QString basePath;
    struct stat base {};
    struct stat processes {};
};

bool SamePrivateFolder(const QString& path, const struct stat& recorded)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0 && info.st_dev == recorded.st_dev
        && info.st_ino == recorded.st_ino;
}

bool StillPrivateFolder(const CheckedFolder& checked)
{
    return SamePrivateFolder(checked.basePath, checked.base)
        && SamePrivateFolder(checked.folder, checked.processes);
}

QString MakeFolder(const QByteArray& runtime)
{
    QString base;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime))) {
        base = QFile::decodeName(runtime) + QStringLiteral("/traceleaf");
    } else {
        const QString fallback = PrivateFallbackFolder();
        if (fallback.isEmpty())
            return QString();
        base = fallback + QStringLiteral("/traceleaf");
    }
    const QString folder = base + QStringLiteral("/processes");
    if (!MakePrivateFolder(base) || !MakePrivateFolder(folder))
        return QString();
    return folder;
}

}  // namespace

QString Folder()
{
    static std::mutex sMutex;
    // Never destroyed: entries are removed while the program exits.
    static auto* sChecked = new CheckedFolder;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray home = qgetenv("HOME");
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    std::lock_guard lock(sMutex);
    if (!sChecked->folder.isEmpty() && sChecked->runtime == runtime && sChecked->home == home
        && sChecked->cacheHome == cacheHome && StillPrivateFolder(*sChecked))
        return sChecked->folder;
    *sChecked = CheckedFolder();
    const QString folder = MakeFolder(runtime);
    CheckedFolder checked{runtime, home, cacheHome, folder, QFileInfo(folder).path(), {}, {}};
    if (!folder.isEmpty() && ::lstat(QFile::encodeName(checked.basePath).constData(), &checked.base) == 0
        && ::lstat(QFile::encodeName(folder).constData(), &checked.processes) == 0)
        *sChecked = checked;
    return folder;
}

bool IsAlive(pid_t pid, qint64 startTime)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    const QList<QByteArray> fields = StatFields(pid);
    if (fields.isEmpty())
        return false;
    if (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x")
        return false;
    return startTime == 0 || (fields.size() > 19 && fields[19].toLongLong() == startTime);
}

qint64 StartTime(pid_t pid)
{
    const QList<QByteArray> fields = StatFields(pid);
    return fields.size() > 19 ? fields[19].toLongLong() : 0;
}

OSStatus Write(const ProcessEntry& entry)
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return permErr;
    const qint64 startTime = StartTime(entry.pid);
    if (startTime == 0 || !IsAlive(entry.pid, startTime))
        return procNotFound;
    // A process keeps its place in the order when its entry is rewritten.
    qint64 registered = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    if (const auto old = ReadStored(folder, entry.pid); old && old->startTime == startTime)
        registered = old->registered;
    return WriteRegistryFile(EntryPath(folder, entry.pid), ToMap(entry, startTime, registered));
}

OSStatus WriteIfAbsent(const ProcessEntry& entry)
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return permErr;
    const qint64 startTime = StartTime(entry.pid);
    if (startTime == 0 || !IsAlive(entry.pid, startTime))
        return procNotFound;
    const qint64 registered = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
    // The entry is written aside, then linked into place: link() never replaces an entry that
    // appeared in the meantime, so a process that registers itself at the same moment wins.
    const QString aside = EntryPath(folder, entry.pid) + QStringLiteral(".launch");
    if (const OSStatus status = WriteRegistryFile(aside, ToMap(entry, startTime, registered));
        status != noErr)
        return status;
    const QByteArray asidePath = QFile::encodeName(aside);
    const QByteArray finalPath = QFile::encodeName(EntryPath(folder, entry.pid));
    const int linked = ::link(asidePath.constData(), finalPath.constData());
    const int linkError = errno;
    ::unlink(asidePath.constData());
    if (linked == 0 || linkError == EEXIST)
        return noErr;
    return ioErr;
}

void Remove(pid_t pid)
{
    const QString folder = Folder();
    if (!folder.isEmpty())
        QFile::remove(EntryPath(folder, pid));
}

std::optional<ProcessEntry> Read(pid_t pid)
{
    const QString folder = Folder();
    if (folder.isEmpty() || pid <= 0)
        return std::nullopt;
    if (auto stored = ReadLive(folder, pid))
        return stored->entry;
    return std::nullopt;
}

namespace {

// The names in the registry folder as last listed. An entry written (always renamed into
// place) or removed changes the folder's modification time, so an unchanged time means
// unchanged names; a time within a few seconds of the listing is not trusted, since a change
// in the same tick of the file system's clock leaves the time as it was. The entries behind
// the names are read, and their processes checked, on every call.
struct FolderNames {
    QString folder;
    std::int64_t modified = 0;
    std::int64_t listedAt = 0;
    QStringList names;
};

constexpr std::int64_t kUntrustedNanoseconds = std::int64_t(3) * 1000000000;

std::int64_t Nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

QStringList NamesInFolder(const QString& folder)
{
    static std::mutex sMutex;
    static auto* sNames = new FolderNames;  // never destroyed: entries are read while exiting
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    const std::int64_t modified = Nanoseconds(info.st_mtim);
    std::lock_guard lock(sMutex);
    if (sNames->folder == folder && sNames->modified == modified
        && sNames->listedAt - modified > kUntrustedNanoseconds)
        return sNames->names;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Every name is checked by the caller; a name filter would cost a pattern compiled on
    // each call.
    *sNames = {folder, modified, Nanoseconds(now), QDir(folder).entryList(QDir::Files)};
    return sNames->names;
}

}  // namespace

std::vector<ProcessEntry> All()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return {};
    std::vector<StoredEntry> live;
    const QStringList names = NamesInFolder(folder);
    for (const QString& name : names) {
        bool ok = false;
        const long pid = name.chopped(6).toLong(&ok);
        if (!ok || pid <= 0 || QString::number(pid) + QStringLiteral(".plist") != name)
            continue;
        if (auto stored = ReadLive(folder, pid_t(pid)))
            live.push_back(*stored);
    }
    std::sort(live.begin(), live.end(), [](const StoredEntry& a, const StoredEntry& b) {
        return a.registered != b.registered ? a.registered < b.registered : a.entry.pid < b.entry.pid;
    });
    std::vector<ProcessEntry> entries;
    entries.reserve(live.size());
    for (const StoredEntry& stored : live)
        entries.push_back(stored.entry);
    return entries;
}

pid_t Front()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return 0;
    const QString path = folder + QStringLiteral("/front.plist");
    if (QFileInfo(path).size() > kMaxEntrySize)
        return 0;
    QVariant value;
    if (Foundation::ReadPropertyListFile(path, value) != noErr)
        return 0;
    const QVariantMap map = value.toMap();
    const pid_t pid = pid_t(map.value(QStringLiteral("pid")).toLongLong());
    return IsAlive(pid, map.value(QStringLiteral("StartTime")).toLongLong()) ? pid : 0;
}

OSStatus SetFront(pid_t pid)
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return permErr;
    QVariantMap map;
    map.insert(QStringLiteral("pid"), qlonglong(pid));
    map.insert(QStringLiteral("StartTime"), StartTime(pid));
    return WriteRegistryFile(folder + QStringLiteral("/front.plist"), map);
}

}  // namespace Processes::Registry
