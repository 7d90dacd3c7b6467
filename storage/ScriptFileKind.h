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

// --- The kinds of script files -----------------------------------------------------------------
// The numbers are stored with documents and must not change.
enum ScriptFileKind : int {
    kTextScript = 1,
    kDataForkScript = 2,
    kResourceForkScript = 3,
    kScriptBundle = 4,
    kCarbonApplet = 5,
    kBundleApplet = 6,
    kClassicApplet = 7,
    kOldDebuggerScript = 8,
    kNotAScript = 9,
};

// The kind of the item by its Finder type and creator, forks and bundle layout; items without
// a type fall back on their content type. It never opens the script with a component. Only
// the failure to read the type and creator escapes, thrown as its `long` status (fnfErr for a
// missing item).
ScriptFileKind GetScriptFileKind(const FSRef& item);

// The probes of the classifier; like those above they never throw.
// The item is a bundle whose resources folder holds "Scripts/main.scpt" (of any content).
bool IsBundleScript(const FSRef& item);
// The resource map holds 'scpt' 128, 0 or 1.
bool IsResourceForkScript(const FSRef& item);
// The resource map holds 'scpt' 0 or 128, and 'plst' 0, 'CODE' 0 and 'CODE' 1.
bool IsCarbonApplet(const FSRef& item);
// The resource map holds 'scpt' 0 or 128.
bool IsClassicApplet(const FSRef& item);
