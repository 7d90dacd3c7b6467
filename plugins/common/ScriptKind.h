#pragma once
// What kind of script file an item is, as both plug-ins see it before they read anything: the
// program's classifier under the plug-ins' rules.

#include "MacToolboxLib/CFileSpec.h"
#include "storage/ScriptFileKind.h"

namespace ScriptPlugins {

using ScriptKind = ScriptFileKind;

// The kind of the item. Only the failure to read its type and creator escapes, as the
// `long` status of GetFileTypeAndCreator (fnfErr for a missing item).
inline ScriptKind GetScriptType(const CFileSpec& item)
{
    return GetScriptFileKind(item, ScriptKindRules::PlugIns);
}

// The same, with the bundle the classifier opened when the item is a package (null
// otherwise): the plug-ins read a bundle script through it rather than opening it again.
inline ScriptKind GetScriptType(const CFileSpec& item, std::shared_ptr<Foundation::Bundle>& bundle)
{
    return GetScriptFileKind(item, ScriptKindRules::PlugIns, bundle);
}

}  // namespace ScriptPlugins
