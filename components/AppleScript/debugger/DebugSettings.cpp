/*
 * Stores a script's debugger settings in front of the engine's own bytes and separates the two
 * again. The wrapped form is a header of magic, version and record length, then records of tag,
 * size and body, then the engine bytes unchanged; the numbers are big-endian. Reading checks each
 * length before using it, and hands out settings and engine bytes only when the whole block is
 * well formed. Data that does not begin with the magic passes through as plain engine bytes with
 * default settings and a new identity.
 */
#include "debugger/DebugSettings.h"

#include "CarbonCore/FourCharCode.h"

#include <random>

namespace AppleScript {

namespace {

constexpr uint32_t kFlagsTag = FOUR_CHAR_CODE("flgs");
constexpr uint32_t kBreakpointsTag = FOUR_CHAR_CODE("brkp");
constexpr uint32_t kIdentityTag = FOUR_CHAR_CODE("DBid");
constexpr size_t kHeaderSize = 12;
// Four bytes of offset and one byte for the breakpoint's value.
constexpr size_t kBreakpointSize = 5;

void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    CarbonCore::StoreBigEndian32(value, bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

// Does no bounds check: the caller must have made sure that four bytes follow the offset.
uint32_t Read32(std::span<const uint8_t> data, size_t offset)
{
    return CarbonCore::LoadBigEndian32(data.data() + offset);
}

// The bit positions are part of the stored form and must match SetFlags. Debugging, breakpoints
// and coverage alone give 1 + 2 + 16 = 19.
uint32_t FlagsOf(const DebugSettings& s)
{
    return (s.debuggingEnabled ? 1u : 0u) | (s.breakpointsEnabled ? 2u : 0u) | (s.breakOnExceptions ? 4u : 0u)
        | (s.stopAtFirstStatement ? 8u : 0u) | (s.codeCoverage ? 16u : 0u) | (s.tracing ? 32u : 0u)
        | (s.exceptionThrown ? 64u : 0u);
}

// Bits above 64 are ignored, so they are lost when the settings are stored again.
void SetFlags(DebugSettings& s, uint32_t flags)
{
    s.debuggingEnabled = flags & 1;
    s.breakpointsEnabled = flags & 2;
    s.breakOnExceptions = flags & 4;
    s.stopAtFirstStatement = flags & 8;
    s.codeCoverage = flags & 16;
    s.tracing = flags & 32;
    s.exceptionThrown = flags & 64;
}

}  // namespace

// The result is the prefix and 32 hexadecimal digits, 37 characters in all. Each half is written
// lowest digit first, so a number ending in 1F begins "F1".
std::string MakeDebugIdentity()
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::random_device device;
    std::mt19937_64 random((uint64_t(device()) << 32) ^ device());
    std::string identity = "TLDB-";
    for (int half = 0; half < 2; ++half) {
        uint64_t bits = random();
        for (int i = 0; i < 16; ++i, bits >>= 4)
            identity += kDigits[bits & 15];
    }
    return identity;
}

std::vector<uint8_t> WrapStoredScript(const DebugSettings& settings, std::span<const uint8_t> engineBytes)
{
    std::vector<uint8_t> records;
    Append32(records, kFlagsTag);
    Append32(records, 4);
    Append32(records, FlagsOf(settings));
    Append32(records, kBreakpointsTag);
    Append32(records, uint32_t(4 + kBreakpointSize * settings.breakpoints.size()));
    Append32(records, uint32_t(settings.breakpoints.size()));
    for (const auto& [offset, value] : settings.breakpoints) {
        Append32(records, uint32_t(offset));
        records.push_back(value ? 1 : 0);
    }
    // Cut to the limit that UnwrapStoredScript enforces; a longer identity would make the stored
    // script unreadable.
    const size_t identityLength = std::min(settings.identity.size(), kDebugIdentityMaxLength);
    Append32(records, kIdentityTag);
    Append32(records, uint32_t(identityLength));
    records.insert(records.end(), settings.identity.begin(), settings.identity.begin() + identityLength);

    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + records.size() + engineBytes.size());
    Append32(out, kDebugSettingsMagic);
    Append32(out, kDebugSettingsVersion);
    // Counts the records without the header. Two breakpoints and a 37-byte identity give 12 + 22 +
    // 45 = 79, so the engine bytes start at 91.
    Append32(out, uint32_t(records.size()));
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), engineBytes.begin(), engineBytes.end());
    return out;
}

// The engine bytes returned are a view into the data, which must outlive them. On an error neither
// output is touched, since the settings are gathered in a local first.
OSStatus UnwrapStoredScript(std::span<const uint8_t> data, DebugSettings& settings,
    std::span<const uint8_t>& engineBytes)
{
    DebugSettings read;
    if (data.size() < 4 || Read32(data, 0) != kDebugSettingsMagic) {
        read.identity = MakeDebugIdentity();
        settings = std::move(read);
        engineBytes = data;
        return noErr;
    }
    if (data.size() < kHeaderSize)
        return errOSACorruptData;
    const uint32_t version = Read32(data, 4);
    if (version == 0)
        return errOSACorruptData;
    if (version > kDebugSettingsVersion)
        return errOSADataFormatTooNew;
    const uint64_t length = Read32(data, 8);
    // Subtracting is sound because the size was checked against the header above.
    if (length > data.size() - kHeaderSize)
        return errOSACorruptData;
    const auto records = data.subspan(kHeaderSize, size_t(length));
    bool hasIdentity = false;
    for (size_t at = 0; at < records.size();) {
        if (records.size() - at < 8)
            return errOSACorruptData;
        const uint32_t tag = Read32(records, at);
        const uint64_t size = Read32(records, at + 4);
        at += 8;
        if (size > records.size() - at)
            return errOSACorruptData;
        const auto body = records.subspan(at, size_t(size));
        // Moving on before the switch lets an unknown tag be skipped by its size alone.
        at += size_t(size);
        switch (tag) {
        case kFlagsTag:
            if (body.size() != 4)
                return errOSACorruptData;
            SetFlags(read, Read32(body, 0));
            break;
        case kBreakpointsTag: {
            if (body.size() < 4)
                return errOSACorruptData;
            const uint64_t count = Read32(body, 0);
            // The 64-bit count keeps the product from wrapping: in 32 bits, 858993460 * 5 would
            // come out as 4 and pass for a body of 8 bytes.
            if (body.size() != 4 + count * kBreakpointSize)
                return errOSACorruptData;
            // A repeated record replaces the earlier one; within a record, the last entry for an
            // offset wins.
            read.breakpoints.clear();
            for (size_t i = 0; i < count; ++i) {
                const size_t item = 4 + i * kBreakpointSize;
                read.breakpoints[int32_t(Read32(body, item))] = body[item + 4] != 0;
            }
            break;
        }
        case kIdentityTag:
            if (body.size() > kDebugIdentityMaxLength)
                return errOSACorruptData;
            read.identity.assign(body.begin(), body.end());
            hasIdentity = true;
            break;
        default:
            break;  // a record of a later version
        }
    }
    // An identity record of length zero counts as present and leaves the identity empty.
    if (!hasIdentity)
        read.identity = MakeDebugIdentity();
    settings = std::move(read);
    engineBytes = data.subspan(kHeaderSize + size_t(length));
    return noErr;
}

}  // namespace AppleScript
