#pragma once
// The program's own resource file (icons, badges and templates it keeps as resources) and
// the Finder badge of saved debuggable scripts.

#include "Files/Resources.h"

#include <string>

class CFileSpec;

// Records the current resource file as the program's own.
void SaveApplicationResFile();

// Names the program's own resource file without reading it: it is opened, read-only, the
// first time one of its resources is asked for. It holds the applet templates, a megabyte
// that only saving an applet needs, so start-up does not read it.
void SetApplicationResourceFile(const std::string& path);

// A detached copy of the program's resource (the caller disposes of it); null when there is
// none. `attributes` and `name` (a 256-byte buffer) may be null.
Handle GetApplicationResource(ResType type, ResID id, SInt16* attributes, StringPtr name);

// Puts the badge of a debuggable script on the file (show) or takes it off, in the file's
// resource fork (a folder's in its invisible "Icon\r" file) and its extended Finder flags.
// Returns the status of the first step that failed (noErr on success); never throws.
OSStatus SetCustomScriptIcon(const CFileSpec& file, bool show);
