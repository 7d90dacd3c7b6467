#pragma once
// The files the open-documents event names, and their text.

#include "AppleEvents/AEDataModel.h"

#include <string>

namespace TextPad {

// The POSIX path a file descriptor names: a file reference ('fsrf'), an alias ('alis'), a file
// URL ('furl'), or a path as text ('psxf' and the text types); anything else that coerces to
// 'furl'. errAEWrongDataType for what names no file.
OSErr PathOf(const AEDesc& file, std::string& path);

// The file's text (UTF-8, else Mac OS Roman) and its name. fnfErr when it cannot be read,
// errAECoercionFail when it is no text; files over 16 MB are refused (fsDataTooBigErr).
OSErr ReadTextFile(const std::string& path, std::u16string& name, std::u16string& text);

}  // namespace TextPad
