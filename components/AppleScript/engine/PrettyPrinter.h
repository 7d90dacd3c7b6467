#pragma once
// Re-emits a compiled script's source the way the language writes it: keywords in canonical
// form ("end" becomes "end if", "then" is added, "<=" becomes "≤"), one tab per block level,
// comments and blank lines kept, and style runs that say which source style each run of the
// text takes.

#include "engine/Ast.h"

#include <string>
#include <vector>

namespace AppleScript {

// The source styles, in the order the scripting component lists them.
enum class SourceStyle : int {
    Uncompiled = 0,
    Normal = 1,            // operators and punctuation
    LanguageKeyword = 2,
    ApplicationKeyword = 3,
    Comment = 4,
    LiteralValue = 5,
    Variable = 6,          // variables and handler names
    Reference = 7,
};

struct StyleRun {
    int32_t start = 0;   // UTF-16 offset into the printed text
    int32_t length = 0;
    SourceStyle style = SourceStyle::Normal;
};

struct StyledSource {
    std::u16string text;
    std::vector<StyleRun> runs;  // contiguous, covering the whole text
};

StyledSource PrettyPrint(const Program& program, std::u16string_view lineEnd = u"\n");
// The alternative form: applications' and scripting additions' terms in the raw forms
// («event coregetd», «class docu», «constant ****savo») whatever terms are at hand.
StyledSource PrettyPrint(const Program& program, std::u16string_view lineEnd, bool rawTerms);

}  // namespace AppleScript
