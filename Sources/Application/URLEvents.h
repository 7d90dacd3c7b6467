#pragma once
// applescript URLs: other programs hand over script text as "applescript:" (or
// "tlapplescript:") URLs of the form scheme ":" anything "?" query, with the query parameters
// "action" ("new", "insert" or "append") and "script". The desktop delivers them to the
// scheme's helper application as 'GURL'/'GURL' events.
#include "AppleEvents/AEHandlers.h"

// The 'GURL'/'GURL' handler: puts the URL's script into a new script document ("new") or
// the front one ("insert" at its selection, "append" at its end; a new one when none is
// open). Adding to a document the user already has open is asked first, once the sender has
// had its answer. Declines (-1708) other events, direct parameters that are no URL or no
// UTF-8, and other schemes; a URL of another scheme that did not come from a script of this
// process is answered -1708 and goes to no other handler, so nothing opens it.
OSErr HandleGetURLEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
