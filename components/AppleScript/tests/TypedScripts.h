#pragma once
// Stored scripts whose source is the text as typed, as a component that did not compile from
// its printed form (an older one, or another) stored them: their trees' ranges point into the
// typed text, not into the source the component shows for them.

#include "AppleEvents/AEDataModel.h"

#include <string>

namespace ComponentTests {

// A 'scpt' descriptor (with the stored-script trailer) of the typed text; fails the test when
// the text does not compile.
void StoreTypedScript(const std::string& typedText, AEDesc* result);

}  // namespace ComponentTests
