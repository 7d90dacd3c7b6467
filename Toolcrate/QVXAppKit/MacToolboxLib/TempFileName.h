#pragma once
// Names for temporary files: "QVX TempFile " followed by the tick count, this process's ID
// and a count of the names made so far, so that no two names are alike, not even two made
// within the same tick or by two processes at once.

#include "MacToolboxLib/TCLString.h"

TCLString MakeTempFileName();
