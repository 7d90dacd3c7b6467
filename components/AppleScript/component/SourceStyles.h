#pragma once
// The source styles of the component: one text style per kind of source text (the order of
// engine/PrettyPrinter.h's SourceStyle), with names for the host's preferences, and the
// forms the OSA calls exchange them in.

#include "OSA/OSA.h"
#include "component/DescriptorText.h"
#include "engine/PrettyPrinter.h"

#include <string_view>
#include <vector>

namespace AppleScript {

// The styles a new instance starts with.
std::vector<OSATextAttributes> DefaultSourceStyles();

// A list of 'utxt' names, one per style.
OSErr MakeSourceStyleNames(AEDescList* names);

// The styles as a handle of 18-byte style-table elements (run count, line height, ascent,
// font family number, face, filler, size, red, green, blue; 16-bit fields big-endian).
Handle MakeSourceStyleHandle(const std::vector<OSATextAttributes>& styles);
// Reads such a handle onto the styles: family (by its Font Manager number; 0 or a number
// without a family keeps the family), face, size and colour.
// paramErr for a handle that is not a whole number of elements or holds too many.
OSErr ReadSourceStyleHandle(Handle handle, std::vector<OSATextAttributes>& styles);

std::vector<StyledRunAttributes> StyledRunAttributesOf(const std::vector<OSATextAttributes>& styles);

// Styled source as attributed text with the instance's styles.
OSAAttributedString AttributedSource(const StyledSource& source, const std::vector<OSATextAttributes>& styles);
OSAAttributedString AttributedSource(std::u16string_view text, const std::vector<StyleRun>& runs,
                                     const std::vector<OSATextAttributes>& styles);

}  // namespace AppleScript
