#pragma once
// Guesses whether raw text bytes are UTF-8, UTF-16 big-endian or UTF-16 little-endian, from
// a byte-order mark or from where the zero bytes of ASCII text in UTF-16 fall.

#include "MacToolboxLib/SHandle.h"
#include "MacToolboxLib/TCLString.h"

#include <cstddef>
#include <string>

// kTextEncodingUTF8, kTextEncodingUTF16BE or kTextEncodingUTF16LE. No bytes (also a null
// pointer or a null handle) and a single byte give UTF-8.
TextEncoding SniffTextEncoding(const void* bytes, std::size_t length);
TextEncoding SniffTextEncoding(const std::string& bytes);
// The string's storage, two bytes per unit in memory order.
TextEncoding SniffTextEncoding(const TCLString& text);
TextEncoding SniffTextEncoding(const SHandle& handle);

// Whether the bytes (the start of a file) read as text in the encoding SniffTextEncoding
// gives them: they begin with no executable's, archive's or image's signature, hold no zero
// character, and at most one character in 32 (or two in all) is a control character other than
// tab, a line end, form feed or escape (a few such "gremlins" still make text, which the user
// can zap).
bool LooksLikeText(const void* bytes, std::size_t length);
