// RecordingComponent: a scripting component for the language-layer tests. It stands in for the
// debugging component ('daDU') and for any other language a test installs, and writes down
// every script-information call and private selector it receives, so a test can tell exactly
// which calls reached it.
//
// Scripts are bare IDs: compiling anything makes a new one. Script information is kept per
// ID and selector (0 until set). The debugger selectors keep breakpoints per script the way
// the debugging component does; the others are only recorded. Test selectors: 0x2F00
// (char* buffer, long size) copies the log (one call a line) and answers its length; 0x2F01
// empties it. The version comes from the bundle's Info.plist, so a test chooses it there.

#include "OSA/OSAComponent.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex gMutex;
std::string gLog;
std::map<OSAID, std::map<OSType, long>> gScriptInfo;
std::map<OSAID, std::map<long, bool>> gBreakpoints;
OSAID gNextID = 1;

std::string CodeText(OSType code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

void Record(const std::string& line) { gLog += line + "\n"; }

std::string Hex(long selector)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04lX", selector);
    return text;
}

class RecordingComponent final : public OSAComponentImplementation {
public:
    OSAError Compile(const AEDesc*, SInt32, OSAID* id) override
    {
        std::lock_guard lock(gMutex);
        if (*id == kOSANullScript)
            *id = gNextID++;
        gScriptInfo[*id];
        return noErr;
    }

    OSAError Dispose(OSAID id) override
    {
        std::lock_guard lock(gMutex);
        gScriptInfo.erase(id);
        gBreakpoints.erase(id);
        return noErr;
    }

    OSAError GetScriptInfo(OSAID id, OSType selector, long* result) override
    {
        std::lock_guard lock(gMutex);
        Record("get " + CodeText(selector) + " " + std::to_string(id));
        const auto script = gScriptInfo.find(id);
        if (script == gScriptInfo.end())
            return errOSAInvalidID;
        const auto value = script->second.find(selector);
        *result = value == script->second.end() ? 0 : value->second;
        return noErr;
    }

    OSAError SetScriptInfo(OSAID id, OSType selector, long value) override
    {
        std::lock_guard lock(gMutex);
        Record("set " + CodeText(selector) + " " + std::to_string(id) + " " + std::to_string(value));
        const auto script = gScriptInfo.find(id);
        if (script == gScriptInfo.end())
            return errOSAInvalidID;
        script->second[selector] = value;
        return noErr;
    }

    ComponentResult Dispatch(const ComponentParameters& params) override
    {
        const long what = params.what;
        auto arg = [&](int index) { return ComponentParameterAt(params, index); };
        std::lock_guard lock(gMutex);
        if (what == 0x2F00) {
            auto* buffer = reinterpret_cast<char*>(arg(0));
            const long size = arg(1);
            if (buffer && size > 0) {
                const std::size_t copied = std::min<std::size_t>(std::size_t(size - 1), gLog.size());
                std::memcpy(buffer, gLog.data(), copied);
                buffer[copied] = 0;
            }
            return ComponentResult(gLog.size());
        }
        if (what == 0x2F01) {
            gLog.clear();
            return noErr;
        }
        if (what < 0x2100 || what > 0x2111 || what == 0x210A)
            return badComponentSelector;

        // The numeric arguments of the call; descriptors and procedures are written as "*".
        std::string line = "call " + Hex(what);
        const bool scriptCall = what == 0x2100 || what == 0x2101 || (what >= 0x210B && what <= 0x210F);
        const int numbers = what == 0x210B || what == 0x210C || what == 0x210E ? 2
                            : scriptCall || what == 0x2105 || what == 0x2106 || what == 0x2107 || what == 0x2109 ? 1
                            : what == 0x2102 || what == 0x2104 ? 0
                            : ComponentParameterCount(params);
        for (int i = 0; i < ComponentParameterCount(params); ++i)
            line += i < numbers ? " " + std::to_string(arg(i)) : std::string(" *");
        Record(line);

        const auto script = OSAID(arg(0));
        if (scriptCall && !gScriptInfo.count(script))
            return errOSAInvalidID;
        switch (what) {
        case 0x210B: {
            Boolean value = false;
            const auto* desc = reinterpret_cast<const AEDesc*>(arg(2));
            AEDesc boolean;
            AEInitializeDesc(&boolean);
            if (OSErr status = AECoerceDesc(desc, typeBoolean, &boolean); status != noErr)
                return status;
            AEGetDescData(&boolean, &value, 1);
            AEDisposeDesc(&boolean);
            gBreakpoints[script][arg(1)] = value;
            return noErr;
        }
        case 0x210C: {
            const auto found = gBreakpoints[script].find(arg(1));
            if (found == gBreakpoints[script].end())
                return errAEDescNotFound;
            const Boolean value = found->second;
            return AECreateDesc(typeBoolean, &value, 1, reinterpret_cast<AEDesc*>(arg(2)));
        }
        case 0x210D: {
            auto* list = reinterpret_cast<AEDesc*>(arg(1));
            if (OSErr status = AECreateList(nullptr, 0, false, list); status != noErr)
                return status;
            for (const auto& [offset, value] : gBreakpoints[script]) {
                const SInt32 at = SInt32(offset);
                const Boolean enabled = value;
                AEPutPtr(list, 0, typeSInt32, &at, sizeof at);
                AEPutPtr(list, 0, typeBoolean, &enabled, 1);
            }
            return noErr;
        }
        case 0x210E:
            gBreakpoints[script].erase(arg(1));
            return noErr;
        case 0x210F:
            gBreakpoints.erase(script);
            return noErr;
        default:
            return noErr;
        }
    }
};

ComponentImplementation* Open(ComponentInstance, const ComponentDescription*, OSErr*)
{
    return new RecordingComponent;
}

const ComponentEntryTable kEntry{kComponentInterfaceVersion, Open, nullptr};

}  // namespace

TRACELEAF_COMPONENT_EXPORT const ComponentEntryTable* TraceleafComponentEntry()
{
    return &kEntry;
}
