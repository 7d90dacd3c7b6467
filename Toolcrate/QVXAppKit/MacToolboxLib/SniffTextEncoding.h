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
