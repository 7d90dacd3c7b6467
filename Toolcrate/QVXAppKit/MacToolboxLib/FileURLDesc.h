#pragma once
// Conversions between descriptors and file URLs. A 'furl' descriptor holds the bytes of a URL
// string in UTF-8 with whitespace percent-escaped and no terminator.
//
// None of these throws: each answers a status (noErr on success) and leaves the URL empty
// whenever it fails. The statuses they make themselves: -1700 for a type they do not
// convert, -50 for an empty URL, -4960 when no URL (or no URL bytes) can be made.

#include "AppleEvents/AEDataModel.h"

#include <QUrl>

struct FSRef;
struct HFSUniStr255;

// The URL a 'furl' or text ('TEXT', 'STXT', 'utf8', 'utxt', 'itxt') descriptor holds. Text
// that is no valid URL string as it stands is percent-escaped and tried again, so a plain
// POSIX path gives a URL without a scheme.
OSStatus FURLCreateFromAEDesc(const AEDesc* desc, QUrl& url);

// The event's parameter `keyword` coerced to 'furl', then as FURLCreateFromAEDesc.
OSStatus FURLCreateFromAppleEventParam(const AppleEvent* event, AEKeyword keyword, QUrl& url);

// A new 'furl' descriptor of the URL in `desc` (overwritten, not disposed of; the caller owns
// the result). An empty URL gives -50 and leaves `desc` untouched.
OSStatus FURLCreateDescFromCFURL(const QUrl& url, AEDesc* desc);

// The URL of the item `name` inside `folder` (which must exist; the item need not).
OSStatus FURLCreateFromParentAndName(const FSRef* folder, const HFSUniStr255* name, QUrl& url);

// A 'furl' descriptor made from text, an alias record, a file reference or an object
// specifier that names a file. It has the form of a coercion handler so that it can be
// installed as one; the desired type and the reference constant are not used.
OSErr FURLCoerceDescToFURL(const AEDesc* desc, DescType toType, SRefCon refcon, AEDesc* result);
