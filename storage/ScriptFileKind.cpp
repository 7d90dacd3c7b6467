#include "storage/ScriptFileKind.h"

#include "Foundation/Bundle.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SCurResFile.h"
#include "TCLClasses/CResFile.h"

#include "CocoaAdditions/QVXURLAdditions.h"
#include "Processes/UniformTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace {

constexpr unsigned long kScriptResource = FOUR_CHAR_CODE("scpt");
constexpr unsigned long kPropertyListResource = FOUR_CHAR_CODE("plst");
constexpr unsigned long kCodeResource = FOUR_CHAR_CODE("CODE");
constexpr unsigned long kCarbonCodeResource = FOUR_CHAR_CODE("CODE");
constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kStyledTextType = FOUR_CHAR_CODE("sEXT");
constexpr OSType kScriptType = FOUR_CHAR_CODE("osas");
constexpr OSType kSystemScriptType = FOUR_CHAR_CODE("ssas");
constexpr OSType kDebuggerType = FOUR_CHAR_CODE("asDF");
constexpr OSType kSystemDebuggerType = FOUR_CHAR_CODE("ssDF");
constexpr OSType kApplicationType = FOUR_CHAR_CODE("APPL");
constexpr OSType kBundleType = FOUR_CHAR_CODE("BNDL");
constexpr OSType kUnknownType = FOUR_CHAR_CODE("????");
constexpr OSType kAppletCreator = FOUR_CHAR_CODE("aplt");
constexpr OSType kDropletCreator = FOUR_CHAR_CODE("dplt");
constexpr quint32 kStoredScriptTrailer = 0xFADEDEAD;

bool PathEndsWithTrailer(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() <= 4)
        return false;
    if (!file.seek(file.size() - 4))
        return false;
    const QByteArray tail = file.read(4);
    if (tail.size() != 4)
        return false;
    const quint32 value = (quint32(quint8(tail[0])) << 24) | (quint32(quint8(tail[1])) << 16) |
                          (quint32(quint8(tail[2])) << 8) | quint32(quint8(tail[3]));
    return value == kStoredScriptTrailer;
}

QString PathOf(const FSRef& item)
{
    return QString::fromStdString(CFileSpec(item).GetPath());
}

// Runs `probe` over the item's open resource map; false when there is none or on any failure.
// Opening a map falls back on one kept in the data fork, which reads the whole data fork: never
// of a FIFO or a device.
bool MayOpenResourceMap(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true;  // the open reports what is wrong
    return S_ISDIR(info.st_mode) || S_ISREG(info.st_mode);
}

template <typename Probe>
bool ProbeResources(const FSRef& item, Probe probe)
{
    try {
        if (!MayOpenResourceMap(PathOf(item)))
            return false;
        SCurResFile keepCurrent;
        CResFile file;
        file.Specify(CFileSpec(item), false);
        file.Open(fsRdPerm);
        return probe(file);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool IsDataForkScript(const FSRef& item)
{
    try {
        return PathEndsWithTrailer(PathOf(item));
    } catch (...) {
        return false;
    }
}

bool GetBundleMainScript(const FSRef& item)
{
    try {
        const QString path = PathOf(item);
        if (!QFileInfo(path).isDir())
            return false;
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        if (!bundle)
            return false;
        return PathEndsWithTrailer(bundle->ResourcesPath() + QStringLiteral("/Scripts/main.scpt"));
    } catch (...) {
        return false;
    }
}

bool HasAppletScriptResources(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(128)) ||
               (file.ResourceExists(kScriptResource, short(0)) && file.ResourceExists(kScriptResource, short(1)));
    });
}

bool GetAppletResourceKind(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        if (file.ResourceExists(kScriptResource, short(0)) && file.ResourceExists(kPropertyListResource, short(0)))
            return true;
        if (!file.ResourceExists(kScriptResource, short(128)))
            return false;
        file.MakeCurrent();
        return Count1Resources(kCodeResource) > 0;
    });
}

bool HasScriptResource(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(0)) || file.ResourceExists(kScriptResource, short(128));
    });
}

bool IsBundleScript(const FSRef& item)
{
    try {
        const QString path = PathOf(item);
        if (!QFileInfo(path).isDir())
            return false;
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        if (!bundle)
            return false;
        const QString resources = bundle->ResourcesPath();
        return QFileInfo(resources).isDir() && QFileInfo::exists(resources + QStringLiteral("/Scripts/main.scpt"));
    } catch (...) {
        return false;
    }
}

bool IsResourceForkScript(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(128)) || file.ResourceExists(kScriptResource, short(0)) ||
               file.ResourceExists(kScriptResource, short(1));
    });
}

bool IsCarbonApplet(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        if (!file.ResourceExists(kScriptResource, short(0)) && !file.ResourceExists(kScriptResource, short(128)))
            return false;
        return file.ResourceExists(kPropertyListResource, short(0)) &&
               file.ResourceExists(kCarbonCodeResource, short(0)) && file.ResourceExists(kCarbonCodeResource, short(1));
    });
}

bool IsClassicApplet(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(0)) || file.ResourceExists(kScriptResource, short(128));
    });
}

ScriptFileKind GetScriptFileKind(const FSRef& item)
{
    OSType type = 0;
    OSType creator = 0;
    GetFileTypeAndCreator(&item, &type, &creator);

    switch (type) {
    case kTextType:
    case kStyledTextType:
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        return kTextScript;
    case kScriptType:
    case kSystemScriptType:
        if (IsBundleScript(item))
            return kScriptBundle;
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        return kTextScript;
    case kDebuggerType:
    case kSystemDebuggerType:
        return kOldDebuggerScript;
    case kBundleType:
        return IsBundleScript(item) ? kScriptBundle : kNotAScript;
    case kApplicationType:
        if (IsBundleScript(item))
            return kBundleApplet;
        if (IsCarbonApplet(item))
            return kCarbonApplet;
        if (creator == kAppletCreator || creator == kDropletCreator || IsClassicApplet(item))
            return kClassicApplet;
        return kNotAScript;
    case 0:
    case kUnknownType: {
        if (IsCarbonApplet(item))
            return kCarbonApplet;
        if (IsClassicApplet(item))
            return kClassicApplet;
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        const QString contentType = QVX::UniformTypeIdentifier(CFileSpec(item).GetNSURL());
        if (contentType.isEmpty() || !UTTypeConformsTo(contentType, QStringLiteral("com.apple.application")))
            return kTextScript;
        return IsBundleScript(item) ? kBundleApplet : kNotAScript;
    }
    default:
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        return kNotAScript;
    }
}
