#pragma once
// The trailer of stored scripts (see OSA.h): the storing component's subtype and 0xFADEDEAD
// after the component's own bytes.

#include "AppleEvents/AEDataModel.h"

#include <string>

namespace OSA {

constexpr std::size_t kStoredScriptTrailerSize = 8;

// The component's bytes and the subtype of a stored 'scpt' descriptor; false when the data
// is too short or does not end with the trailer.
bool SplitStoredScript(const AEDesc& data, std::string& componentBytes, OSType& storedBy);

// Appends the trailer to the data of a descriptor, which becomes a 'scpt' descriptor.
OSErr AppendStoredScriptTrailer(AEDesc& data, OSType storedBy);

}  // namespace OSA
