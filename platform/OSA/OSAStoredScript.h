#pragma once
// The trailer of stored scripts (see OSA.h): the storing component's subtype and 0xFADEDEAD
// after the component's own bytes.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <string_view>

namespace OSA {

constexpr std::size_t kStoredScriptTrailerSize = 8;

// The bytes of a descriptor where they lie, in its handle: valid while the descriptor is, and
// unchanged. A stored script of megabytes is read from there rather than copied out first.
std::string_view DescBytes(const AEDesc& data);

// The component's bytes (a view into the descriptor's data, as DescBytes) and the subtype of a
// stored 'scpt' descriptor; false when the data is too short or does not end with the trailer.
bool StoredScriptParts(const AEDesc& data, std::string_view& componentBytes, OSType& storedBy);

// The same, with a copy of the component's bytes.
bool SplitStoredScript(const AEDesc& data, std::string& componentBytes, OSType& storedBy);

// Appends the trailer to the data of a descriptor, which becomes a 'scpt' descriptor.
OSErr AppendStoredScriptTrailer(AEDesc& data, OSType storedBy);

}  // namespace OSA
