#pragma once
// What kind of script file an item is, told from its Finder type and creator, the end of its
// data fork, a few resources and its bundle layout, without opening the script with a
// component. The program and the preview and indexing plug-ins share this one classifier; the
// plug-ins apply their own rules in three places (see ScriptKindRules).
#include "Files/FSRef.h"

#include <QString>

#include <memory>

namespace Foundation {
class Bundle;
}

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
    kOldDebuggerScript = 8,  // the older debugger's format, 'asDF' or 'ssDF'
    kNotAScript = 9,
};

// Where the plug-ins' rules differ from the program's:
// - an untyped item no probe claims is text for the plug-ins when it has no content type or one
//   that conforms to plain text (else not a script); for the program when it has no content
//   type or one that is not an application (an application is then probed as an applet) and
//   its bytes read as text (LooksLikeText): the program never opens binary bytes as text,
//   whatever the item's type says;
// - an 'osas' or 'ssas' item without trailer is a resource-fork script for the plug-ins
//   untested; the program tests its resources and otherwise takes it as text;
// - the plug-ins take any item with 'plst' 0 as a Carbon applet; the program also wants a
//   script resource and 'CODE' 0 and 1.
enum class ScriptKindRules { Program, PlugIns };

// The kind of the item. Only the failure to read the type and creator escapes, thrown as its
// `long` status (fnfErr for a missing item).
ScriptFileKind GetScriptFileKind(const FSRef& item, ScriptKindRules rules = ScriptKindRules::Program);
// The same, handing back the bundle the classifier opened when the item is a package (null for
// any other item), so that a reader of the package need not open it again.
ScriptFileKind GetScriptFileKind(const FSRef& item, ScriptKindRules rules,
                                 std::shared_ptr<Foundation::Bundle>& bundle);

// The probes of the classifier and of the script-file classes. They never throw: any failure
// (missing item, unreadable fork, damaged resource map) answers false, and what they open they
// close.
// The data fork is a regular file longer than 4 bytes ending with the trailer 0xFADEDEAD.
bool IsDataForkScript(const FSRef& item);
// The item is a bundle whose resources folder holds "Scripts/main.scpt" (of any content).
bool IsBundleScript(const FSRef& item);
bool IsBundleScript(const Foundation::Bundle& bundle);
// The same, and "Scripts/main.scpt" is itself a stored script (it ends with the trailer).
bool GetBundleMainScript(const FSRef& item);
// The resource map holds 'scpt' 128, 0 or 1.
bool IsResourceForkScript(const FSRef& item);
// The resource map holds 'scpt' 0 or 128.
bool IsClassicApplet(const FSRef& item);
// The resource map holds 'plst' 0 (the plug-ins' whole test for a Carbon applet).
bool HasAppletPropertyList(const FSRef& item);
// The resource map holds 'scpt' 0 or 128, and 'plst' 0, 'CODE' 0 and 'CODE' 1.
bool IsCarbonApplet(const FSRef& item);
// The resource map holds 'scpt' 128, or both 'scpt' 0 and 'scpt' 1.
bool HasAppletScriptResources(const FSRef& item);
// The resources are those of an applet: 'scpt' 0 with 'plst' 0, or 'scpt' 128 with 'CODE'
// resources.
bool GetAppletResourceKind(const FSRef& item);
// The resource map holds a compiled script resource ('scpt' 0 or 128).
bool HasScriptResource(const FSRef& item);

// Whether the resource map of `path` may be opened: a folder (a bundle's map), or a regular
// file no larger than a resource map can be or with its resource fork beside it. A FIFO or a
// device is not even tried. (Opening a map falls back on one kept in the data fork, which the
// resource files read only from a regular file of a map's size.)
bool MayOpenResourceMap(const QString& path);
