#pragma once
// The text a user reads for a status code: "description (name:code)" when the code has a
// description, "Mac OS error code:name" (or "Application error ...", for the program's own
// range 1000 to 9999) when it has only a name, and "Mac OS error code" otherwise.

#include "MacToolboxLib/TCLString.h"

// Safe from any thread.
TCLString GetErrorText(long error);
