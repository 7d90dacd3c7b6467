#pragma once
// Private to the descriptor layer: the installed object accessors and object callbacks, as the
// resolver reads them.

#include "AppleEvents/AEObjectModel.h"

#include <optional>

namespace AEInternal {

struct InstalledAccessor {
    OSLAccessorUPP accessor = nullptr;
    SRefCon refcon = nullptr;
};

// The accessor that serves the pair in the documented lookup order, copied out so that no lock
// is held while it runs.
std::optional<InstalledAccessor> AccessorFor(DescType desiredClass, DescType containerType);

struct ObjectCallbacks {
    OSLCompareUPP compare = nullptr;
    OSLCountUPP count = nullptr;
    OSLDisposeTokenUPP disposeToken = nullptr;
};

// A copy of the callbacks as they are now.
ObjectCallbacks CurrentObjectCallbacks();

}  // namespace AEInternal
