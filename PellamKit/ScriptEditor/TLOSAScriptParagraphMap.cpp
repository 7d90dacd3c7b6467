/*
 * Maps text offsets to paragraph numbers and back, using a vector of records sorted by start
 * offset. At least one record exists at all times, and the first one's start is never shifted. The
 * text is not stored: callers report each edit, and the text they pass is scanned for line breaks
 * to create or check records. Inserting and deleting also renumber the sorted list of hits, so
 * that these stay with their paragraphs. Breakpoints live in a second sorted list, searched by
 * paragraph.
 */
#include "ScriptEditor/TLOSAScriptParagraphMap.h"
#include "languages/UTF16Scan.h"

#include <algorithm>
#include <atomic>

namespace {

// The offsets just after each line break of text[start, end); CR LF inside the range is one.
std::vector<SInt32> BreakEnds(QStringView text, SInt32 start, SInt32 end)
{
    std::vector<SInt32> ends;
    end = std::min<SInt32>(end, SInt32(text.size()));
    const char16_t* units = text.utf16();
    for (SInt32 i = std::max<SInt32>(start, 0); i < end; ++i) {
        // Nearly every character is above the carriage return and is not U+2029: whole
        // stretches of them are passed over at once (a whole script is scanned when it is set).
        i = SInt32(UTF16Scan::FindLineBreakCandidate(units, i, end));
        if (i >= end)
            break;
        const char16_t c = units[i];
        // Stepping onto the LF makes the pair one break: "a\r\nb" yields the single end 3. A CR
        // whose LF lies outside the range is judged on its own.
        if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n')
            ++i;
        else if (!IsParagraphBreak(c))
            continue;
        ends.push_back(i + 1);
    }
    return ends;
}

}  // namespace

TLOSAScriptParagraphMap::TLOSAScriptParagraphMap() { Reset(); }

TLOSAScriptParagraphMap::~TLOSAScriptParagraphMap() = default;

// The counter is shared by all maps and is atomic, so concurrent callers get different numbers.
// AddBreakpoint takes a number even when it then adds nothing, so gaps are normal.
SInt32 TLOSAScriptParagraphMap::NextSerial()
{
    static std::atomic<SInt32> counter{0};
    return counter++;
}

void TLOSAScriptParagraphMap::Reset()
{
    // Empty text still counts as one paragraph, and Clamp needs that record for a valid upper
    // bound.
    mRecords.assign(1, ParagraphRec{});
    mHits.clear();
    mBreakpoints.clear();
}

SInt32 TLOSAScriptParagraphMap::Clamp(SInt32 paragraph) const
{
    return std::clamp<SInt32>(paragraph, 0, SInt32(mRecords.size()) - 1);
}

// The text is the one after the insertion, while the records still describe the one before it.
// With starts 0, 10, 20, inserting five characters at 12 with a break after the third moves 20 to
// 25 and adds 15, giving 0, 10, 15, 25.
void TLOSAScriptParagraphMap::InsertText(SInt32 start, SInt32 end, QStringView text)
{
    if (end <= start)
        return;
    const SInt32 p = OffsetToParagraph(start);
    const std::vector<SInt32> ends = BreakEnds(text, start, end);
    const SInt32 k = SInt32(ends.size());
    const bool atStart = start <= mRecords[std::size_t(p)].start;
    const SInt32 delta = end - start;

    for (std::size_t i = std::size_t(p) + 1; i < mRecords.size(); ++i)
        mRecords[i].start += delta;
    if (k > 0) {
        std::vector<ParagraphRec> added(ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i)
            added[i].start = ends[i];
        mRecords.insert(mRecords.begin() + p + 1, added.begin(), added.end());
        // Text inserted at a line's start pushes that line, with its data, below the new ones.
        if (atStart)
            std::swap(mRecords[std::size_t(p)].data, mRecords[std::size_t(p + k)].data);
        // Hits below the insertion move down by the number of new paragraphs. A hit on the
        // paragraph itself moves only if the text went in at its very start, matching the data
        // swap above.
        for (SInt32& hit : mHits)
            if (hit > p || (atStart && hit == p))
                hit += k;
    }
}

// Both offsets refer to the text before the deletion. With starts 0, 10, 20, 30, deleting 12 to 25
// joins paragraphs 1 and 2 and moves 30 to 17, giving 0, 10, 17.
void TLOSAScriptParagraphMap::DeleteText(SInt32 start, SInt32 end)
{
    if (end <= start)
        return;
    const SInt32 p1 = OffsetToParagraph(start);
    const SInt32 p2 = OffsetToParagraph(end);
    const SInt32 n = p2 - p1;
    if (n > 0) {
        // The joined paragraph takes its hit state from the last one touched, p2, and the rest of
        // its data from p1. Hits from p1 up to but not including p2 disappear; one on p2 is
        // renumbered to p1 by the final loop.
        std::erase_if(mHits, [&](SInt32 hit) { return hit >= p1 && hit < p2; });
        mRecords[std::size_t(p1)].data.hits = mRecords[std::size_t(p2)].data.hits;
        mRecords.erase(mRecords.begin() + p1 + 1, mRecords.begin() + p2 + 1);
    }
    for (std::size_t i = std::size_t(p1) + 1; i < mRecords.size(); ++i)
        mRecords[i].start -= end - start;
    if (n > 0)
        for (SInt32& hit : mHits)
            if (hit >= p1)
                hit -= n;
}

void TLOSAScriptParagraphMap::RebuildRange(SInt32 start, SInt32 end, SInt32 delta, QStringView text)
{
    const SInt32 p1 = OffsetToParagraph(start);
    const SInt32 p2 = std::max(OffsetToParagraph(end), p1);
    if (p2 > p1)
        mRecords.erase(mRecords.begin() + p1 + 1, mRecords.begin() + p2);
    const std::vector<SInt32> ends = BreakEnds(text, start, end);
    std::vector<ParagraphRec> added(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i)
        added[i].start = ends[i];
    mRecords.insert(mRecords.begin() + p1 + 1, added.begin(), added.end());
    for (std::size_t i = std::size_t(p1) + 1 + added.size(); i < mRecords.size(); ++i)
        mRecords[i].start += delta;
}

// Replaces only the starts, so paragraph data and hits survive. If the number of paragraphs
// differs, it returns false before changing anything.
bool TLOSAScriptParagraphMap::ResetStarts(QStringView text)
{
    const std::vector<SInt32> ends = BreakEnds(text, 0, SInt32(text.size()));
    if (ends.size() + 1 != mRecords.size())
        return false;
    for (std::size_t i = 0; i < ends.size(); ++i)
        mRecords[i + 1].start = ends[i];
    return true;
}

// The changes must be sorted by offset, given in old coordinates, each with its change in length.
// One pass suffices because the shift accumulates. A change exactly at a paragraph's start does
// not move that paragraph: starts 0, 10, 20 with changes (4, +2) and (10, -1) become 0, 12, 21.
void TLOSAScriptParagraphMap::ShiftStarts(const std::vector<std::pair<SInt32, SInt32>>& changes)
{
    std::size_t next = 0;
    SInt32 shift = 0;
    for (std::size_t i = 1; i < mRecords.size(); ++i) {
        const SInt32 start = mRecords[i].start;
        for (; next < changes.size() && changes[next].first < start; ++next)
            shift += changes[next].second;
        mRecords[i].start = start + shift;
    }
}

SInt32 TLOSAScriptParagraphMap::OffsetToParagraph(SInt32 offset) const
{
    if (offset <= 0)
        return 0;
    // Finds the first record that starts after the offset; the one before it holds the offset.
    // With starts 0, 10, 20, offset 10 gives paragraph 1 and offset 99 the last one, 2.
    const auto after = std::upper_bound(mRecords.begin(), mRecords.end(), offset,
                                        [](SInt32 value, const ParagraphRec& rec) { return value < rec.start; });
    return SInt32(after - mRecords.begin()) - 1;
}

SInt32 TLOSAScriptParagraphMap::ParagraphToOffset(SInt32 paragraph) const
{
    return mRecords[std::size_t(Clamp(paragraph))].start;
}

void TLOSAScriptParagraphMap::GetParagraphRange(SInt32 paragraph, SInt32 textLength, SInt32& start, SInt32& end) const
{
    const std::size_t p = std::size_t(Clamp(paragraph));
    start = mRecords[p].start;
    // The range includes the paragraph's line break, since the next start lies just after it. The
    // last paragraph runs to textLength, but never ends before its own start.
    end = p + 1 < mRecords.size() ? mRecords[p + 1].start : std::max(textLength, start);
}

SInt32 TLOSAScriptParagraphMap::GetNumParagraphs() const { return SInt32(mRecords.size()); }

// Never null: an out-of-range number gives the nearest paragraph's data. The pointer goes into the
// vector, so it must not be kept across calls that insert or erase records.
TLOSAScriptParagraphMap::ParagraphData* TLOSAScriptParagraphMap::GetParagraphData(SInt32 paragraph)
{
    return &mRecords[std::size_t(Clamp(paragraph))].data;
}

const TLOSAScriptParagraphMap::HitSet& TLOSAScriptParagraphMap::GetHits() const { return mHits; }

const TLOSAScriptParagraphMap::BreakpointList& TLOSAScriptParagraphMap::GetBreakpoints() const { return mBreakpoints; }

TLOSAScriptParagraphMap::BPData* TLOSAScriptParagraphMap::FindBreakpoint(SInt32 paragraph)
{
    const BPData key{paragraph, false, 0};
    auto at = std::lower_bound(mBreakpoints.begin(), mBreakpoints.end(), key, BPDataLess());
    return (at != mBreakpoints.end() && at->paragraph == paragraph) ? &*at : nullptr;
}

// Returns null if the paragraph already has a breakpoint, which then keeps its old temporary flag
// and serial. Inserting at the found position preserves the order that FindBreakpoint's binary
// search needs. The returned pointer holds only until the list next changes.
TLOSAScriptParagraphMap::BPData* TLOSAScriptParagraphMap::AddBreakpoint(SInt32 paragraph, bool temporary)
{
    const BPData key{paragraph, temporary, NextSerial()};
    auto at = std::lower_bound(mBreakpoints.begin(), mBreakpoints.end(), key, BPDataLess());
    if (at != mBreakpoints.end() && at->paragraph == paragraph)
        return nullptr;
    return &*mBreakpoints.insert(at, key);
}

void TLOSAScriptParagraphMap::RemoveBreakpoint(SInt32 paragraph)
{
    std::erase_if(mBreakpoints, [&](const BPData& bp) { return bp.paragraph == paragraph; });
}

void TLOSAScriptParagraphMap::AddHit(SInt32 paragraph)
{
    // Keeps the list sorted and free of duplicates; adding a paragraph twice has no further
    // effect.
    auto at = std::lower_bound(mHits.begin(), mHits.end(), paragraph);
    if (at == mHits.end() || *at != paragraph)
        mHits.insert(at, paragraph);
}
