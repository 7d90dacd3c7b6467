#pragma once
// Additions to file management.

#include <QString>

namespace QVX {

// Makes a hard link at `destination` to the file at `source` (the resource fork and Finder
// information go along) and answers true. When no link can be made (an existing destination,
// a folder, another volume), the source is copied to a temporary item beside the destination
// and renamed over it, so the destination is only ever replaced by a complete copy; the
// answer is whether that worked. A failure leaves the destination as it was.
bool LinkOrCopyPath(const QString& source, const QString& destination);

}  // namespace QVX
