#pragma once
// A key equivalent written as the tests read it: the key, and Command unless told otherwise.

#include "AppKit/KeyEquivalents.h"

#include <cstdint>

inline AppKit::KeyEquivalent Key(const char* key, std::uint32_t mask = AppKit::CommandKeyMask)
{
    return AppKit::KeyEquivalent{QString::fromLatin1(key), mask};
}
