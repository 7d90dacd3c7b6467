#pragma once
// Alias records in handles, and their resolution, shared by the Alias Manager calls and the
// alias-file calls. Not for use outside platform/Files.

#include "Files/AliasRecord.h"
#include "Files/Aliases.h"

namespace Files {

// The record held in the handle; paramErr for a null or malformed one.
OSErr ReadAliasHandle(AliasHandle alias, AliasContents& contents);

// Finds the item a record names (see Aliases.h for the order); `changed` when the record
// no longer describes it exactly.
OSErr ResolveAliasContents(const FSRef* fromFile, const AliasContents& contents, FSRef& target,
                           bool& changed);

}  // namespace Files
