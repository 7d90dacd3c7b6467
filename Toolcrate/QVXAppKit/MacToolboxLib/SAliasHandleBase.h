#pragma once
// SAliasHandleBase: the operations on one alias record (a persistent reference that survives
// renames and moves) without its storage. A derived class owns the handle and gives it out
// through the three virtual operations; the Make operations store new records through the
// writable GetAliasHandle(). An empty holder has a null handle.
//
// Failures are thrown as `long` carrying the Alias or File Manager status; the NoThrow forms
// return it and leave their outputs untouched on failure.

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include "Files/Aliases.h"

class SAliasHandleBase {
public:
    virtual ~SAliasHandleBase();
    // Disposes of the held record and leaves none.
    virtual void FreeAliasHandle() = 0;
    // Where a new record is stored.
    virtual AliasHandle& GetAliasHandle() = 0;
    virtual AliasHandle GetAliasHandle() const = 0;

    // --- Making and updating -------------------------------------------------------------------

    void Make(const CFileSpec& target);
    // A record of `target` relative to `fromFile`.
    void Make(const CFileSpec& fromFile, const CFileSpec& target);
    // A record read back from storage: `length` bytes (none when 0).
    void Make(const void* bytes, long length);
    void Update(const CFileSpec& target);
    void Update(const CFileSpec& fromFile, const CFileSpec& target);

    // --- Resolving -----------------------------------------------------------------------------

    // `wasChanged` (may be null) tells whether the record no longer describes the item found.
    void Resolve(CFileSpec& target, bool* wasChanged) const;
    void Resolve(const CFileSpec& fromFile, CFileSpec& target, bool* wasChanged) const;
    OSErr ResolveNoThrow(CFileSpec& target, bool* wasChanged) const;
    OSErr ResolveNoThrow(const CFileSpec& fromFile, CFileSpec& target, bool* wasChanged) const;
    // Resolution that never asks the user anything (the search rules, no user interface, one
    // candidate at most); `needsUpdate` tells whether the record should be updated.
    void ResolveFast(CFileSpec& target, bool* needsUpdate);
    OSErr ResolveFastNoThrow(CFileSpec& target, bool* needsUpdate);
    // The record of a Finder alias file; `logOn` lets the resolution log on to file servers.
    void FollowFinderAlias(CFileSpec& target, bool logOn, bool* wasChanged) const;
    OSErr FollowFinderAliasNoThrow(CFileSpec& target, bool logOn, bool* wasChanged) const;

    // The resolved item.
    CFileSpec GetFileSpec() const;

    // --- Names ---------------------------------------------------------------------------------

    // The target's name as the record stores it, without resolving.
    TCLString GetAliasName() const;
    // The resolved item's catalog name.
    TCLString GetResolvedName() const;
    // The resolved name, or the stored name when the record does not resolve.
    TCLString GetName() const;

    // --- Comparison ----------------------------------------------------------------------------

    // True when the record resolves to the same item as `item`; false on any failure.
    bool operator==(const CFileSpec& item) const;
    // Records that resolve are ordered (and equal) by their items' identities, before every
    // record that does not resolve; those are ordered by their stored names, code unit by
    // code unit, a name before every longer name that begins with it. A record without a
    // stored name to fall back on throws.
    bool operator==(const SAliasHandleBase& other) const;
    bool operator<(const SAliasHandleBase& other) const;
};
