#pragma once
// Replacing a file's bytes so that a failure at any point leaves the old file as it was:
// the new bytes go to a temporary file in the same folder, are flushed to disk, and the
// temporary file is renamed over the old one.

#include "CarbonCore/MacTypes.h"

#include <string>
#include <string_view>

namespace Files {

// Writes `bytes` to `path` atomically. The new file takes the old one's permission bits
// (or `newFileMode` when there was none). Returns the status of the failed step.
OSErr WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);

// Reads a whole file. fnfErr when it does not exist.
OSErr ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace Files
