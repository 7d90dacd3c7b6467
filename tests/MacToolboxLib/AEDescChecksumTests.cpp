// CRC-32/MPEG-2 over bytes, handles and descriptor trees, checked against a bitwise
// reference written here from the definition.

#include "MacToolboxLib/AEDescChecksum.h"

#include "CAEDescTestSupport.h"

#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace descriptors;

namespace {

// One bit at a time, most significant first: the definition, with no table.
UInt32 ReferenceCRC(UInt32 crc, std::string_view bytes)
{
    for (unsigned char byte : bytes) {
        crc ^= UInt32(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A 4-byte quantity as it lies in memory.
std::string InMemory(UInt32 value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

TEST(AEDescChecksum, ByteChecksums)
{
    EXPECT_EQ(CalculateChecksum(nullptr), 0xFFFFFFFFu);
    Handle empty = NewHandle(0);
    EXPECT_EQ(CalculateChecksum(empty), 0xFFFFFFFFu);
    DisposeHandle(empty);

    Handle digits = NewHandle(9);
    std::memcpy(*digits, "123456789", 9);
    EXPECT_EQ(CalculateChecksum(digits), 0x0376E6E7u);
    EXPECT_EQ(CalculateChecksumH(digits, 0), ReferenceCRC(0, "123456789"));
    DisposeHandle(digits);

    EXPECT_EQ(CalculateChecksumP("abc", 0, 0x1234u), 0x1234u);
    EXPECT_EQ(CalculateChecksumP("abc", -1, 0x1234u), 0x1234u);
}

// Every length and alignment around the sixteen-byte steps of the table loop, lengths on
// both sides of where long runs switch to folding, and continuation from an earlier checksum.
TEST(AEDescChecksum, MatchesTheBitwiseDefinition)
{
    std::mt19937 random(7);
    std::string bytes(5000, '\0');
    for (char& byte : bytes)
        byte = char(random());
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length = 0; length + offset <= 80; ++length) {
            const std::string_view slice(bytes.data() + offset, length);
            ASSERT_EQ(CalculateChecksumP(slice.data(), long(length), 0xFFFFFFFFu),
                      ReferenceCRC(0xFFFFFFFFu, slice))
                << "offset " << offset << " length " << length;
        }
    for (std::size_t length : {255, 256, 257, 271, 272, 300, 1024, 4093})
        for (std::size_t offset : {0, 3}) {
            const std::string_view slice(bytes.data() + offset, length);
            ASSERT_EQ(CalculateChecksumP(slice.data(), long(length), 0x89ABCDEFu),
                      ReferenceCRC(0x89ABCDEFu, slice))
                << "offset " << offset << " length " << length;
        }
    const UInt32 first = CalculateChecksumP(bytes.data(), 123, 0xFFFFFFFFu);
    EXPECT_EQ(CalculateChecksumP(bytes.data() + 123, long(bytes.size() - 123), first),
              ReferenceCRC(0xFFFFFFFFu, bytes));
}

TEST(AEDescChecksum, EmptyDescriptorsAndContainers)
{
    EXPECT_EQ(CalculateAEDescChecksum(CAEDesc(), 0), 0u);
    EXPECT_EQ(CalculateAEDescChecksum(CAEDesc(), 77), 77u);
    EXPECT_EQ(CalculateAEDescChecksum(List(), 0), 1u);
    EXPECT_EQ(CalculateAEDescChecksum(Record(), 0), 1u);
}

// A tree of a record holding a leaf, a list with a leaf and an object specifier, and a nested
// record: the expected value spells out which bytes are hashed, in order.
TEST(AEDescChecksum, KnownTree)
{
    constexpr AEKeyword kName = FOUR_CHAR_CODE("pnam");
    constexpr AEKeyword kItems = FOUR_CHAR_CODE("itms");
    constexpr AEKeyword kInner = FOUR_CHAR_CODE("innr");
    const CAEDesc specifier =
        RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, "cwin")});
    const CAEDesc tree = Record(Field{kName, Text("ab")},
                                Field{kItems, List(Long(5), specifier)},
                                Field{kInner, Record(Field{kName, Short(3)})});

    const SInt32 five = 5;
    const SInt16 three = 3;
    UInt32 crc = 0;
    crc = ReferenceCRC(crc, InMemory(typeChar) + InMemory(kName) + "ab");
    crc = ReferenceCRC(crc, InMemory(typeAEList));
    crc = ReferenceCRC(crc, InMemory(typeSInt32) + InMemory(1)
                                + std::string(reinterpret_cast<const char*>(&five), 4));
    crc = ReferenceCRC(crc, InMemory(typeObjectSpecifier));
    crc = ReferenceCRC(crc, InMemory(typeType) + InMemory(keyAEDesiredClass)
                                + InMemory(FOUR_CHAR_CODE("cwin")));
    crc = ReferenceCRC(crc, InMemory(typeAERecord));
    crc = ReferenceCRC(crc, InMemory(typeSInt16) + InMemory(kName)
                                + std::string(reinterpret_cast<const char*>(&three), 2));
    EXPECT_EQ(CalculateAEDescChecksum(tree, 0), crc + 1);

    // A leaf is its type code and data; a record-shaped value at the top is its fields.
    EXPECT_EQ(CalculateAEDescChecksum(Text("ab"), 9), ReferenceCRC(9, InMemory(typeChar) + "ab") + 1);
    EXPECT_EQ(CalculateAEDescChecksum(specifier, 0),
              ReferenceCRC(0, InMemory(typeType) + InMemory(keyAEDesiredClass)
                                  + InMemory(FOUR_CHAR_CODE("cwin")))
                  + 1);
}

TEST(AEDescChecksum, WhatIsHashedTellsValuesApart)
{
    constexpr AEKeyword kOne = FOUR_CHAR_CODE("one ");
    constexpr AEKeyword kTwo = FOUR_CHAR_CODE("two ");
    auto sum = [](const CAEDesc& desc) { return CalculateAEDescChecksum(desc, 0); };
    EXPECT_NE(sum(Long(5)), sum(Short(5)));
    EXPECT_NE(sum(List(Long(1), Long(2))), sum(List(Long(2), Long(1))));
    EXPECT_NE(sum(Record(Field{kOne, Long(1)}, Field{kTwo, Long(2)})),
              sum(Record(Field{kTwo, Long(2)}, Field{kOne, Long(1)})));
    EXPECT_NE(sum(Record(Field{kOne, Long(1)})), sum(List(Long(1))));
    EXPECT_EQ(sum(List(Long(1), Text("x"))), sum(List(Long(1), Text("x"))));
}

// The inverse of feeding 32 zero bits: finds the register that becomes `value`.
UInt32 UnshiftThirtyTwoBits(UInt32 value)
{
    for (int bit = 0; bit < 32; ++bit)
        value = (value & 1) ? ((value ^ 0x04C11DB7u) >> 1) | 0x80000000u : value >> 1;
    return value;
}

TEST(AEDescChecksum, TreeChecksumOfAllOnesWrapsToZero)
{
    // Choose the four data bytes of a 'long' so that its tree checksum is 0xFFFFFFFF.
    const UInt32 afterType = ReferenceCRC(0, InMemory(typeSInt32));
    const UInt32 data = afterType ^ UnshiftThirtyTwoBits(0xFFFFFFFFu);
    const char bytes[4] = {char(data >> 24), char(data >> 16), char(data >> 8), char(data)};
    const CAEDesc leaf = Bytes(typeSInt32, std::string_view(bytes, 4));
    ASSERT_EQ(ReferenceCRC(afterType, std::string_view(bytes, 4)), 0xFFFFFFFFu);
    EXPECT_EQ(CalculateAEDescChecksum(leaf, 0), 0u);
}

// Each thread reads leaves into a scratch block of its own.
TEST(AEDescChecksum, ThreadsDoNotShareScratch)
{
    const CAEDesc big = List(Bytes(typeChar, std::string(5000, 'a')), Text("tail"));
    const CAEDesc other = List(Bytes(typeChar, std::string(3000, 'b')), Text("end"));
    const UInt32 bigSum = CalculateAEDescChecksum(big, 0);
    const UInt32 otherSum = CalculateAEDescChecksum(other, 0);
    std::atomic<bool> mismatch = false;
    auto work = [&](const CAEDesc& desc, UInt32 expected) {
        for (int round = 0; round < 300; ++round)
            if (CalculateAEDescChecksum(desc, 0) != expected)
                mismatch = true;
    };
    std::thread first(work, std::cref(big), bigSum);
    std::thread second(work, std::cref(other), otherSum);
    first.join();
    second.join();
    EXPECT_FALSE(mismatch);
}

}  // namespace
