// The replaceable sender of the Finder's events.

#include "MacToolboxLib/FinderEvents.h"

#include "MacToolboxLib/FinderStandIn.h"

#include <mutex>
#include <utility>

namespace QVX {

namespace {

std::mutex gSenderLock;
FinderEventSender gSender;

}  // namespace

FinderEventSender SetFinderEventSender(FinderEventSender sender)
{
    std::lock_guard guard(gSenderLock);
    return std::exchange(gSender, std::move(sender));
}

OSStatus SendEventToFinder(const AppleEvent& event)
{
    FinderEventSender sender;
    {
        std::lock_guard guard(gSenderLock);
        sender = gSender;
    }
    if (!sender)
        return HandleFinderEvent(&event);
    return sender(event);
}

}  // namespace QVX
