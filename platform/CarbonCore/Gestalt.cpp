/*
 * Answers version queries by searching a constant table, so no call changes any shared state.
 */
#include "CarbonCore/Gestalt.h"

#include "CarbonCore/MacErrors.h"

namespace {

struct GestaltAnswer {
    OSType selector;
    SInt32 value;
};

// The packed value and the separate parts state one version and must change together: 0x1058
// matches 10, 5 and 8.
constexpr GestaltAnswer kAnswers[] = {
    {gestaltSystemVersion, 0x1058},
    {gestaltSystemVersionMajor, 10},
    {gestaltSystemVersionMinor, 5},
    {gestaltSystemVersionBugFix, 8},
};

}  // namespace

OSErr Gestalt(OSType selector, SInt32* response)
{
    if (!response)
        return paramErr;
    for (const GestaltAnswer& answer : kAnswers) {
        if (answer.selector == selector) {
            *response = answer.value;
            return noErr;
        }
    }
    return gestaltUndefSelectorErr;
}
