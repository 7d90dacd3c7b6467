#include "Processes/InternetConfig.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/PascalStrings.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Processes/LaunchServices.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

struct OpaqueICInstance {
    OSType signature = 0;
    ICPerm perm = kICNoPerm;
    int lockFD = -1;
    QVariantMap prefs;
    // The helper keys changed in this session, with the record each held before.
    QMap<QString, QByteArray> changedHelpers;
    bool dirty = false;
};

namespace {

const QString kAttributesKey = QStringLiteral("attributes");
const QString kDataKey = QStringLiteral("data");

QString ConfigFolder()
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder;
}

QString PrefsFolder() { return ConfigFolder() + QStringLiteral("/traceleaf"); }
QString PrefsPath() { return PrefsFolder() + QStringLiteral("/InternetConfig.plist"); }

// The key as text; false for an empty key or one that is no Mac OS Roman.
bool KeyText(ConstStr255Param key, QString& out)
{
    if (key == nullptr || key[0] == 0)
        return false;
    std::u16string units;
    if (CarbonCore::DecodeText(CarbonCore::PascalStringView(key), kTextEncodingMacRoman, units) != noErr)
        return false;
    out = QString::fromStdU16String(units);
    return true;
}

QString HelperPrefix()
{
    std::u16string units;
    CarbonCore::DecodeText(kICHelperPrefix, kTextEncodingMacRoman, units);
    return QString::fromStdU16String(units);
}

// Reads the preference file; a missing file is an empty one.
OSStatus ReadPrefs(QVariantMap& prefs)
{
    prefs.clear();
    if (!QFile::exists(PrefsPath()))
        return noErr;
    QVariant value;
    if (Foundation::ReadPropertyListFile(PrefsPath(), value) != noErr || value.typeId() != QMetaType::QVariantMap)
        return icPrefDataErr;
    prefs = value.toMap();
    for (const QVariant& entry : std::as_const(prefs)) {
        const QVariantMap fields = entry.toMap();
        if (entry.typeId() != QMetaType::QVariantMap || fields.value(kDataKey).typeId() != QMetaType::QByteArray)
            return icPrefDataErr;
    }
    return noErr;
}

OSType CreatorOfRecord(const QByteArray& record)
{
    if (record.size() < 4)
        return 0;
    const auto* bytes = reinterpret_cast<const UInt8*>(record.constData());
    return OSType(bytes[0]) << 24 | OSType(bytes[1]) << 16 | OSType(bytes[2]) << 8 | bytes[3];
}

// The desktop entry of the helper with this creator; empty when it cannot be found.
QString DesktopEntryForCreator(OSType creator, OSType caller)
{
    if (creator == 0)
        return {};
    QString identifier;
    if (creator == caller) {
        if (const auto bundle = Foundation::Bundle::MainBundle())
            identifier = bundle->Identifier();
    } else {
        QUrl appURL;
        if (LSFindApplicationForInfo(creator, QString(), QString(), nullptr, &appURL) == noErr)
            if (const auto bundle = Foundation::Bundle::BundleWithPath(appURL.toLocalFile()))
                identifier = bundle->Identifier();
    }
    return identifier.isEmpty() ? QString() : identifier + QStringLiteral(".desktop");
}

OSStatus MirrorHelpers(ICInstance inst)
{
    OSStatus result = noErr;
    const QString prefix = HelperPrefix();
    for (auto changed = inst->changedHelpers.cbegin(); changed != inst->changedHelpers.cend(); ++changed) {
        const QString scheme = changed.key().mid(prefix.size()).toLower();
        // Only a plain scheme name becomes part of a MIME type.
        static const QRegularExpression kScheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
        if (!kScheme.match(scheme).hasMatch())
            continue;
        const QByteArray record = inst->prefs.value(changed.key()).toMap().value(kDataKey).toByteArray();
        const QString entry = DesktopEntryForCreator(CreatorOfRecord(record), inst->signature);
        const QString replaced = DesktopEntryForCreator(CreatorOfRecord(changed.value()), inst->signature);
        const OSStatus status = InternetConfig::SetDesktopDefault(QStringLiteral("x-scheme-handler/") + scheme, entry, replaced);
        if (result == noErr)
            result = status;
    }
    return result;
}

}  // namespace

OSStatus ICStart(ICInstance* inst, OSType signature)
{
    if (inst == nullptr)
        return paramErr;
    *inst = new OpaqueICInstance;
    (*inst)->signature = signature;
    return noErr;
}

OSStatus ICStop(ICInstance inst)
{
    if (inst == nullptr)
        return icInternalErr;
    OSStatus status = noErr;
    if (inst->perm != kICNoPerm)
        status = ICEnd(inst);
    delete inst;
    return status;
}

OSStatus ICBegin(ICInstance inst, ICPerm perm)
{
    if (inst == nullptr || inst->perm != kICNoPerm || (perm != kICReadOnlyPerm && perm != kICReadWritePerm))
        return icInternalErr;
    if (perm == kICReadWritePerm) {
        if (!QDir().mkpath(PrefsFolder()))
            return ioErr;
        const QByteArray lockPath = QFile::encodeName(PrefsFolder() + QStringLiteral("/InternetConfig.lock"));
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return ioErr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return icNoMoreWritersErr;
        }
        inst->lockFD = fd;
    }
    if (const OSStatus read = ReadPrefs(inst->prefs); read != noErr) {
        if (inst->lockFD >= 0)
            ::close(inst->lockFD);
        inst->lockFD = -1;
        return read;
    }
    inst->perm = perm;
    inst->dirty = false;
    inst->changedHelpers.clear();
    return noErr;
}

OSStatus ICEnd(ICInstance inst)
{
    if (inst == nullptr || inst->perm == kICNoPerm)
        return icInternalErr;
    OSStatus status = noErr;
    if (inst->dirty) {
        status = Foundation::WritePropertyListFile(PrefsPath(), inst->prefs);
        if (status == noErr)
            status = MirrorHelpers(inst);
    }
    if (inst->lockFD >= 0)
        ::close(inst->lockFD);
    inst->lockFD = -1;
    inst->perm = kICNoPerm;
    inst->prefs.clear();
    inst->changedHelpers.clear();
    inst->dirty = false;
    return status;
}

OSStatus ICGetPref(ICInstance inst, ConstStr255Param key, ICAttr* attr, void* buf, long* size)
{
    QString name;
    if (inst == nullptr || size == nullptr || *size < 0 || !KeyText(key, name))
        return icInternalErr;
    QVariantMap fresh;
    if (inst->perm == kICNoPerm)
        if (const OSStatus read = ReadPrefs(fresh); read != noErr)
            return read;
    const QVariantMap& prefs = inst->perm == kICNoPerm ? fresh : inst->prefs;
    const auto found = prefs.constFind(name);
    if (found == prefs.constEnd())
        return icPrefNotFoundErr;
    const QVariantMap fields = found->toMap();
    const QByteArray data = fields.value(kDataKey).toByteArray();
    if (attr != nullptr)
        *attr = ICAttr(fields.value(kAttributesKey).toULongLong());
    const long available = *size;
    *size = long(data.size());
    if (buf != nullptr && available > 0)
        std::memcpy(buf, data.constData(), std::size_t(std::min<long>(available, data.size())));
    return buf != nullptr && available < data.size() ? icTruncatedErr : noErr;
}

OSStatus ICSetPref(ICInstance inst, ConstStr255Param key, ICAttr attr, const void* buf, long size)
{
    QString name;
    if (inst == nullptr || size < 0 || (buf == nullptr && size > 0) || !KeyText(key, name))
        return icInternalErr;
    if (inst->perm != kICReadWritePerm)
        return icPermErr;
    QVariantMap fields = inst->prefs.value(name).toMap();
    const ICAttr current = ICAttr(fields.value(kAttributesKey).toULongLong());
    if (current & kICAttrLockedMask)
        return icPermErr;
    const QByteArray previous = fields.value(kDataKey).toByteArray();
    fields.insert(kAttributesKey, qulonglong(attr == kICAttrNoChange ? current : attr));
    fields.insert(kDataKey, QByteArray(static_cast<const char*>(buf), qsizetype(size)));
    if (name.startsWith(HelperPrefix()) && !inst->changedHelpers.contains(name))
        inst->changedHelpers.insert(name, previous);
    inst->prefs.insert(name, fields);
    inst->dirty = true;
    return noErr;
}

namespace InternetConfig {

ICAppSpec MakeAppSpec(OSType creator, const QString& name)
{
    ICAppSpec spec{};
    const UInt8 code[4] = {UInt8(creator >> 24), UInt8(creator >> 16), UInt8(creator >> 8), UInt8(creator)};
    std::memcpy(&spec.fCreator, code, 4);
    // Character by character, so that a long name never ends in part of a character.
    std::string bytes;
    const std::u16string units = name.toStdU16String();
    for (std::size_t i = 0; i < units.size();) {
        const std::size_t width = QChar::isHighSurrogate(units[i]) && i + 1 < units.size() ? 2 : 1;
        std::string encoded;
        CarbonCore::EncodeText(std::u16string_view(units).substr(i, width), CarbonCore::SystemTextEncoding(),
                               encoded, CarbonCore::Unmappable::SubstituteLossByte);
        if (bytes.size() + encoded.size() > sizeof spec.name - 1)
            break;
        bytes += encoded;
        i += width;
    }
    spec.name[0] = UInt8(bytes.size());
    std::memcpy(spec.name + 1, bytes.data(), bytes.size());
    return spec;
}

OSType AppSpecCreator(const ICAppSpec& spec)
{
    UInt8 code[4];
    std::memcpy(code, &spec.fCreator, 4);
    return OSType(code[0]) << 24 | OSType(code[1]) << 16 | OSType(code[2]) << 8 | code[3];
}

QString AppSpecName(const ICAppSpec& spec)
{
    std::u16string units;
    const std::size_t length = std::min<std::size_t>(spec.name[0], sizeof spec.name - 1);
    CarbonCore::DecodeText(std::string_view(reinterpret_cast<const char*>(spec.name + 1), length),
                           CarbonCore::SystemTextEncoding(), units);
    return QString::fromStdU16String(units);
}

}  // namespace InternetConfig

OSStatus InternetConfig::SetDesktopDefault(const QString& mimeType, const QString& entry, const QString& replaced)
{
    const std::string path = (ConfigFolder() + QStringLiteral("/mimeapps.list")).toStdString();
    std::string bytes;
    if (const OSErr read = Files::ReadRegularFile(path, Files::BundleFileLimits::kSettingsFile, bytes); read != noErr && read != fnfErr)
        return read;
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    const QString group = QStringLiteral("[Default Applications]");
    const QString prefix = mimeType + QLatin1Char('=');
    qsizetype groupLine = -1, groupEnd = lines.size(), found = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (groupLine >= 0 && groupEnd == lines.size())
                groupEnd = i;
            if (line == group && groupLine < 0)
                groupLine = i;
        } else if (groupLine >= 0 && groupEnd == lines.size() && line.startsWith(prefix)) {
            found = i;
        }
    }
    const QString wanted = prefix + entry + QLatin1Char(';');
    if (entry.isEmpty()) {
        if (found < 0 || replaced.isEmpty())
            return noErr;
        const QStringList current = lines[found].trimmed().mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (current.value(0) != replaced)
            return noErr;
        lines.removeAt(found);
    } else if (found >= 0) {
        if (lines[found].trimmed() == wanted)
            return noErr;
        lines[found] = wanted;
    } else if (groupLine >= 0) {
        // After the group's last entry, before blank lines that separate it from the next.
        qsizetype at = groupEnd;
        while (at > groupLine + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, wanted);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(group);
        lines.append(wanted);
    }
    QDir().mkpath(ConfigFolder());
    return Files::WriteFileAtomically(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString());
}

QString InternetConfig::DesktopDefault(const QString& mimeType)
{
    std::string bytes;
    if (Files::ReadRegularFile((ConfigFolder() + QStringLiteral("/mimeapps.list")).toStdString(),
                                Files::BundleFileLimits::kSettingsFile, bytes) != noErr)
        return {};
    const QString prefix = mimeType + QLatin1Char('=');
    bool inGroup = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Default Applications]");
        else if (inGroup && line.startsWith(prefix))
            return line.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
    }
    return {};
}
