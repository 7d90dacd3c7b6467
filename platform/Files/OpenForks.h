#pragma once
// The forks open in this process, as the whole-fork calls need to see them: a resource fork
// open through FSOpenFork is held in memory until it is flushed, so whole-fork reads and
// writes go through that copy. Not for use outside platform/Files.

#include "Files/FSRefCodec.h"
#include "Files/Forks.h"

#include <string>
#include <string_view>

namespace Files {

// The in-memory bytes of an open resource fork; false when it is not open.
bool OpenResourceForkBytes(const ItemIdentity& item, std::string& bytes);
// Replaces the in-memory bytes of an open resource fork (nothing when it is not open).
void ReplaceOpenResourceFork(const ItemIdentity& item, std::string_view bytes);
// Whether the fork is open for writing through FSOpenFork.
bool IsForkOpenForWriting(const ItemIdentity& item, ForkKind fork);

// The fork that a fork name names; errFSForkNotFound for any other name.
OSErr ForkKindFromName(UniCharCount length, const UniChar* name, ForkKind& fork);

}  // namespace Files
