#pragma once
// The resource map a bundle keeps for its program: the resource file named after the
// bundle's executable ("<executable>.rsrc", or the bundle's own name without its extension
// when it names no executable) among its resources, in the user's language when there is
// one. The map is opened read-only, from the file's data fork or else its resource fork.

#include "Files/Resources.h"

namespace Foundation {
class Bundle;
}

// The reference number of the opened map, or kResFileNotOpened when the bundle has none
// (ResError tells why).
ResFileRefNum OpenBundleResourceMap(const Foundation::Bundle& bundle);

void CloseBundleResourceMap(const Foundation::Bundle& bundle, ResFileRefNum refNum);
