#pragma once
// Whether an item's name shows with its extension. The choice is kept in the item's Finder
// flags; display names (LSCopyDisplayNameForRef) leave a hidden extension out.
#include "Files/Files.h"

// The Finder flag that hides the extension.
inline constexpr UInt16 kIsExtensionHidden = 0x0010;

OSStatus LSSetExtensionHiddenForRef(const FSRef* inRef, Boolean inHide);
// Whether the item's extension is hidden; false when its Finder information cannot be read.
bool LSIsExtensionHiddenForRef(const FSRef* inRef);
