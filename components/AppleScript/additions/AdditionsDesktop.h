#pragma once
// The commands of the standard additions that reach the desktop rather than the person's
// answer: say, beep, delay, open location, display notification, and the commands this
// system cannot serve (mount volume, summarize), which fail with a message that says so.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <vector>

namespace StandardAdditions {

OSErr InstallDesktopCommands();

// display notification: posts the notification to the session bus's notification service
// (org.freedesktop.Notifications). False when there is no session bus or no service on it.
bool PostDesktopNotification(const std::string& title, const std::string& body, const std::string& soundName);

}  // namespace StandardAdditions
