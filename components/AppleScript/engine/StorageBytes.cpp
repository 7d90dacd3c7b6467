#include "engine/StorageBytes.h"

#include "CarbonCore/MacErrors.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

namespace AppleScript {

void FailStorage(OSStatus status)
{
    throw StorageFailure{status};
}

void FailCorrupt()
{
    FailStorage(errOSACorruptData);
}

// ---- writing

void StorageWriter::longerNumber(uint64_t value)
{
    unsignedNumbers(value);
}

void StorageWriter::signedNumber(int64_t value)
{
    unsignedNumber((uint64_t(value) << 1) ^ uint64_t(value >> 63));
}

void StorageWriter::word32(uint32_t value)
{
    const uint8_t word[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    bytes_.insert(bytes_.end(), word, word + 4);
}

void StorageWriter::word64(uint64_t value)
{
    word32(uint32_t(value >> 32));
    word32(uint32_t(value));
}

void StorageWriter::real(double value)
{
    word64(std::bit_cast<uint64_t>(value));
}

void StorageWriter::text(std::u16string_view value)
{
    unsignedNumber(value.size());
    const size_t at = bytes_.size();
    bytes_.resize(at + 2 * value.size());
    uint8_t* out = bytes_.data() + at;
    for (char16_t unit : value) {
        *out++ = uint8_t(unit >> 8);
        *out++ = uint8_t(unit);
    }
}

void StorageWriter::raw(std::span<const uint8_t> data)
{
    unsignedNumber(data.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

// ---- reading

void StorageReader::need(size_t n) const
{
    if (n > remaining())
        FailCorrupt();
}

uint8_t StorageReader::byte()
{
    need(1);
    return data_[offset_++];
}

uint64_t StorageReader::longerNumber()
{
    // With room for the longest form ahead, the bytes are taken without checking for the end
    // before each one; near the end each is checked. Either way a form longer than ten bytes,
    // or a tenth byte holding more than the top bit of 64, is damage.
    constexpr size_t kLongestForm = 10;
    if (remaining() >= kLongestForm) {
        const uint8_t* in = data_.data() + offset_;
        // Offsets and lengths in a source take two or three bytes: those are taken in line.
        uint64_t value = in[0] & 0x7F;
        if (in[0] < 0x80) {
            offset_ += 1;
            return value;
        }
        value |= uint64_t(in[1] & 0x7F) << 7;
        if (in[1] < 0x80) {
            offset_ += 2;
            return value;
        }
        value |= uint64_t(in[2] & 0x7F) << 14;
        if (in[2] < 0x80) {
            offset_ += 3;
            return value;
        }
        for (size_t i = 3; i < kLongestForm; ++i) {
            const uint8_t b = in[i];
            value |= uint64_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                if (i == kLongestForm - 1 && b > 1)
                    FailCorrupt();
                offset_ += i + 1;
                return value;
            }
        }
        FailCorrupt();
    }
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = byte();
        if (shift == 63 && b > 1)
            FailCorrupt();
        value |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return value;
        if (shift == 63)
            FailCorrupt();
    }
}

bool StorageReader::flag()
{
    const uint8_t b = byte();
    if (b > 1)
        FailCorrupt();
    return b == 1;
}

uint32_t StorageReader::word32()
{
    need(4);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | data_[offset_++];
    return value;
}

uint64_t StorageReader::word64()
{
    const uint64_t high = word32();
    return (high << 32) | word32();
}

double StorageReader::real()
{
    return std::bit_cast<double>(word64());
}

std::u16string StorageReader::text()
{
    std::u16string value;
    text(value);
    return value;
}

void StorageReader::text(std::u16string& into)
{
    const size_t units = count(2);
    const uint8_t* in = data_.data() + offset_;
    offset_ += 2 * units;
    // Each unit is loaded whole and its bytes swapped where the machine keeps the low byte
    // first: a few instructions a unit, for names and for a whole source alike.
    auto decode = [in](char16_t* to, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t unit;
            std::memcpy(&unit, in + 2 * i, sizeof unit);
            if constexpr (std::endian::native == std::endian::little)
                unit = __builtin_bswap16(unit);
            to[i] = char16_t(unit);
        }
    };
    into.clear();
    // Most texts of a tree are short names and spellings: decoded on the stack and appended
    // from there (a string's cheapest way in), without filling the string first.
    char16_t shortText[32];
    if (units <= std::size(shortText)) {
        decode(shortText, units);
        into.append(shortText, units);
    } else {
        into.resize(units);
        decode(into.data(), units);
    }
}

std::vector<uint8_t> StorageReader::raw()
{
    const size_t size = count(1);
    std::vector<uint8_t> value(data_.begin() + ptrdiff_t(offset_), data_.begin() + ptrdiff_t(offset_ + size));
    offset_ += size;
    return value;
}

size_t StorageReader::index(size_t limit)
{
    const uint64_t n = unsignedNumber();
    if (n >= limit)
        FailCorrupt();
    return size_t(n);
}

}  // namespace AppleScript
