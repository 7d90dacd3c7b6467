#pragma once
// The user-interface layer's string conversions. Its strings are QStrings as well; these
// forms differ from the toolbox ones in the byte encodings they assume: the system's default
// C-string encoding, or UTF-8.

#include "MacToolboxLib/TCLString.h"

#include <QString>
#include <string>

namespace QVX {

QString ToNSString(const TCLString& text);
QString ToNSMutableString(const TCLString& text);

// The bytes read in the default C-string encoding (the system encoding), all of them.
QString ToNSString(const std::string& bytes);
QString ToNSMutableString(const std::string& bytes);

// The bytes up to the first zero byte, read as UTF-8; malformed UTF-8 gives a null QString,
// as the platform gives no string for it.
QString UTF8ToNSString(const std::string& bytes);
QString UTF8ToNSMutableString(const std::string& bytes);

// UTF-8 bytes of the string; a null string gives no bytes.
std::string ToUTF8String(const QString& string);
// The string in the default C-string encoding, '?' for what it cannot hold; null gives none.
std::string ToCString(const QString& string);

}  // namespace QVX
