#include "services/StyledTextRecords.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <algorithm>
#include <cstring>

bool SameTextStyle(const TextStyle& a, const TextStyle& b)
{
    return a.tsFont == b.tsFont && a.tsFace == b.tsFace && a.tsSize == b.tsSize
        && a.tsColor.red == b.tsColor.red && a.tsColor.green == b.tsColor.green
        && a.tsColor.blue == b.tsColor.blue;
}

bool SameTextStyle(const ScrpSTElement& run, const TextStyle& style)
{
    return run.scrpFont == style.tsFont && run.scrpFace == style.tsFace
        && run.scrpSize == style.tsSize && run.scrpColor.red == style.tsColor.red
        && run.scrpColor.green == style.tsColor.green && run.scrpColor.blue == style.tsColor.blue;
}

namespace StyleRecords {

SInt16 StoredCount(Handle styles)
{
    if (!styles || GetHandleSize(styles) < kHeaderSize)
        return 0;
    SInt16 count;
    std::memcpy(&count, *styles, sizeof count);
    return count;
}

void SetStoredCount(Handle styles, SInt16 count)
{
    std::memcpy(*styles, &count, sizeof count);
}

long UsableCount(Handle styles)
{
    if (!styles)
        return 0;
    const long fits = (GetHandleSize(styles) - kHeaderSize) / kRecordSize;
    if (fits <= 0)
        return 0;
    // A table of more than 32766 runs cannot state its count in 16 bits: its size decides.
    if (fits > kLargestStatedCount)
        return fits;
    return std::clamp<long>(StoredCount(styles), 0, fits);
}

ScrpSTElement Read(Handle styles, long index)
{
    ScrpSTElement record;
    std::memcpy(&record, *styles + kHeaderSize + index * kRecordSize, sizeof record);
    return record;
}

void Write(Handle styles, long index, const ScrpSTElement& record)
{
    std::memcpy(*styles + kHeaderSize + index * kRecordSize, &record, sizeof record);
}

SInt32 StartOf(Handle styles, long index)
{
    SInt32 start;
    std::memcpy(&start, *styles + kHeaderSize + index * kRecordSize, sizeof start);
    return start;
}

void SetStart(Handle styles, long index, SInt32 start)
{
    std::memcpy(*styles + kHeaderSize + index * kRecordSize, &start, sizeof start);
}

OSErr Validate(Handle styles, long textSize)
{
    const long size = styles ? GetHandleSize(styles) : 0;
    if (size < kHeaderSize || (size - kHeaderSize) % kRecordSize != 0)
        return paramErr;
    const long count = (size - kHeaderSize) / kRecordSize;
    if (count <= kLargestStatedCount && count != StoredCount(styles))
        return paramErr;
    SInt32 previous = 0;
    for (long i = 0; i < count; ++i) {
        const SInt32 start = StartOf(styles, i);
        if ((i == 0 && start != 0) || start < previous || start > textSize)
            return paramErr;
        previous = start;
    }
    return noErr;
}

}  // namespace StyleRecords

long FindStyleRun(long first, long offset, Handle styles)
{
    const long count = StyleRecords::UsableCount(styles);
    if (count == 0 || first < 0 || first >= count)
        return -1;
    long lo = first;
    long hi = count;
    for (;;) {
        const long mid = (lo + hi) / 2;
        if (StyleRecords::StartOf(styles, mid) > offset) {
            if (hi == mid)
                return -1;
            hi = mid;
        } else {
            if (mid + 1 == count || offset < StyleRecords::StartOf(styles, mid + 1))
                return mid;
            if (lo == mid)
                return -1;
            lo = mid;
        }
    }
}

void DeleteStyledText(Handle text, Handle styles, long start, long end)
{
    if (!text)
        return;
    const long size = GetHandleSize(text);
    start = std::clamp<long>(start, 0, size);
    end = std::clamp<long>(end, start, size);
    const long n = end - start;
    if (n == 0)
        return;

    const long count = StyleRecords::UsableCount(styles);
    const long r1 = FindStyleRun(0, start, styles);
    const long r2 = r1 < 0 ? -1 : FindStyleRun(r1, end, styles);
    long first = 0;
    long removed = 0;
    if (r1 >= 0 && r2 >= 0) {
        first = StyleRecords::StartOf(styles, r1) == start ? r1 : r1 + 1;
        removed = r2 - first;
        if (r2 > r1)
            StyleRecords::SetStart(styles, r2, SInt32(start));
        for (long i = r2 + 1; i < count; ++i)
            StyleRecords::SetStart(styles, i, SInt32(StyleRecords::StartOf(styles, i) - n));
    }

    std::memmove(*text + start, *text + end, size_t(size - end));
    SetHandleSize(text, size - n);

    if (removed > 0) {
        const long styleSize = GetHandleSize(styles);
        char* firstRecord = *styles + StyleRecords::kHeaderSize + first * StyleRecords::kRecordSize;
        const long tail = styleSize - (StyleRecords::kHeaderSize + (first + removed) * StyleRecords::kRecordSize);
        std::memmove(firstRecord, firstRecord + removed * StyleRecords::kRecordSize, size_t(tail));
        SetHandleSize(styles, styleSize - removed * StyleRecords::kRecordSize);
        StyleRecords::SetStoredCount(styles, SInt16(StyleRecords::StoredCount(styles) - removed));
    }
}
