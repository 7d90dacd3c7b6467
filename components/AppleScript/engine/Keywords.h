#pragma once
// The language's reserved words: they cannot name variables unless written between bars,
// and syntax errors name them in quotes ("found “end”") instead of "identifier".

#include <string_view>

namespace AppleScript {

bool IsReservedWord(std::u16string_view foldedWord);
// The same for a word as written, in any letter case.
bool IsReservedWordInAnyCase(std::u16string_view word);

}  // namespace AppleScript
