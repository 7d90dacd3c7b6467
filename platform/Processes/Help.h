#pragma once
// The help system: help books are folders of HTML pages inside application bundles, named by
// the bundle's "CFBundleHelpBookName" and found in its resources under
// "CFBundleHelpBookFolder". Pages open in the desktop's browser as local file URLs, through
// the system opener of LaunchServices.h.

#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"

#include <QString>

// Registers the help book of the application bundle (fnfErr when it names no book or the
// book's folder is missing). Registering a book again replaces it.
OSStatus AHRegisterHelpBook(const FSRef* appBundleRef);

// Opens the page `path` (relative to the book's folder) of the registered book at `anchor`
// (its top when empty). paramErr for a path that leaves the book, fnfErr for a missing page
// or book.
OSStatus AHGotoPage(const QString& bookName, const QString& path, const QString& anchor);
// Opens the page of the book that holds the anchor (an "id" or "name" attribute); fnfErr when
// no page has it.
OSStatus AHLookupAnchor(const QString& bookName, const QString& anchor);
// Opens the first page (in path order) whose text holds the query, ignoring case; fnfErr
// when none does.
OSStatus AHSearch(const QString& bookName, const QString& query);
