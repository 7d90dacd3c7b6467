#pragma once
// Text in and out of descriptors: the source handed to Compile, names of properties and
// handlers, and the display and source texts the component hands back in the type the
// caller asks for ('utxt', 'TEXT', 'utf8', 'STXT' with style runs, or what a coercion from
// 'utxt' gives).

#include "AppleEvents/AEDataModel.h"
#include "engine/PrettyPrinter.h"
#include "engine/Value.h"

#include <string>
#include <vector>

namespace AppleScript {

// A value as a person reads it (the display form for humans): text without quotes, the
// items of a list separated by commas.
std::u16string HumanReadableText(const Value& value);

// The text of any descriptor that coerces to 'utxt'; a leading byte-order mark is dropped.
OSErr TextFromDescriptor(const AEDesc& desc, std::u16string& text);

// A descriptor of the text in the desired type; 'best' and '****' give 'utxt', 'STXT' a
// styled text whose runs carry the given styles (one plain run when there are none).
struct StyledRunAttributes {
    UInt16 face = 0;
    UInt16 size = 12;
    UInt16 red = 0, green = 0, blue = 0;
};
OSErr MakeTextDescriptor(std::u16string_view text, DescType desiredType, AEDesc* result,
                         const std::vector<StyleRun>& runs = {},
                         const std::vector<StyledRunAttributes>& styles = {});

// A record-shaped descriptor of the given type ('STXT', 'erng', 'insl') with the fields of
// the record.
OSErr MakeRecordShaped(const AEDesc& record, DescType type, AEDesc* result);

}  // namespace AppleScript
