#pragma once
// How texts compare and split: the considering/ignoring attributes, and the characters,
// words, paragraphs and text items of a text. Ignoring diacriticals takes every accented
// letter apart by its Unicode decomposition, so it reaches well beyond Latin-1.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace AppleScript {

// What text comparisons take into account. The defaults are the language's: case and
// numeric strings ignored, everything else considered.
struct Considerations {
    bool caseSensitive = false;
    bool whiteSpace = true;
    bool diacriticals = true;
    bool hyphens = true;
    bool punctuation = true;
    bool numericStrings = false;
    bool expansion = true;
    bool applicationResponses = true;

    // Sets an attribute by its name ("white space"); false for an unknown name.
    bool set(std::u16string_view attribute, bool consider);
};

// -1, 0 or 1.
int CompareText(std::u16string_view a, std::u16string_view b, const Considerations& rules);
bool TextContains(std::u16string_view text, std::u16string_view part, const Considerations& rules);
bool TextStartsWith(std::u16string_view text, std::u16string_view part, const Considerations& rules);
bool TextEndsWith(std::u16string_view text, std::u16string_view part, const Considerations& rules);

// Characters are whole code points (a surrogate pair is one character, and so is CR LF).
std::vector<std::u16string> SplitCharacters(std::u16string_view text);
size_t CountCharacters(std::u16string_view text);
// The code units of character `index` (1-based, within the count), without splitting the text.
std::u16string_view CharacterAt(std::u16string_view text, size_t index);
std::vector<std::u16string> SplitWords(std::u16string_view text);
std::vector<std::u16string> SplitParagraphs(std::u16string_view text);
// Delimiters match as text comparisons do: by default "x" also splits at "X", and inside
// "ignoring diacriticals" "e" also splits at "é".
std::vector<std::u16string> SplitTextItems(std::u16string_view text, const std::vector<std::u16string>& delimiters,
    const Considerations& rules = {});

}  // namespace AppleScript
