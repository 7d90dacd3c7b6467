#pragma once
// Show Definition of a value, as the value outlines and value views offer it: the dictionary
// page of the value's class or type.
#include "services/SmartPtr.h"

#include "AppleEvents/AEDataModel.h"

class Dictionary;

// Shows the page of `type` in the window of `candidate` (the dictionary the value comes from)
// when that dictionary has an entry its window lists, else in the scripting additions' window
// when they have one. False when neither has such an entry: no window is opened, and the
// caller beeps. Entries a dictionary keeps hidden (the built-in types nothing in it uses) have
// no page and do not count.
bool ShowTypeDefinition(const aux::smart_ptr<Dictionary>& candidate, DescType type);
