/*
 * Keeps a property-list file that pairs autosaved documents with the process that has them open,
 * and hands back the entries whose process has ended. Write and TakeAbandoned both read the whole
 * list, decide entry by entry whose it is, and write back what they keep, so nothing is remembered
 * in memory between calls. Paths are stored as alias records: AliasOf makes one when an entry is
 * written, and PathOfAlias resolves it when the entry is taken.
 */
#include "AppKit/AutosaveRecord.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Processes/ProcessRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>
#include <unistd.h>

namespace AppKit::AutosaveRecord {

namespace {

const QString kLocationKey = QStringLiteral("autosavedContentsLocation");
const QString kAliasKey = QStringLiteral("_NSAlias");
const QString kFileURLKey = QStringLiteral("fileURL");
const QString kFileTypeKey = QStringLiteral("fileType");
const QString kProcessKey = QStringLiteral("processIdentifier");
const QString kStartTimeKey = QStringLiteral("processStartTime");

// The record's file; empty when the program has no bundle identifier to name it by.
QString RecordPath()
{
    // An identifier with a slash in it would lead the joined path into another folder, so it
    // counts as having none.
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString identifier = bundle ? bundle->Identifier() : QString();
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')))
        return QString();
    return QDir(Folder()).filePath(identifier + QStringLiteral(".plist"));
}

// A record that is missing, unreadable, a symbolic link or not an array at its top level reads as
// an empty list, and the callers carry on as if nothing had been recorded.
QVariantList ReadEntries(const QString& path)
{
    QVariant list;
    if (QFileInfo(path).isSymLink() || Foundation::ReadPropertyListFile(path, list) != noErr
        || list.typeId() != QMetaType::QVariantList)
        return {};
    return list.toList();
}

void WriteEntries(const QString& path, const QVariantList& entries)
{
    if (entries.isEmpty())
        QFile::remove(path);
    else
        Foundation::WritePropertyListFile(path, entries);
}

// Empty when nothing stands at the path or no alias can be made of it. The bytes are copied out of
// the handle before it is disposed of.
QByteArray AliasOf(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    FSRef item;
    AliasHandle alias = nullptr;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(native.constData()), &item, nullptr) != noErr
        || FSNewAliasMinimal(&item, &alias) != noErr || !alias)
        return {};
    const Handle record = reinterpret_cast<Handle>(alias);
    QByteArray bytes(*record, qsizetype(GetHandleSize(record)));
    DisposeHandle(record);
    return bytes;
}

QString PathOfAlias(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray().isEmpty())
        return QString();
    const QByteArray bytes = stored.toByteArray();
    // PtrToHand copies the bytes into a new handle that belongs to this function, so it is
    // disposed of before the status is looked at, on success and failure alike.
    Handle record = nullptr;
    if (PtrToHand(bytes.constData(), &record, long(bytes.size())) != noErr || !record)
        return QString();
    FSRef item;
    Boolean changed = false;
    const OSErr status = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(record), &item, &changed);
    DisposeHandle(record);
    if (status != noErr)
        return QString();
    UInt8 path[4096];
    if (FSRefMakePath(&item, path, sizeof path) != noErr)
        return QString();
    return QFile::decodeName(reinterpret_cast<const char*>(path));
}

// The start time is compared too because the system reuses process numbers: an entry left by an
// ended process 4000 is not ours even when we are now 4000.
bool IsOwn(const QVariantMap& entry)
{
    return entry.value(kProcessKey).toLongLong() == ::getpid()
        && entry.value(kStartTimeKey).toLongLong() == Processes::Registry::StartTime(::getpid());
}

bool ProcessRuns(const QVariantMap& entry)
{
    // A missing or malformed number converts to 0, which counts as a process that no longer runs.
    const qint64 pid = entry.value(kProcessKey).toLongLong();
    return pid > 0 && Processes::Registry::IsAlive(pid_t(pid), entry.value(kStartTimeKey).toLongLong());
}

// Whether `path` lies inside `folder`, as written: the record names nothing else.
bool LiesInside(const QString& path, const QString& folder)
{
    // Cleaning resolves ".." before the comparison. With the folder "/a/Info", "/a/Info/x" passes,
    // "/a/Info/../y" becomes "/a/y" and fails, and "/a/Info/p/x" fails because only direct
    // children count.
    const QString inside = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    return inside.startsWith(root) && !inside.mid(root.size()).contains(QLatin1Char('/'));
}

}  // namespace

QString Folder()
{
    return QString::fromStdString(Files::FolderPathForType(kUserDomain, kAutosaveInformationFolderType));
}

void Write(const QList<Entry>& entries)
{
    const QString path = RecordPath();
    if (path.isEmpty())
        return;
    // Other processes' entries stay: those of running ones are theirs to keep, those of ended
    // ones the next launch's to reopen.
    QVariantList kept;
    for (const QVariant& item : ReadEntries(path))
        if (item.typeId() == QMetaType::QVariantMap && !IsOwn(item.toMap()))
            kept.append(item);
    const qint64 startTime = Processes::Registry::StartTime(::getpid());
    for (const Entry& entry : entries) {
        // An alias needs an existing item, so the autosaved copy must be on disk before Write is
        // called; an entry without one is left out.
        const QByteArray alias = AliasOf(entry.autosavedPath);
        if (alias.isEmpty())
            continue;
        QVariantMap written{{kLocationKey, QVariantMap{{kAliasKey, alias}}},
                            {kFileTypeKey, entry.fileType},
                            {kProcessKey, qint64(::getpid())},
                            {kStartTimeKey, startTime}};
        if (entry.fileURL.isLocalFile())
            written.insert(kFileURLKey, entry.fileURL.toString());
        kept.append(written);
    }
    // Entries exist only beside autosaved copies, so their folder is already there (and private).
    WriteEntries(path, kept);
}

QList<Entry> TakeAbandoned()
{
    const QString path = RecordPath();
    if (path.isEmpty())
        return {};
    QVariantList kept;
    QList<Entry> abandoned;
    const QString folder = Folder();
    for (const QVariant& item : ReadEntries(path)) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        if (ProcessRuns(entry)) {
            kept.append(entry);
            continue;
        }
        Entry taken;
        taken.autosavedPath = PathOfAlias(entry.value(kLocationKey).toMap().value(kAliasKey));
        // An entry whose copy is gone or lies elsewhere goes into neither list, so the rewrite
        // below drops it for good.
        if (taken.autosavedPath.isEmpty() || !LiesInside(taken.autosavedPath, folder))
            continue;
        const QUrl fileURL(entry.value(kFileURLKey).toString());
        if (fileURL.isLocalFile())
            taken.fileURL = fileURL;
        taken.fileType = entry.value(kFileTypeKey).toString();
        abandoned.append(taken);
    }
    // The record is rewritten before the caller sees the entries, so a later call does not hand
    // out the same ones again.
    WriteEntries(path, kept);
    return abandoned;
}

}  // namespace AppKit::AutosaveRecord
