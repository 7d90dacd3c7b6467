#pragma once
// Whether the Apple event being handled on this thread lets the program interact with the
// user, asked before a document that an event opened shows an alert.

namespace QVX {

// True with no event being handled, and for an event whose interaction level has the
// can-interact bit (the can-interact and always-interact levels) or that names no level, so
// takes the sender's default, can-interact. False for the never-interact level, for any level
// without that bit, and for a level that cannot be read as a number.
bool CurrentAppleEventAllowsUI();

}  // namespace QVX
