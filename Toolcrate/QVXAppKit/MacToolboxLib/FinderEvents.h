#pragma once
// Events that tell the Finder about items (reveal, refresh, come to the front). They need no
// reply, so they are handed to one replaceable sender: the program installs the one that
// addresses the Finder and delivers the event to it, and tests install a double that records
// what would have been sent. Without an installed sender the events go to the desktop's
// Finder stand-in in this process (FinderStandIn.h).

#include "AppleEvents/AEDataModel.h"

#include <functional>

namespace QVX {

// Delivers the event (which has no target yet) to the Finder without waiting for a reply.
using FinderEventSender = std::function<OSStatus(const AppleEvent& event)>;

// Installs `sender` (an empty one restores the default) and returns the one it replaces.
FinderEventSender SetFinderEventSender(FinderEventSender sender);

// Hands the event to the installed sender and answers its status.
OSStatus SendEventToFinder(const AppleEvent& event);

}  // namespace QVX
