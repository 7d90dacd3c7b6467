// CRC folding with carry-less multiplication. The message is read as big-endian 128-bit
// blocks; a running 128-bit value X stays congruent (modulo the polynomial) to the message
// read so far. Appending a block B makes it X * x^128 + B, and with X = H * x^64 + L that is
// H * (x^192 mod P) + L * (x^128 mod P) + B: two multiplications of 64 by 32 bits, which fit
// in 128 bits. The caller turns the final X into the CRC with the ordinary table loop.

#include "MacToolboxLib/ChecksumFolding.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHECKSUM_FOLDING_X86 1
#endif

namespace {

constexpr UInt64 kFoldingPolynomial = 0x104C11DB7ull;  // with its x^32 term

// x^n modulo the polynomial.
constexpr UInt64 XPowerModP(unsigned n)
{
    UInt64 remainder = 1;
    for (unsigned step = 0; step < n; ++step) {
        remainder <<= 1;
        if (remainder & (UInt64(1) << 32))
            remainder ^= kFoldingPolynomial;
    }
    return remainder;
}

[[maybe_unused]] constexpr UInt64 kShiftHigh = XPowerModP(192);
[[maybe_unused]] constexpr UInt64 kShiftLow = XPowerModP(128);

}  // namespace

#ifdef CHECKSUM_FOLDING_X86

bool ChecksumFolding::Available()
{
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return available;
}

namespace {

// Sixteen message bytes as a 128-bit value, byte 0 most significant.
__attribute__((target("ssse3"))) inline __m128i LoadBlock(const UInt8* at)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

}  // namespace

__attribute__((target("pclmul,ssse3"))) void ChecksumFolding::Fold(const UInt8* bytes,
                                                                   std::size_t blocks, UInt32 crc,
                                                                   UInt8 remainder[16])
{
    const __m128i shifts = _mm_set_epi64x(static_cast<long long>(kShiftHigh),
                                          static_cast<long long>(kShiftLow));
    // The running value enters as the first four message bytes changed by it.
    __m128i x = _mm_xor_si128(LoadBlock(bytes), _mm_set_epi32(int(crc), 0, 0, 0));
    for (std::size_t block = 1; block < blocks; ++block) {
        const __m128i high = _mm_clmulepi64_si128(x, shifts, 0x11);
        const __m128i low = _mm_clmulepi64_si128(x, shifts, 0x00);
        x = _mm_xor_si128(_mm_xor_si128(high, low), LoadBlock(bytes + 16 * block));
    }
    // Stored back in message order: byte 0 is the most significant byte.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(x, reverse));
}

#else

bool ChecksumFolding::Available()
{
    return false;
}

void ChecksumFolding::Fold(const UInt8*, std::size_t, UInt32, UInt8*) {}

#endif
