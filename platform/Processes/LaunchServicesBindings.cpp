/*
 * Remembers which application the user chose for a file type or extension, as a list of
 * dictionaries in a per-user property list. SetWeakBinding rewrites the list under a file lock,
 * dropping the earlier entry of the same kind and adding the new one at the end. BoundApplication
 * reads the file on each call and answers the first entry that fits, so the order of the list
 * decides between several matches.
 */
#include "Processes/LaunchServicesBindings.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"
#include "Processes/ProcessesInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Processes {

namespace {

// These names are the file format: after a change to one of the required keys, ReadBinding would
// reject the entries already saved.
const QString kTypeKey = QStringLiteral("type");
const QString kCreatorKey = QStringLiteral("creator");
const QString kExtensionKey = QStringLiteral("extension");
const QString kRolesKey = QStringLiteral("roles");
const QString kApplicationKey = QStringLiteral("application");

QString ConfigFolder()
{
    // A relative value is ignored like an unset one, as the XDG base directory rules ask.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/traceleaf");
}

// A type of 0 or an empty extension means the binding does not go by that property; a creator of 0
// fits documents of any creator.
struct Binding {
    OSType type = 0;
    OSType creator = 0;
    QString extension;
    LSRolesMask roles = 0;
    QString application;
};

bool ReadCode(const QVariant& value, UInt32& out)
{
    const auto type = value.typeId();
    // Checked first because toULongLong would also convert strings such as "5". A missing key
    // gives an invalid variant and fails here too.
    if (type != QMetaType::LongLong && type != QMetaType::ULongLong && type != QMetaType::Int)
        return false;
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    // Also stops negative numbers: -1 turns into 18446744073709551615, far above the limit.
    if (!ok || number > 0xFFFFFFFFull)
        return false;
    out = UInt32(number);
    return true;
}

// One entry of the list; false for one that binds nothing usable.
bool ReadBinding(const QVariant& entry, Binding& binding)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = entry.toMap();
    if (!ReadCode(map.value(kTypeKey), binding.type) || !ReadCode(map.value(kCreatorKey), binding.creator)
        || !ReadCode(map.value(kRolesKey), binding.roles))
        return false;
    // The extension may be missing, but one that is no string spoils the entry. The binding can be
    // half filled when false is returned, so callers pass a fresh one each time.
    if (const QVariant extension = map.value(kExtensionKey); extension.isValid()) {
        if (extension.typeId() != QMetaType::QString)
            return false;
        binding.extension = extension.toString();
    }
    if (map.value(kApplicationKey).typeId() != QMetaType::QString)
        return false;
    binding.application = map.value(kApplicationKey).toString();
    // A creator alone binds nothing: there must be a type or an extension to match.
    return !binding.application.isEmpty() && (binding.type != 0 || !binding.extension.isEmpty());
}

QVariantMap BindingEntry(const Binding& binding)
{
    // The codes go out as 64-bit integers, so that kLSRolesAll is stored as 4294967295 and not as
    // -1, which ReadCode would refuse.
    QVariantMap entry{
        {kTypeKey, qlonglong(binding.type)},
        {kCreatorKey, qlonglong(binding.creator)},
        {kRolesKey, qlonglong(binding.roles)},
        {kApplicationKey, binding.application},
    };
    if (!binding.extension.isEmpty())
        entry.insert(kExtensionKey, binding.extension);
    return entry;
}

bool SameKind(const Binding& a, OSType type, OSType creator, const QString& extension)
{
    // Roles are not compared, so a binding for the viewer role replaces one for the editor role of
    // the same type, creator and extension.
    return a.type == type && a.creator == creator && a.extension.compare(extension, Qt::CaseInsensitive) == 0;
}

// The list in the file: empty when there is no file; false when the file is damaged.
bool ReadList(QVariantList& list)
{
    list.clear();
    if (!QFileInfo::exists(BindingsPath()))
        return true;
    QVariant plist;
    // Damage is told apart from a missing file so that SetWeakBinding does not replace a list it
    // could not read.
    if (Foundation::ReadPropertyListFile(BindingsPath(), plist) != noErr || plist.typeId() != QMetaType::QVariantList)
        return false;
    list = plist.toList();
    return true;
}

}  // namespace

QString BindingsPath()
{
    return ConfigFolder() + QStringLiteral("/LaunchServicesBindings.plist");
}

OSStatus SetWeakBinding(OSType type, OSType creator, const QString& extension, LSRolesMask roles,
                        const FSRef* application)
{
    if ((type == 0 && extension.isEmpty()) || application == nullptr)
        return paramErr;
    const QString path = Internal::PathOfRef(application);
    if (path.isEmpty() || !Internal::IsApplicationBundle(path))
        return fnfErr;
    // The folder must exist before the lock file can be created in it.
    if (!QDir().mkpath(ConfigFolder()))
        return ioErr;

    // One writer at a time, so that two programs binding at once both keep their binding.
    const QByteArray lockPath = QFile::encodeName(ConfigFolder() + QStringLiteral("/LaunchServicesBindings.lock"));
    // Closing the descriptor releases the lock. O_CLOEXEC keeps programs started meanwhile from
    // inheriting it and holding the lock on.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return ioErr;
    ::flock(lock, LOCK_EX);
    OSStatus status = noErr;
    QVariantList list;
    // Read only once the lock is held; a list read earlier could lack another program's new
    // binding, and writing it back would lose that.
    if (!ReadList(list)) {
        status = coreFoundationUnknownErr;
    } else {
        QVariantList updated;
        for (const QVariant& entry : list) {
            Binding existing;
            // Entries that cannot be understood are kept as they are; only a readable one of the
            // same kind gives way.
            if (ReadBinding(entry, existing) && SameKind(existing, type, creator, extension))
                continue;
            updated.append(entry);
        }
        updated.append(BindingEntry({type, creator, extension, roles, QFileInfo(path).absoluteFilePath()}));
        status = Foundation::WritePropertyListFile(BindingsPath(), updated);
    }
    ::close(lock);
    return status;
}

QString BoundApplication(OSType type, OSType creator, const QString& extension, LSRolesMask roles)
{
    QVariantList list;
    if (!ReadList(list))
        return QString();
    for (const QVariant& entry : list) {
        Binding binding;
        // One shared role is enough: a binding for 0x6 (viewer and editor) serves a request for
        // 0x4, one for 0x2 does not.
        if (!ReadBinding(entry, binding) || (binding.roles & roles) == 0)
            continue;
        if (binding.creator != 0 && binding.creator != creator)
            continue;
        // The tests for 0 and for empty keep unset properties from matching each other, such as a
        // document without a type and a binding by extension only.
        const bool typeMatches = binding.type != 0 && binding.type == type;
        const bool extensionMatches = !binding.extension.isEmpty() && !extension.isEmpty()
            && binding.extension.compare(extension, Qt::CaseInsensitive) == 0;
        // Type or extension suffices even when the binding has both. An application no longer at
        // its saved path is passed over, and a later entry may still answer.
        if ((typeMatches || extensionMatches) && Internal::IsApplicationBundle(binding.application))
            return binding.application;
    }
    return QString();
}

}  // namespace Processes
