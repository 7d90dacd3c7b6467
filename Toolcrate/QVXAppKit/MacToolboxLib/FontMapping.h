#pragma once
// Classic font family numbers (as old documents and settings store them) mapped to fonts.

#include "CarbonCore/MacTypes.h"

#include <QFont>

// The font of the classic family (or another family the Font Manager numbers) at `size`
// points, bold when `style` has bit 0x01 and italic when it has 0x02. Never fails: an unknown
// family logs a line and gives the system font at that size; the system font's own number (0)
// gives it without the log line.
QFont QDFontToNSFont(SInt16 family, SInt16 style, int size);
