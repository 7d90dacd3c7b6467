#pragma once
// Small UTF-16 helpers shared by the engine: conversion to and from UTF-8 for hosts and tests,
// ASCII case folding for keywords, and the character classes of the language.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace AppleScript {

std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// Folds A-Z to a-z and the Latin-1, Greek and Cyrillic capitals to their small letters:
// identifiers and text comparisons ignore case this way.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
// FoldCase(a) == FoldCase(b), without making either.
bool EqualFolded(std::u16string_view a, std::u16string_view b);

// Orders names as their folded forms order, without making them: maps keyed by folded names
// with this order are searched with a name as written.
struct FoldedLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i])
                continue;
            const char16_t x = fold(a[i]);
            const char16_t y = fold(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
    static char16_t fold(char16_t c)
    {
        if (c >= 0x80)
            return FoldCase(c);
        return kAsciiFolded[c];
    }

private:
    // The ASCII characters folded, found by a look-up: every letter of every name hashed or
    // compared passes through here.
    static constexpr auto kAsciiFolded = [] {
        std::array<char16_t, 0x80> folded{};
        for (char16_t c = 0; c < 0x80; ++c)
            folded[c] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        return folded;
    }();
};

// Hashes a name as its folded form hashes, without making it: names equal by EqualFolded hash
// alike.
struct FoldedHash {
    size_t operator()(std::u16string_view text) const
    {
        uint64_t hash = 14695981039346656037ull;
        for (char16_t c : text)
            hash = (hash ^ FoldedLess::fold(c)) * 1099511628211ull;
        return size_t(hash);
    }
};

bool IsLineEnd(char16_t c);
bool IsBlank(char16_t c);
bool IsDigit(char16_t c);
// Characters that may start or continue an identifier.
bool IsIdentifierStart(char16_t c);
bool IsIdentifierPart(char16_t c);

}  // namespace AppleScript
