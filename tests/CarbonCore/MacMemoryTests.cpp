#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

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
