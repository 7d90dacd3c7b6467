#pragma once
// Small services the editor asks of AppleScript while the user edits or prints: the comment
// prefixes for commenting lines out and in, and page breaks written as comments.

#include "MacToolboxLib/TCLString.h"

#include <vector>

class AttributedString;

namespace AppleScriptSource {

// The user default holding the preferred line-comment prefix ("-- " is registered).
inline constexpr char kPrefEditorASLineComment[] = "kPrefEditorASLineComment";

// The preferred prefix; empty when none is stored or registered.
TCLString GetCommentString();
// The preferred prefix, "-- " and "# ", in this order (the first may repeat another).
std::vector<TCLString> GetCommentStrings();

// Replaces every page-break marker "!pagebreak!" (any case) in a comment that begins a line
// (after blanks or earlier comments of the line) with a form feed. A marker after code on the
// same line or inside a string literal stays. The form feed takes the attributes of the "!"
// it replaces.
void PrepareForPrinting(AttributedString& text);

// The same on plain text; returns where the form feeds now stand, in order.
std::vector<SInt32> ReplacePageBreakMarkers(TCLString& text);

}  // namespace AppleScriptSource
