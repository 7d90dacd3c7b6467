#include "languages/AppleScriptTellBlocks.h"

#include "languages/AppleScriptScanning.h"

#include <algorithm>

namespace AppleScriptSource {

namespace {

// Blocks nested deeper than this are read as plain statements, so that no text can run the
// stack out; real scripts stay far below it.
constexpr int kMaxTellNesting = 2000;

bool MatchBlockKeyword(SourceText text, SInt32 end, SInt32* pos)
{
    for (const char* const* keyword = GetBlockKeywords(); *keyword; ++keyword) {
        if (MatchKeyword(text, end, pos, *keyword))
            return true;
    }
    return MatchKeyword(text, end, pos, "script") || MatchKeyword(text, end, pos, "to");
}

// True when only blanks and comments stand between *pos and a line end; *pos is left after
// them.
bool LineEndsAfter(SourceText text, SInt32 end, SInt32* pos)
{
    SkipWhitespaceAndComments(text, end, pos);
    return *pos < end && IsLineEnd(text[*pos]);
}

// True when nothing but the line end at `pos` (a carriage return and line feed counting once)
// is left before `end`.
bool EndsTheScan(SourceText text, SInt32 end, SInt32 pos)
{
    if (pos < end && IsLineEnd(text[pos])) {
        if (text[pos] == u'\r' && pos + 1 < end && text[pos + 1] == u'\n')
            ++pos;
        ++pos;
    }
    return pos >= end;
}

void ParseBlocks(SourceText text, SInt32 end, SInt32* pos, std::vector<TellContextRec>& records, int depth);

void ParseNested(SourceText text, SInt32 end, SInt32* pos, std::vector<TellContextRec>& records, int depth)
{
    if (depth < kMaxTellNesting)
        ParseBlocks(text, end, pos, records, depth + 1);
}

void ParseTell(SourceText text, SInt32 end, SInt32* pos, SInt32 start,
               std::vector<TellContextRec>& records, int depth)
{
    SInt32 i = *pos;
    SkipWhitespaceAndComments(text, end, &i);
    if (SInt32 the = i; MatchKeyword(text, end, &the, "the")) {
        i = the;
        SkipWhitespaceAndComments(text, end, &i);
    }
    bool isApp = false;
    if (SInt32 app = i; MatchKeyword(text, end, &app, "application") || MatchKeyword(text, end, &app, "app")) {
        i = app;
        isApp = true;
    }
    if (i >= end) {
        *pos = i;
        return;
    }

    SInt32 to = i;
    if (!FindKeywordOnLine(text, end, &to, "to")) {
        // A tell block: its header is its whole first logical line.
        SInt32 lineEnd = i;
        SkipToLineEnd(text, end, &lineEnd, true);
        records.push_back({start, std::min(lineEnd + 1, end), isApp, -1});
        *pos = lineEnd;
        ParseNested(text, end, pos, records, depth);
        if (*pos < end)
            records.pop_back();
        return;
    }
    const SInt32 toStart = to - 2;
    SInt32 after = to;
    if (LineEndsAfter(text, end, &after)) {
        // "to" ends the line: the statement goes on in a block below.
        records.push_back({start, after, isApp, toStart});
        *pos = after;
        ParseNested(text, end, pos, records, depth);
        if (*pos < end)
            records.pop_back();
        return;
    }
    // A one-line tell: it encloses its own line, so it stays when the scan ends with that
    // line (line end included).
    records.push_back({start, after, isApp, toStart});
    *pos = after;
    SkipToLineEnd(text, end, pos, true);
    if (!EndsTheScan(text, end, *pos))
        records.pop_back();
}

void ParseBlocks(SourceText text, SInt32 end, SInt32* pos, std::vector<TellContextRec>& records, int depth)
{
    for (;;) {
        if (*pos >= end)
            return;
        if (IsLineEnd(text[*pos]))
            ++*pos;
        SkipWhitespaceAndComments(text, end, pos);
        if (*pos >= end)
            return;
        if (IsLineEnd(text[*pos]))
            continue;

        const SInt32 start = *pos;
        SInt32 i = start;
        if (MatchKeyword(text, end, &i, "end")) {
            *pos = i;
            SkipToLineEnd(text, end, pos, true);
            return;
        }
        if (MatchBlockKeyword(text, end, &i)) {
            *pos = i;
            SkipToLineEnd(text, end, pos, true);
            ParseNested(text, end, pos, records, depth);
            continue;
        }
        if (MatchKeyword(text, end, &i, "on")) {
            SInt32 next = i;
            SkipWhitespaceAndComments(text, end, &next);
            *pos = next;
            SkipToLineEnd(text, end, pos, true);
            if (SInt32 error = next; !MatchKeyword(text, end, &error, "error"))
                ParseNested(text, end, pos, records, depth);
            continue;
        }
        if (MatchKeyword(text, end, &i, "if")) {
            SInt32 then = i;
            bool block = true;
            if (FindKeywordOnLine(text, end, &then, "then")) {
                SInt32 after = then;
                block = LineEndsAfter(text, end, &after);
            }
            *pos = i;
            SkipToLineEnd(text, end, pos, true);
            if (block)
                ParseNested(text, end, pos, records, depth);
            continue;
        }
        if (MatchKeyword(text, end, &i, "tell")) {
            *pos = i;
            ParseTell(text, end, pos, start, records, depth);
            continue;
        }
        SkipToLineEnd(text, end, pos, true);
    }
}

}  // namespace

void ParseTellBlocks(SourceText text, SInt32 end, SInt32* pos, std::vector<TellContextRec>& records)
{
    end = ClampEnd(text, end);
    ParseBlocks(text, end, pos, records, 0);
}

std::vector<TellContextRec> ParseTellContexts(const ScriptSourceModel& model, SInt32 position)
{
    const SourceText text = model.source();
    const SInt32 len = SInt32(text.size());
    position = std::clamp(position, SInt32(0), len);
    SInt32 scanEnd = position;
    SInt32 scanStart = -1;
    for (SInt32 p = model.offsetToParagraph(position); p >= 0; --p) {
        const NSRange range = model.paragraphRange(p);
        scanEnd = std::max(scanEnd, SInt32(range.location + range.length));
        SInt32 i = SInt32(range.location);
        SkipWhitespaceAndComments(text, len, &i);
        if (MatchKeyword(text, len, &i, "on")) {
            SkipWhitespaceAndComments(text, len, &i);
            if (!MatchKeyword(text, len, &i, "error")) {
                scanStart = SInt32(range.location);
                break;
            }
        }
    }
    if (scanStart < 0)
        scanStart = model.paragraphCount() > 0 ? model.paragraphToOffset(0) : 0;

    std::vector<TellContextRec> records;
    SInt32 pos = scanStart;
    ParseTellBlocks(text, std::min(scanEnd, len), &pos, records);
    return records;
}

}  // namespace AppleScriptSource
