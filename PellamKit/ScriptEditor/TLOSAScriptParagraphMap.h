#pragma once
// TLOSAScriptParagraphMap: the per-line index of one script text. Where each paragraph
// (line) starts, what the language's parser stored for it, its coverage hits and how many
// active calls are inside it, the sorted set of lines with hits and the sorted list of
// breakpoints. The script model owns one and keeps it in step with every character edit.
//
// A paragraph ends after CR, LF, the pair CR LF (one break) or U+2029; the last one ends at
// the end of the text, so an empty text has one paragraph. Offsets are UTF-16 units.

#include "languages/LineInfo.h"

#include "CarbonCore/MacTypes.h"

#include <QStringView>

#include <utility>
#include <vector>

class TLOSAScriptParagraphMap {
public:
    struct ParagraphData {
        LineInfo lineInfo;
        SInt32 hits = 0;     // coverage hit count
        SInt32 called = 0;   // active calls inside the paragraph; may go below 0
    };
    struct ParagraphRec {
        SInt32 start = 0;
        ParagraphData data;
    };
    struct BPData {
        SInt32 paragraph = 0;
        bool temporary = false;
        SInt32 serial = 0;  // from a process-wide counter; handed to the model's hooks
    };
    struct BPDataLess {
        bool operator()(const BPData& a, const BPData& b) const { return a.paragraph < b.paragraph; }
    };
    using HitSet = std::vector<SInt32>;
    using BreakpointList = std::vector<BPData>;

    TLOSAScriptParagraphMap();
    virtual ~TLOSAScriptParagraphMap();

    // The characters start … end of `text` (the new text) were just inserted; the records
    // still hold the starts they had before the edit.
    virtual void InsertText(SInt32 start, SInt32 end, QStringView text);
    // The characters start … end (old offsets) were deleted.
    virtual void DeleteText(SInt32 start, SInt32 end);
    // Replaces the records from the paragraph holding `start` up to the one holding `end`
    // with one empty record after each line break of text[start, end), then shifts the later
    // starts by `delta`.
    virtual void RebuildRange(SInt32 start, SInt32 end, SInt32 delta, QStringView text);
    // After edits that kept every line break where it was (only text within lines changed):
    // the lines' starts from the text, their data kept. False, and nothing changed, when the
    // text has another number of lines.
    bool ResetStarts(QStringView text);
    // After such edits given as (offset, change in length) in text order, offsets of the text
    // before them: each line's start moves by the changes of the edits before it.
    void ShiftStarts(const std::vector<std::pair<SInt32, SInt32>>& changes);

    // 0 for offsets of 0 or less; the last paragraph for offsets at or past its start.
    virtual SInt32 OffsetToParagraph(SInt32 offset) const;
    // A negative paragraph counts as 0; one past the last gives the last.
    virtual SInt32 ParagraphToOffset(SInt32 paragraph) const;
    virtual void GetParagraphRange(SInt32 paragraph, SInt32 textLength, SInt32& start, SInt32& end) const;
    virtual SInt32 GetNumParagraphs() const;
    // Valid until the next edit.
    virtual ParagraphData* GetParagraphData(SInt32 paragraph);
    virtual const HitSet& GetHits() const;
    virtual const BreakpointList& GetBreakpoints() const;

    // --- What the model changes directly ------------------------------------------------------
    HitSet& Hits() { return mHits; }
    BreakpointList& Breakpoints() { return mBreakpoints; }
    // The breakpoint on the paragraph, or null.
    BPData* FindBreakpoint(SInt32 paragraph);
    // A new record (the next serial) in order; null when the paragraph has one already.
    BPData* AddBreakpoint(SInt32 paragraph, bool temporary);
    void RemoveBreakpoint(SInt32 paragraph);
    // Inserts into the hit set; an entry already there changes nothing.
    void AddHit(SInt32 paragraph);
    // Forgets every record but one empty paragraph (hits and breakpoints too).
    void Reset();

    // The next serial number of the process-wide breakpoint counter.
    static SInt32 NextSerial();

private:
    SInt32 Clamp(SInt32 paragraph) const;

    std::vector<ParagraphRec> mRecords;
    HitSet mHits;
    BreakpointList mBreakpoints;
};

// Whether the character ends a paragraph (CR LF is one break: the caller pairs them).
inline bool IsParagraphBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == char16_t(0x2029);
}
