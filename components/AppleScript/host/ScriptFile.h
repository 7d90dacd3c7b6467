#pragma once
// What the script host reads. A script file is read by the program's own script-file classes,
// so that the host runs every kind the program saves as the program reads it. Standard input
// is script text in UTF-8 (with or without a byte-order mark), UTF-16 with a byte-order mark
// or Mac OS Roman, with CR, LF or CRLF line ends; or a compiled script, recognised by the
// stored-script trailer 0xFADEDEAD at its end.

#include <cstddef>
#include <string>
#include <string_view>

namespace ScriptHost {

struct ScriptFile {
    bool compiled = false;
    std::u16string text;  // the source, when not compiled
    std::string bytes;    // the stored data, when compiled
};

// Reads a script file of any kind the program saves (text, a compiled script in its data or
// resource fork, a script bundle, an applet) as the program reads it. False with a message
// when the file cannot be read or holds no script.
bool ReadScriptFile(const std::string& path, ScriptFile& file, std::string& problem);

// Sorts the bytes of standard input into text or compiled data. False only when text that claims
// to be UTF-16 (by its byte-order mark) is malformed.
bool ReadScriptBytes(std::string_view bytes, ScriptFile& file);

// Text typed on the command line: UTF-8, or Mac OS Roman when it is not well-formed UTF-8.
std::u16string DecodeScriptText(std::string_view bytes);

// The 1-based line and column of a UTF-16 offset in the text; CRLF counts as one line end,
// a surrogate pair as one column.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPosition PositionOfOffset(std::u16string_view text, std::size_t offset);

}  // namespace ScriptHost
