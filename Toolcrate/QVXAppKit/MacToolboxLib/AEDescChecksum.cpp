// CRC-32/MPEG-2 over bytes and descriptor trees. Long runs are folded with carry-less
// multiplication where the processor has it (ChecksumFolding.cpp); everything else goes
// through a table loop that takes sixteen bytes at a time ("slicing by 16"): sixteen
// 256-entry tables, where table k gives the remainder of a byte followed by k zero bytes, turn
// sixteen dependent table steps into independent lookups.

#include "MacToolboxLib/AEDescChecksum.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/ChecksumFolding.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr UInt32 kCRC32Polynomial = 0x04C11DB7;

// Below this length the table loop is as quick as setting up the folding.
constexpr long kFoldingThreshold = 256;

using CRCTable = std::array<UInt32, 256>;

constexpr std::size_t kSlices = 16;

constexpr std::array<CRCTable, kSlices> MakeTables()
{
    std::array<CRCTable, kSlices> tables{};
    for (UInt32 byte = 0; byte < 256; ++byte) {
        UInt32 remainder = byte << 24;
        for (int bit = 0; bit < 8; ++bit)
            remainder = (remainder & 0x80000000u) ? (remainder << 1) ^ kCRC32Polynomial : remainder << 1;
        tables[0][byte] = remainder;
    }
    for (std::size_t slice = 1; slice < tables.size(); ++slice)
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const UInt32 previous = tables[slice - 1][byte];
            tables[slice][byte] = (previous << 8) ^ tables[0][previous >> 24];
        }
    return tables;
}

constexpr std::array<CRCTable, kSlices> kTables = MakeTables();
static_assert(kTables[0][1] == kCRC32Polynomial);

inline UInt32 LoadBigEndian(const UInt8* bytes)
{
    UInt32 value;
    std::memcpy(&value, bytes, sizeof(value));
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap32(value);
    return value;
}

UInt32 TableChecksum(const UInt8* p, long length, UInt32 crc)
{
    const auto& t = kTables;
    while (length >= 16) {
        const UInt32 w0 = crc ^ LoadBigEndian(p);
        const UInt32 w1 = LoadBigEndian(p + 4);
        const UInt32 w2 = LoadBigEndian(p + 8);
        const UInt32 w3 = LoadBigEndian(p + 12);
        crc = t[15][w0 >> 24] ^ t[14][(w0 >> 16) & 0xFF] ^ t[13][(w0 >> 8) & 0xFF]
            ^ t[12][w0 & 0xFF] ^ t[11][w1 >> 24] ^ t[10][(w1 >> 16) & 0xFF]
            ^ t[9][(w1 >> 8) & 0xFF] ^ t[8][w1 & 0xFF] ^ t[7][w2 >> 24]
            ^ t[6][(w2 >> 16) & 0xFF] ^ t[5][(w2 >> 8) & 0xFF] ^ t[4][w2 & 0xFF]
            ^ t[3][w3 >> 24] ^ t[2][(w3 >> 16) & 0xFF] ^ t[1][(w3 >> 8) & 0xFF]
            ^ t[0][w3 & 0xFF];
        p += 16;
        length -= 16;
    }
    while (length-- > 0)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
    return crc;
}

// Leaf data are read into one block per thread that grows to the largest leaf seen, so that
// checksumming a tree allocates nothing per leaf and threads never share a block.
class ScratchBlock {
public:
    ~ScratchBlock()
    {
        if (mBlock != nullptr)
            DisposePtr(mBlock);
    }
    Ptr Reserve(Size size)
    {
        if (mBlock == nullptr || mSize < size) {
            if (mBlock != nullptr)
                DisposePtr(std::exchange(mBlock, nullptr));
            const Size wanted = std::max<Size>(size, kMinimumSize);
            mBlock = NewPtr(wanted);
            if (mBlock == nullptr) {
                const OSErr status = MemError();
                throw status != noErr ? long(status) : long(memFullErr);
            }
            mSize = wanted;
        }
        return mBlock;
    }

private:
    static constexpr Size kMinimumSize = 1024;
    Ptr mBlock = nullptr;
    Size mSize = 0;
};

thread_local ScratchBlock tScratch;

UInt32 HashCode(UInt32 crc, UInt32 code)
{
    // The code's bytes as they lie in memory.
    return CalculateChecksumP(&code, sizeof(code), crc);
}

UInt32 HashData(const CAEDescReader& desc, UInt32 crc)
{
    const Size size = desc.GetDataSize();
    if (size <= 0)
        return crc;
    Ptr block = tScratch.Reserve(size);
    desc.GetData(block, size);
    return CalculateChecksumP(block, size, crc);
}

UInt32 HashTree(const CAEDescReader& desc, UInt32 crc);

// The items of a list, record or Apple event (its parameters) in order. Leaves are keyed by
// their keyword in a record and by their index elsewhere; nested containers and record-shaped
// values are hashed as records after their type code.
UInt32 HashContainer(const CAEDescReader& container, UInt32 crc)
{
    const long count = container.CountItems();
    const bool keyed = container.GetType() == typeAERecord;
    CAEDesc item;
    for (long index = 1; index <= count; ++index) {
        item.Free();
        AEKeyword keyword = 0;
        FailOSErr(AEGetNthDesc(&container, index, typeWildCard, &keyword, &item));
        const DescType type = item.GetType();
        crc = HashCode(crc, type);
        if (type == typeAEList || type == typeAERecord) {
            crc = HashTree(item, crc);
        } else if (AECheckIsRecord(&item)) {
            item.CoerceTo(typeAERecord);
            crc = HashContainer(item, crc);
        } else {
            crc = HashCode(crc, keyed ? keyword : UInt32(SInt32(index)));
            crc = HashData(item, crc);
        }
    }
    return crc;
}

UInt32 HashTree(const CAEDescReader& desc, UInt32 crc)
{
    const DescType type = desc.GetType();
    if (type == typeAEList || type == typeAERecord || type == typeAppleEvent)
        return HashContainer(desc, crc);
    if (AECheckIsRecord(&desc)) {
        CAEDescReader asRecord(desc);  // the same data seen as a record: no copy
        asRecord.descriptorType = typeAERecord;
        return HashContainer(asRecord, crc);
    }
    return HashData(desc, HashCode(crc, type));
}

}  // namespace

UInt32 CalculateChecksumP(const void* bytes, long length, UInt32 start)
{
    if (length <= 0 || bytes == nullptr)
        return start;
    const auto* p = static_cast<const UInt8*>(bytes);
    // Long runs go through carry-less multiplication where the processor has it; the table
    // loop finishes the folded remainder and the last partial block.
    if (length >= kFoldingThreshold && ChecksumFolding::Available()) {
        const std::size_t blocks = std::size_t(length) / 16;
        UInt8 remainder[16];
        ChecksumFolding::Fold(p, blocks, start, remainder);
        const UInt32 crc = TableChecksum(remainder, 16, 0);
        return TableChecksum(p + blocks * 16, length - long(blocks * 16), crc);
    }
    return TableChecksum(p, length, start);
}

UInt32 CalculateChecksumH(Handle handle, UInt32 start)
{
    if (handle == nullptr)
        return start;
    return CalculateChecksumP(*handle, GetHandleSize(handle), start);
}

UInt32 CalculateChecksum(Handle handle)
{
    return CalculateChecksumH(handle, 0xFFFFFFFFu);
}

UInt32 CalculateAEDescChecksum(const CAEDescReader& desc, UInt32 start)
{
    if (!desc.HasData())
        return start;
    return HashTree(desc, start) + 1;
}
