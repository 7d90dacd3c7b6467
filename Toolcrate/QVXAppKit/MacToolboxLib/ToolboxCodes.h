#pragma once
// Codes and a small check that several of the toolbox sources share.

#include "CarbonCore/FourCharCode.h"

#include <initializer_list>

namespace ToolboxCodes {

constexpr DescType typeBestType = FOUR_CHAR_CODE("best");
// A call of a script's own handler, and the handler's name in it.
constexpr FourCharCode kASSubroutineEvent = FOUR_CHAR_CODE("psbr");
constexpr AEKeyword keyASSubroutineName = FOUR_CHAR_CODE("snam");
// The resource a compiled script is stored in.
constexpr SInt16 kScriptResourceID = 128;
// The type of a bundle that is neither an application nor a document.
constexpr OSType kPlainBundleType = FOUR_CHAR_CODE("BNDL");

inline bool IsOneOf(DescType type, std::initializer_list<DescType> types)
{
    for (DescType candidate : types)
        if (candidate == type)
            return true;
    return false;
}

}  // namespace ToolboxCodes
