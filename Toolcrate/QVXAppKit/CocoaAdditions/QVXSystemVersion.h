#pragma once
// Which release of the system the process runs on, in the packed form one hexadecimal digit
// per part (0x1049 is 10.4.9). The answer comes from Gestalt's 'sysv' and is cached after the
// first successful query; until then every test answers false and the next call asks again.
#include <cstdint>
#include <functional>

namespace QVX {

std::int32_t GetMacOSVersion();
bool IsMacOS10_0OrGreater();
bool IsMacOS10_1OrGreater();
bool IsMacOS10_2OrGreater();
bool IsMacOS10_3OrGreater();
bool IsMacOS10_4OrGreater();
bool IsMacOS10_5OrGreater();
bool IsMacOS10_6OrGreater();
bool MetalIsSupported();

// Replaces the query (tests); it answers whether it succeeded and the packed version. An empty
// function restores Gestalt. The cache is cleared either way.
void SetSystemVersionSource(std::function<bool(std::int32_t& version)> source);

}  // namespace QVX
