/*
 * Holds the built-in text styles in one ordered table and converts lists of styles to and from the
 * forms that OSA callers exchange. Position is the only link between a name, its attributes, a
 * style-table element and a run's style number, so the functions walk their lists in the same
 * order. MakeSourceStyleHandle and ReadSourceStyleHandle are the two directions of one byte layout
 * and have to change together. AttributedSource joins printed text and its runs with whichever
 * styles the caller passes.
 */
#include "component/SourceStyles.h"

#include "CarbonCore/FontFamilies.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/PascalStrings.h"

#include <cstring>

namespace AppleScript {

namespace {

// Nine 16-bit slots make 18 bytes; face and filler share one slot.
constexpr std::size_t kStyleElementSize = 18;

// Keeping name and attributes in one row gives the name list and the style list the same length
// and order.
struct StyleDefault {
    const char16_t* name;
    OSATextAttributes attributes;
};

const std::vector<StyleDefault>& Defaults()
{
    static const std::vector<StyleDefault> defaults = {
        {u"New text (uncompiled)", {"Courier", 12, 0, 0x8000, 0x0000, 0x8000}},
        {u"Operators, etc.", {"Verdana", 12, 0, 0, 0, 0}},
        {u"Language keywords", {"Verdana", 12, 1, 0x0000, 0x0000, 0xFFFF}},
        {u"Application keywords", {"Verdana", 12, 0, 0x0000, 0x0000, 0xFFFF}},
        {u"Comments", {"Verdana", 12, 2, 0x4C4C, 0x4C4C, 0x4C4C}},
        {u"Values", {"Verdana", 12, 0, 0, 0, 0}},
        {u"Variables and subroutine names", {"Verdana", 12, 0, 0x4000, 0x8000, 0x0000}},
        {u"References", {"Verdana", 12, 0, 0x8000, 0x0000, 0x8000}},
    };
    return defaults;
}

// Shifts fix the byte order whatever the host's is: 12 is stored as 00 0C.
void Put16(UInt8* at, UInt16 value)
{
    at[0] = UInt8(value >> 8);
    at[1] = UInt8(value & 0xFF);
}

UInt16 Get16(const UInt8* at)
{
    return UInt16((at[0] << 8) | at[1]);
}

// The Font Manager number of a family name; 0 (the system font) for a family without one,
// which a reader takes as "keep the family".
SInt16 FamilyNumberOf(const std::string& family)
{
    Str255 name;
    if (!CarbonCore::CopyCStringToPascal(family.c_str(), name))
        return 0;
    const FMFontFamily number = FMGetFontFamilyFromName(name);
    return number == kInvalidFontFamily ? 0 : number;
}

}  // namespace

std::vector<OSATextAttributes> DefaultSourceStyles()
{
    std::vector<OSATextAttributes> styles;
    for (const auto& style : Defaults())
        styles.push_back(style.attributes);
    return styles;
}

OSErr MakeSourceStyleNames(AEDescList* names)
{
    OSErr status = AECreateList(nullptr, 0, false, names);
    for (const auto& style : Defaults()) {
        if (status != noErr)
            break;
        std::u16string_view name(style.name);
        // Index 0 appends, so the names keep the table's order. The size is in bytes, two per
        // UTF-16 unit.
        status = AEPutPtr(names, 0, typeUnicodeText, name.data(), Size(name.size() * sizeof(char16_t)));
    }
    if (status != noErr)
        AEDisposeDesc(names);
    return status;
}

// The caller owns the handle; a null answer means that the memory could not be had.
Handle MakeSourceStyleHandle(const std::vector<OSATextAttributes>& styles)
{
    Handle handle = NewHandleClear(Size(styles.size() * kStyleElementSize));
    if (!handle)
        return nullptr;
    auto* bytes = reinterpret_cast<UInt8*>(*handle);
    for (const auto& style : styles) {
        const auto size = UInt16(style.pointSize);
        Put16(bytes, 1);                     // run count
        // A quarter of the size is added as leading: 12 points give a line height of 15.
        Put16(bytes + 2, UInt16(size + size / 4));  // line height
        Put16(bytes + 4, size);              // ascent
        Put16(bytes + 6, UInt16(FamilyNumberOf(style.fontFamily)));
        bytes[8] = UInt8(style.face);
        bytes[9] = 0;
        Put16(bytes + 10, size);
        Put16(bytes + 12, style.red);
        Put16(bytes + 14, style.green);
        Put16(bytes + 16, style.blue);
        bytes += kStyleElementSize;
    }
    return handle;
}

OSErr ReadSourceStyleHandle(Handle handle, std::vector<OSATextAttributes>& styles)
{
    const auto size = std::size_t(GetHandleSize(handle));
    // Checked before anything is written, so a refused handle leaves the styles untouched. 36
    // bytes update the first two styles and keep the rest; 20 bytes are refused.
    if (size % kStyleElementSize != 0 || size / kStyleElementSize > styles.size())
        return paramErr;
    const auto* bytes = reinterpret_cast<const UInt8*>(*handle);
    for (std::size_t i = 0; i < size / kStyleElementSize; ++i, bytes += kStyleElementSize) {
        auto& style = styles[i];
        Str255 family;
        if (const auto number = SInt16(Get16(bytes + 6)); number > 0 && FMGetFontFamilyName(number, family) == noErr)
            style.fontFamily = std::string(CarbonCore::PascalStringView(family));
        style.face = bytes[8];
        // A size of 0 keeps the present size, whereas face and colour are taken as they come,
        // zeros included.
        if (UInt16 pointSize = Get16(bytes + 10))
            style.pointSize = pointSize;
        style.red = Get16(bytes + 12);
        style.green = Get16(bytes + 14);
        style.blue = Get16(bytes + 16);
    }
    return noErr;
}

std::vector<StyledRunAttributes> StyledRunAttributesOf(const std::vector<OSATextAttributes>& styles)
{
    std::vector<StyledRunAttributes> result;
    for (const auto& style : styles)
        result.push_back({style.face, UInt16(style.pointSize), style.red, style.green, style.blue});
    return result;
}

OSAAttributedString AttributedSource(const StyledSource& source, const std::vector<OSATextAttributes>& styles)
{
    return AttributedSource(source.text, source.runs, styles);
}

OSAAttributedString AttributedSource(std::u16string_view text, const std::vector<StyleRun>& runs,
                                     const std::vector<OSATextAttributes>& styles)
{
    OSAAttributedString result;
    result.text = text;
    result.runs.reserve(runs.size());
    for (const auto& run : runs) {
        const auto index = std::size_t(run.style);
        OSAAttributedRun attributed;
        attributed.location = UInt32(run.start);
        attributed.length = UInt32(run.length);
        // A run whose style number lies past the end of the list gets default attributes instead
        // of reading outside the vector.
        attributed.attributes = index < styles.size() ? styles[index] : OSATextAttributes{};
        result.runs.push_back(attributed);
    }
    return result;
}

}  // namespace AppleScript
