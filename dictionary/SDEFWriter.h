#pragma once
// Text helpers of the sdef writer (the writing itself is a set of entry operations,
// SDEFEntryBase.h): escaping, code texts and intercaps names.

#include "dictionary/SDEFDictionary.h"

namespace sdefwriter {

using XMLStream = SDEFDictionary::XMLStream;

// Writes ASCII text one code unit per character.
void Put(XMLStream& out, const char* ascii);
void Put(XMLStream& out, const TCLString& text);

// Writes text as XML character data or attribute value: the five markup characters as
// entities, and every unit XML 1.0 does not allow (controls other than tab, line feed and
// carriage return, unpaired surrogates, U+FFFE and U+FFFF) left out, so the output always
// parses.
void WriteEscaped(const TCLString& text, XMLStream& out);

// A code text: as written when its Mac OS Roman bytes are all printable, else "0x" and two
// lower-case hexadecimal digits per byte. An empty text writes nothing.
void FormatCode(const TCLString& code, XMLStream& out);
// The same for a four-character code, its bytes taken as Mac OS Roman text.
void FormatCodeNumber(FourCharCode code, XMLStream& out);

// "file name" gives "fileName", "item id" gives "itemID"; one word stays as it is.
TCLString MakeIntercapsName(const SDEFDictionary::EntryBase& entry);

}  // namespace sdefwriter
