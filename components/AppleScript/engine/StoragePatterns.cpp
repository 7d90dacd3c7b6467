/*
 * Builds the byte marks that go with stored tree nodes and checks marks that come back from
 * storage. The writer asks for a node's mark and stores it only when it is not empty; the reader
 * rejects the script when the check fails. Both sides share the sizes and tags below, so a change
 * to one layout must be made in its builder and its check together.
 */
#include "engine/StoragePatterns.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"
#include "engine/UnicodeText.h"

namespace AppleScript {

namespace {

constexpr uint32_t kDirectMark = FOUR_CHAR_CODE("dirp");
constexpr uint32_t kAliasType = FOUR_CHAR_CODE("alis");
constexpr uint32_t kStoredCoreSuite = FOUR_CHAR_CODE("core");
constexpr size_t kEventMarkSize = 17;
constexpr size_t kAliasMarkerSize = 12;  // signature, 00 00 11 00, 'alis'

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    // Highest byte first whatever the machine's own order: 'dirp' comes out as 64 69 72 70.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Does no bounds check: callers first make sure that at + 4 bytes are there.
uint32_t Get32(const std::vector<uint8_t>& in, size_t at)
{
    return uint32_t(in[at]) << 24 | uint32_t(in[at + 1]) << 16 | uint32_t(in[at + 2]) << 8 | in[at + 3];
}

// Makes 3 + 4 + 4 + 4 + 2 = 17 bytes, the exact size IsEventMark demands.
std::vector<uint8_t> EventMark(uint32_t eventClass, uint32_t eventID, bool direct, bool addition)
{
    std::vector<uint8_t> mark{0x00, 0x18, 0x2E};
    Put32(mark, eventClass);
    Put32(mark, eventID);
    Put32(mark, direct ? kDirectMark : 0);
    const uint8_t end = addition ? 0xFF : 0x00;
    mark.push_back(end);
    mark.push_back(end);
    return mark;
}

bool IsEventMark(const std::vector<uint8_t>& mark)
{
    return mark.size() == kEventMarkSize && mark[0] == 0 && mark[1] == 0x18 && mark[2] == 0x2E
        && ((mark[15] == 0 && mark[16] == 0) || (mark[15] == 0xFF && mark[16] == 0xFF));
}

std::vector<uint8_t> ApplicationMark(const Node& node)
{
    // Each early return gives an empty mark, so the node is still stored, just without one.
    if (node.text.empty())
        return {};
    const std::string path = ToUtf8(node.text);
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
        return {};
    AliasHandle alias = nullptr;
    if (FSNewAliasMinimal(&ref, &alias) != noErr || !alias)
        return {};
    const Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    std::vector<uint8_t> mark;
    Put32(mark, node.code);
    for (uint8_t byte : {0x00, 0x00, 0x11, 0x00})
        mark.push_back(byte);
    Put32(mark, kAliasType);
    // The bytes must be copied before the handle is disposed of, as they live in its block.
    const auto* bytes = reinterpret_cast<const uint8_t*>(*alias);
    mark.insert(mark.end(), bytes, bytes + size);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    // The record must read as one: a zero user type and its own length at offset 4.
    if (mark.size() < kAliasMarkerSize + 6 || Get32(mark, kAliasMarkerSize) != 0
        || ((size_t(mark[kAliasMarkerSize + 4]) << 8) | mark[kAliasMarkerSize + 5]) != size_t(size))
        return {};
    return mark;
}

}  // namespace

std::vector<uint8_t> StorageMarkFor(const Node& node, const SentEvents& sent)
{
    switch (node.kind) {
    case NodeKind::AppCommand:
        return EventMark(node.code, uint32_t(node.integer), node.child(0) != nullptr, node.op == 1);
    case NodeKind::ApplicationRef:
        return ApplicationMark(node);
    default:
        if (auto it = sent.find(&node); it != sent.end())
            return EventMark(kStoredCoreSuite, it->second, true, false);
        return {};
    }
}

bool IsValidStorageMark(const Node& node, const std::vector<uint8_t>& mark)
{
    switch (node.kind) {
    case NodeKind::ApplicationRef:
        // The size test comes first because the reads after it reach byte 17.
        return mark.size() >= kAliasMarkerSize + 6 && mark[4] == 0 && mark[5] == 0 && mark[6] == 0x11
            && Get32(mark, 8) == kAliasType && Get32(mark, kAliasMarkerSize) == 0
            && ((size_t(mark[kAliasMarkerSize + 4]) << 8) | mark[kAliasMarkerSize + 5]) == mark.size() - kAliasMarkerSize;
    default:
        return IsEventMark(mark);
    }
}

}  // namespace AppleScript
