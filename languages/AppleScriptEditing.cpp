/*
 * Turns page-break markers in comments into form feeds before printing, and supplies the
 * line-comment prefixes. PrepareForPrinting lets ReplacePageBreakMarkers work on a plain copy of
 * the text, then uses the returned positions to rebuild the attributed text run by run. The plain
 * scan shortens the text it is walking, so position, running length and the list of replacements
 * must change together. Indices into the plain copy also serve as indices into the attributed
 * string, so the conversion between them has to keep characters at the same positions.
 */
#include "languages/AppleScriptEditing.h"

#include "languages/AppleScriptScanning.h"

#include "services/AttributedString.h"

#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace AppleScriptSource {

namespace {

constexpr char16_t kFormFeed = 0x000C;
constexpr char kPageBreakMarker[] = "!pagebreak!";
// The array size counts the terminating null, so 1 is taken off, leaving 11 characters.
constexpr SInt32 kPageBreakMarkerLength = sizeof(kPageBreakMarker) - 1;

bool IsPageBreakMarkerAt(const TCLString& text, SInt32 i)
{
    if (SInt32(text.size()) - i < kPageBreakMarkerLength)
        return false;
    for (SInt32 k = 0; k < kPageBreakMarkerLength; ++k) {
        if (FoldCase(text[i + k]) != char16_t(kPageBreakMarker[k]))
            return false;
    }
    return true;
}

// At a "!" that starts a marker: replaces it and moves past the form feed. Otherwise moves on
// by one. Both keep `len` as the text's running length.
void ReplaceOrStep(TCLString& text, SInt32* i, SInt32* len, std::vector<SInt32>& replaced)
{
    if (text[*i] == u'!' && IsPageBreakMarkerAt(text, *i)) {
        text.replace(*i, kPageBreakMarkerLength, 1, kFormFeed);
        replaced.push_back(*i);
        *len -= kPageBreakMarkerLength - 1;
    }
    ++*i;
}

}  // namespace

TCLString GetCommentString()
{
    return ToTCLString(Foundation::UserDefaults::standardUserDefaults().stringForKey(
        QString::fromLatin1(kPrefEditorASLineComment)));
}

std::vector<TCLString> GetCommentStrings()
{
    return {GetCommentString(), u"-- ", u"# "};
}

std::vector<SInt32> ReplacePageBreakMarkers(TCLString& text)
{
    std::vector<SInt32> replaced;
    SInt32 len = SInt32(text.size());
    SInt32 i = 0;
    while (i < len) {
        const char16_t c = text[i];
        if (IsBlank(c) || IsLineEnd(c)) {
            ++i;
        } else if (c == u'-' && i + 1 < len && text[i + 1] == u'-') {
            i += 2;
            while (i < len && !IsLineEnd(text[i]))
                ReplaceOrStep(text, &i, &len, replaced);
        } else if (c == u'(' && i + 1 < len && text[i + 1] == u'*') {
            i += 2;
            SInt32 depth = 1;
            bool lineComment = false;
            while (depth > 0 && i < len) {
                const char16_t d = text[i];
                if (IsLineEnd(d)) {
                    lineComment = false;
                    ++i;
                } else if (lineComment || d == u'!') {
                    // In a line comment every character up to the line end comes here, so a quote
                    // opens no string and "*)" does not close the block.
                    ReplaceOrStep(text, &i, &len, replaced);
                } else if (d == u'"') {
                    // A string inside the comment is passed whole, so a marker or "*)" in it has
                    // no effect.
                    ++i;
                    SkipQuotedString(text, len, &i);
                } else if (d == u'-' && i + 1 < len && text[i + 1] == u'-') {
                    lineComment = true;
                    i += 2;
                } else if (d == u'*' && i + 1 < len && text[i + 1] == u')') {
                    --depth;
                    i += 2;
                } else if (d == u'(' && i + 1 < len && text[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else {
            // Code comes first here, so later comments on the line do not count: the whole logical
            // line is passed, with its continuations and strings, and `i` stops on the line end
            // for the next round.
            SkipToLineEnd(text, len, &i, true);
        }
    }
    return replaced;
}

void PrepareForPrinting(AttributedString& text)
{
    const QString& original = text.string();
    TCLString plain = ToTCLString(original);
    const std::vector<SInt32> formFeeds = ReplacePageBreakMarkers(plain);
    if (formFeeds.empty())
        return;

    // Rebuild the string run by run; each marker becomes one form feed with the attributes
    // of its "!". Positions in `formFeeds` are in the new text: the k-th marker began at
    // formFeeds[k] + k * (marker length - 1) in the original.
    AttributedString result;
    qsizetype from = 0;
    for (std::size_t k = 0; k < formFeeds.size(); ++k) {
        // With two markers back to back right after a leading "--", `formFeeds` holds 2 and 3, and
        // the second marker began at 3 + 1 * 10 = 13.
        const qsizetype markerStart = formFeeds[k] + qsizetype(k) * (kPageBreakMarkerLength - 1);
        while (from < markerStart) {
            qsizetype runStart = 0, runLength = 0;
            const QVariantMap attributes = text.attributesAt(from, &runStart, &runLength);
            // A piece ends at the run's end or at the marker, whichever comes first; the minimum
            // of 1 lets a run reported as empty at `from` still move on.
            const qsizetype pieceEnd = std::min(markerStart, runStart + std::max<qsizetype>(runLength, 1));
            result.append(original.mid(from, pieceEnd - from), attributes);
            from = pieceEnd;
        }
        result.append(QString(QChar(kFormFeed)), text.attributesAt(markerStart));
        from = markerStart + kPageBreakMarkerLength;
    }
    while (from < original.size()) {
        qsizetype runStart = 0, runLength = 0;
        const QVariantMap attributes = text.attributesAt(from, &runStart, &runLength);
        const qsizetype pieceEnd = std::min(original.size(), runStart + std::max<qsizetype>(runLength, 1));
        result.append(original.mid(from, pieceEnd - from), attributes);
        from = pieceEnd;
    }
    text = result;
}

}  // namespace AppleScriptSource
