/*
 * Saves and loads an applet whose script and settings sit in the resource fork and whose runnable
 * shell is the data fork. A save runs from SaveScript, which points this object at a temporary
 * item, through WriteApplet, which lays down both forks, to an exchange with the target.
 * CopyAppletResources fills the forks from templates chosen by mCarbon and by whether the script
 * has an open handler. Loading works out mCarbon anew from the file. Failures travel as thrown
 * long status codes.
 */
#include "storage/CDropletScriptFile.h"

#include "storage/ScriptFileCodes.h"
#include "storage/SafeReplace.h"

#include "Files/AtomicWrite.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "TCLClasses/CDataFile.h"
#include "services/ApplicationResources.h"

#include <QUrl>
#include <QtEndian>

#include <cstring>

using namespace ScriptFileCodes;

namespace {

constexpr OSType kMapType = FOUR_CHAR_CODE("xMAP");
constexpr OSType kDataForkBlock = FOUR_CHAR_CODE("%%%%");
constexpr OSType kSizeType = FOUR_CHAR_CODE("scsz");
constexpr UInt16 kFlagHasBundle = 0x2000;
constexpr UInt16 kFlagHasBeenInited = 0x0100;
constexpr long kSizeResourceLength = 26;

// A detached resource of the program, disposed of at the end of the scope.
struct ProgramResource {
    Handle handle = nullptr;
    SInt16 attributes = 0;
    Str255 name{};
    ProgramResource(ResType type, ResID id, bool withInfo)
        : handle(GetApplicationResource(type, id, withInfo ? &attributes : nullptr, withInfo ? name : nullptr))
    {
        // A constructor that throws gets no destructor call, and the handle is null here, so
        // nothing is left to dispose of.
        if (!handle)
            throw long(resNotFound);
    }
    ~ProgramResource() { DisposeHandle(handle); }
    // A copy would dispose of the same handle a second time.
    ProgramResource(const ProgramResource&) = delete;
    ProgramResource& operator=(const ProgramResource&) = delete;
    QByteArray Bytes() const { return QByteArray(*handle, int(GetHandleSize(handle))); }
};

}  // namespace

CDropletScriptFile::CDropletScriptFile(ScriptFileDocument* document, bool carbon)
    : CSEScriptFile(document, false), mCarbon(carbon)
{
}

void CDropletScriptFile::ReadCarbonFlag(CResFile& resources)
{
    // Either resource is enough. The result replaces the constructor's value and later decides
    // which map CopyAppletResources takes.
    mCarbon = resources.ResourceExists(FOUR_CHAR_CODE("carb"), short(0)) ||
              resources.ResourceExists(FOUR_CHAR_CODE("plst"), short(0));
}

void CDropletScriptFile::LoadScript(bool positionWindows, bool flag)
{
    CResFile resources;
    resources.Specify(this, false);
    resources.Open(fsRdPerm);
    // Closes the resource file on every way out, including a throw from one of the readers below.
    CResFileCloser closer{resources};
    ReadCarbonFlag(resources);
    ReadSettings(resources, positionWindows, flag);
    ReadWindowState(resources, positionWindows);
}

void CDropletScriptFile::SaveScript(const CFileSpec* original, bool showStartup, bool stayOpen)
{
    // Built complete under a hidden name beside the target, then exchanged with whatever lies
    // there: a failure leaves the target as it was.
    Close();
    // Path, folder and name are taken now because Specify points this object at the temporary item
    // further down; they are what restores it afterwards.
    const std::string target = Path();
    const CFileSpec folder = GetParent();
    QString name;
    GetName(name);
    const bool hasOriginal = original && ItemExists(*original);
    try {
        const ScriptStorage::ReplacementFolder building(target);
        const std::string& temporary = building.itemPath();
        Specify(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(building.folderPath()))), name, true);
        {
            // The new file and its sidecar are written several times over: synced once, whole.
            const Files::SyncDeferral syncedWhenWritten(temporary);
            // The original may be the very file being replaced: it is still in place to be read,
            // since the exchange comes only after the build is complete.
            WriteApplet(hasOriginal ? original : nullptr, showStartup, stayOpen);
            Close();
            CFileSpec written(GetFileSpec());
            FinderInfo info = written.GetFinderInfo();
            info.file.fileType = kApplicationType;
            info.file.fileCreator = document()->hasOpenHandler() ? kDropletCreator : kAppletCreator;
            if (hasOriginal)
                info.file.finderFlags = original->GetFinderInfo().file.finderFlags;
            // Setting one bit and clearing the other leaves the rest of the original's flags
            // alone: 0x0100 becomes 0x2000, and 0x2100 becomes 0x2000 too.
            info.file.finderFlags =
                static_cast<UInt16>((info.file.finderFlags | kFlagHasBundle) & ~kFlagHasBeenInited);
            written.SetFinderInfo(info);
            // The applet runs for whoever may read it.
            Files::TakePermissions(temporary, target);
            const UInt16 permissions = written.GetPermissions();
            // Shifting right by two moves each read bit onto the execute bit of the same class, so
            // 0644 becomes 0755 and 0640 becomes 0750. It follows TakePermissions because it
            // builds on the permissions the file then has.
            written.SetPermissions(UInt16(permissions | ((permissions >> 2) & 0111)));
        }
        if (const OSErr status = Files::SyncItem(temporary))
            throw long(status);
        ScriptStorage::CommitReplacement(temporary, target);
        Close();
        Specify(folder, name, true);
    } catch (...) {
        // The object must point at the real target again even after a failure, or later calls
        // would work on the temporary item.
        Close();
        Specify(folder, name, true);
        throw;
    }
}

void CDropletScriptFile::WriteApplet(const CFileSpec* original, bool showStartup, bool stayOpen)
{
    CAEDesc storedScript;
    // The script is fetched before the file is created, so a script that cannot be stored fails
    // before anything is written.
    const QByteArray stored = StoredScript(storedScript);
    const OSType creator = document()->hasOpenHandler() ? kDropletCreator : kAppletCreator;
    CreateNew(creator, kApplicationType);
    Close();
    // The previous fork goes in first, so the settings and templates below are stored on top of it
    // and its other resources come along.
    if (original)
        CopyResourceFork(*original);

    CResFile resources;
    resources.Specify(this, false);
    // A fork copied from the original must not be created anew; this covers a new applet or an
    // original that had none.
    if (!resources.HasResFork())
        resources.CreateNew(creator, kApplicationType);
    resources.Open(fsRdWrPerm);
    CResFileCloser closer{resources};
    CDataFile data;
    data.Specify(this, false);
    data.Open(fsRdWrPerm);
    WriteSettings(resources, stored, showStartup, stayOpen);
    CopyAppletResources(resources, data);
    WriteSizeResource(resources);
    data.Close();
    resources.Update();
}

void CDropletScriptFile::CopyAppletResources(CResFile& resources, CDataFile& data)
{
    // The base picks the shell and the added one picks the droplet: a Carbon droplet gives 130 + 1
    // = 131, a classic applet 128 + 0 = 128.
    const short mapID = short((mCarbon ? 130 : 128) + (document()->hasOpenHandler() ? 1 : 0));
    const QByteArray map = ProgramResource(kMapType, mapID, false).Bytes();
    // The header takes six bytes, a four-byte source type and a two-byte count, both big-endian.
    // Without it there is nothing to read.
    if (map.size() < 6)
        throw long(resNotFound);
    const OSType sourceType = qFromBigEndian<quint32>(map.constData());
    const int count = qFromBigEndian<qint16>(map.constData() + 4);
    std::optional<short> block;
    for (int i = 0; i < count; ++i) {
        // Each entry is eight bytes: source ID, target type, target ID. With a count of 3 in a
        // 24-byte map, entries start at 6, 14 and 22; the third would end at 30, so two are used.
        const qsizetype offset = 6 + qsizetype(i) * 8;
        // A map cut short ends with its last whole entry.
        if (offset + 8 > map.size())
            break;
        const short sourceID = qFromBigEndian<qint16>(map.constData() + offset);
        const OSType targetType = qFromBigEndian<quint32>(map.constData() + offset + 2);
        const short targetID = qFromBigEndian<qint16>(map.constData() + offset + 6);
        // This target type marks the template for the data fork, not a resource to store. If
        // several entries carry it, the last one wins.
        if (targetType == kDataForkBlock) {
            block = sourceID;
            continue;
        }
        // The resource layer keeps bytes as they are (it has no byte-order flippers), so the
        // applet gets the template exactly as the program's file holds it.
        const ProgramResource resource(sourceType, sourceID, true);
        resources.StoreResource(targetType, targetID, resource.handle, resource.name, resource.attributes);
    }
    if (block) {
        const ProgramResource shell(sourceType, *block, false);
        // Emptied first, so no tail of longer earlier contents can remain behind the shell.
        data.SetLength(0);
        data.WriteAll(shell.handle);
    }
}

void CDropletScriptFile::WriteSizeResource(CResFile& resources)
{
    char bytes[kSizeResourceLength] = {};
    bytes[0] = char(0x80);
    resources.StoreData(kSizeType, 0, bytes, kSizeResourceLength, nullptr, 0);
}
