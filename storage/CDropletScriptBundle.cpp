/*
 * Carries applet settings between a script bundle and its document. ReadExtras gathers them from
 * the property list and from the resource file named after the executable, while PatchAppletBundle
 * puts the display name and the architecture keys back into the property list. Both start with
 * ReadInfoList and return without a change when it fails.
 */
#include "storage/CDropletScriptBundle.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/Resources.h"
#include "Foundation/PropertyList.h"
#include "OSA/OSA.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sys/stat.h>

namespace {

const QString kInfoList = QStringLiteral("Contents/Info.plist");
const QString kArchitectures = QStringLiteral("LSArchitecturePriority");
const QString kMinimumVersions = QStringLiteral("LSMinimumSystemVersionByArchitecture");
// The leading 16-bit value of 'pref' 128 with which an applet does not stay open.
constexpr quint16 kCarbonQuits = 2;

// The package's property list (a dictionary) and its format; false when there is none.
bool ReadInfoList(const QString& package, QVariantMap& list, Foundation::PropertyListFormat& format)
{
    const QString path = package + QLatin1Char('/') + kInfoList;
    std::string bytes;
    if (Files::ReadBundleFile(QFile::encodeName(package).toStdString(), QFile::encodeName(path).toStdString(),
                              Files::BundleFileLimits::kPropertyList, bytes) != noErr)
        return false;
    QVariant value;
    // A list whose root is an array or a string counts as none, since the callers look up keys.
    if (Foundation::ReadPropertyList(QByteArray::fromStdString(bytes), value, &format) != noErr ||
        value.typeId() != QMetaType::QVariantMap)
        return false;
    list = value.toMap();
    return true;
}

// The resource's bytes from the current resource file; false when there is none.
bool MapResourceBytes(ResType type, ResID id, QByteArray& bytes)
{
    // Searches the current resource file alone, so the caller must have opened the wanted file
    // last.
    Handle handle = Get1Resource(type, id);
    if (!handle)
        return false;
    // Copied before the release, which frees the memory behind the handle.
    bytes = QByteArray(*handle, int(GetHandleSize(handle)));
    ReleaseResource(handle);
    return true;
}

}  // namespace

CDropletScriptBundle::CDropletScriptBundle(ScriptFileDocument* document) : CSEScriptBundle(document) {}

SInt32 CDropletScriptBundle::GetOSAScriptKind() const
{
    return document()->hasOpenHandler() ? kOSADropletPackage : kOSAAppletPackage;
}

void CDropletScriptBundle::ReadExtras(const QString& package)
{
    QVariantMap list;
    Foundation::PropertyListFormat format;
    if (!ReadInfoList(package, list, format))
        return;
    const QVariant executable = list.value(QStringLiteral("CFBundleExecutable"));
    if (executable.typeId() != QMetaType::QString)
        return;
    const QString name = executable.toString();
    // The name becomes part of a path below, so one with a slash or a leading dot, such as "../x",
    // ends the read with the settings untouched.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return;
    // The preference as the save writes it: the 32-bit architectures first.
    bool only32Bit = false;
    const QVariant architectures = list.value(kArchitectures);
    if (architectures.typeId() == QMetaType::QVariantList && !architectures.toList().isEmpty()) {
        const QVariant first = architectures.toList().first();
        // Only the first entry decides: i386, ppc, x86_64 gives true, while x86_64, i386 gives
        // false.
        only32Bit = first.typeId() == QMetaType::QString &&
                    (first.toString() == QLatin1String("i386") || first.toString() == QLatin1String("ppc"));
    }

    const QString resources = package + QStringLiteral("/Contents/Resources/") + name + QStringLiteral(".rsrc");
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the resource file is turned
    // down, as a folder is.
    if (::lstat(QFile::encodeName(resources).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const QByteArray path = QFile::encodeName(resources);
    FSRef ref;
    ResFileRefNum file = kResFileNotOpened;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &ref, nullptr) != noErr ||
        FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file) != noErr)
        return;
    QByteArray bytes;
    // The mere presence of 'spsh' 0 turns the startup screen off; its bytes go unused and the next
    // call reuses the buffer.
    const bool showStartup = !MapResourceBytes(FOUR_CHAR_CODE("spsh"), 0, bytes);
    // Bytes 00 02 read as 2 and give false, 00 01 gives true; a resource that is missing or
    // shorter than two bytes gives false.
    const bool stayOpen = MapResourceBytes(FOUR_CHAR_CODE("pref"), 128, bytes) && bytes.size() >= 2 &&
                          qFromBigEndian<quint16>(bytes.constData()) != kCarbonQuits;
    CloseResFile(file);
    ScriptFileSettings& settings = document()->settings;
    settings.showStartup = showStartup;
    settings.stayOpen = stayOpen;
    settings.only32Bit = only32Bit;
    Set32BitOnly(only32Bit);
}

void CDropletScriptBundle::PatchAppletBundle(const QString& package, const QString& displayName)
{
    QVariantMap list;
    Foundation::PropertyListFormat format;
    if (!ReadInfoList(package, list, format))
        return;
    list.insert(QStringLiteral("CFBundleName"), displayName);
    if (Is32BitOnly()) {
        // A 32-bit name must stay first, because ReadExtras judges the preference by the first
        // entry.
        list.insert(kArchitectures,
                    QVariantList{QStringLiteral("i386"), QStringLiteral("ppc"), QStringLiteral("x86_64"),
                                 QStringLiteral("ppc64")});
    } else {
        list.remove(kArchitectures);
        const QVariant versions = list.value(kMinimumVersions);
        if (versions.typeId() != QMetaType::QVariantMap || !versions.toMap().contains(QStringLiteral("x86_64"))) {
            // Minimums for other architectures are kept, and a value that is not a dictionary is
            // replaced by a new one. An x86_64 minimum already present never gets here and stays
            // as it is.
            QVariantMap map = versions.typeId() == QMetaType::QVariantMap ? versions.toMap() : QVariantMap();
            map.insert(QStringLiteral("x86_64"), QStringLiteral("10.6"));
            list.insert(kMinimumVersions, map);
        }
    }
    QByteArray bytes;
    // The list goes back in the format it was read in, with its other keys carried over; if the
    // conversion fails, the file is not touched.
    if (Foundation::WritePropertyList(list, format, bytes) != noErr)
        return;
    Files::WriteFileAtomically((package + QLatin1Char('/') + kInfoList).toStdString(),
                               std::string_view(bytes.constData(), size_t(bytes.size())));
}
