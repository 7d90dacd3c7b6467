#pragma once
// Coercion of values between the language's classes, by its rules: text and numbers both
// ways, a single-item list to its item, anything to a list, a record to the list of its
// values, a list to text joined with the text item delimiters, numbers written as the
// language writes them.

#include "engine/TextRules.h"
#include "engine/Value.h"

#include <string>
#include <vector>

namespace AppleScript {

struct CoercionContext {
    std::vector<std::u16string> textItemDelimiters;
    // The considering/ignoring attributes in force where the text items are taken.
    Considerations considerations;
};

// Throws ScriptError -1700 ("Can’t make … into type ….") when the value does not coerce.
Value Coerce(const Value& value, FourCharCode toClass, const CoercionContext& context);

std::u16string CoerceToText(const Value& value, const CoercionContext& context);
Value CoerceToNumber(const Value& value);  // an integer or a real
double CoerceToReal(const Value& value);
int32_t CoerceToInteger(const Value& value);
bool CoerceToBoolean(const Value& value);
ValueList CoerceToListItems(const Value& value);

// The class a value reports for "class of".
FourCharCode ClassOf(const Value& value);

// Reads a number written as text ("12", " -3.5e2 "); nothing when the text is not a number.
bool ParseNumberText(std::u16string_view text, Value& number);

// Rounds to the nearest integer, halves to even, as integer coercion does.
bool RealToInteger(double value, int32_t& result);

}  // namespace AppleScript
