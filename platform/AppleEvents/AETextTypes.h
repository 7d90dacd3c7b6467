#pragma once
// Which descriptor types hold text.

#include "AppleEvents/AEDataModel.h"

// True for 'TEXT', 'utxt', 'utf8', 'itxt', 'STXT', 'sutx' and 'encs'.
Boolean AEIsTextType(DescType type);
