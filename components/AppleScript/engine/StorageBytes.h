#pragma once
// The primitive encodings of stored scripts: unsigned and zigzag-signed variable-length
// integers (seven bits a byte, low bits first), fixed big-endian 32- and 64-bit words and
// UTF-16 text as a unit count and big-endian units.
//
// The reader never reads past its end and never trusts a count: every count is checked
// against the bytes that remain before anything is allocated for it. Damage is reported by
// throwing StorageFailure with the status the load answers.

#include "CarbonCore/MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace AppleScript {

struct StorageFailure {
    OSStatus status;
};

[[noreturn]] void FailStorage(OSStatus status);
[[noreturn]] void FailCorrupt();  // errOSACorruptData

class StorageWriter {
public:
    void byte(uint8_t value) { bytes_.push_back(value); }
    // Written for every field of every node of a tree: most numbers fit one byte, in line.
    void unsignedNumber(uint64_t value)
    {
        if (value < 0x80)
            bytes_.push_back(uint8_t(value));
        else
            longerNumber(value);
    }
    // Numbers that follow one another, made where they are and appended at once: the bytes
    // are not checked for room one at a time.
    template <typename... Values>
    void unsignedNumbers(Values... values)
    {
        uint8_t encoded[kLongestNumber * sizeof...(Values)];
        uint8_t* end = encoded;
        ((end = encode(end, uint64_t(values))), ...);
        bytes_.insert(bytes_.end(), encoded, end);
    }
    void signedNumber(int64_t value);
    void word32(uint32_t value);
    void word64(uint64_t value);
    void real(double value);
    void text(std::u16string_view value);
    void raw(std::span<const uint8_t> data);

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    static constexpr size_t kLongestNumber = 10;

    // Writes the number's bytes at `out` and answers where they end.
    static uint8_t* encode(uint8_t* out, uint64_t value)
    {
        while (value >= 0x80) {
            *out++ = uint8_t(value | 0x80);
            value >>= 7;
        }
        *out++ = uint8_t(value);
        return out;
    }
    void longerNumber(uint64_t value);

    std::vector<uint8_t> bytes_;
};

class StorageReader {
public:
    explicit StorageReader(std::span<const uint8_t> data) : data_(data) {}

    uint8_t byte();
    // Read several times for every node of a tree: in line wherever it is read, and most
    // numbers of a tree fit one byte.
    [[gnu::always_inline]] uint64_t unsignedNumber()
    {
        if (offset_ < data_.size() && data_[offset_] < 0x80)
            return data_[offset_++];
        return longerNumber();
    }
    [[gnu::always_inline]] int64_t signedNumber()
    {
        const uint64_t zigzag = unsignedNumber();
        return int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1);
    }
    // An unsigned number that must fit 32 bits.
    [[gnu::always_inline]] uint32_t unsigned32()
    {
        const uint64_t value = unsignedNumber();
        if (value > UINT32_MAX)
            FailCorrupt();
        return uint32_t(value);
    }
    // A signed number that must fit 32 bits.
    [[gnu::always_inline]] int32_t signed32()
    {
        const int64_t value = signedNumber();
        if (value < INT32_MIN || value > INT32_MAX)
            FailCorrupt();
        return int32_t(value);
    }
    bool flag();                     // a byte that must be 0 or 1
    uint32_t word32();
    uint64_t word64();
    double real();
    std::u16string text();
    void text(std::u16string& into);  // the same, into a string that is there already
    std::vector<uint8_t> raw();      // a count and that many bytes

    // A count of things that each take at least `minimumBytes` of what remains. Read for
    // every node of a tree: in line, so that the division by a constant size is no division.
    [[gnu::always_inline]] size_t count(size_t minimumBytes = 1)
    {
        const uint64_t n = unsignedNumber();
        if (n > remaining() / minimumBytes)
            FailCorrupt();
        return size_t(n);
    }
    // An index below `limit`.
    size_t index(size_t limit);

    size_t remaining() const { return data_.size() - offset_; }
    bool atEnd() const { return offset_ == data_.size(); }

private:
    void need(size_t n) const;
    uint64_t longerNumber();

    std::span<const uint8_t> data_;
    size_t offset_ = 0;
};

}  // namespace AppleScript
