#pragma once
// The lexical scanning functions of AppleScript source. Line information, source states,
// balancing, handler navigation, the tell context and the table of contents read the source
// with these, without compiling it. Each function moves a position through the text by one
// lexical rule and leaves it where the rule says; none keeps state of its own.
//
// Every function takes `end`, the index it must not read at or beyond (as a rule the text's
// length; an `end` past the text is cut to it). Positions are signed 32-bit indices of UTF-16
// units. None of them scans beyond the logical line or the construct it was asked about, and
// only the three that return text allocate.
//
// The rules: a line ends at a carriage return, a line feed or U+2029; "¬" at the end of a line
// continues the statement on the next one; "--" and "#" start a comment to the line end, "(*"
// a block comment to its matching "*)" (block comments nest); string literals are between
// double quotes and identifiers between vertical bars, both with backslash escapes (a barred
// identifier never crosses a line end); raw forms are between "«" and "»". Keywords are given
// in lower-case ASCII and match with A to Z folded, as whole words.

#include "languages/AppleScriptCharacters.h"

#include "MacToolboxLib/TCLString.h"

// The six keywords that open a block other than a tell, an if or a handler: "considering",
// "ignoring", "with", "without", "repeat", "try", then a null pointer. The same array on every
// call.
const char* const* GetBlockKeywords();

// True when `keyword` stands at *pos and is not followed by a letter or an underscore (a digit
// may follow: "end" matches in "end2"); *pos then moves past it. Unchanged on false.
bool MatchKeyword(SourceText text, SInt32 end, SInt32* pos, const char* keyword);

// True when `keyword` ends at *pos (its last character is there), is not preceded by a letter
// or an underscore, and begins a logical line (only blanks before it on a line that does not
// continue the line before); *pos then is the keyword's first character. On false *pos is
// left where the comparison stopped.
bool MatchKeywordBefore(SourceText text, SInt32 end, SInt32* pos, const char* keyword);

// True when `keyword` occurs as a whole word later on the logical line holding *pos, outside
// strings, barred identifiers, comments and bracketed groups; *pos is then just past it.
bool FindKeywordOnLine(SourceText text, SInt32 end, SInt32* pos, const char* keyword);

// *pos is just after an opening quote: moves past the closing quote (or to `end`) and returns
// the new position. Line ends do not stop a string.
SInt32 SkipQuotedString(SourceText text, SInt32 end, SInt32* pos);

// *pos is just after an opening bar: moves past the closing bar, or stops on a line end.
void SkipBarredIdentifier(SourceText text, SInt32 end, SInt32* pos);

// *pos is just after "(*": moves past the matching "*)", or to `end` when there is none.
// Nested block comments count; so do strings; a "--" comment inside hides "(*" and "*)" to
// its line end; "#" means nothing here.
void SkipBlockComment(SourceText text, SInt32 end, SInt32* pos);

// Moves over blanks, comments and continuations to the next token, or onto the line end of a
// line comment. Returns the last character read, which callers must not rely on.
char16_t SkipWhitespaceAndComments(SourceText text, SInt32 end, SInt32* pos);

// Moves to the end of the logical line, following continuations and skipping strings and
// comments. With `atLineEnd` the position stays on the line-end character; without it, a scan
// that moved ends on the line's last character instead. Returns the last character read.
char16_t SkipToLineEnd(SourceText text, SInt32 end, SInt32* pos, bool atLineEnd);

// Skips blanks and comments and reads one identifier: a plain one, or a barred one with its
// bars (a tab inside is written "\t", a line end "\r", an escape as the backslash and the
// escaped character; a missing closing bar is added). Empty when no identifier starts there.
TCLString ReadName(SourceText text, SInt32 end, SInt32* pos);

// *pos is on a "«": copies the raw form up to its "»", a line end or `end`, and appends "»".
// The position is left on the "»" (or the line end), not past it.
TCLString ReadChevronText(SourceText text, SInt32 end, SInt32* pos);

// *pos is after "on" or "to": the handler's name and parameters as one line of text, with one
// space between words, none just inside parentheses or braces and one after each comma.
TCLString ReadHandlerSignature(SourceText text, SInt32 end, SInt32* pos);
