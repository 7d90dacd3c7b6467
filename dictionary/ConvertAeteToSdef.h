#pragma once
// Classic terminology ('aete' data) converted to an sdef document, which the dictionary loader
// then reads like any sdef file and may keep in its sdef cache.

#include "AppleEvents/AEDataModel.h"

#include <ostream>
#include <string>

// Writes the sdef document of `terminology` (one terminology resource's data, or a list of
// them, lists nesting) to `out`, in Mac OS Roman. `dictionaryName` (UTF-8) names the root
// element. `systemTerminology` is taken as the loader passes it and does not contribute to the
// document. Failures to read the descriptors, and terminology that cannot be read
// (errAECorruptData), are thrown as `long`; every handle made on the way is released.
void ConvertAeteToSdef(const std::string& dictionaryName, const AEDesc& terminology,
                       const AEDesc& systemTerminology, std::ostream& out);
