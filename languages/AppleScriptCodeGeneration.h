#pragma once
// AppleScript source for one command of an application's dictionary: a call of the command,
// with a placeholder for each value the user supplies and a variable for its result, or a
// handler that answers the command as an event. Placeholders use the clipping syntax:
// "[[select:" ... "]]" around the one placeholder selected on insertion, "[[selection:" ...
// "]]" around a body line. Names come from the dictionary's terms and types: the direct
// parameter of a command that takes a list of files is "directParamFilesList".

#include "languages/COSALanguage.h"

#include "dictionary/SDEFEntries.h"

namespace AppleScriptSource {

// The flag of GenerateCode that asks for a call; without it a handler is written.
inline constexpr long kGenerateCommandCall = 0x01;

using TypeMap = std::map<TCLString, SDEFDictionary::TypeRefOptions, SDEFDictionary::CaseBlindLess>;

// The term made one word: blanks, tabs and underscores dropped, the letter after each written
// in upper case, as is the first letter with `capitalizeFirst` ("with properties" gives
// "WithProperties" or "withProperties").
TCLString CamelCaseName(const TCLString& name, bool capitalizeFirst);

// The word that names a type map in placeholders: empty for no type (or 'null'), "Value" for
// more than one type or one the dictionary does not know, else by the type's code ("File",
// "Number", "Text", ... or the type's own name), in the list form for a list.
TCLString TypeSuffix(SDEFDictionary* dictionary, const TypeMap& types);

// Appends to `out` a call of the command (flags & kGenerateCommandCall) or a handler for it.
// Every line starts with `indent` (ASCII, each byte one unit); every line ends with a line feed.
void GenerateCode(const SDEFDictionary::CommandEntry* command, long flags, const char* indent,
                  UTF16OutputStream& out);
void GenerateCommandCall(const SDEFDictionary::CommandEntry* command, const char* indent,
                         UTF16OutputStream& out);
void GenerateEventHandler(const SDEFDictionary::CommandEntry* command, const char* indent,
                          UTF16OutputStream& out);

}  // namespace AppleScriptSource
