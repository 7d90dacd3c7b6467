#pragma once
// The plug-in model: UUIDs that name plug-in types, factories and interfaces, the counting
// registry of live plug-in instances per factory, and the IUnknown-style call tables through
// which a host talks to a loaded plug-in.
//
// A plug-in module exports its factory function under the name its Info.plist gives for the
// factory's UUID ("CFPlugInFactories"); the host calls it with the plug-in type it wants
// ("CFPlugInTypes"), gets an instance (or null), asks that instance for an interface with
// QueryInterface and calls through the interface's table. Every instance registers itself
// with its factory while it lives, so a host can see that everything was released.

#include "CarbonCore/MacTypes.h"

#include <QString>

// The 16 bytes of a UUID, in the order they are written.
struct CFUUIDBytes {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};
// Interface IDs travel by value.
using REFIID = CFUUIDBytes;

// A UUID object, counted: CFRetain adds a reference, CFRelease drops one and frees it at none.
struct __CFUUID;
using CFUUIDRef = const __CFUUID*;
// Allocators are accepted for the signatures' sake; memory always comes from the C++ heap.
using CFAllocatorRef = const void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

using HRESULT = SInt32;
using ULONG = UInt32;
using LPVOID = void*;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80000004);

// The UUID "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hex digits of either case); null when the
// text has any other form.
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef allocator, const char* text);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, CFUUIDBytes bytes);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
// The canonical upper-case text; empty for null.
QString CFUUIDCreateString(CFAllocatorRef allocator, CFUUIDRef uuid);
// Equal UUIDs (by value); false when either is null.
Boolean CFEqual(CFUUIDRef a, CFUUIDRef b);
Boolean CFUUIDBytesEqual(const CFUUIDBytes& a, const CFUUIDBytes& b);
CFUUIDRef CFRetain(CFUUIDRef uuid);
void CFRelease(CFUUIDRef uuid);
// How many UUID objects are alive in this process (leak checks of hosts and tests).
long CFUUIDLiveObjectCount();

// The registry of instances: a plug-in adds one entry for its factory when it makes an
// instance and removes it when the instance goes.
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);
// The number of live instances registered for the factory; 0 for null.
long CFPlugInInstanceCountForFactory(CFUUIDRef factoryID);

// The shape every interface table begins with.
struct IUnknownVTbl {
    void* _reserved;
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* thisPointer);
    ULONG (*Release)(void* thisPointer);
};

// 00000000-0000-0000-C000-000000000046.
CFUUIDRef IUnknownUUID();

// The signature of a factory function exported by a plug-in module.
using CFPlugInFactoryFunction = void* (*)(CFAllocatorRef allocator, CFUUIDRef typeID);
