#include "storage/ScriptFileKind.h"

#include "Foundation/Bundle.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SCurResFile.h"
#include "TCLClasses/CResFile.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

constexpr unsigned long kScriptResource = FOUR_CHAR_CODE("scpt");
constexpr unsigned long kPropertyListResource = FOUR_CHAR_CODE("plst");
constexpr unsigned long kCodeResource = FOUR_CHAR_CODE("CODE");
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
template <typename Probe>
bool ProbeResources(const FSRef& item, Probe probe)
{
    try {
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
