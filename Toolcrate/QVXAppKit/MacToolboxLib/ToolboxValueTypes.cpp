#include "MacToolboxLib/ToolboxValueTypes.h"

#include <cmath>
#include <cstdint>

Fixed X2Fix(double x)
{
    constexpr double kScale = 65536.0;
    if (std::isnan(x))
        return 0;
    const double scaled = std::round(x * kScale);
    if (scaled >= 2147483647.0)
        return Fixed(0x7FFFFFFF);
    if (scaled <= -2147483648.0)
        return Fixed(INT32_MIN);
    return Fixed(scaled);
}

double Fix2X(Fixed x)
{
    return double(x) / 65536.0;
}
