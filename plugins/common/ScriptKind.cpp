#include "common/ScriptKind.h"

#include "common/PluginFiles.h"

#include "CarbonCore/FourCharCode.h"
#include "CocoaAdditions/QVXURLAdditions.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/SCurResFile.h"
#include "Processes/UniformTypes.h"
#include "TCLClasses/CResFile.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScriptPlugins {

namespace {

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
constexpr unsigned long kScriptResource = FOUR_CHAR_CODE("scpt");
constexpr unsigned long kPropertyListResource = FOUR_CHAR_CODE("plst");
constexpr quint32 kTrailer = 0xFADEDEAD;

template <typename Probe>
bool ProbeResources(const CFileSpec& item, Probe probe)
{
    try {
        if (!MayOpenResourceMap(QString::fromStdString(item.GetPath())))
            return false;
        SCurResFile keepCurrent;
        CResFile file;
        file.Specify(item, false);
        file.Open(fsRdPerm);
        return probe(file);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool IsDataForkScript(const CFileSpec& item)
{
    try {
        const QByteArray path = QByteArray::fromStdString(item.GetPath());
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info {};
        unsigned char tail[4];
        const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 4
            && ::pread(fd, tail, 4, info.st_size - 4) == 4;
        ::close(fd);
        if (!read)
            return false;
        const quint32 value = (quint32(tail[0]) << 24) | (quint32(tail[1]) << 16) | (quint32(tail[2]) << 8) | tail[3];
        return value == kTrailer;
    } catch (...) {
        return false;
    }
}

bool IsBundleScript(const CFileSpec& item)
{
    try {
        const auto bundle = item.GetBundle();
        if (!bundle || !QFileInfo(bundle->ResourcesPath()).isDir())
            return false;
        return !PathInsideBundle(bundle->ResourcesPath(), QStringLiteral("Scripts/main.scpt")).isEmpty();
    } catch (...) {
        return false;
    }
}

bool IsBundleApplet(const CFileSpec& item)
{
    return IsBundleScript(item);
}

bool IsResourceForkScript(const CFileSpec& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(128)) || file.ResourceExists(kScriptResource, short(0))
            || file.ResourceExists(kScriptResource, short(1));
    });
}

bool IsClassicApplet(const CFileSpec& item)
{
    return ProbeResources(item, [](CResFile& file) {
        return file.ResourceExists(kScriptResource, short(0)) || file.ResourceExists(kScriptResource, short(128));
    });
}

bool IsCarbonApplet(const CFileSpec& item)
{
    return ProbeResources(item, [](CResFile& file) { return file.ResourceExists(kPropertyListResource, short(0)); });
}

ScriptKind GetScriptType(const CFileSpec& item)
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
        return kPlainTextScript;
    case kDebuggerType:
    case kSystemDebuggerType:
        return kDebuggerScript;
    case kScriptType:
    case kSystemScriptType:
        if (IsBundleScript(item))
            return kScriptBundle;
        if (IsDataForkScript(item))
            return kDataForkScript;
        return kResourceForkScript;
    case kBundleType:
        return IsBundleScript(item) ? kScriptBundle : kNotAScript;
    case kApplicationType:
        if (IsBundleApplet(item))
            return kBundleApplet;
        if (IsCarbonApplet(item))
            return kCarbonApplet;
        if (creator == kAppletCreator || creator == kDropletCreator || IsClassicApplet(item))
            return kClassicApplet;
        return kNotAScript;
    case kUnknownType:
    case 0: {
        if (IsCarbonApplet(item))
            return kCarbonApplet;
        if (IsClassicApplet(item))
            return kClassicApplet;
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        const QString contentType = QVX::UniformTypeIdentifier(item.GetNSURL());
        if (contentType.isEmpty() || UTTypeConformsTo(contentType, kUTTypeText))
            return kPlainTextScript;
        return kNotAScript;
    }
    default:
        if (IsDataForkScript(item))
            return kDataForkScript;
        if (IsResourceForkScript(item))
            return kResourceForkScript;
        return kNotAScript;
    }
}

}  // namespace ScriptPlugins
