#include "CarbonCore/FontFamilies.h"

#include "CarbonCore/PascalStrings.h"
#include "CarbonCore/TextEncodings.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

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

// The numbers of the families installed on this machine beyond the fixed ones: a slot in this
// block chosen from the family's name, so that a family keeps its number from one run to the
// next while the fonts stay the same.
constexpr FMFontFamily kFirstInstalledFamily = 0x4000;
constexpr int kInstalledFamilySlots = 0x4000;

const NumberedFamily* FixedFamilyNamed(const std::string& name)
{
    for (const NumberedFamily& family : kFamilies) {
        if (::strcasecmp(family.name, name.c_str()) == 0)
            return &family;
    }
    return nullptr;
}

std::string Folded(const std::string& name)
{
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return folded;
}

std::uint32_t NameHash(const std::string& folded)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : folded) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// The installed families without a fixed number, by number, and their numbers by folded name.
struct InstalledFamilies {
    std::map<FMFontFamily, std::string> names;
    std::map<std::string, FMFontFamily> numbers;
};

// The family names fontconfig knows (the first name of each font's family), in the system
// text encoding; a name that encoding cannot hold has no number.
std::vector<std::string> FontconfigFamilyNames()
{
    std::vector<std::string> names;
    if (!FcInit())
        return names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
            continue;
        std::u16string units;
        std::string bytes;
        const std::string utf8(reinterpret_cast<const char*>(family));
        if (CarbonCore::DecodeText(utf8, kCFStringEncodingUTF8, units) != noErr
            || CarbonCore::EncodeText(units, CarbonCore::SystemTextEncoding(), bytes) != noErr || bytes.empty()
            || bytes.size() > 255)
            continue;
        names.push_back(bytes);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return names;
}

const InstalledFamilies& Installed()
{
    static InstalledFamilies installed;
    static std::once_flag once;
    std::call_once(once, [] {
        // Sorted, so that which of two colliding names takes the next slot does not depend on
        // the order the fonts were found in.
        std::map<std::string, std::string> byFolded;
        for (const std::string& name : FontconfigFamilyNames()) {
            if (!FixedFamilyNamed(name))
                byFolded.emplace(Folded(name), name);
        }
        for (const auto& [folded, name] : byFolded) {
            int slot = int(NameHash(folded) % kInstalledFamilySlots);
            for (int tried = 0; tried < kInstalledFamilySlots; ++tried, slot = (slot + 1) % kInstalledFamilySlots) {
                const auto number = FMFontFamily(kFirstInstalledFamily + slot);
                if (installed.names.emplace(number, name).second) {
                    installed.numbers.emplace(folded, number);
                    break;
                }
            }
        }
    });
    return installed;
}

}  // namespace

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param iName)
{
    char name[256];
    if (!CarbonCore::CopyPascalStringToC(iName, name, sizeof name) || name[0] == 0)
        return kInvalidFontFamily;
    if (const NumberedFamily* fixed = FixedFamilyNamed(name))
        return fixed->number;
    const InstalledFamilies& installed = Installed();
    const auto found = installed.numbers.find(Folded(name));
    return found == installed.numbers.end() ? kInvalidFontFamily : found->second;
}

OSStatus FMGetFontFamilyName(FMFontFamily iFontFamily, Str255 oName)
{
    for (const NumberedFamily& family : kFamilies) {
        if (family.number == iFontFamily) {
            CarbonCore::CopyCStringToPascal(family.name, oName);
            return noErr;
        }
    }
    const InstalledFamilies& installed = Installed();
    const auto found = installed.names.find(iFontFamily);
    if (found == installed.names.end())
        return kFMInvalidFontFamilyErr;
    CarbonCore::SetPascalString(oName, found->second);
    return noErr;
}
