#pragma once
// Type names as the scripting component shows them: the provider behind
// GetDescTypeDisplayName (DisplayText.h) makes a type value of the code in the component it is
// given and takes that value's display text, so that 'doub' reads "real" as AppleScript has
// it. Without a component it asks AppleScript itself, through one instance opened when first
// needed and kept; when AppleScript is not installed the name is empty.

// Installs the provider; InitApplicationServices does so at start-up.
void InstallScriptingTypeNames();
