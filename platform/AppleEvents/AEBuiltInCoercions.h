#pragma once
// Private to the descriptor layer: the built-in coercion table (documented in the .cpp).

#include "AppleEvents/AEDataModel.h"

namespace AEInternal {

// Coerces a descriptor that has data and is not already of toType; errAECoercionFail when the
// table has no entry for the pair or the value does not convert.
OSErr BuiltInCoerce(const AEDesc* from, DescType toType, AEDesc* result);

}  // namespace AEInternal
