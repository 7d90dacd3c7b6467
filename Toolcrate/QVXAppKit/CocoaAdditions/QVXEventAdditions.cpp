#include "CocoaAdditions/QVXEventAdditions.h"

#include "CarbonCore/KeyModifiers.h"

namespace QVX {

bool IsShiftKeyDown()
{
    return (GetCurrentKeyModifiers() & shiftKey) != 0;
}

bool IsControlKeyDown()
{
    return (GetCurrentKeyModifiers() & controlKey) != 0;
}

bool IsOptionKeyDown()
{
    return (GetCurrentKeyModifiers() & optionKey) != 0;
}

}  // namespace QVX
