#pragma once
// Questions about another application: the key its converted dictionary is cached under,
// whether resources can be read from it, whether it must run before its terminology can be
// read, and whether it takes Apple events at all. The questions never throw.

#include "MacToolboxLib/CFileSpec.h"

// The bundle identifier, else the file name (a failure of that read is thrown as `long`).
TCLString GetBundleIDOrName(const CFileSpec& application);

bool HasResourceFork(const FSRef& item);
bool NeedsLaunchForTerminology(const FSRef& application);
bool AcceptsAppleEvents(const FSRef& application);
