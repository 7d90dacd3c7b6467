#pragma once
// The Finder's place on this desktop: events addressed to the Finder while no process of its
// signature runs are handled here, in-process, with the desktop's file manager.
//   'misc'/'mvis'  reveal: open the folder that holds the item named by '----'
//   'aevt'/'odoc'  open the item named by '----'
//   'misc'/'actv', 'fndr'/'fupd'  accepted; nothing to do here
// The opening goes through the platform's system opener (xdg-open, started without a shell;
// tests install their own with Processes::SetSystemOpener).

#include "AppleEvents/AEDataModel.h"

namespace QVX {

// noErr, the opener's status, -1708 for any other event, or the status of reading '----'.
OSErr HandleFinderEvent(const AppleEvent* event);

}  // namespace QVX
