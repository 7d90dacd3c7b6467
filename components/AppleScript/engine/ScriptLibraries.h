#pragma once
// Script libraries: scripts that other scripts reach by name with `script "Name"` and `use`
// statements. A library is looked for in the "Script Libraries" folder of the user domain,
// then of the local and system domains of the platform root, then in the program's own
// application support folder; in each folder as a compiled script (Name.scpt), a script
// bundle (Name.scptd, whose Contents/Resources/Scripts/main.scpt or main.applescript is the
// script) or script text (Name.applescript).

#include "engine/ScriptError.h"
#include "engine/Terminology.h"

#include <string>
#include <string_view>
#include <vector>

namespace AppleScript {

enum class LibraryForm { Compiled, Bundle, Text };

struct LibraryLocation {
    std::string path;  // the file or bundle found
    LibraryForm form = LibraryForm::Compiled;
};

// The folders searched, in order; missing ones are listed too.
std::vector<std::string> ScriptLibraryFolders();

// The first library of that name. False for none, and for a name that could reach outside
// the folders (empty, with a slash, or a dot name).
bool FindScriptLibrary(std::u16string_view name, LibraryLocation& found);

// The bytes and, for the text form, the decoded source of a library: `compiled` gets the
// stored script's bytes as the engine stores them (without the trailer a file adds), or
// `source` the text; answers true for text. Throws a ScriptError naming the library when the
// file cannot be read.
bool ReadScriptLibrary(const LibraryLocation& location, std::u16string_view name, std::vector<uint8_t>& compiled,
    std::u16string& source);

// A bundle library's own dictionary: the sdef that its Info.plist names under
// OSAScriptingDefinition, in Contents/Resources. Null for a library without one (and for a
// binary Info.plist, which is not read); throws a ScriptError naming the library when the
// dictionary named is missing or malformed.
TerminologyPtr ReadLibraryTerminology(const LibraryLocation& location, std::u16string_view name);

// Compares dotted version texts number by number ("1.10" is after "1.9"; "1.2" equals
// "1.2.0"): negative, zero or positive.
int CompareVersions(std::u16string_view a, std::u16string_view b);

// The language's own version, as `AppleScript's version` answers it.
constexpr std::u16string_view kAppleScriptVersion = u"2.8";

// Can’t get script "Name". (-1728), with the version asked for when there is one.
ScriptError LibraryNotFoundError(std::u16string_view name, std::u16string_view version = {});

}  // namespace AppleScript
