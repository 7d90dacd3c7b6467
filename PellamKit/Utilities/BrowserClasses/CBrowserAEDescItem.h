#pragma once
// CBrowserAEDescItem is the value row (CBrowserValueItem.h) made over a descriptor: list
// elements and record fields, results, the roots of viewer windows. CBrowserNamedAEDescItem is
// it with a name for a label (a user field, or a variable of a script object);
// CBrowserPropertyAEDescItem with a property code (a record field).

#include "CBrowserValueItem.h"

using CBrowserAEDescItem = CBrowserValueItem;
using CBrowserNamedAEDescItem = CBrowserValueItem;
using CBrowserPropertyAEDescItem = CBrowserValueItem;
