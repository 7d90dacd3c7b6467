#pragma once
// The file types, creators and resource numbers that the script file formats share.

#include "CarbonCore/FourCharCode.h"

namespace ScriptFileCodes {

constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kScriptType = FOUR_CHAR_CODE("osas");
constexpr OSType kApplicationType = FOUR_CHAR_CODE("APPL");
constexpr OSType kAppletCreator = FOUR_CHAR_CODE("aplt");
constexpr OSType kDropletCreator = FOUR_CHAR_CODE("dplt");
// The creator of scripts this program saves.
constexpr OSType kDefaultCreator = FOUR_CHAR_CODE("daDU");

// Resources: the compiled script, the debugger settings, the startup-screen and preference
// markers, and the description.
constexpr OSType kScriptResource = FOUR_CHAR_CODE("scpt");
constexpr OSType kSettingsType = FOUR_CHAR_CODE("DBGh");
constexpr OSType kNoStartupType = FOUR_CHAR_CODE("spsh");
constexpr OSType kPreferencesType = FOUR_CHAR_CODE("pref");
constexpr short kDescriptionID = 1128;

}  // namespace ScriptFileCodes
