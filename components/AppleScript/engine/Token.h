#pragma once
// The tokens the lexer hands the parser, and the comments it sets aside for the printer.

#include "engine/SourceRange.h"

#include <cstdint>
#include <string>
#include <vector>

namespace AppleScript {

enum class TokenKind {
    Word,        // a plain identifier or keyword; folded holds it in lower case
    Identifier,  // |between bars|: never a keyword
    Integer,
    Real,
    String,      // text holds the literal's value, escapes resolved
    RawForm,     // «class abcd»: text holds the inside
    Symbol,      // text holds the canonical spelling ("≤" for "<=")
    LineEnd,
    EndOfScript,
};

struct Token {
    TokenKind kind = TokenKind::EndOfScript;
    SourceRange range;
    std::u16string text;
    std::u16string folded;
    int32_t integer = 0;
    double real = 0;
};

struct Comment {
    SourceRange range;
    std::u16string text;  // with its markers: "-- note", "(* note *)"
};

struct TokenStream {
    std::vector<Token> tokens;  // always ends with EndOfScript
    std::vector<Comment> comments;
};

}  // namespace AppleScript
