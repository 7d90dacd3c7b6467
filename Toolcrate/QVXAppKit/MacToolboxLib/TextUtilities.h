#pragma once
// Small text tools the layers share: ASCII case conversion and Pascal-string appending.

#include "MacToolboxLib/TCLString.h"

#include <string>

// Only the ASCII letters change; every other unit or byte, accented letters included, stays.
TCLString ToUppercase(const TCLString& text);
TCLString ToLowercase(const TCLString& text);
std::string ToUppercase(const std::string& text);
std::string ToLowercase(const std::string& text);
void Uppercase(TCLString& text);
void Lowercase(TCLString& text);
void Uppercase(std::string& text);
void Lowercase(std::string& text);

// Appends `source` to the Pascal string in the 256-byte buffer `destination`, as much of it
// as fits in 255 bytes. The two may be the same string.
void ConcatPStrings(Str255 destination, ConstStr255Param source);
