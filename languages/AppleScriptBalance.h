#pragma once
// Balancing of AppleScript source: the smallest construct that encloses a selection, be it a
// bracketed group, a block comment or a whole block from its opening line ("tell", "if",
// "repeat", "on", ...) to the line of its "end". Unlike the bracket balancing every language
// has, it knows comments, string literals and AppleScript's block statements. It reads the
// plain text and recurses once per nested construct.
//
// Results are those of COSALanguage::Balance: kBalanceFound with the construct's range (from
// its opener to just past its closer, or to the line end of its "end" line) and whether it is
// a block; kBalanceUnbalanced when the text ends first or a closer of another kind comes;
// kBalanceMismatch for an "end" line met while a bracket, a block comment or a one-line
// statement is open; kBalanceNothing when no opener lies before the selection.

#include "languages/AppleScriptCharacters.h"

namespace AppleScriptSource {

long Balance(SourceText text, long start, long end, long& outStart, long& outEnd, bool& outBlock);

}  // namespace AppleScriptSource
