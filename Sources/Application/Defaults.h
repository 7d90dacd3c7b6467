#pragma once
// The default values of the program's application-level preferences, registered once at
// start-up in the registration domain of the standard user defaults: they are never written
// to the preferences file, and a value the user stored wins over them.
#include <QVariantMap>

// The registered defaults: 50 keys (Booleans and an integer as numbers, fonts and the colour
// as archived data, lists as arrays of strings).
QVariantMap MakeRegisteredDefaults();

// Registers MakeRegisteredDefaults() with the standard user defaults.
void RegisterApplicationDefaults();
