#pragma once
// Names written into AppleScript source: an application's display name, a file's name, any
// text the user did not type, as a string literal that compiles back to exactly that text.

#include <QString>

namespace AppleScriptSource {

// `text` between double quotes, with every quote and backslash escaped and every tab, line
// feed and return written as its escape: the literal stays on one line and nothing in the
// name can end it and put code into the script.
QString StringLiteral(const QString& text);

}  // namespace AppleScriptSource
