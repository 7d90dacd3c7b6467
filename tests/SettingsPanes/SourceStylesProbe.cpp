// A second program that reads the AppleScript component's source styles, as any other
// process would see them: one line per style, "family size face red green blue".
#include "CarbonCore/FourCharCode.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

#include <cstdio>

int main()
{
    ComponentInstance ci = OpenDefaultComponent(FOUR_CHAR_CODE("osa "), FOUR_CHAR_CODE("ascr"));
    if (!ci) {
        std::fprintf(stderr, "no AppleScript component\n");
        return 2;
    }
    std::vector<OSATextAttributes> styles;
    const OSAError status = ASCopySourceAttributes(ci, &styles);
    for (const OSATextAttributes& style : styles)
        std::printf("%s %g %u %u %u %u\n", style.fontFamily.c_str(), style.pointSize, unsigned(style.face),
                    unsigned(style.red), unsigned(style.green), unsigned(style.blue));
    CloseComponent(ci);
    return status == noErr ? 0 : 1;
}
