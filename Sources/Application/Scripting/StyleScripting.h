#pragma once
// The eight AppleScript source styles and the installed OSA languages as objects other
// processes address: a style's name, font, size and colour (kept by the shared AppleScript
// component), a language's name, code and abilities.
#include "AppleEvents/AEDataModel.h"

#include <QString>

namespace StyleScripting {

// Registers the application's element lists of source styles and languages.
void InstallStyleAndLanguageElements();

// Answers get and set of the properties of source styles and languages; -1708 (nothing
// written) for any other event.
OSErr DispatchStyleEvent(const AppleEvent* event, AppleEvent* reply);

// A source style's font as a display name ("Verdana Bold"), and the bits of a colour
// component as the style record keeps it (the component × 65535 in single precision,
// truncated; outside 0 to 1 clamped).
QString FontDisplayName(SInt16 family, UInt8 face, SInt16 size);
UInt16 ColorComponentBits(double component);

}  // namespace StyleScripting
