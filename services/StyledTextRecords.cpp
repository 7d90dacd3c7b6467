#include "services/StyledTextRecords.h"

#include "CarbonCore/FourCharCode.h"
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

namespace {

// Field offsets inside a run record.
constexpr long kStartField = 0;
constexpr long kHeightField = 4;
constexpr long kAscentField = 6;
constexpr long kFontField = 8;
constexpr long kFaceField = 10;
constexpr long kFillerField = 11;
constexpr long kSizeField = 12;
constexpr long kRedField = 14;
constexpr long kGreenField = 16;
constexpr long kBlueField = 18;

UInt8* RecordAt(Handle styles, long index)
{
    return reinterpret_cast<UInt8*>(*styles) + kHeaderSize + index * kRecordSize;
}

SInt16 Load16(const UInt8* at) { return SInt16(CarbonCore::LoadBigEndian16(at)); }
void Store16(UInt8* at, SInt16 value) { CarbonCore::StoreBigEndian16(UInt16(value), at); }

}  // namespace

SInt16 StoredCount(Handle styles)
{
    if (!styles || GetHandleSize(styles) < kHeaderSize)
        return 0;
    return Load16(reinterpret_cast<const UInt8*>(*styles));
}

void SetStoredCount(Handle styles, SInt16 count)
{
    Store16(reinterpret_cast<UInt8*>(*styles), count);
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
    const UInt8* at = RecordAt(styles, index);
    ScrpSTElement record;
    record.scrpStartChar = SInt32(CarbonCore::LoadBigEndian32(at + kStartField));
    record.scrpHeight = Load16(at + kHeightField);
    record.scrpAscent = Load16(at + kAscentField);
    record.scrpFont = Load16(at + kFontField);
    record.scrpFace = at[kFaceField];
    record.filler = at[kFillerField];
    record.scrpSize = Load16(at + kSizeField);
    record.scrpColor.red = UInt16(Load16(at + kRedField));
    record.scrpColor.green = UInt16(Load16(at + kGreenField));
    record.scrpColor.blue = UInt16(Load16(at + kBlueField));
    return record;
}

void Write(Handle styles, long index, const ScrpSTElement& record)
{
    UInt8* at = RecordAt(styles, index);
    CarbonCore::StoreBigEndian32(UInt32(record.scrpStartChar), at + kStartField);
    Store16(at + kHeightField, record.scrpHeight);
    Store16(at + kAscentField, record.scrpAscent);
    Store16(at + kFontField, record.scrpFont);
    at[kFaceField] = record.scrpFace;
    at[kFillerField] = 0;
    Store16(at + kSizeField, record.scrpSize);
    Store16(at + kRedField, SInt16(record.scrpColor.red));
    Store16(at + kGreenField, SInt16(record.scrpColor.green));
    Store16(at + kBlueField, SInt16(record.scrpColor.blue));
}

SInt32 StartOf(Handle styles, long index)
{
    return SInt32(CarbonCore::LoadBigEndian32(RecordAt(styles, index) + kStartField));
}

void SetStart(Handle styles, long index, SInt32 start)
{
    CarbonCore::StoreBigEndian32(UInt32(start), RecordAt(styles, index) + kStartField);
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
