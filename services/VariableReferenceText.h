#pragma once
// The source text of a reference to a script's own values: a variable, `me`, a field of a
// record, an item of a list, as the user writes them (`flag`, `me`, `|user field| of aRec`,
// `item 2 of scores`). Names are written by the scripting component's own rules, in bars when
// they are no plain identifier; nothing names an application, whatever the component last
// told.

#include <QString>

#include "AppleEvents/AEDataModel.h"
#include "Components/Components.h"

// Empty when `reference` is not rooted in the script (an application's object, whose root is
// the application's address): the component writes those.
// `component` is the scripting component that writes the names.
QString VariableReferenceText(ComponentInstance component, const AEDesc& reference);

// A user-defined name (a variable, a user property, a record's user field) as the source
// writes it: bare when the language reads it as that name, else in bars (`|user field|`).
// Empty when the component writes it in no form known here; the component's failures are
// thrown as their status (`long`).
QString UserNameInSource(ComponentInstance component, const QString& name);
