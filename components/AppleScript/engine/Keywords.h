#pragma once
// The language's reserved words: they cannot name variables unless written between bars,
// and syntax errors name them in quotes ("found “end”") instead of "identifier".

#include <string_view>

namespace AppleScript {

bool IsReservedWord(std::u16string_view foldedWord);

}  // namespace AppleScript
