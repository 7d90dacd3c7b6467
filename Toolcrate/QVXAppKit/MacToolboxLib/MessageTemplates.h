#pragma once
// Message templates: status, progress and error texts in which "^0" to "^3" stand for values
// filled in at run time ("Compiling ^0...", "^0 (^1:^2)"), and the substring tools beside
// them.

#include "MacToolboxLib/TCLString.h"

// Each placeholder the form has a value for is replaced, wherever and however often it
// stands; values go in literally and are never searched again, so a value holding "^1"
// stays as it is. Placeholders without a value, and any other caret, stay unchanged.
TCLString ReplaceParams(const TCLString& text, const TCLString& p0);
TCLString ReplaceParams(const TCLString& text, const TCLString& p0, const TCLString& p1);
TCLString ReplaceParams(const TCLString& text, const TCLString& p0, const TCLString& p1,
                        const TCLString& p2);
TCLString ReplaceParams(const TCLString& text, const TCLString& p0, const TCLString& p1,
                        const TCLString& p2, const TCLString& p3);

// Every occurrence of `key` replaced by `replacement`, searching on behind each inserted
// replacement; an empty key changes nothing.
TCLString ReplaceStrings(const TCLString& text, const TCLString& key,
                         const TCLString& replacement);

// The text with a backslash before each double quote, for a quoted string literal. Nothing
// else changes: backslashes already there are not doubled.
TCLString EscapeString(const TCLString& text);
