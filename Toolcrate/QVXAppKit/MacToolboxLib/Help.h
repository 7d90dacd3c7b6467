#pragma once
// The program's help book: the book the main bundle names in "CFBundleHelpBookName",
// registered with the help system once per process. Opening pages never throws and reports
// nothing: help that cannot be shown is simply not shown.

#include "MacToolboxLib/TCLString.h"

// Registers the main bundle's help book (once per process, after the first success).
// Throws fnfErr (-43) without a main bundle, or the help system's status.
void RegisterHelpBook();

// Opens the page (a path inside the book) at the anchor, or at its top for an empty anchor.
void GotoHelpPage(const TCLString& pagePath, const TCLString& anchor);
void GotoHelpPage(const TCLString& pagePath);
// Opens the page of the book that holds the anchor.
void GotoHelpAnchor(const TCLString& anchor);
// Searches the book for the query.
void SearchHelpBook(const TCLString& query);
