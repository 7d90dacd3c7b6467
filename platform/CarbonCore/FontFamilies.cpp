#include "CarbonCore/FontFamilies.h"

#include "CarbonCore/PascalStrings.h"

#include <array>
#include <strings.h>

namespace {

struct NumberedFamily {
    FMFontFamily number;
    const char* name;  // Mac OS Roman; all of these are ASCII
};

// The classic numbers first; where two numbers share a name, the first is the one a name gives.
constexpr std::array kFamilies{
    NumberedFamily{1, "Geneva"},  // the application font
    NumberedFamily{2, "New York"},
    NumberedFamily{3, "Geneva"},
    NumberedFamily{4, "Monaco"},
    NumberedFamily{16, "Palatino"},
    NumberedFamily{20, "Times"},
    NumberedFamily{21, "Helvetica"},
    NumberedFamily{22, "Courier"},
    NumberedFamily{23, "Symbol"},
    NumberedFamily{1024, "Lucida Grande"},
    NumberedFamily{1025, "Verdana"},
    NumberedFamily{1026, "Osaka"},
    NumberedFamily{1027, "Osaka-Mono"},
    NumberedFamily{1028, "Menlo"},
    NumberedFamily{1029, "Arial"},
};

}  // namespace

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param iName)
{
    char name[256];
    if (!CarbonCore::CopyPascalStringToC(iName, name, sizeof name) || name[0] == 0)
        return kInvalidFontFamily;
    for (const NumberedFamily& family : kFamilies) {
        if (::strcasecmp(family.name, name) == 0)
            return family.number;
    }
    return kInvalidFontFamily;
}

OSStatus FMGetFontFamilyName(FMFontFamily iFontFamily, Str255 oName)
{
    for (const NumberedFamily& family : kFamilies) {
        if (family.number == iFontFamily) {
            CarbonCore::CopyCStringToPascal(family.name, oName);
            return noErr;
        }
    }
    return kFMInvalidFontFamilyErr;
}
