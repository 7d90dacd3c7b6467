#pragma once
// Unicode text held by an Apple-event descriptor, as the toolbox's UTF-16 string.

#include "MacToolboxLib/TCLString.h"

#include "AppleEvents/AEDataModel.h"

// The text of `desc` read as `type` (callers pass typeUnicodeText): its data, two bytes per
// unit in the machine's byte order. A descriptor of another type is coerced to `type` first.
// A failing coercion or read throws its status.
TCLString ToTCLString(const AEDesc* desc, DescType type);
