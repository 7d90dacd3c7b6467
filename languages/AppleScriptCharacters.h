#pragma once
// The character classes AppleScript source is read by. The source services never compile a
// script; they read its text one UTF-16 unit at a time and decide by these classes alone.
// Letters are ASCII only: an accented letter ends a word.

#include "CarbonCore/MacTypes.h"

#include <string_view>

// The text the scanning functions read: the editor's source, viewed without a copy.
using SourceText = std::u16string_view;

inline constexpr char16_t kContinuationChar = 0x00AC;   // "¬": the statement goes on
inline constexpr char16_t kChevronOpenChar = 0x00AB;    // "«": a raw form begins
inline constexpr char16_t kChevronCloseChar = 0x00BB;   // "»": a raw form ends
inline constexpr char16_t kCurlyQuoteOpenChar = 0x201C; // "“"
inline constexpr char16_t kCurlyQuoteCloseChar = 0x201D;// "”"
inline constexpr char16_t kParagraphSeparatorChar = 0x2029;

// Carriage return, line feed and the paragraph separator. A carriage return followed by a
// line feed is two line ends unless a caller says otherwise.
inline bool IsLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == kParagraphSeparatorChar;
}

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

inline bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Characters that make up a word next to a keyword: letters and the underscore.
inline bool IsWordChar(char16_t c) { return IsLetter(c) || c == u'_'; }

// Characters inside a plain identifier: letters, digits and the underscore.
inline bool IsIdentifierChar(char16_t c) { return IsWordChar(c) || IsDigit(c); }

// A to Z folded onto a to z; nothing else is folded.
inline char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// The character at `index`, or 0 when it lies outside [0, end).
inline char16_t CharAt(SourceText text, SInt32 end, SInt32 index)
{
    return (index >= 0 && index < end && std::size_t(index) < text.size()) ? text[index] : 0;
}

// `end` cut to the text's length: no function reads past the text whatever it is given.
inline SInt32 ClampEnd(SourceText text, SInt32 end)
{
    return end > SInt32(text.size()) ? SInt32(text.size()) : end;
}
