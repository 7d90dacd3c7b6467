// Font family numbers: the classic families keep their numbers whether or not they are
// installed, every installed family has a number that names it back, and a name no family has
// gets none.
#include "CarbonCore/FontFamilies.h"
#include "CarbonCore/PascalStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FMFontFamily NumberOf(const std::string& name)
{
    Str255 pascal;
    CarbonCore::SetPascalString(pascal, name);
    return FMGetFontFamilyFromName(pascal);
}

std::string NameOf(FMFontFamily number)
{
    Str255 name = {};
    if (FMGetFontFamilyName(number, name) != noErr)
        return "(none)";
    return std::string(CarbonCore::PascalStringView(name));
}

TEST(FontFamilies, NumbersAndNamesGoBothWays)
{
    struct Case {
        const char* name;
        FMFontFamily number;
    } classic[] = {{"Monaco", 4}, {"courier", 22}, {"Times", 20}, {"Geneva", 1}, {"Verdana", 1025}};
    for (const Case& c : classic)
        EXPECT_EQ(NumberOf(c.name), c.number) << c.name;
    EXPECT_EQ(NameOf(22), "Courier");

    // The test machine has DejaVu (as the program's tests assume); in any case it has a number
    // of its own that gives its name back, whatever case the name is asked in.
    const FMFontFamily dejaVu = NumberOf("DejaVu Sans");
    ASSERT_NE(dejaVu, kInvalidFontFamily);
    EXPECT_GE(dejaVu, 0x4000);
    EXPECT_EQ(NumberOf("dejavu sans"), dejaVu);
    EXPECT_EQ(NameOf(dejaVu), "DejaVu Sans");
    EXPECT_NE(NumberOf("DejaVu Serif"), dejaVu);

    EXPECT_EQ(NumberOf("No Such Family"), kInvalidFontFamily);
    EXPECT_EQ(NumberOf(""), kInvalidFontFamily);
    EXPECT_EQ(NameOf(0), "(none)");
    EXPECT_EQ(NameOf(0x3FFF), "(none)");
}

}  // namespace
