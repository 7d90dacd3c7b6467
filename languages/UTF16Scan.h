#pragma once

// Scans of UTF-16 text for the few characters the model must act on: line breaks and
// surrogates. A whole script (half a million units) is scanned each time it is set, and the
// characters sought are rare, so the scans pass over eight units at a time where the
// processor allows it.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UTF16Scan {

// The first index in [from, end) whose unit may end a line (any unit up to CR, or U+2029);
// end when there is none. The caller decides whether the unit found is a break.
inline std::ptrdiff_t FindLineBreakCandidate(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t end)
{
    std::ptrdiff_t i = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(0x0D);
    const __m128i paragraphSeparator = _mm_set1_epi16(0x2029);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= end; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // A unit at most CR saturates to zero when CR is taken from it.
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(units, cr), zero);
        const __m128i separator = _mm_cmpeq_epi16(units, paragraphSeparator);
        if (_mm_movemask_epi8(_mm_or_si128(low, separator)) != 0)
            break;
    }
#endif
    for (; i < end; ++i)
        if (text[i] <= u'\r' || text[i] == char16_t(0x2029))
            return i;
    return end;
}

// The first index in [from, end) holding a surrogate (either half); end when there is none.
inline std::ptrdiff_t FindSurrogate(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t end)
{
    std::ptrdiff_t i = from;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; i + 8 <= end; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, mask), surrogate)) != 0)
            break;
    }
#endif
    for (; i < end; ++i)
        if ((text[i] & 0xF800) == 0xD800)
            return i;
    return end;
}

}  // namespace UTF16Scan
