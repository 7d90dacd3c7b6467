#pragma once
// Elements and properties of values: item 2 of a list, characters 1 thru 3 of a text, words,
// paragraphs and text items, first/last/middle/some, length, rest, reverse, class, the
// fields of dates and records. Failures report "Can’t get …" with the reference spelled out.

#include "engine/Coercions.h"
#include "engine/Value.h"

#include <functional>
#include <string>

namespace AppleScript {

struct ElementContext {
    const CoercionContext& coercion;
    std::function<uint32_t(uint32_t)> randomBelow;  // a number in [0, n) for "some item"
};

// Resolves one reference step (not a variable reference) against its container, which must
// already be resolved.
Value GetElement(const ReferenceData& reference, const ElementContext& context);

// A property of a plain value (not a script object): length, rest, reverse, class, id,
// contents, the fields of a record or a date.
Value GetValueProperty(const Value& container, std::u16string_view foldedName, const ElementContext& context);

// The elements of a class in a container: items of a list filtered by class, characters,
// words, paragraphs or text items of a text.
ValueList ElementsOf(const Value& container, FourCharCode elementClass, const CoercionContext& coercion,
    bool* known = nullptr);

int64_t CountElements(const Value& container, const CoercionContext& coercion);

// Normalizes a 1-based or negative index against a count; 0 when out of range.
int64_t ResolveIndex(int64_t index, int64_t count);

}  // namespace AppleScript
