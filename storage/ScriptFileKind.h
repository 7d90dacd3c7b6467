#pragma once
// Probes that tell a script file from other files, each over one file-system item. They never
// throw: any failure (missing item, unreadable fork, damaged resource map) answers false.
#include "Files/FSRef.h"

// The data fork is longer than 4 bytes and ends with the stored-script trailer 0xFADEDEAD.
bool IsDataForkScript(const FSRef& item);

// The item is a bundle whose resources folder holds "Scripts/main.scpt", itself a valid
// stored script (data fork ending with the trailer).
bool GetBundleMainScript(const FSRef& item);

// The resource map holds 'scpt' 128, or both 'scpt' 0 and 'scpt' 1.
bool HasAppletScriptResources(const FSRef& item);

// The resources are those of an applet: 'scpt' 0 with 'plst' 0, or 'scpt' 128 with 'CODE'
// resources.
bool GetAppletResourceKind(const FSRef& item);

// The resource map holds a compiled script resource ('scpt' 0 or 128).
bool HasScriptResource(const FSRef& item);
