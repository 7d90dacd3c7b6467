#pragma once
// The words of a refusal: a reply that leaves the program with an error number and no message
// gets a message, so that a script reads why it was refused instead of only a number.
//
// A few numbers are left to the client, which words them from the request it sent: the object
// it could not get or set, the command that was not understood, the parameter that is
// missing. Those words name what the program cannot, so the program puts none of its own; nor
// for the user's cancel, whose words a client has.
#include "AppleEvents/AEDataModel.h"

#include <QString>

namespace RefusalWords {

// The message for a refusal number; empty for noErr and for the numbers left to the client.
QString ForNumber(long number);

// Completes a reply that is about to leave: `status` (the handler's result, or noErr) becomes
// the reply's error number when it has none, unless it is -1708, which declines the event so
// that other handlers may take it; then a reply with an error number and no message gets the
// words of that number. Answers `status`. A null reply is left alone; a record stands for a
// reply as well (what the program's own send procedure answers its running scripts with).
OSErr Complete(AppleEvent* reply, OSErr status);

}  // namespace RefusalWords
