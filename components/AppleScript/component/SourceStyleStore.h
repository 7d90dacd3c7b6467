#pragma once
// The component's source styles are the user's, not an instance's: every instance of the
// component in every process formats source with the same styles, and a change made through
// one instance (ASSetSourceAttributes, ASSetSourceStyles) reaches all others and outlives
// the process.
//
// They are kept in the property list `$XDG_CONFIG_HOME/traceleaf/AppleScriptSourceStyles.plist`
// (`~/.config` when the variable is unset): an array with one dictionary per style, in the
// order of engine/PrettyPrinter.h's SourceStyle, holding "font" (family name), "size" (real),
// "face" (integer: 1 bold, 2 italic, 4 underline) and "red", "green", "blue" (integers 0 to
// 65535). A value that is missing, of the wrong type or out of range gives that style's
// default for that value alone; a file that is no property list gives the defaults. The file
// is read again whenever it changed, so another process's change is seen at the next use.

#include "OSA/OSA.h"

#include <string>
#include <vector>

namespace AppleScript {

// The styles in effect now.
std::vector<OSATextAttributes> CurrentSourceStyles();

// Makes `styles` the component's styles (one per style, no more than there are): written to
// the user's file first, then used by every instance. A failed write changes nothing and
// answers its status.
OSErr StoreSourceStyles(const std::vector<OSATextAttributes>& styles);

// The path of the user's file.
std::string SourceStylesPath();

}  // namespace AppleScript
