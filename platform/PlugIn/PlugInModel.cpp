#include "PlugIn/PlugInModel.h"
#include "CarbonCore/HexDigits.h"

#include <QHash>

#include <atomic>
#include <cstring>
#include <mutex>

struct __CFUUID {
    CFUUIDBytes bytes;
    std::atomic<long> references{1};
};

namespace {

std::atomic<long> gLiveUUIDs{0};

std::mutex gRegistryMutex;
QHash<QByteArray, long>& Registry()
{
    static auto* registry = new QHash<QByteArray, long>;  // lives until exit, never destroyed
    return *registry;
}

QByteArray Key(CFUUIDRef uuid)
{
    return QByteArray(reinterpret_cast<const char*>(&uuid->bytes), sizeof(CFUUIDBytes));
}

}  // namespace

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes)
{
    auto* uuid = new __CFUUID;
    uuid->bytes = bytes;
    ++gLiveUUIDs;
    return uuid;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef allocator, const char* text)
{
    if (!text || std::strlen(text) != 36)
        return nullptr;
    UInt8 raw[16];
    int byte = 0;
    for (int i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return nullptr;
            ++i;
            continue;
        }
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return nullptr;
        raw[byte++] = UInt8(high * 16 + low);
        i += 2;
    }
    CFUUIDBytes bytes;
    std::memcpy(&bytes, raw, sizeof bytes);
    return CFUUIDCreateFromUUIDBytes(allocator, bytes);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    return uuid ? uuid->bytes : CFUUIDBytes{};
}

QString CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid)
{
    if (!uuid)
        return QString();
    const QByteArray hex = Key(uuid).toHex().toUpper();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

Boolean CFUUIDBytesEqual(const CFUUIDBytes& a, const CFUUIDBytes& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Boolean CFEqual(CFUUIDRef a, CFUUIDRef b)
{
    return a && b && CFUUIDBytesEqual(a->bytes, b->bytes);
}

CFUUIDRef CFRetain(CFUUIDRef uuid)
{
    if (uuid)
        ++const_cast<__CFUUID*>(uuid)->references;
    return uuid;
}

void CFRelease(CFUUIDRef uuid)
{
    if (uuid && --const_cast<__CFUUID*>(uuid)->references == 0) {
        delete uuid;
        --gLiveUUIDs;
    }
}

long CFUUIDLiveObjectCount()
{
    return gLiveUUIDs.load();
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID)
{
    if (!factoryID)
        return;
    std::lock_guard lock(gRegistryMutex);
    ++Registry()[Key(factoryID)];
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID)
{
    if (!factoryID)
        return;
    std::lock_guard lock(gRegistryMutex);
    auto it = Registry().find(Key(factoryID));
    if (it == Registry().end())
        return;
    if (--it.value() <= 0)
        Registry().erase(it);
}

long CFPlugInInstanceCountForFactory(CFUUIDRef factoryID)
{
    if (!factoryID)
        return 0;
    std::lock_guard lock(gRegistryMutex);
    return Registry().value(Key(factoryID), 0);
}

CFUUIDRef IUnknownUUID()
{
    // Made once and kept for the life of the process.
    static CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, "00000000-0000-0000-C000-000000000046");
    return uuid;
}
