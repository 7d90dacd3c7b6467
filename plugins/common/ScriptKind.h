#pragma once
// What kind of script file an item is, as both plug-ins see it before they read anything.
// The program tells script files apart with its own probes; the plug-ins' rules differ from
// them for items without a file type (their content type decides between text and no
// script), for 'osas' items without a trailer (always a resource-fork script) and for Carbon
// applets ('plst' 0 is enough).

#include "MacToolboxLib/CFileSpec.h"

namespace ScriptPlugins {

enum ScriptKind : int {
    kPlainTextScript = 1,
    kDataForkScript = 2,
    kResourceForkScript = 3,
    kScriptBundle = 4,
    kCarbonApplet = 5,
    kBundleApplet = 6,
    kClassicApplet = 7,
    kDebuggerScript = 8,  // the older debugger's format, 'asDF' or 'ssDF'
    kNotAScript = 9,
};

// The kind of the item. Only the failure to read its type and creator escapes, as the
// `long` status of GetFileTypeAndCreator (fnfErr for a missing item).
ScriptKind GetScriptType(const CFileSpec& item);

// The probes never throw: any failure inside answers false, and what they open they close.
// The data fork is longer than 4 bytes and ends with the trailer 0xFADEDEAD.
bool IsDataForkScript(const CFileSpec& item);
// The item is a bundle with a resources folder holding "Scripts/main.scpt".
bool IsBundleScript(const CFileSpec& item);
bool IsBundleApplet(const CFileSpec& item);
// The resource map holds 'scpt' 128, 0 or 1.
bool IsResourceForkScript(const CFileSpec& item);
// The resource map holds 'scpt' 0 or 128.
bool IsClassicApplet(const CFileSpec& item);
// The resource map holds 'plst' 0.
bool IsCarbonApplet(const CFileSpec& item);

}  // namespace ScriptPlugins
