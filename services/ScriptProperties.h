#pragma once
// Copying the top-level properties of one compiled script into another, as the script
// document does when it builds the script a watch expression is evaluated in.

#include "MacToolboxLib/COSAID.h"

// Copies every property of `source` into `destination` (two scripts of one component
// instance; each is used through its own reader's instance), from the last name to the first,
// setting each with `modeFlags`. Names that begin with "_&" and go on are the component's own
// and are skipped. A name the component does not take as it stands (-50) is tried again
// between vertical bars. Stops at the first failure, throwing its status as `long`; the
// properties copied by then stay set.
void CopyScriptProperties(const COSAIDReader& destination, const COSAIDReader& source, long modeFlags);
