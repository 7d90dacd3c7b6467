#include "CarbonCore/MacMemory.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/SanitizerBuild.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef TRACELEAF_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// Set by every handle and pointer call, so it is reached directly rather than through a
// lookup of the library's thread storage on each call.
constinit thread_local OSErr tLastMemError __attribute__((tls_model("initial-exec"))) = noErr;

constexpr UInt32 kHandleMagic = 0x48444c45;  // "HDLE": marks a live handle block
constexpr UInt32 kPtrMagic = 0x50545231;     // "PTR1": marks a live pointer block

// The master block of a handle. The handle is the address of `data`, the first member,
// so the master pointer and its block are found from the handle without a table.
// `capacity` is the room allocated behind `data`: a handle grown a little at a time (a list
// reply built item by item) takes room in steps, so its bytes are not copied on every append.
// A small handle's bytes start out right behind its block, in the same allocation, so making
// and disposing of one costs one allocation instead of two; they move to room of their own
// when the handle grows past them.
struct alignas(std::max_align_t) HandleBlock {
    char* data;
    Size size;
    Size capacity;
    UInt32 magic;
    SInt8 flags;
    bool inlineData;  // `data` lies right behind the block
};

constexpr Size kMostInlineBytes = 256;

// Room taken beyond what was asked when a handle grows: half as much again, so n appends
// copy the bytes a bounded number of times. A handle that shrinks below half its room gives
// the rest back.
Size RoomToGrowInto(Size capacity, Size newSize)
{
    return std::max(newSize, capacity + capacity / 2);
}

// The spare room behind a handle's bytes is marked unaddressable in builds with the address
// checker, so reading or writing past the handle's size is still reported.
void MarkSpareRoom(const HandleBlock& block, Size oldSize, Size newSize)
{
#ifdef TRACELEAF_ADDRESS_SANITIZER
    if (block.capacity > 0)
        __sanitizer_annotate_contiguous_container(block.data, block.data + block.capacity,
                                                  block.data + oldSize, block.data + newSize);
#else
    (void)block;
    (void)oldSize;
    (void)newSize;
#endif
}

// Changes the room behind a handle's bytes, keeping the first `size` bytes. Afterwards the
// whole new room is addressable; on failure the block is as it was.
bool Reallocate(HandleBlock& block, Size capacity)
{
    MarkSpareRoom(block, block.size, block.capacity);
    char* moved = nullptr;
    if (block.inlineData) {
        moved = static_cast<char*>(std::malloc(capacity ? capacity : 1));
        if (moved && block.size > 0)
            std::memcpy(moved, block.data, std::size_t(std::min(block.size, capacity)));
    } else {
        moved = static_cast<char*>(std::realloc(block.data, capacity ? capacity : 1));
    }
    if (!moved) {
        MarkSpareRoom(block, block.capacity, block.size);
        return false;
    }
    block.data = moved;
    block.capacity = capacity;
    block.inlineData = false;
    return true;
}

struct alignas(std::max_align_t) PtrHeader {
    Size size;
    UInt32 magic;
};

HandleBlock* BlockOf(Handle h)
{
    if (!h)
        return nullptr;
    auto* block = reinterpret_cast<HandleBlock*>(h);
    return block->magic == kHandleMagic ? block : nullptr;
}

OSErr Remember(OSErr err)
{
    tLastMemError = err;
    return err;
}

Handle MakeHandle(Size byteCount, bool clear)
{
    if (byteCount < 0) {
        Remember(paramErr);
        return nullptr;
    }
    // A zero-sized block still gets storage so that *h is never null for a live handle.
    const std::size_t dataRoom = std::size_t(byteCount ? byteCount : 1);
    const bool inlineData = byteCount <= kMostInlineBytes;
    const std::size_t room = sizeof(HandleBlock) + (inlineData ? dataRoom : 0);
    void* raw = clear ? std::calloc(1, room) : std::malloc(room);
    if (!raw) {
        Remember(memFullErr);
        return nullptr;
    }
    auto* block = new (raw) HandleBlock{nullptr, byteCount, byteCount, kHandleMagic, 0, inlineData};
    if (inlineData) {
        block->data = reinterpret_cast<char*>(block + 1);
    } else {
        block->data = static_cast<char*>(clear ? std::calloc(1, dataRoom) : std::malloc(dataRoom));
        if (!block->data) {
            std::free(raw);
            Remember(memFullErr);
            return nullptr;
        }
    }
    Remember(noErr);
    return &block->data;
}

PtrHeader* HeaderOf(Ptr p)
{
    if (!p)
        return nullptr;
    auto* header = reinterpret_cast<PtrHeader*>(p) - 1;
    return header->magic == kPtrMagic ? header : nullptr;
}

Ptr MakePtr(Size byteCount, bool clear)
{
    if (byteCount < 0) {
        Remember(paramErr);
        return nullptr;
    }
    const std::size_t total = sizeof(PtrHeader) + static_cast<std::size_t>(byteCount);
    void* raw = clear ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        Remember(memFullErr);
        return nullptr;
    }
    auto* header = static_cast<PtrHeader*>(raw);
    header->size = byteCount;
    header->magic = kPtrMagic;
    Remember(noErr);
    return reinterpret_cast<Ptr>(header + 1);
}

}  // namespace

Handle NewHandle(Size byteCount) { return MakeHandle(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return MakeHandle(byteCount, true); }

Handle TempNewHandle(Size byteCount, OSErr* resultCode)
{
    Handle h = MakeHandle(byteCount, false);
    if (resultCode)
        *resultCode = tLastMemError;
    return h;
}

void DisposeHandle(Handle h)
{
    if (!h) {
        Remember(noErr);
        return;
    }
    HandleBlock* block = BlockOf(h);
    if (!block) {
        Remember(memWZErr);
        return;
    }
    MarkSpareRoom(*block, block->size, block->capacity);
    if (!block->inlineData)
        std::free(block->data);
    block->magic = 0;
    std::free(block);
    Remember(noErr);
}

Size GetHandleSize(Handle h)
{
    HandleBlock* block = BlockOf(h);
    if (!block) {
        Remember(nilHandleErr);
        return 0;
    }
    Remember(noErr);
    return block->size;
}

void SetHandleSize(Handle h, Size newSize)
{
    HandleBlock* block = BlockOf(h);
    if (!block) {
        Remember(nilHandleErr);
        return;
    }
    if (newSize < 0) {
        Remember(paramErr);
        return;
    }
    Size addressableEnd = block->size;
    if (newSize > block->capacity) {
        if (!Reallocate(*block, RoomToGrowInto(block->capacity, newSize))) {
            Remember(memFullErr);
            return;
        }
        addressableEnd = block->capacity;
    } else if (newSize < block->capacity / 2 && !block->inlineData) {
        // Giving room back (room behind the block goes with the block); if that fails the
        // handle keeps its room and its bytes.
        if (Reallocate(*block, newSize))
            addressableEnd = block->capacity;
    }
    MarkSpareRoom(*block, addressableEnd, newSize);
    block->size = newSize;
    Remember(noErr);
}

namespace {

void ChangeFlags(Handle h, SInt8 set, SInt8 clear)
{
    HandleBlock* block = BlockOf(h);
    if (!block) {
        Remember(nilHandleErr);
        return;
    }
    block->flags = SInt8((block->flags | set) & ~clear);
    Remember(noErr);
}

}  // namespace

void HLock(Handle h) { ChangeFlags(h, kHandleLockedMask, 0); }
void HUnlock(Handle h) { ChangeFlags(h, 0, kHandleLockedMask); }
void HPurge(Handle h) { ChangeFlags(h, kHandlePurgeableMask, 0); }
void HNoPurge(Handle h) { ChangeFlags(h, 0, kHandlePurgeableMask); }
void HSetRBit(Handle h) { ChangeFlags(h, kHandleIsResourceMask, 0); }
void HClrRBit(Handle h) { ChangeFlags(h, 0, kHandleIsResourceMask); }

SInt8 HGetState(Handle h)
{
    HandleBlock* block = BlockOf(h);
    if (!block) {
        Remember(nilHandleErr);
        return 0;
    }
    Remember(noErr);
    return block->flags;
}

void HSetState(Handle h, SInt8 flags)
{
    HandleBlock* block = BlockOf(h);
    if (!block) {
        Remember(nilHandleErr);
        return;
    }
    block->flags = SInt8(flags & (kHandleLockedMask | kHandlePurgeableMask | kHandleIsResourceMask));
    Remember(noErr);
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size)
{
    if (!dstHndl || size < 0 || (size > 0 && !srcPtr))
        return Remember(paramErr);
    Handle h = NewHandle(size);
    if (!h) {
        *dstHndl = nullptr;
        return tLastMemError;
    }
    if (size)
        std::memcpy(*h, srcPtr, static_cast<std::size_t>(size));
    *dstHndl = h;
    return Remember(noErr);
}

OSErr HandToHand(Handle* theHndl)
{
    if (!theHndl || !BlockOf(*theHndl))
        return Remember(nilHandleErr);
    Handle source = *theHndl;
    return PtrToHand(*source, theHndl, GetHandleSize(source));
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, long size)
{
    HandleBlock* block = BlockOf(hand2);
    if (!block)
        return Remember(nilHandleErr);
    if (size < 0 || (size > 0 && !ptr1))
        return Remember(paramErr);
    const Size oldSize = block->size;
    SetHandleSize(hand2, oldSize + size);
    if (tLastMemError != noErr)
        return tLastMemError;
    if (size)
        std::memmove(block->data + oldSize, ptr1, static_cast<std::size_t>(size));
    return Remember(noErr);
}

OSErr HandAndHand(Handle hand1, Handle hand2)
{
    HandleBlock* source = BlockOf(hand1);
    if (!source)
        return Remember(nilHandleErr);
    if (hand1 == hand2) {
        // Appending a block to itself: copy first, the block may move while it grows.
        Handle copy = hand1;
        if (HandToHand(&copy) != noErr)
            return tLastMemError;
        OSErr err = PtrAndHand(*copy, hand2, GetHandleSize(copy));
        DisposeHandle(copy);
        return Remember(err);
    }
    return PtrAndHand(source->data, hand2, source->size);
}

Ptr NewPtr(Size byteCount) { return MakePtr(byteCount, false); }
Ptr NewPtrClear(Size byteCount) { return MakePtr(byteCount, true); }

void DisposePtr(Ptr p)
{
    if (!p) {
        Remember(noErr);
        return;
    }
    PtrHeader* header = HeaderOf(p);
    if (!header) {
        Remember(memWZErr);
        return;
    }
    header->magic = 0;
    std::free(header);
    Remember(noErr);
}

Size GetPtrSize(Ptr p)
{
    PtrHeader* header = HeaderOf(p);
    if (!header) {
        Remember(memWZErr);
        return 0;
    }
    Remember(noErr);
    return header->size;
}

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount)
{
    if (byteCount > 0 && srcPtr && destPtr)
        std::memmove(destPtr, srcPtr, static_cast<std::size_t>(byteCount));
    Remember(noErr);
}

void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount)
{
    BlockMove(srcPtr, destPtr, byteCount);
}

OSErr MemError() { return tLastMemError; }
