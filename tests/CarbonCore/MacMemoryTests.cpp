#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/SanitizerBuild.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(MacMemory, HandleKeepsItsBytesWhenItGrowsAndShrinks)
{
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

// A handle grown a byte at a time takes room in steps; every byte must survive each move,
// and a handle shrunk far below its room and grown again keeps what it held.
TEST(MacMemory, HandleGrownAByteAtATimeKeepsEveryByte)
{
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    constexpr int kBytes = 100000;
    for (int index = 0; index < kBytes; ++index) {
        const char byte = char('a' + index % 26);
        ASSERT_EQ(PtrAndHand(&byte, h, 1), noErr);
    }
    ASSERT_EQ(GetHandleSize(h), kBytes);
    for (int index = 0; index < kBytes; ++index)
        ASSERT_EQ((*h)[index], char('a' + index % 26)) << "byte " << index;

    SetHandleSize(h, 10);
    EXPECT_EQ(GetHandleSize(h), 10);
    SetHandleSize(h, 5000);
    EXPECT_EQ(GetHandleSize(h), 5000);
    EXPECT_EQ(std::memcmp(*h, "abcdefghij", 10), 0);
    DisposeHandle(h);
}

// Small handles keep their bytes beside their block and large ones apart: both start cleared
// when asked, and keep their bytes through a shrink, a regrowth within their room and a
// growth beyond it.
TEST(MacMemory, HandlesOfEverySizeKeepTheirBytesThroughResizes)
{
    for (Size size : {0, 1, 255, 256, 257, 5000}) {
        Handle h = NewHandleClear(size);
        ASSERT_NE(h, nullptr) << size;
        for (Size index = 0; index < size; ++index) {
            ASSERT_EQ((*h)[index], 0) << size;
            (*h)[index] = char('a' + index % 26);
        }
        const Size kept = size / 4;
        SetHandleSize(h, kept);
        SetHandleSize(h, size);
        SetHandleSize(h, size * 3 + 1);
        ASSERT_EQ(MemError(), noErr) << size;
        EXPECT_EQ(GetHandleSize(h), size * 3 + 1);
        for (Size index = 0; index < kept; ++index)
            ASSERT_EQ((*h)[index], char('a' + index % 26)) << size << " byte " << index;
        DisposeHandle(h);
        EXPECT_EQ(MemError(), noErr);
    }
}

#ifdef TRACELEAF_ADDRESS_SANITIZER
// The room a grown handle keeps beyond its size is not the handle's: the address checker
// still reports a read past the end, as it would for a block of exactly that size.
TEST(MacMemoryDeathTest, ReadingPastAGrownHandlesSizeIsReported)
{
    Handle h = NewHandle(0);
    for (int index = 0; index < 100; ++index) {
        const char byte = 'x';
        PtrAndHand(&byte, h, 1);
    }
    EXPECT_DEATH(
        {
            volatile char past = (*h)[100];
            (void)past;
        },
        "container-overflow");
    DisposeHandle(h);
}
#endif

TEST(MacMemory, StateFlagsAreSavedAndRestored)
{
    Handle h = NewHandleClear(8);
    EXPECT_EQ(HGetState(h), 0);
    const SInt8 saved = HGetState(h);
    HLock(h);
    HSetRBit(h);
    EXPECT_EQ(HGetState(h), SInt8(kHandleLockedMask | kHandleIsResourceMask));
    HSetState(h, saved);
    EXPECT_EQ(HGetState(h), saved);

    HLock(h);
    HPurge(h);
    const SInt8 lockedAndPurgeable = HGetState(h);
    HUnlock(h);
    HNoPurge(h);
    EXPECT_EQ(HGetState(h), 0);
    HSetState(h, lockedAndPurgeable);
    EXPECT_EQ(HGetState(h), SInt8(kHandleLockedMask | kHandlePurgeableMask));
    DisposeHandle(h);
}

TEST(MacMemory, ErrorsAreReportedNotCrashed)
{
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    OSErr err = 1;
    Handle h = TempNewHandle(16, &err);
    EXPECT_EQ(err, noErr);
    DisposeHandle(h);
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), noErr);
}

TEST(MacMemory, HandleCopiesAndConcatenation)
{
    Handle a = nullptr;
    ASSERT_EQ(PtrToHand("xyz", &a, 3), noErr);
    Handle b = a;
    ASSERT_EQ(HandToHand(&b), noErr);
    EXPECT_NE(a, b);
    ASSERT_EQ(HandAndHand(a, b), noErr);
    ASSERT_EQ(PtrAndHand("!", b, 1), noErr);
    ASSERT_EQ(GetHandleSize(b), 7);
    EXPECT_EQ(std::memcmp(*b, "xyzxyz!", 7), 0);
    ASSERT_EQ(HandAndHand(a, a), noErr);
    EXPECT_EQ(std::memcmp(*a, "xyzxyz", 6), 0);
    DisposeHandle(a);
    DisposeHandle(b);

    Ptr p = NewPtrClear(5);
    EXPECT_EQ(GetPtrSize(p), 5);
    EXPECT_EQ(p[4], 0);
    DisposePtr(p);
}
