#pragma once
// The bytes a handle holds.

#include "CarbonCore/MacMemory.h"

#include <string>

inline std::string HandleBytes(Handle data)
{
    return std::string(*data, std::size_t(GetHandleSize(data)));
}
