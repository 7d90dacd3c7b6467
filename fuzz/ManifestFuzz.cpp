// The manifest's scans of compiled script bytes: any bytes, any lengths and offsets in them,
// never a read outside the input. The installed scripting additions are read once before the
// runs; each input then costs what a manifest of it costs, the scans and the resolution of the
// aliases in it. The seeds' aliases name a folder this machine does not have (a script
// compiled elsewhere), so their resolution falls back to the applications' signatures.

#include "monitors/Manifest.h"

#include "CarbonCore/FourCharCode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Without the standard additions' terms no event is classified as theirs, and the runs
    // would cover less than they seem to.
    if (Manifest::InstalledScriptingAdditions().empty()) {
        std::fprintf(stderr, "fuzz_manifest: no scripting addition with terms is installed\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAEDesc script;
    script.Set(FOUR_CHAR_CODE("scpt"), data, Size(size));
    Manifest manifest;
    try {
        manifest.Generate(script, false);
    } catch (long) {
        return 0;
    }
    if (manifest.GetBytecodeSize() != SInt32(size) || !manifest.GetUnknownEvents().empty())
        std::abort();
    return 0;
}
