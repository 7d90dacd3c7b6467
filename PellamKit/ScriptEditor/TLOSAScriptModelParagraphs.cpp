// The script model's paragraph, line-information, breakpoint, hit, call-count and statement
// operations over its paragraph map.

#include "ScriptEditor/TLOSAScriptModel.h"

#include "languages/AppleScriptCharacters.h"
#include "languages/COSALanguage.h"

namespace {

// Gives the script model its view of the source by line, answering from the paragraph map held in
// mParagraphs. The operations call flushPendingEdit, directly or through one another, before they
// touch the map, so a waiting edit is applied before line numbers and offsets are used. Changes to
// line info, breakpoints, hits and call counts are stored in the map and then announced, for one
// line through postParaInfo or for the whole script through one post. The statement functions at
// the end join lines into statements, using the continuation character, token styles and the
// language's string state.
bool IsBlankChar(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

SInt32 TLOSAScriptModel::paragraphCount() const
{
    flushPendingEdit();
    return mParagraphs->GetNumParagraphs();
}

SInt32 TLOSAScriptModel::offsetToParagraph(SInt32 offset) const
{
    flushPendingEdit();
    return mParagraphs->OffsetToParagraph(offset);
}

SInt32 TLOSAScriptModel::paragraphToOffset(SInt32 paragraph) const
{
    flushPendingEdit();
    return mParagraphs->ParagraphToOffset(paragraph);
}

// The map answers with start and end offsets, turned here into location and length. The range
// takes in the line's own break, so location + length is where the next line starts; the statement
// functions below build on that.
NSRange TLOSAScriptModel::paragraphRange(SInt32 paragraph) const
{
    flushPendingEdit();
    SInt32 start = 0, end = 0;
    mParagraphs->GetParagraphRange(paragraph, SInt32(mSource.size()), start, end);
    return NSRange{start, end - start};
}

const TLOSAScriptParagraphMap::ParagraphData* TLOSAScriptModel::paragraphData(SInt32 paragraph) const
{
    flushPendingEdit();
    return mParagraphs->GetParagraphData(paragraph);
}

// Null stands for a paragraph at or past the count, which paragraphCanBeBP relies on. Otherwise
// the pointer leads into the map's own data and is not a copy.
const LineInfo* TLOSAScriptModel::paragraphLineInfo(SInt32 paragraph) const
{
    flushPendingEdit();
    if (paragraph >= mParagraphs->GetNumParagraphs())
        return nullptr;
    return &mParagraphs->GetParagraphData(paragraph)->lineInfo;
}

void TLOSAScriptModel::setParagraphLineInfo(const LineInfo& info, SInt32 paragraph)
{
    flushPendingEdit();
    if (paragraph < 0 || paragraph >= mParagraphs->GetNumParagraphs())
        return;
    LineInfo& stored = mParagraphs->GetParagraphData(paragraph)->lineInfo;
    // Must be worked out before the new info overwrites the old. Only the kind and the high byte
    // of the flags count as visible: going from 0x0101 to 0x0102 is stored silently, while 0x0101
    // to 0x0201 is announced.
    const bool visible = stored.kind != info.kind || (stored.flags & 0xFF00) != (info.flags & 0xFF00);
    stored = info;
    // During a batch only the fact that something changed is noted, not which paragraph.
    if (visible && mBatchingParaInfo)
        mParaInfoBatched = true;
    else if (visible)
        postParaInfo(paragraph);
}

void TLOSAScriptModel::resetLineInfo()
{
    flushPendingEdit();
    for (SInt32 p = 0; p < mParagraphs->GetNumParagraphs(); ++p) {
        auto* data = mParagraphs->GetParagraphData(p);
        data->lineInfo = LineInfo{};
        data->lineInfo.kind = kLineKindLastBlank;
        data->hits = 0;
        data->called = 0;
    }
    // The hit set has to be emptied along with the counters zeroed above, since it lists the lines
    // whose count is not 0. Breakpoints are left alone.
    mParagraphs->Hits().clear();
    post(TLOSAScriptModelAllParaInfoDidChange);
}

// --- Breakpoints ----------------------------------------------------------------------------------------

bool TLOSAScriptModel::paragraphCanBeBP(SInt32 paragraph) const
{
    const LineInfo* info = paragraphLineInfo(paragraph);
    return info && info->kind == kLineKindStatement;
}

SInt32 TLOSAScriptModel::paragraphBP(SInt32 paragraph) const
{
    flushPendingEdit();
    const auto* bp = mParagraphs->FindBreakpoint(paragraph);
    return bp ? (bp->temporary ? kParagraphTempBP : kParagraphBP) : kParagraphNoBP;
}

// kParagraphBP and kParagraphTempBP set a breakpoint or change its type; any other state clears
// the one that is there, and does nothing if there is none.
void TLOSAScriptModel::setParagraphBP(SInt32 paragraph, SInt32 state)
{
    flushPendingEdit();
    if (state == kParagraphBP || state == kParagraphTempBP) {
        const bool temporary = state == kParagraphTempBP;
        if (auto* bp = mParagraphs->FindBreakpoint(paragraph)) {
            if (bp->temporary != temporary) {
                bp->temporary = temporary;
                _breakpointDidChange(bp->serial);
                postParaInfo(paragraph);
            }
        } else {
            auto* added = mParagraphs->AddBreakpoint(paragraph, temporary);
            _breakpointAdded(added->serial);
            postParaInfo(paragraph);
        }
        // Reached even when the breakpoint already had the requested type, so the delegate hears
        // of each request to set, while the notifications above go out only on a change.
        if (mDelegate)
            mDelegate->scriptModelDidSetBreakpoint(this, paragraph);
        return;
    }
    const auto* bp = mParagraphs->FindBreakpoint(paragraph);
    if (!bp)
        return;
    if (mDelegate)
        mDelegate->scriptModelWillClearBreakpoint(this, paragraph);
    // Looked up again because the delegate call may have changed the breakpoint list, leaving the
    // earlier pointer stale or the breakpoint already gone. The serial is read before the removal,
    // while the entry still exists.
    if ((bp = mParagraphs->FindBreakpoint(paragraph))) {
        _breakpointRemoved(bp->serial);
        mParagraphs->RemoveBreakpoint(paragraph);
        postParaInfo(paragraph);
    }
}

const TLOSAScriptParagraphMap::BreakpointList& TLOSAScriptModel::breakpointSet() const
{
    flushPendingEdit();
    return mParagraphs->GetBreakpoints();
}

bool TLOSAScriptModel::hasSetBreakpoints() const { return !breakpointSet().empty(); }

void TLOSAScriptModel::clearAllBreakpoints()
{
    // This call also flushes the pending edit, through breakpointSet. With nothing set, neither
    // the delegate nor observers are told.
    if (!hasSetBreakpoints())
        return;
    if (mDelegate)
        mDelegate->scriptModelWillClearAllBreakpoints(this);
    mParagraphs->Breakpoints().clear();
    post(TLOSAScriptModelAllParaInfoDidChange);
}

// Clears only bits 8 to 11 of each line's flags, so 0x1301 becomes 0x1001. The breakpoint list
// itself is not touched; clearAllBreakpoints empties that.
void TLOSAScriptModel::clearBreakpoints()
{
    flushPendingEdit();
    for (SInt32 p = 0; p < mParagraphs->GetNumParagraphs(); ++p)
        mParagraphs->GetParagraphData(p)->lineInfo.flags &= UInt16(~0x0F00);
    post(TLOSAScriptModelAllParaInfoDidChange);
}

QVariantList TLOSAScriptModel::saveBreakpoints() const
{
    QVariantList saved;
    for (const auto& bp : breakpointSet()) {
        // The statement's first character: the line's start moves with the indentation that
        // reformatting changes, the statement with its own text.
        const NSRange line = paragraphRange(bp.paragraph);
        SInt32 first = SInt32(line.location);
        const SInt32 end = SInt32(line.location + line.length);
        while (first < end && (mSource[first] == u' ' || mSource[first] == u'\t'))
            ++first;
        // A range of length 0 marks a position only. For a line starting at 40 with two tabs
        // before its text, it sits at 42; on a blank line the scan stops at the line's end at the
        // latest.
        const TLSmartRange range(first, 0, *this, false);
        saved.append(QVariantMap{{QStringLiteral("range"), QVariant::fromValue(range)},
                                 {QStringLiteral("paraNo"), int(bp.paragraph)},
                                 {QStringLiteral("temp"), bp.temporary ? 1 : 0}});
    }
    return saved;
}

// Replaces the current breakpoints. The line is found from the saved range, not from "paraNo", so
// a breakpoint follows its statement. Entries without a usable range, or whose line is no longer a
// statement, are dropped.
void TLOSAScriptModel::restoreBreakpoints(const QVariantList& saved)
{
    clearAllBreakpoints();
    for (const QVariant& entry : saved) {
        const QVariantMap map = entry.toMap();
        const QVariant range = map.value(QStringLiteral("range"));
        if (!range.canConvert<TLSmartRange>())
            continue;
        TLSmartRange smart = range.value<TLSmartRange>();
        const SInt32 paragraph = offsetToParagraph(smart.rangeWithScriptModel(*this, nullptr).first);
        if (paragraphCanBeBP(paragraph))
            setParagraphBP(paragraph, map.value(QStringLiteral("temp")).toInt() != 0 ? kParagraphTempBP : kParagraphBP);
    }
}

// --- Hits and calls ------------------------------------------------------------------------------------

const TLOSAScriptParagraphMap::HitSet& TLOSAScriptModel::hitsSet() const
{
    flushPendingEdit();
    return mParagraphs->GetHits();
}

void TLOSAScriptModel::incrementParagraphHits(SInt32 paragraph, SInt32 count)
{
    flushPendingEdit();
    if (paragraph < 0 || paragraph >= mParagraphs->GetNumParagraphs())
        return;
    auto* data = mParagraphs->GetParagraphData(paragraph);
    // After the addition, a total equal to count means the line stood at 0 before, so it joins the
    // hit set and is announced only then: 0 + 3 gives 3 and posts, a further 2 gives 5 and does
    // not.
    data->hits += count;
    // A count of 0 adds nothing: the hit set lists the lines whose count is not 0.
    if (count != 0 && data->hits == count) {
        mParagraphs->AddHit(paragraph);
        postParaInfo(paragraph);
    }
}

void TLOSAScriptModel::clearHits()
{
    flushPendingEdit();
    for (SInt32 p = 0; p < mParagraphs->GetNumParagraphs(); ++p)
        mParagraphs->GetParagraphData(p)->hits = 0;
    mParagraphs->Hits().clear();
    post(TLOSAScriptModelAllParaInfoDidChange);
}

void TLOSAScriptModel::incrementParagraphCalled(SInt32 paragraph)
{
    flushPendingEdit();
    if (paragraph < 0 || paragraph >= mParagraphs->GetNumParagraphs())
        return;
    // Only the step from 0 to 1 is announced; deeper calls just raise the count.
    if (++mParagraphs->GetParagraphData(paragraph)->called == 1)
        postParaInfo(paragraph);
}

void TLOSAScriptModel::decrementParagraphCalled(SInt32 paragraph)
{
    flushPendingEdit();
    if (paragraph < 0 || paragraph >= mParagraphs->GetNumParagraphs())
        return;
    // Going from 2 to 1 is silent, as the line is still in a call; going from 1 to 0 is announced.
    if (--mParagraphs->GetParagraphData(paragraph)->called <= 0)
        postParaInfo(paragraph);
}

// --- Statements ----------------------------------------------------------------------------------------

// The offset just after the last character of the paragraph that is neither its line break
// nor a trailing space or tab.
static SInt32 LastCharEnd(const QString& text, SInt32 start, SInt32 end)
{
    // Breaks go first because they stand behind any trailing blanks. For "a ¬ " plus a line break,
    // the break is dropped, then the space, and the result lies just after "¬". A blank line
    // yields start.
    while (end > start && IsParagraphBreak(text[end - 1].unicode()))
        --end;
    while (end > start && IsBlankChar(text[end - 1]))
        --end;
    return end;
}

bool TLOSAScriptModel::endsWithContinuation(SInt32 paragraph) const
{
    const NSRange range = paragraphRange(paragraph);
    const SInt32 end = LastCharEnd(mSource, SInt32(range.location), SInt32(range.location + range.length));
    // The first test keeps a blank line from reading the character before it, which belongs to the
    // previous line.
    return end > range.location && mSource[end - 1] == QChar(kContinuationChar);
}

// Starts from one line, optionally grows backward over the lines that lead into it, then always
// grows forward over the lines that continue it. A paragraph number out of range is moved to the
// nearest line.
NSRange TLOSAScriptModel::statementRangeAtParagraph(SInt32 paragraph, bool lookingBackward) const
{
    flushPendingEdit();
    const SInt32 count = mParagraphs->GetNumParagraphs();
    paragraph = std::clamp<SInt32>(paragraph, 0, count - 1);
    NSRange range = paragraphRange(paragraph);
    const long textLength = mSource.size();

    if (lookingBackward) {
        SInt32 first = paragraph;
        while (range.location > 0 && first > 0) {
            // The last character of the line before, normally its break.
            const long i = range.location - 1;
            if (mLanguage) {
                NSRange state{i, 0};
                if (mLanguage->GetSourceState(const_cast<TLOSAScriptModel*>(this), i, &state) == kSourceStateString) {
                    // Inside a string, the range widens to cover the whole string. The end is
                    // taken before the location moves: {50, 10} with a string at {30, 40} gives
                    // end 70 and so {30, 40}.
                    const long end = std::max(range.location + range.length, state.location + state.length);
                    range.location = std::min(range.location, std::max<long>(state.location, 0));
                    range.length = std::min(end, textLength) - range.location;
                }
            }
            const SInt32 previous = mParagraphs->OffsetToParagraph(SInt32(i));
            // Each pass must reach an earlier line, or the loop would not end.
            if (previous >= first)
                break;
            // The previous line continues into this one with "¬", or its line break lies
            // inside a token of style 5 that goes on here (as looking forward finds).
            bool joins = endsWithContinuation(previous);
            if (!joins)
                joins = tokenStyleAt(SInt32(i)) == kContinuingTokenStyle && i + 1 < textLength
                        && tokenStyleAt(SInt32(i + 1)) == kContinuingTokenStyle;
            if (!joins)
                break;
            first = previous;
            const long end = range.location + range.length;
            range.location = mParagraphs->ParagraphToOffset(previous);
            range.length = end - range.location;
        }
    }

    if (textLength > 0) {
        while (range.location + range.length < textLength) {
            // The range's end is already the next line's first offset, hence the - 1: for {0, 12},
            // offset 11 is still in the last line covered.
            const SInt32 last = mParagraphs->OffsetToParagraph(SInt32(range.location + range.length - 1));
            const NSRange lineRange = paragraphRange(last);
            const long lineEnd = lineRange.location + lineRange.length;
            const SInt32 charEnd = LastCharEnd(mSource, SInt32(lineRange.location), SInt32(lineEnd));
            bool continues = charEnd > lineRange.location && mSource[charEnd - 1] == QChar(kContinuationChar);
            if (!continues && tokenStyleAt(charEnd) == kContinuingTokenStyle) {
                // A token of that style runs on past the line's end: the statement goes on. Only
                // the line end's few characters are looked at, never the whole run (an
                // uncompiled script is one run from start to end).
                continues = lineEnd < textLength;
                // Checks through lineEnd itself, the next line's first character. With charEnd 10
                // and lineEnd 12, offsets 10, 11 and 12 must all have the style.
                for (long at = charEnd + 1; continues && at <= lineEnd; ++at)
                    continues = at < textLength && tokenStyleAt(SInt32(at)) == kContinuingTokenStyle;
            }
            if (!continues || last + 1 >= mParagraphs->GetNumParagraphs())
                break;
            const NSRange next = paragraphRange(last + 1);
            range.length = next.location + next.length - range.location;
        }
    }
    return range;
}

// Returns the number of the statement's first line, not an offset. Only "¬" joins lines here;
// strings and token styles, which statementRangeAtParagraph also weighs, play no part.
SInt32 TLOSAScriptModel::offsetToStatement(SInt32 offset) const
{
    flushPendingEdit();
    SInt32 paragraph = mParagraphs->OffsetToParagraph(offset);
    // Back over every line that the one before continues, line 0 included.
    while (paragraph > 0 && endsWithContinuation(paragraph - 1))
        --paragraph;
    return paragraph;
}
