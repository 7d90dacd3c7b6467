#pragma once
// Font Manager family numbers: the numbers classic documents, style records and settings use
// for font families. The classic families keep their historic numbers; a few families that
// stored settings name often have fixed numbers of their own here. Every other family
// installed on this machine (as fontconfig, and with it the GUI's font database, lists them)
// has a number from 0x4000 on, chosen from its name, so it stays the same from run to run
// while the installed fonts do. A name no installed family has, and that has no fixed number,
// has no number (kInvalidFontFamily).

#include "CarbonCore/MacTypes.h"

using FMFontFamily = SInt16;
constexpr FMFontFamily kInvalidFontFamily = -1;

// The number of the family named by a Pascal string in the system text encoding (compared
// without regard to case); kInvalidFontFamily for a family without one.
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param iName);

// The family's name as a Pascal string in the system text encoding; kFMInvalidFontFamilyErr
// for a number that names no family (0, the system font, has no name either).
OSStatus FMGetFontFamilyName(FMFontFamily iFontFamily, Str255 oName);

enum : OSStatus {
    kFMInvalidFontFamilyErr = -985,
};
