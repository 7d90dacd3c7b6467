#pragma once
// Copying a script's source into bytes a block of units at a time: most of a source is plain
// ASCII, which is then checked and narrowed eight units at once instead of one at a time.

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ScriptStorage::UnitBlocks {

constexpr qsizetype kUnits = 8;

// Writes the eight units from `units` on to `out` as bytes, and answers how many of them, from
// the first, are plain: from `Low` to `High` (both ASCII) and none of `Excluded`. The bytes
// after the plain ones are to be written again; `out` must have room for all eight.
template <char16_t Low, char16_t High, char16_t... Excluded>
qsizetype CopyPlain(const QChar* units, char* out)
{
    static_assert(Low <= High && High < 0x80);
#if defined(__SSE2__)
    // Units from 0x8000 on read as negative and so fall below `Low`.
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    __m128i other = _mm_or_si128(_mm_cmplt_epi16(block, _mm_set1_epi16(short(Low))),
                                 _mm_cmpgt_epi16(block, _mm_set1_epi16(short(High))));
    ((other = _mm_or_si128(other, _mm_cmpeq_epi16(block, _mm_set1_epi16(short(Excluded))))), ...);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(block, block));
    const unsigned mask = unsigned(_mm_movemask_epi8(other));
    return mask == 0 ? kUnits : qsizetype(__builtin_ctz(mask) / 2);
#else
    qsizetype count = 0;
    for (; count < kUnits; ++count) {
        const char16_t unit = units[count].unicode();
        if (char16_t(unit - Low) > char16_t(High - Low) || ((unit == Excluded) || ...))
            break;
        out[count] = char(unit);
    }
    return count;
#endif
}

}  // namespace ScriptStorage::UnitBlocks
