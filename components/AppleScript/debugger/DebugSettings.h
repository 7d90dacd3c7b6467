#pragma once
// The debugging settings of one compiled script, as they are stored with it: the switches a
// host sets through script information, the breakpoints and the debug identity.
//
// Stored form, in front of the engine's stored script (every number big-endian):
//   bytes 0-3   magic 'TLdb'
//   bytes 4-7   format version (kDebugSettingsVersion)
//   bytes 8-11  length L of the records that follow
//   L bytes     records: a four-character tag, a 4-byte length, that many bytes of data.
//               'flgs' (4 bytes) the switches, bit 0 debugging enabled, 1 breakpoints
//                      enabled, 2 break on exceptions, 3 stop at the first statement,
//                      4 code coverage, 5 tracing, 6 exception thrown
//               'brkp' a 4-byte count, then per breakpoint its offset (4 bytes, signed) and
//                      its value (1 byte, 0 or 1)
//               'DBid' the debug identity's bytes (at most 255)
//               A reader skips records it does not know, so later versions can add some
//               without raising the version.
//   the rest    the engine's stored script (engine/ScriptStorage.h)
// Data without the magic is an engine stored script alone (the plain component's, or one
// stored before settings were kept): it loads with the default settings.

#include "CarbonCore/MacErrors.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace AppleScript {

constexpr uint32_t kDebugSettingsMagic = 0x544C6462;  // 'TLdb'
constexpr uint32_t kDebugSettingsVersion = 1;
constexpr size_t kDebugIdentityMaxLength = 255;

struct DebugSettings {
    bool debuggingEnabled = true;
    bool breakpointsEnabled = true;
    bool breakOnExceptions = false;
    bool stopAtFirstStatement = false;
    bool codeCoverage = true;
    bool tracing = false;
    bool exceptionThrown = false;
    std::map<int32_t, bool> breakpoints;  // source offset → the host's value
    std::string identity;                 // bytes in the system text encoding

    bool operator==(const DebugSettings&) const = default;
};

// A new identity: readable ASCII, unlike any made before with overwhelming likelihood.
std::string MakeDebugIdentity();

// The settings in front of the engine's bytes.
std::vector<uint8_t> WrapStoredScript(const DebugSettings& settings, std::span<const uint8_t> engineBytes);

// Splits stored data into settings and the engine's bytes. Data without settings gives the
// defaults with a new identity and the data as it is. errOSACorruptData for damaged
// settings, errOSADataFormatTooNew for a later format version.
OSStatus UnwrapStoredScript(std::span<const uint8_t> data, DebugSettings& settings,
    std::span<const uint8_t>& engineBytes);

}  // namespace AppleScript
