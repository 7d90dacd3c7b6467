#pragma once
// The classic type and creator codes of an item together with the bundle opened to read them,
// for a caller that goes on to look inside a package without opening it a second time.

#include "CarbonCore/MacTypes.h"
#include "Files/FSRef.h"

#include <memory>

namespace Foundation {
class Bundle;
}

// As GetFileTypeAndCreator (CFileSpec.h); `bundle` is the package's bundle, null for any
// other item.
void GetFileTypeAndCreator(const FSRef* item, OSType* type, OSType* creator,
                           std::shared_ptr<Foundation::Bundle>& bundle);
