#include "services/StyledTextStream.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr long kTextGrowth = 2048;
constexpr long kStylesGrowth = 512;

[[noreturn]] void ThrowMemoryError()
{
    const OSErr error = MemError();
    throw long(error != noErr ? long(error) : long(memFullErr));
}

void Resize(Handle handle, long size)
{
    SetHandleSize(handle, size);
    if (MemError() != noErr || GetHandleSize(handle) != size)
        ThrowMemoryError();
}

std::string_view PascalView(ConstStr255Param text)
{
    return {reinterpret_cast<const char*>(text + 1), text[0]};
}

}  // namespace

StyledTextStream::StyledTextStream()
{
    Init();
}

StyledTextStream::StyledTextStream(Handle text, Handle styles, bool owns)
    : mOwns(owns), mText(text), mStyles(styles)
{
    mTextCapacity = mTextLength = text ? GetHandleSize(text) : 0;
    // An empty style handle is a table not begun yet: the first Append gives it its header.
    if (styles && GetHandleSize(styles) > 0) {
        if (StyleRecords::Validate(styles, mTextLength) != noErr) {
            DisposeHandles();
            throw long(paramErr);
        }
        mStylesCapacity = mStylesLength = GetHandleSize(styles);
    }
    ClearCache();
}

StyledTextStream::~StyledTextStream()
{
    DisposeHandles();
}

void StyledTextStream::Init()
{
    mOwns = true;
    mText = NewHandle(kTextGrowth);
    mStyles = mText ? NewHandle(kStylesGrowth) : nullptr;
    if (!mText || !mStyles) {
        const OSErr error = MemError();
        DisposeHandles();
        throw long(error != noErr ? long(error) : long(memFullErr));
    }
    mTextCapacity = kTextGrowth;
    mTextLength = 0;
    mStylesCapacity = kStylesGrowth;
    mStylesLength = StyleRecords::kHeaderSize;
    StyleRecords::SetStoredCount(mStyles, 0);
    ClearCache();
}

void StyledTextStream::ClearCache()
{
    for (CacheEntry& entry : mCache)
        entry = CacheEntry{ScrpSTElement{}, -1};
}

long StyledTextStream::GetTextSize() const
{
    return mTextLength;
}

long StyledTextStream::GetStylesSize() const
{
    return mStylesLength;
}

Handle StyledTextStream::GetTextHandle()
{
    if (mText && mTextCapacity != mTextLength) {
        SetHandleSize(mText, mTextLength);  // trimming never fails in a way that matters
        mTextCapacity = mTextLength;
    }
    return mText;
}

Handle StyledTextStream::GetStylesHandle()
{
    if (mStyles && mStylesCapacity != mStylesLength) {
        SetHandleSize(mStyles, mStylesLength);
        mStylesCapacity = mStylesLength;
    }
    return mStyles;
}

void StyledTextStream::GrowText(long n)
{
    if (!mText) {
        mText = NewHandle(0);
        if (!mText)
            ThrowMemoryError();
        mTextCapacity = 0;
    }
    if (mTextLength + n <= mTextCapacity)
        return;
    const long growth = std::max(kTextGrowth, n);
    Resize(mText, mTextCapacity + growth);
    mTextCapacity += growth;
}

long StyledTextStream::RunCount() const
{
    return mStyles ? (mStylesLength - StyleRecords::kHeaderSize) / StyleRecords::kRecordSize : 0;
}

void StyledTextStream::EnsureStyleRoom()
{
    if (mStylesLength + StyleRecords::kRecordSize <= mStylesCapacity)
        return;
    Resize(mStyles, mStylesCapacity + kStylesGrowth);
    mStylesCapacity += kStylesGrowth;
}

void StyledTextStream::BeginStyles()
{
    // An empty style handle gets its run count before the first record goes in.
    if (mStylesCapacity != 0)
        return;
    Resize(mStyles, kStylesGrowth);
    mStylesCapacity = kStylesGrowth;
    mStylesLength = StyleRecords::kHeaderSize;
    StyleRecords::SetStoredCount(mStyles, 0);
}

void StyledTextStream::InsertRecord(long index, const ScrpSTElement& record)
{
    EnsureStyleRoom();
    const long count = RunCount();
    char* at = *mStyles + StyleRecords::kHeaderSize + index * StyleRecords::kRecordSize;
    std::memmove(at + StyleRecords::kRecordSize, at, size_t((count - index) * StyleRecords::kRecordSize));
    mStylesLength += StyleRecords::kRecordSize;
    StyleRecords::Write(mStyles, index, record);
    StyleRecords::SetStoredCount(mStyles, SInt16(count + 1));
}

void StyledTextStream::ShiftStarts(long fromRun, long delta)
{
    for (long i = fromRun; i < RunCount(); ++i)
        StyleRecords::SetStart(mStyles, i, SInt32(StyleRecords::StartOf(mStyles, i) + delta));
}

ScrpSTElement StyledTextStream::MakeRecord(SInt32 start, const TextStyle& style, bool useCache)
{
    ScrpSTElement record{start, 0, 0, style.tsFont, style.tsFace, 0, style.tsSize, style.tsColor};
    if (useCache) {
        for (const CacheEntry& entry : mCache) {
            if (entry.mark != -1 && SameTextStyle(entry.record, style)) {
                record.scrpHeight = entry.record.scrpHeight;
                record.scrpAscent = entry.record.scrpAscent;
                return record;
            }
        }
    }
    const FontInfo info = FetchFontInfo(style.tsFont, style.tsSize, style.tsFace);
    record.scrpAscent = info.ascent;
    record.scrpHeight = SInt16(info.ascent + info.descent + info.leading);
    if (useCache) {
        auto slot = std::find_if(mCache.begin(), mCache.end(), [](const CacheEntry& e) { return e.mark == -1; });
        if (slot == mCache.end())
            slot = mCache.begin();
        *slot = CacheEntry{record, 1};
    }
    return record;
}

void StyledTextStream::Append(std::string_view text, const TextStyle& style)
{
    const long oldLength = mTextLength;
    GrowText(long(text.size()));
    std::memcpy(*mText + mTextLength, text.data(), text.size());
    mTextLength += long(text.size());

    if (!mStyles) {
        mStyles = NewHandle(0);
        if (!mStyles)
            ThrowMemoryError();
        mStylesCapacity = 0;
    }
    BeginStyles();
    const long count = RunCount();
    if (count != 0 && SameTextStyle(StyleRecords::Read(mStyles, count - 1), style))
        return;
    InsertRecord(count, MakeRecord(count == 0 ? 0 : SInt32(oldLength), style, true));
}

void StyledTextStream::Append(ConstStr255Param text, const TextStyle& style)
{
    Append(PascalView(text), style);
}

void StyledTextStream::InsertBytes(std::string_view text, long offset)
{
    const long n = long(text.size());
    GrowText(n);
    std::memmove(*mText + offset + n, *mText + offset, size_t(mTextLength - offset));
    std::memcpy(*mText + offset, text.data(), text.size());
    mTextLength += n;
}

void StyledTextStream::Insert(std::string_view text, long offset)
{
    offset = std::clamp<long>(offset, 0, mTextLength);
    InsertBytes(text, offset);
    if (!mStyles || RunCount() == 0)
        return;
    const long run = FindStyleRun(0, offset, mStyles);
    if (run >= 0)
        ShiftStarts(run + 1, long(text.size()));
}

void StyledTextStream::Insert(std::string_view text, const TextStyle& style, long offset)
{
    offset = std::clamp<long>(offset, 0, mTextLength);
    const long oldLength = mTextLength;
    const long n = long(text.size());
    InsertBytes(text, offset);
    if (!mStyles || n == 0)
        return;
    BeginStyles();
    const long count = RunCount();
    if (count == 0) {
        // The first run covers the text from its beginning.
        InsertRecord(0, MakeRecord(0, style, false));
        return;
    }
    long run = FindStyleRun(0, offset, mStyles);
    if (run < 0)
        run = 0;
    const ScrpSTElement current = StyleRecords::Read(mStyles, run);
    if (SameTextStyle(current, style)) {
        ShiftStarts(run + 1, n);
        return;
    }
    const long runEnd = run + 1 < count ? StyleRecords::StartOf(mStyles, run + 1) : oldLength;
    if (offset == current.scrpStartChar) {
        // At the start of the run: the new run goes in front of it.
        ShiftStarts(run, n);
        InsertRecord(run, MakeRecord(SInt32(offset), style, false));
    } else if (offset >= runEnd) {
        // At the end of the text: the new run follows the last one.
        InsertRecord(run + 1, MakeRecord(SInt32(offset), style, false));
    } else {
        // Strictly inside the run: split it around the new bytes.
        ShiftStarts(run + 1, n);
        ScrpSTElement rest = current;
        rest.scrpStartChar = SInt32(offset + n);
        InsertRecord(run + 1, rest);
        InsertRecord(run + 1, MakeRecord(SInt32(offset), style, false));
    }
}

void StyledTextStream::Insert(ConstStr255Param text, const TextStyle& style, long offset)
{
    Insert(PascalView(text), style, offset);
}

void StyledTextStream::Insert(ConstStr255Param text, long offset)
{
    Insert(PascalView(text), offset);
}

void StyledTextStream::Compact()
{
    GetTextHandle();
    GetStylesHandle();
}

void StyledTextStream::Reset()
{
    DisposeHandles();
    Init();
}

void StyledTextStream::DisposeHandles()
{
    if (mOwns) {
        if (mText)
            DisposeHandle(mText);
        if (mStyles)
            DisposeHandle(mStyles);
    }
    mText = nullptr;
    mStyles = nullptr;
    mTextCapacity = mTextLength = 0;
    mStylesCapacity = mStylesLength = 0;
}
