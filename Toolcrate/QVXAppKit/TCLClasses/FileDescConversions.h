#pragma once
// The conversions a file object's specification goes through: from its descriptor to the
// item it names, and to a file URL. File URLs, file references and alias records are turned
// into one another directly, so they work whether or not coercion handlers for the file
// types have been installed; every other descriptor goes through the platform's coercions.
//
// Failures are thrown as `long`.

#include "MacToolboxLib/CAEDesc.h"

#include "Files/FSRef.h"

namespace FileDescConversions {

// The existing item the descriptor names.
void ItemOfDesc(const CAEDescReader& desc, FSRef& item);

// `out` becomes a copy of `desc` as a file URL ('furl'); an empty descriptor gives an empty
// `out`.
void CopyAsFileURL(const CAEDescReader& desc, CAEDesc& out);

}  // namespace FileDescConversions
