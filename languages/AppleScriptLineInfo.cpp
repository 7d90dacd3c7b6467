#include "languages/AppleScriptLineInfo.h"

#include "languages/AppleScriptLineScanning.h"
#include "languages/AppleScriptScanning.h"
#include "languages/UTF16Scan.h"

#include <array>
#include <limits>

namespace AppleScriptSource {

namespace {

// First words that make a line of kind 2, tested in this order.
const char* const kStructuralKeywords[] = {
    "on", "at", "to", "else", "end", "property", "prop", "script", "try", "global", "local",
    "with",
};

// How the rest of a line treats an ASCII character: most of them only end the line's
// continuation; blanks leave it; the others end the line or may open a string, a barred
// identifier or a comment.
enum : unsigned char { kPlainCharacter, kBlankCharacter, kOtherCharacter };
constexpr auto kLineCharacterKinds = [] {
    std::array<unsigned char, 0x80> kinds{};
    for (char16_t c : {u'\r', u'\n', u'"', u'|', u'#', u'-', u'('})
        kinds[c] = kOtherCharacter;
    kinds[u' '] = kinds[u'\t'] = kBlankCharacter;
    return kinds;
}();

void SkipBlanks(SourceText text, SInt32 end, SInt32* pos)
{
    while (*pos < end && IsBlank(text[*pos]))
        ++*pos;
}

// "using terms from", the words separated by blanks.
bool MatchUsingTermsFrom(SourceText text, SInt32 end, SInt32* pos)
{
    SInt32 i = *pos;
    if (!MatchKeyword(text, end, &i, "using"))
        return false;
    SkipBlanks(text, end, &i);
    if (!MatchKeyword(text, end, &i, "terms"))
        return false;
    SkipBlanks(text, end, &i);
    if (!MatchKeyword(text, end, &i, "from"))
        return false;
    *pos = i;
    return true;
}

bool MatchStructuralKeyword(SourceText text, SInt32 end, SInt32* pos)
{
    if (*pos < 0 || *pos >= end || std::size_t(*pos) >= text.size())
        return false;
    // Only the keywords that start with the line's first letter are tried: every line of a
    // script is parsed when it is shown.
    const char16_t first = FoldCase(text[*pos]);
    for (const char* keyword : kStructuralKeywords) {
        if (char16_t(static_cast<unsigned char>(keyword[0])) == first && MatchKeyword(text, end, pos, keyword))
            return true;
    }
    return (first == u'u' && MatchUsingTermsFrom(text, end, pos)) || (first == u'c' && MatchKeyword(text, end, pos, "considering"))
        || (first == u'i' && MatchKeyword(text, end, pos, "ignoring"));
}

bool IsDoubleChar(SourceText text, SInt32 end, SInt32 i, char16_t first, char16_t second)
{
    return i + 1 < end && text[i] == first && text[i + 1] == second;
}

void OpenNestedComment(LineInfo* info)
{
    if (info->commentDepth < std::numeric_limits<SInt16>::max())
        ++info->commentDepth;
}

}  // namespace

void ScanBlockCommentLine(SourceText text, SInt32 end, SInt32* pos, LineInfo* info)
{
    bool lineComment = false;
    SInt32 i = *pos;
    while (info->commentDepth >= 1 && i < end && !IsLineEnd(text[i])) {
        if (info->flags & kLineInString) {
            if (ScanStringOnLine(text, end, &i))
                info->flags &= ~kLineInString;
            continue;
        }
        if (info->flags & kLineInBarredIdentifier) {
            if (ScanBarredIdentifierOnLine(text, end, &i))
                info->flags &= ~kLineInBarredIdentifier;
            continue;
        }
        const char16_t c = text[i++];
        if (lineComment)
            continue;
        if (c == u'"') {
            if (!ScanStringOnLine(text, end, &i))
                info->flags |= kLineInString;
        } else if (c == u'|') {
            if (!ScanBarredIdentifierOnLine(text, end, &i))
                info->flags |= kLineInBarredIdentifier;
        } else if (c == u'-' && i < end && text[i] == u'-') {
            lineComment = true;
            ++i;
        } else if (c == u'*' && i < end && text[i] == u')') {
            --info->commentDepth;
            ++i;
        } else if (c == u'(' && i < end && text[i] == u'*') {
            OpenNestedComment(info);
            ++i;
        } else if (c == u'>' && i < end && text[i] == u'>') {
            info->flags |= kLineHasMarker;
            ++i;
        }
    }
    *pos = i;
}

void ScanLineRest(SourceText text, SInt32 end, SInt32* pos, LineInfo* info)
{
    // Whether the line goes on to the next one: "¬" says so, any other character but a blank,
    // a string, a barred identifier or a comment says not. Kept aside while the line is read
    // (every line of a script is read when it is shown) and stored at the end.
    bool continued = false;
    SInt32 i = *pos;
    while (i < end) {
        const char16_t c = text[i];
        if (c < 0x80) {
            // Most of a line: letters, digits, operators and blanks.
            const unsigned char kind = kLineCharacterKinds[c];
            if (kind == kPlainCharacter) {
                continued = false;
                ++i;
                continue;
            }
            if (kind == kBlankCharacter) {
                ++i;
                continue;
            }
        }
        if (IsLineEnd(c))
            break;
        ++i;
        if (c == kContinuationChar) {
            continued = true;
        } else if (c == u'"') {
            if (ScanStringOnLine(text, end, &i))
                info->flags &= ~kLineInString;
            else
                info->flags |= kLineInString;
        } else if (c == u'|') {
            if (ScanBarredIdentifierOnLine(text, end, &i))
                info->flags &= ~kLineInBarredIdentifier;
            else
                info->flags |= kLineInBarredIdentifier;
        } else if (c == u'#' || (c == u'-' && i < end && text[i] == u'-')) {
            while (i < end && !IsLineEnd(text[i])) {
                if (IsDoubleChar(text, end, i, u'>', u'>')) {
                    info->flags |= kLineHasMarker;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == u'(' && i < end && text[i] == u'*') {
            info->commentDepth = 1;
            ++i;
            ScanBlockCommentLine(text, end, &i, info);
        } else {
            continued = false;
        }
    }
    info->flags = UInt16((info->flags & ~kLineContinued) | (continued ? kLineContinued : 0));
    *pos = i;
}

void ParseLine(SourceText text, SInt32 lineStart, LineInfo* info)
{
    const SInt32 len = SInt32(text.size());
    SInt32 i = lineStart < 0 ? 0 : lineStart;
    info->kind = kLineKindLastBlank;
    info->flags &= ~kLineHasMarker;
    if (i < len && IsLineEnd(text[i]))
        info->flags &= ~kLineContinued;

    auto markNoStatement = [info] {
        if (info->kind == kLineKindLastBlank)
            info->kind = kLineKindNoStatement;
    };

    while (i < len && !IsLineEnd(text[i])) {
        if (info->commentDepth > 0) {
            markNoStatement();
            ScanBlockCommentLine(text, len, &i, info);
        } else if (info->flags & kLineInString) {
            markNoStatement();
            if (ScanStringOnLine(text, len, &i))
                info->flags &= ~kLineInString;
        } else if (info->flags & kLineContinued) {
            markNoStatement();
            ScanLineRest(text, len, &i, info);
        } else if (info->flags & kLineInBarredIdentifier) {
            markNoStatement();
            if (ScanBarredIdentifierOnLine(text, len, &i))
                info->flags &= ~kLineInBarredIdentifier;
        } else if (IsBlank(text[i])) {
            ++i;
        } else {
            // The line's first token.
            info->flags = 0;
            const char16_t c = text[i];
            if (c == u'#' || IsDoubleChar(text, len, i, u'-', u'-')) {
                markNoStatement();
                i += (c == u'#') ? 1 : 2;
                // A marker comment: "»" or ">>" right after the comment's start.
                while (i < len) {
                    if (IsBlank(text[i])) {
                        ++i;
                    } else if (text[i] == kChevronCloseChar) {
                        info->flags |= kLineHasMarker;
                        ++i;
                    } else if (IsDoubleChar(text, len, i, u'>', u'>')) {
                        info->flags |= kLineHasMarker;
                        i += 2;
                    } else {
                        break;
                    }
                }
                ScanToLineEnd(text, len, &i);
            } else if (IsDoubleChar(text, len, i, u'(', u'*')) {
                markNoStatement();
                info->commentDepth = 1;
                i += 2;
                ScanBlockCommentLine(text, len, &i, info);
            } else {
                const bool structural = MatchStructuralKeyword(text, len, &i);
                if (info->kind == kLineKindLastBlank)
                    info->kind = structural ? kLineKindNoStatement : kLineKindStatement;
                ScanLineRest(text, len, &i, info);
            }
        }
    }
    if (info->kind == kLineKindLastBlank && i < len && IsLineEnd(text[i]))
        info->kind = kLineKindNoStatement;
}

void ParseText(ScriptSourceModel& model, NSRange editedRange, SInt32 lengthChange)
{
    if (editedRange.length == 0 && lengthChange == 0)
        return;
    const SourceText text = model.source();
    const SInt32 len = SInt32(text.size());
    const SInt32 count = model.paragraphCount();
    if (count <= 0)
        return;
    const NSRange range = ClampRange(editedRange, len);

    SInt32 p = model.offsetToParagraph(SInt32(range.location));
    LineInfo info;
    if (p > 0) {
        if (const LineInfo* before = model.paragraphLineInfo(p - 1))
            info = *before;
    }
    ParseLine(text, model.paragraphToOffset(p), &info);
    LineInfo old;
    if (const LineInfo* stored = model.paragraphLineInfo(p))
        old = *stored;
    if (info.kind != old.kind || info.StateWord() != old.StateWord())
        model.setParagraphLineInfo(info, p);

    // Every line end inside the edited text begins another edited line; a carriage return
    // and line feed count once.
    const SInt32 rangeEnd = SInt32(range.location + range.length);
    for (SInt32 k = SInt32(range.location); k < rangeEnd; ++k) {
        // A whole script is walked when it is set: stretches without a line end pass at once.
        k = SInt32(UTF16Scan::FindLineBreakCandidate(text.data(), k, rangeEnd));
        if (k >= rangeEnd)
            break;
        const char16_t c = text[k];
        if (!IsLineEnd(c))
            continue;
        if (c == u'\r' && k + 1 < rangeEnd && text[k + 1] == u'\n')
            ++k;
        if (p + 1 >= count)
            break;
        ++p;
        ParseLine(text, model.paragraphToOffset(p), &info);
        model.setParagraphLineInfo(info, p);
    }

    PropagateLineInfo(model, p + 1, info);
}

void PropagateLineInfo(ScriptSourceModel& model, SInt32 firstParagraph, LineInfo current)
{
    // A line's record depends only on its text and on the state the line before hands on
    // (its carried flags and comment depth). So once a re-parsed line hands on the same state
    // as its stored record did, every line after it is as it was. A stored record that was
    // never computed (kind 0) proves nothing, and the walk goes on past it.
    const SourceText text = model.source();
    const SInt32 count = model.paragraphCount();
    for (SInt32 q = firstParagraph; q < count; ++q) {
        LineInfo stored;
        if (const LineInfo* record = model.paragraphLineInfo(q))
            stored = *record;
        ParseLine(text, model.paragraphToOffset(q), &current);
        if (!(current == stored))
            model.setParagraphLineInfo(current, q);
        if (stored.kind != kLineKindNone
            && (current.flags & kLineCarriedFlags) == (stored.flags & kLineCarriedFlags)
            && current.commentDepth == stored.commentDepth)
            return;
    }
}

}  // namespace AppleScriptSource
