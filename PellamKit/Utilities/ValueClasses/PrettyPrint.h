#pragma once
// Re-indentation of list and record text: every element of a list or record starts a line of
// its own, indented by one tab per level of nesting, and every closing bracket stands on its
// own line at its brackets' level. Text inside strings, «raw codes» and |identifiers| is left
// alone. The indent operations only put a number of tabs before every line.
//
// Each operation reads the text once and writes the new text in one go; characters it adds
// take the attributes (styled text: the style run) that inserting them would give. The level
// is the number of tabs of the outermost level; at most 254 tabs are written at any point.
//
// Styled text is a text handle of Mac OS Roman bytes with an optional 'styl' handle; both
// stay the caller's. Unsound style data is refused with paramErr and a handle that cannot
// grow with the memory manager's status, as `long`, the text left unchanged.

#include "CarbonCore/MacTypes.h"

class AttributedString;

// Re-indents; the first line is indented by the level.
void PrettyPrintAttributedString(AttributedString& text, int level);
// Indents every line by the level.
void IndentAttributedString(AttributedString& text, int level);
// Re-indents; the first line is not indented.
void PrettyPrintStyledText(Handle text, Handle styles, int level);
// Indents every line by the level.
void IndentStyledText(Handle text, Handle styles, int level);
