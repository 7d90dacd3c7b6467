#pragma once
// Values shown in the language's literal syntax: {1, 2, "a"}, {a:1, b:"x"}, 3.0, 1.0E+20,
// date "Saturday, December 12, 2026 at 16:00:00", «data utxt0041», missing value, true.

#include "engine/Value.h"

#include <string>

namespace AppleScript {

std::u16string DisplayValue(const Value& value);
// The same for a value written `depth` levels inside a structure already written: what lies
// deeper than the display goes is cut, and "…" marks the cut.
std::u16string DisplayValue(const Value& value, int depth);

// The term a raw class, property or constant code is written with when the language or the
// terms every application shares know it ('pnam' name, 'leng' length); empty otherwise.
std::u16string KnownTermName(FourCharCode code);

// Numbers as the language writes them: integers plainly, reals with at least one decimal and
// in exponent form outside 0.001…9999.
std::u16string FormatReal(double value);
std::u16string FormatInteger(int64_t value);

// A text as a string literal, with quotes and backslashes escaped.
std::u16string QuoteText(std::u16string_view text);

// A record label or variable name, between bars when it is not a plain identifier.
std::u16string DisplayIdentifier(std::u16string_view name);
// Whether the name is written as it stands: an identifier that is no reserved word.
bool IsPlainIdentifier(std::u16string_view name);

}  // namespace AppleScript
