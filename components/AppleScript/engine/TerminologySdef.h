#pragma once
// Reads the terms out of a scripting definition (sdef XML): suites' commands and events with
// their parameters, classes and class extensions with their properties, record and value
// types, enumerations and synonyms. Descriptions, access rules, element lists and
// implementation details are skipped; only what a compiler needs is kept.
//
// Included files (XInclude) are not followed: their terms are simply absent. Documents with
// a document type declaration are refused, so that no entity can expand without bound.

#include "engine/Terminology.h"

#include <string>
#include <string_view>

namespace AppleScript {

// False, with a message naming the line, when the text is not well-formed XML.
bool ReadSdefTerminology(std::string_view xml, Terminology& terms, std::string* error = nullptr);

// Reads an sdef file; false when it cannot be read or is malformed.
bool ReadSdefTerminologyFile(const std::string& path, Terminology& terms, std::string* error = nullptr);

}  // namespace AppleScript
