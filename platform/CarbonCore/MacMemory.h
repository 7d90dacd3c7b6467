#pragma once
// Memory Manager blocks. A handle reaches a relocatable block through its master pointer;
// the block knows its size and carries the state flags (locked, purgeable, resource) that
// callers save with HGetState and put back with HSetState. Each call leaves its status for
// MemError on the calling thread.

#include "CarbonCore/MacTypes.h"

// State flags as HGetState reports them.
constexpr SInt8 kHandleIsResourceBit = 5;
constexpr SInt8 kHandlePurgeableBit = 6;
constexpr SInt8 kHandleLockedBit = 7;
constexpr SInt8 kHandleIsResourceMask = 0x20;
constexpr SInt8 kHandlePurgeableMask = 0x40;
constexpr SInt8 kHandleLockedMask = SInt8(0x80);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle TempNewHandle(Size byteCount, OSErr* resultCode);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void HPurge(Handle h);
void HNoPurge(Handle h);
void HSetRBit(Handle h);
void HClrRBit(Handle h);
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
OSErr HandToHand(Handle* theHndl);
OSErr PtrAndHand(const void* ptr1, Handle hand2, long size);
OSErr HandAndHand(Handle hand1, Handle hand2);

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount);
void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount);

// The status of the last Memory Manager call on this thread.
OSErr MemError();
