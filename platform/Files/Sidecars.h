#pragma once
// The sidecar "._name" of an item: reading and writing its Finder information and resource
// fork, and keeping the sidecar with the item when the item is renamed, moved, copied or
// deleted. An item without a sidecar has zero Finder information and an empty resource fork.
// A sidecar that cannot be parsed is never overwritten: writes fail with its status (ioErr)
// and the bytes stay for the user to rescue.

#include "Files/AppleDouble.h"

#include <array>
#include <string>
#include <string_view>

namespace Files {

// "/a/._b" for "/a/b"; empty for the root, which has no sidecar.
std::string SidecarPath(const std::string& itemPath);

// The parsed sidecar; an empty one (and noErr) when there is no sidecar.
OSErr ReadSidecar(const std::string& itemPath, AppleDouble& sidecar);

// What most readers want of a sidecar, read without loading its resource fork.
struct SidecarSummary {
    std::array<UInt8, kFinderInfoBytes> finderInfo{};
    bool hasResourceFork = false;
    UInt64 resourceForkLength = 0;
};
// The sidecar's Finder information and resource fork length, with the checks ReadSidecar
// makes (a sidecar ReadSidecar refuses is refused here with the same status); zero
// information and noErr when there is no sidecar.
OSErr ReadSidecarSummary(const std::string& itemPath, SidecarSummary& summary);

// While one lives on a thread, the sidecar summaries that thread reads are kept: reading an
// item's summary again, with no sidecar changed by this process since, answers what was read
// the first time instead of opening the sidecar again. A load asks for an item's Finder
// information and fork length several times (the kind probes, the alias check, the reader);
// what other processes write meanwhile is seen once the last scope ends, as for the maps of
// ResourceMapReadScope, which holds one. Scopes nest.
class SidecarSummaryScope {
public:
    SidecarSummaryScope();
    ~SidecarSummaryScope();
    SidecarSummaryScope(const SidecarSummaryScope&) = delete;
    SidecarSummaryScope& operator=(const SidecarSummaryScope&) = delete;
};

// Writes the sidecar atomically, or removes it when it says nothing.
OSErr WriteSidecar(const std::string& itemPath, const AppleDouble& sidecar);

OSErr ReadFinderInfoBytes(const std::string& itemPath, std::array<UInt8, kFinderInfoBytes>& info);
OSErr WriteFinderInfoBytes(const std::string& itemPath, const std::array<UInt8, kFinderInfoBytes>& info);
OSErr ReadResourceForkBytes(const std::string& itemPath, std::string& bytes);
OSErr WriteResourceForkBytes(const std::string& itemPath, std::string_view bytes);
// Removes the resource fork entry (the sidecar goes too when nothing else is left in it).
OSErr RemoveResourceFork(const std::string& itemPath);
// The resource fork's length and whether there is one.
OSErr ResourceForkLength(const std::string& itemPath, UInt64& length, bool* exists = nullptr);

// After the item moved from oldItemPath to newItemPath: its sidecar follows; a stale sidecar
// at the new place (left by an item that no longer exists) is removed first.
OSErr MoveSidecar(const std::string& oldItemPath, const std::string& newItemPath);
// The item's sidecar copied for a copy of the item.
OSErr CopySidecar(const std::string& sourceItemPath, const std::string& destItemPath);
// After the item was deleted: its sidecar goes too. A missing sidecar is no error.
OSErr DeleteSidecar(const std::string& itemPath);

// Counts the sidecar changes this process has made (writes, removals, moves, copies): a
// reader that kept what it read of a sidecar knows it is still current while this is unchanged.
unsigned SidecarChangeCount();

}  // namespace Files
