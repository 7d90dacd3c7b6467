// Events for the Finder handled with the desktop's file manager.

#include "MacToolboxLib/FinderStandIn.h"
#include "MacToolboxLib/FileURLDesc.h"

#include "Processes/LaunchServices.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr AEEventClass kMiscellaneousClass = FOUR_CHAR_CODE("misc");
constexpr AEEventID kRevealEvent = FOUR_CHAR_CODE("mvis");
constexpr AEEventID kActivateEvent = FOUR_CHAR_CODE("actv");
constexpr AEEventClass kFinderClass = FOUR_CHAR_CODE("fndr");
constexpr AEEventID kUpdateEvent = FOUR_CHAR_CODE("fupd");

OSErr ReadCode(const AppleEvent* event, AEKeyword keyword, FourCharCode& code)
{
    DescType type;
    Size size;
    return AEGetAttributePtr(event, keyword, typeType, &type, &code, sizeof code, &size);
}

// The local path of the item the direct parameter names (an alias, a file URL, a path...).
OSStatus DirectObjectPath(const AppleEvent* event, QString& path)
{
    AEDesc item{typeNull, nullptr};
    AEDesc fileURL{typeNull, nullptr};
    OSStatus status = AEGetParamDesc(event, keyDirectObject, typeWildCard, &item);
    if (status == noErr && item.descriptorType != typeFileURL)
        status = FURLCoerceDescToFURL(&item, typeFileURL, nullptr, &fileURL);
    QUrl url;
    if (status == noErr)
        status = FURLCreateFromAEDesc(fileURL.dataHandle ? &fileURL : &item, url);
    AEDisposeDesc(&item);
    AEDisposeDesc(&fileURL);
    if (status != noErr)
        return status;
    if (!url.isLocalFile())
        return paramErr;
    path = url.toLocalFile();
    return noErr;
}

}  // namespace

namespace QVX {

OSErr HandleFinderEvent(const AppleEvent* event)
{
    AEEventClass eventClass;
    AEEventID eventID;
    if (OSErr err = ReadCode(event, keyEventClassAttr, eventClass); err != noErr)
        return err;
    if (OSErr err = ReadCode(event, keyEventIDAttr, eventID); err != noErr)
        return err;
    const bool reveal = eventClass == kMiscellaneousClass && eventID == kRevealEvent;
    const bool open = eventClass == kCoreEventClass && eventID == kAEOpenDocuments;
    if (!reveal && !open) {
        const bool accepted = (eventClass == kMiscellaneousClass && eventID == kActivateEvent) ||
                              (eventClass == kFinderClass && eventID == kUpdateEvent);
        return accepted ? OSErr(noErr) : OSErr(errAEEventNotHandled);
    }
    QString path;
    if (OSStatus status = DirectObjectPath(event, path); status != noErr)
        return OSErr(status);
    // A folder's URL ends in "/": without it, the folder around a package is the one shown,
    // not the package's own insides.
    const QString target = reveal ? QFileInfo(QDir::cleanPath(path)).absolutePath() : path;
    return OSErr(Processes::OpenWithSystemOpener(QUrl::fromLocalFile(target)));
}

}  // namespace QVX
