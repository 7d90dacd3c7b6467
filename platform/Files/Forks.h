#pragma once
// Whole-fork access for services built on the File Manager (the Resource Manager above all):
// read or replace all the bytes of a file's data fork or resource fork in one call.
// The resource fork lives in the item's AppleDouble sidecar ("._name"); a file without a
// sidecar has an empty resource fork.

#include "CarbonCore/MacTypes.h"
#include "Files/FSRef.h"

#include <string>
#include <string_view>

enum class ForkKind { Data, Resource };

// Reads the whole fork into `bytes`. A missing resource fork reads as empty with noErr.
// fnfErr when the reference is stale; a malformed sidecar gives a status, never a guess.
// A data fork is read by the rule for whole files (Files/BundleFiles.h), as the largest
// document the program reads: notAFileErr for a FIFO or a device, fsDataTooBigErr beyond
// BundleFileLimits::kDocument.
OSStatus ReadWholeFork(const FSRef& ref, ForkKind fork, std::string& bytes);

// Replaces the whole fork with `bytes`. Atomic: the data file or sidecar is written to a
// temporary file beside it and renamed over the old one, so a failure leaves the old bytes.
// Refuses (with a status) to overwrite a sidecar it cannot parse, rather than drop its contents.
OSStatus WriteWholeFork(const FSRef& ref, ForkKind fork, std::string_view bytes);

// The fork's length in bytes without reading it (0 for a missing resource fork).
OSStatus GetWholeForkSize(const FSRef& ref, ForkKind fork, SInt64& size);
