#pragma once
// Private to the descriptor layer: the text types as UTF-16 and back, and numbers as text.
// Used by the built-in coercions and by the print form.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <string_view>

namespace AEInternal {

// The text a descriptor of a text type holds; errAECoercionFail when it is not text or its
// bytes do not decode.
OSErr TextOf(DescType type, std::string_view data, std::u16string& text);

// A new descriptor of a text type holding the text; errAECoercionFail when the type's
// encoding can't hold a character of it.
OSErr MakeText(std::u16string_view text, DescType type, AEDesc* result);

// A number read from text or from a numeric descriptor.
struct Number {
    bool isReal = false;
    SInt64 integer = 0;
    double real = 0;
};

// Decimal text with an optional sign, fraction and exponent, blanks around it allowed.
bool ParseNumber(std::u16string_view text, Number& number);

// The shortest text that reads back to the same value, always with a fraction or an
// exponent: "1.5", "2.0", "1.0E+20". A single-precision value is written as the shortest
// text that reads back to the same float.
std::string FormatReal(double value, bool singlePrecision = false);

}  // namespace AEInternal
