#pragma once
// File URLs of the items that file references name, and back. A folder's URL ends in "/".

#include "AppleEvents/AEDataModel.h"

#include <QUrl>

struct FSRef;

// The file URL of the existing item; its failure status otherwise (the URL then empty).
OSStatus FileURLOfFSRef(const FSRef* ref, QUrl& url);

// The reference of the existing item a file URL names; paramErr for a URL that is no local
// file URL, the File Manager's status (fnfErr and the like) when there is no such item.
OSStatus FSRefOfFileURL(const QUrl& url, FSRef* ref);

// A 'furl' descriptor of the item an alias record ('alis') or a file reference ('fsrf')
// names; -1700 when no URL can be made of the item found.
OSErr CoerceFileReferenceToFURL(const AEDesc& desc, AEDesc* result);
