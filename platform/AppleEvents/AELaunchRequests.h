#pragma once
// The requests a launch makes of an application, as Apple events: its files to open
// ('aevt'/'odoc', the direct parameter a list of file URLs), its links ('GURL'/'GURL', the
// direct parameter the URL as UTF-8 text), and a start with neither ('aevt'/'rapp'). A process
// that starts handles them itself; a copy of the application that already runs is sent them.
//
// Launch Services (Processes/LaunchServices.h) cannot send events: when this library is loaded
// it installs the deliverer through which an application that runs gets the documents it is
// asked to open (Processes::SetRunningApplicationDelivery), by AESendLaunchRequests.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The open-documents event for the files at the paths (UTF-8; a relative path is taken from
// the current folder), addressed to `target` (null: this process).
OSErr AEMakeOpenDocumentsEvent(const std::vector<std::string>& paths, const AEAddressDesc* target,
                               AppleEvent* event);

// The get-URL event for the URL (UTF-8 text), addressed to `target` (null: this process).
OSErr AEMakeGetURLEvent(const std::string& url, const AEAddressDesc* target, AppleEvent* event);

// Sends the process `pid` the files as one open-documents event, then each link as a get-URL
// event; with neither, a reopen event. Nobody waits for the answers: an open that ends in an
// alert there must not hold the sender. A process still starting has `timeOutInTicks` to begin
// taking events. Answers the first failing status (the later events are not sent).
OSErr AESendLaunchRequests(pid_t pid, const std::vector<std::string>& paths, const std::vector<std::string>& urls,
                           SInt32 timeOutInTicks);
