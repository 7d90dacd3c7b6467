#include "storage/ScriptFileKind.h"

#include "storage/ScriptFileCodes.h"
#include "Files/BundleFiles.h"
#include "Foundation/Bundle.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/PackageTypeAndCreator.h"
#include "MacToolboxLib/SCurResFile.h"
#include "MacToolboxLib/SniffTextEncoding.h"
#include "TCLClasses/CResFile.h"

#include "CocoaAdditions/QVXURLAdditions.h"
#include "Processes/UniformTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ScriptFileCodes;

namespace {

constexpr unsigned long kPropertyListResource = FOUR_CHAR_CODE("plst");
constexpr unsigned long kCodeResource = FOUR_CHAR_CODE("CODE");
constexpr OSType kStyledTextType = FOUR_CHAR_CODE("sEXT");
constexpr OSType kSystemScriptType = FOUR_CHAR_CODE("ssas");
constexpr OSType kDebuggerType = FOUR_CHAR_CODE("asDF");
constexpr OSType kSystemDebuggerType = FOUR_CHAR_CODE("ssDF");
constexpr OSType kBundleType = FOUR_CHAR_CODE("BNDL");
constexpr OSType kUnknownType = FOUR_CHAR_CODE("????");
constexpr quint32 kStoredScriptTrailer = 0xFADEDEAD;
// The first four bytes of the scripting component's stored scripts.
constexpr quint32 kStoredScriptMagic = FOUR_CHAR_CODE("TLas");

quint32 BigEndian(const unsigned char (&bytes)[4])
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
}

// A regular file longer than 4 bytes whose last four bytes are the trailer, or whose first four
// are the stored-script magic: a stored script cut short (its trailer lost) is still a compiled
// script, a damaged one, and never text to be edited and saved over it. Opened without
// blocking and checked before reading, so a FIFO or device named like a script never hangs us.
bool PathHoldsStoredScript(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char head[4], tail[4];
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 4 &&
                      ::pread(fd, tail, 4, info.st_size - 4) == 4 && ::pread(fd, head, 4, 0) == 4;
    ::close(fd);
    return read && (BigEndian(tail) == kStoredScriptTrailer || BigEndian(head) == kStoredScriptMagic);
}

// Whether the start of the file reads as text: an executable, an archive or any other file of
// binary bytes is no script, and opened as text one Save would write text over it. An item
// that cannot be read here (missing, a FIFO or a device) passes: its reader reports why.
bool PathHoldsText(const QString& path)
{
    constexpr qsizetype kSample = 64 * 1024;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat info {};
    QByteArray sample;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        sample.resize(qsizetype(std::min<off_t>(info.st_size, kSample)));
        const ssize_t count = ::pread(fd, sample.data(), size_t(sample.size()), 0);
        sample.truncate(count > 0 ? qsizetype(count) : 0);
    }
    ::close(fd);
    return LooksLikeText(sample.constData(), size_t(sample.size()));
}

QString PathOf(const FSRef& item)
{
    return QString::fromStdString(CFileSpec(item).GetPath());
}

// Runs `probe` over the item's open resource map; false when there is none or on any failure.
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

bool MayOpenResourceMap(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true;  // the open reports what is wrong
    if (S_ISDIR(info.st_mode))
        return true;
    if (!S_ISREG(info.st_mode))
        return false;
    if (std::uint64_t(info.st_size) <= Files::BundleFileLimits::kResourceMap)
        return true;
    const QFileInfo file(path);
    return QFileInfo::exists(file.dir().filePath(QStringLiteral("._") + file.fileName()));
}

bool IsDataForkScript(const FSRef& item)
{
    try {
        return PathHoldsStoredScript(PathOf(item));
    } catch (...) {
        return false;
    }
}

bool GetBundleMainScript(const FSRef& item)
{
    try {
        const auto bundle = CFileSpec(item).GetBundle();
        return bundle && PathHoldsStoredScript(bundle->ResourcesPath() + QStringLiteral("/Scripts/main.scpt"));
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
        const auto bundle = CFileSpec(item).GetBundle();
        return bundle && IsBundleScript(*bundle);
    } catch (...) {
        return false;
    }
}

bool IsBundleScript(const Foundation::Bundle& bundle)
{
    const QString resources = bundle.ResourcesPath();
    return QFileInfo(resources).isDir() && QFileInfo::exists(resources + QStringLiteral("/Scripts/main.scpt"));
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
               file.ResourceExists(kCodeResource, short(0)) && file.ResourceExists(kCodeResource, short(1));
    });
}

bool HasAppletPropertyList(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) { return file.ResourceExists(kPropertyListResource, short(0)); });
}

bool IsClassicApplet(const FSRef& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(0)) || file.ResourceExists(kScriptResource, short(128));
    });
}

ScriptFileKind GetScriptFileKind(const FSRef& item, ScriptKindRules rules)
{
    std::shared_ptr<Foundation::Bundle> bundle;
    return GetScriptFileKind(item, rules, bundle);
}

ScriptFileKind GetScriptFileKind(const FSRef& item, ScriptKindRules rules, std::shared_ptr<Foundation::Bundle>& bundle)
{
    const bool plugIns = rules == ScriptKindRules::PlugIns;
    const auto isCarbonApplet = [&] { return plugIns ? HasAppletPropertyList(item) : IsCarbonApplet(item); };

    // A package's codes come from its bundle, which the bundle probes then reuse; any other
    // item is never a bundle script.
    OSType type = 0;
    OSType creator = 0;
    GetFileTypeAndCreator(&item, &type, &creator, bundle);
    const auto isBundleScript = [&] { return bundle && IsBundleScript(*bundle); };
    // The program opens text only when it is text; the plug-ins keep their own rule.
    const auto textOrNot = [&] {
        return plugIns || PathHoldsText(PathOf(item)) ? kTextScript : kNotAScript;
    };

    switch (type) {
    case kTextType:
    case kStyledTextType:
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        return textOrNot();
    case kScriptType:
    case kSystemScriptType:
        if (isBundleScript())
            return kScriptBundle;
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (plugIns || IsResourceForkScript(item))
            return kResourceForkScript;
        return textOrNot();
    case kDebuggerType:
    case kSystemDebuggerType:
        return kOldDebuggerScript;
    case kBundleType:
        return isBundleScript() ? kScriptBundle : kNotAScript;
    case kApplicationType:
        if (isBundleScript())
            return kBundleApplet;
        if (isCarbonApplet())
            return kCarbonApplet;
        if (creator == kAppletCreator || creator == kDropletCreator || IsClassicApplet(item))
            return kClassicApplet;
        return kNotAScript;
    case 0:
    case kUnknownType: {
        if (isCarbonApplet())
            return kCarbonApplet;
        if (IsClassicApplet(item))
            return kClassicApplet;
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        const QString contentType = QVX::UniformTypeIdentifier(CFileSpec(item).GetNSURL());
        if (contentType.isEmpty())
            return textOrNot();
        if (plugIns)
            return UTTypeConformsTo(contentType, kUTTypeText) ? kTextScript : kNotAScript;
        if (!UTTypeConformsTo(contentType, QStringLiteral("com.apple.application")))
            return textOrNot();
        return isBundleScript() ? kBundleApplet : kNotAScript;
    }
    default:
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        return kNotAScript;
    }
}
