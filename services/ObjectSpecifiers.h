#pragma once
// Taking apart, re-rooting and evaluating Apple-event object specifiers: 'obj ' descriptors
// whose 'from' key chains each level to its container, down to a root (a null descriptor,
// an application address, a script, or a plain value such as a list).
//
// Specifiers often come from other processes, so every walk down a chain or into nested
// lists and records is bounded (kMaxSpecifierDepth levels); a deeper one fails with
// errAECorruptData. Statuses are thrown as `long` unless a function says otherwise. Output
// descriptors are emptied before they receive their new content.

#include "MacToolboxLib/CAEDesc.h"

class CFileSpec;

constexpr int kMaxSpecifierDepth = 64;

// Replaces the root of the specifier's chain by a copy of `root`: a null root always, an
// application address (or script) only when replaceApplication is set. True when replaced.
bool ReplaceObjectSpecifierRoot(CAEDesc& specifier, const AEDesc& root, bool replaceApplication);

// Gives every object specifier inside the value (lists, records, events, user fields) the
// root `root` where its chain ends in a null descriptor. True when anything was rewritten;
// never throws (false on any error; what was written back stays).
bool ReplaceObjectSpecifierRootsInValue(CAEDesc& value, const AEDesc& root);

// True when the chain ends in an application address, which is copied into `address`.
bool GetObjectSpecifierApplication(const AEDesc& specifier, CAEDesc& address);

// Strips the chain's root when it is not null, else the outermost object itself.
void RemoveOutermostContainer(CAEDesc& specifier);

// A copy of the chain's root when that is not null, else of the outermost object.
void GetOutermostContainer(const AEDesc& specifier, CAEDesc& container);

// Evaluates an 'indx' specifier of class 'cobj' against the list at its root: true with the
// item and its index (from 1) when the index lies within the list; false with a copy of the
// specifier and index 0 when it does not.
bool ResolveObjectSpecifierInValue(const AEDesc& specifier, CAEDesc& result, SInt32& index);

// The specifier by which the Finder names the file: by name, inside each folder by name,
// down from the disk.
void MakeFinderObjectSpecifier(CFileSpec file, CAEDesc& result);

// A pseudo-random number from low to high inclusive.
UInt16 RandomInRange(UInt16 low, UInt16 high);
