#include "MacToolboxLib/Applications.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Aliases.h"
#include "MacToolboxLib/FailOSErr.h"
#include "Processes/LaunchServices.h"

#include <vector>

namespace {

constexpr AEEventClass kNoOpEventClass = 0x61736372;  // 'ascr'
constexpr AEEventID kNoOpEventID = 0x6E6F6F70;        // 'noop'

// Disposes of a descriptor when it goes out of scope.
struct DescriptorKeeper {
    AEDesc desc{typeNull, nullptr};
    ~DescriptorKeeper() { AEDisposeDesc(&desc); }
};

// Launch parameters holding an 'ascr'/'noop' event addressed to the process itself, so that
// the application handles it first instead of opening an untitled document.
std::vector<UInt8> NoOpLaunchParameters()
{
    const ProcessSerialNumber self{0, kCurrentProcess};
    DescriptorKeeper address;
    FailOSErr(AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &address.desc));
    DescriptorKeeper event;
    FailOSErr(AECreateAppleEvent(kNoOpEventClass, kNoOpEventID, &address.desc, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event.desc));
    const Size size = AESizeOfFlattenedDesc(&event.desc);
    std::vector<UInt8> storage(offsetof(AppParameters, messageBuffer) + std::size_t(size));
    auto* parameters = reinterpret_cast<AppParameters*>(storage.data());
    parameters->eventClass = kNoOpEventClass;
    parameters->eventID = kNoOpEventID;
    parameters->messageLength = UInt32(size);
    FailOSErr(AEFlattenDesc(&event.desc, reinterpret_cast<Ptr>(parameters->messageBuffer), size, nullptr));
    return storage;
}

}  // namespace

void LaunchAnApplication(const CFileSpec& application, bool bringToFront, bool /*sendNoOpEvent*/)
{
    const LSLaunchFlags flags = bringToFront ? LSLaunchFlags(kLSLaunchDontAddToRecents)
                                             : LSLaunchFlags(kLSLaunchDontAddToRecents | kLSLaunchDontSwitch);
    const LSLaunchFSRefSpec spec{&application, 0, nullptr, nullptr, flags, nullptr};
    FailOSErr(LSOpenFromRefSpec(&spec, nullptr));
}

void LaunchAnApplication(const FSSpec& application, bool bringToFront, bool sendNoOpEvent)
{
    // Follow aliases (chains too) to the application itself.
    FSRef ref;
    FailOSErr(FSpMakeFSRef(&application, &ref));
    Boolean isFolder = false;
    Boolean wasAliased = false;
    FailOSErr(FSResolveAliasFile(&ref, true, &isFolder, &wasAliased));
    FSSpec resolved{};
    FailOSErr(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &resolved, nullptr));

    LaunchParamBlockRec block{};
    block.launchBlockID = extendedBlock;
    block.launchEPBLength = extendedBlockLen;
    block.launchFileFlags = 0;
    block.launchControlFlags = bringToFront ? UInt16(launchContinue | launchNoFileFlags)
                                            : UInt16(launchContinue | launchNoFileFlags | launchDontSwitch);
    block.launchAppSpec = &resolved;
    std::vector<UInt8> parameters;
    if (sendNoOpEvent) {
        parameters = NoOpLaunchParameters();
        block.launchAppParameters = reinterpret_cast<AppParameters*>(parameters.data());
    }
    FailOSErr(LaunchApplication(&block));
}

void LaunchAnApplication(const QString& bundleID, bool bringToFront, bool sendNoOpEvent)
{
    const CFileSpec application = FindApplication(bundleID);
    if (!sendNoOpEvent) {
        LaunchAnApplication(application, bringToFront, false);
        return;
    }
    FSSpec spec{};
    FailOSErr(FSGetCatalogInfo(&application, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr));
    LaunchAnApplication(spec, bringToFront, true);
}
