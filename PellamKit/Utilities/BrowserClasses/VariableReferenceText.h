#pragma once
// The source text of a reference to a script's own values: a variable, `me`, a field of a
// record, an item of a list, as the user writes them (`flag`, `me`, `|user field| of aRec`,
// `item 2 of scores`). Names are written by the scripting component's own rules, in bars when
// they are no plain identifier; nothing names an application, whatever the component last
// told.

#include <QString>

#include "AppleEvents/AEDataModel.h"

class COSAComponent;

// Empty when `reference` is not rooted in the script (an application's object, whose root is
// the application's address): the component writes those.
QString VariableReferenceText(COSAComponent& component, const AEDesc& reference);
