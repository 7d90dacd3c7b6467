#include "services/ApplicationResources.h"

#include "MacToolboxLib/CFileSpec.h"
#include "TCLClasses/CResFile.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Files.h"
#include "Files/Resources.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<ResFileRefNum> sApplicationResFile{kResFileNotOpened};
// The program's resource file while it is still unopened; emptied once it has been tried.
std::mutex sApplicationResPathMutex;
std::string sApplicationResPath;

constexpr ResID kProgramBadgeID = 5000;
constexpr ResID kFileBadgeID = 160;
constexpr ResID kBadgeRecordID = -16455;
constexpr ResType kBadgeTemplateType = FOUR_CHAR_CODE("xBDG");
constexpr ResType kBadgeRecordType = FOUR_CHAR_CODE("badg");
constexpr UInt16 kHasCustomBadge = 0x0100;
constexpr UInt16 kExtendedFlagsInvalid = 0x8000;
// The custom badge resource ID of a badge record: a big-endian 16-bit field at offset 2.
constexpr long kBadgeIDOffset = 2;

constexpr ResType kBadgeIconTypes[] = {
    FOUR_CHAR_CODE("ICN#"), FOUR_CHAR_CODE("icl8"), FOUR_CHAR_CODE("icl4"), FOUR_CHAR_CODE("ics#"),
    FOUR_CHAR_CODE("ics4"), FOUR_CHAR_CODE("ics8"), FOUR_CHAR_CODE("icns"),
};

// Disposes of a handle fetched from the program when the scope ends.
struct FetchedHandle {
    Handle handle;
    ~FetchedHandle()
    {
        if (handle)
            DisposeHandle(handle);
    }
};

// The program's resource file, opened on first use; kResFileNotOpened when there is none.
ResFileRefNum ApplicationResFile()
{
    if (const ResFileRefNum file = sApplicationResFile; file != kResFileNotOpened)
        return file;
    std::lock_guard<std::mutex> lock(sApplicationResPathMutex);
    if (sApplicationResFile != kResFileNotOpened || sApplicationResPath.empty())
        return sApplicationResFile;
    const std::string path = std::move(sApplicationResPath);
    sApplicationResPath.clear();
    // Opening a file makes it the current one; whoever was current stays so.
    const ResFileRefNum current = CurResFile();
    FSRef ref;
    ResFileRefNum opened = kResFileNotOpened;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr
        && FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &opened) == noErr) {
        sApplicationResFile = opened;
        UseResFile(current);
    }
    return sApplicationResFile;
}

}  // namespace

void SaveApplicationResFile()
{
    sApplicationResFile = CurResFile();
}

void SetApplicationResourceFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(sApplicationResPathMutex);
    sApplicationResPath = path;
}

Handle GetApplicationResource(ResType type, ResID id, SInt16* attributes, StringPtr name)
{
    const ResFileRefNum file = ApplicationResFile();
    if (file == kResFileNotOpened)
        return nullptr;
    UseResFile(file);
    Handle resource = Get1Resource(type, id);
    if (!resource)
        return nullptr;
    if (attributes)
        *attributes = SInt16(GetResAttrs(resource));
    if (name)
        GetResInfo(resource, nullptr, nullptr, name);
    DetachResource(resource);
    return resource;
}

OSStatus SetCustomScriptIcon(const CFileSpec& file, bool show)
{
    try {
        ExtendedFinderInfo info = file.GetFinderXInfo();
        CResFile resources;
        if (file.IsFolder()) {
            resources.Specify(file, TCLString(u"Icon\r"), false);
            if (!resources.ExistsOnDisk()) {
                resources.CreateNew(0, 0);
                resources.MakeInvisible();
            }
        } else {
            resources.Specify(file, false);
        }
        resources.Open(3);
        UInt16& flags = info.file.extendedFinderFlags;
        if (show) {
            for (const ResType type : kBadgeIconTypes) {
                FetchedHandle icon{GetApplicationResource(type, kProgramBadgeID, nullptr, nullptr)};
                if (icon.handle)
                    resources.StoreResource(type, kFileBadgeID, icon.handle, nullptr, 0);
            }
            FetchedHandle badge{GetApplicationResource(kBadgeTemplateType, kProgramBadgeID, nullptr, nullptr)};
            // The flag promises a badge record: without the program's template there is none to
            // store, and the file is left unbadged rather than marked with a badge it lacks.
            if (badge.handle && GetHandleSize(badge.handle) >= kBadgeIDOffset + 2) {
                (*badge.handle)[kBadgeIDOffset] = char(kFileBadgeID >> 8);
                (*badge.handle)[kBadgeIDOffset + 1] = char(kFileBadgeID & 0xFF);
                resources.StoreResource(kBadgeRecordType, kBadgeRecordID, badge.handle, nullptr, 0);
                flags = UInt16((flags & ~kExtendedFlagsInvalid) | kHasCustomBadge);
            }
        } else {
            resources.DeleteResource(kBadgeRecordType, kBadgeRecordID);
            for (const ResType type : kBadgeIconTypes)
                resources.DeleteResource(type, kFileBadgeID);
            flags = UInt16(flags & ~kHasCustomBadge);
        }
        file.SetFinderXInfo(info);
        file.UpdateInFinder();
        resources.Close();
        return noErr;
    } catch (long status) {
        return OSStatus(status);
    } catch (...) {
        return paramErr;
    }
}
