// CFileSpec: asking the Finder to reveal or refresh an item.

#include "MacToolboxLib/CFileSpec.h"
#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/ToolboxCodes.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FinderEvents.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/FileHelpers.h"

using namespace ToolboxCodes;

namespace {

constexpr AEEventClass kAEMiscStandards = FOUR_CHAR_CODE("misc");
constexpr AEEventID kAEMakeObjectsVisible = FOUR_CHAR_CODE("mvis");
constexpr AEEventID kAEActivate = FOUR_CHAR_CODE("actv");
constexpr AEEventClass kAEFinderSuite = FOUR_CHAR_CODE("fndr");
constexpr AEEventID kAESync = FOUR_CHAR_CODE("fupd");
constexpr AEKeyword kAENecessity = FOUR_CHAR_CODE("nec?");
constexpr AEKeyword kAERegistration = FOUR_CHAR_CODE("reg?");

// A new event without a target, for the Finder's sender to address.
void MakeEvent(AEEventClass eventClass, AEEventID eventID, CAEDesc& event)
{
    event.Free();
    FailOSErr(AECreateAppleEvent(eventClass, eventID, nullptr, kAutoGenerateReturnID, 0, &event));
}

void Send(const CAEDesc& event)
{
    FailOSErr(QVX::SendEventToFinder(event));
}

// A plain folder is opened in a window; a file or a package is selected in its folder.
AEEventID RevealEventFor(const CFileSpec& item)
{
    if (item.IsBundle())
        return kAEMakeObjectsVisible;
    Boolean isDirectory = false;
    if (FSGetFinderInfo(&item, nullptr, nullptr, &isDirectory) != noErr || !isDirectory)
        return kAEMakeObjectsVisible;
    OSType type = 0;
    OSType creator = 0;
    GetFileTypeAndCreator(&item, &type, &creator);
    if (type == 0 || type == kPlainBundleType || creator == 0)
        return kAEOpenDocuments;
    return kAEMakeObjectsVisible;
}

}  // namespace

void CFileSpec::RevealInFinder() const
{
    try {
        CAEDesc alias;
        alias.SetAlias(this);
        const AEEventID eventID = RevealEventFor(*this);
        CAEDesc event;
        MakeEvent(eventID == kAEOpenDocuments ? kCoreEventClass : kAEMiscStandards, eventID, event);
        event.SetParameter(keyDirectObject, alias);
        Send(event);
        MakeEvent(kAEMiscStandards, kAEActivate, event);
        Send(event);
    } catch (...) {
        // Showing an item is a courtesy; nothing the caller could do about a failure.
        Foundation::LogCaughtFailure(QStringLiteral("The item was not revealed in the file browser"));
    }
}

void CFileSpec::UpdateInFinder() const
{
    try {
        CAEDesc alias;
        alias.SetAlias(this);
        CAEDesc event;
        MakeEvent(kAEFinderSuite, kAESync, event);
        event.SetParameter(keyDirectObject, alias);
        event.SetParameter(kAENecessity, CAEDesc::sFalse);
        event.SetParameter(kAERegistration, CAEDesc::sTrue);
        Send(event);
    } catch (...) {
        // As RevealInFinder: failures are ignored.
        Foundation::LogCaughtFailure(QStringLiteral("The file browser was not told the item changed"));
    }
}
