#pragma once
// Helpers of the value texts.

#include "BrowserBeep.h"

#include "MacToolboxLib/TCLString.h"

// Rewrites the text so that it can stand between double quotes in a script: tab, line feed,
// return, double quote and backslash become \t, \n, \r, \" and \\.
void EscapeStringLiteral(TCLString& s);
