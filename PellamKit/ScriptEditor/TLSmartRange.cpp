/*
 * Carries a selection over a change of the script's text. Each end is recorded as an offset, a
 * paragraph with an offset, an end-of-text flag and a signature, which is the normalised rest of
 * its line. To restore, the model's alignment from the recorded text generation maps the offsets
 * if there is one; otherwise each end is guessed and its signature searched for within the guessed
 * paragraph. The result becomes the new recorded selection, and encode and decode turn the record
 * into a variant map and back.
 */
#include "ScriptEditor/TLSmartRange.h"

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLSourceAlignment.h"

#include <algorithm>
#include <limits>

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == char16_t(0x2029); }

// Makes letter case and the kind of blank irrelevant to a match. Only ASCII letters are folded.
char16_t Fold(char16_t c)
{
    if (c == u'\t')
        return u' ';
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    return c;
}

}  // namespace

TLSmartRange::TLSmartRange(SInt32 location, SInt32 length, const TLOSAScriptModel& model, bool wasVisible)
{
    const QString& text = model.sourceString();
    const SInt32 L = SInt32(text.size());
    mSelStart = location;
    mSelEnd = location + length;
    mSelWasVisible = wasVisible;
    // An end at or past the end of the text is remembered as such and later goes to the new end,
    // whatever the new length.
    mSelStartEOF = mSelStart >= L;
    mSelEndEOF = mSelEnd >= L;
    mSelStartPara = model.offsetToParagraph(mSelStart);
    mSelEndPara = model.offsetToParagraph(mSelEnd);
    mSelStartOffset = model.paragraphToOffset(mSelStartPara);
    mSelEndOffset = model.paragraphToOffset(mSelEndPara);
    mMatchStart = Signature(text, mSelStart);
    mMatchEnd = Signature(text, mSelEnd);
    mTextGeneration = model.textGeneration();
}

// Reads from the position through the first break, or to the end of the text. Runs of blanks
// become one space and other control characters are dropped: "Set  x" and a return give "SET X"
// and the return. At the end of the text the signature is empty.
QString TLSmartRange::Signature(QStringView text, SInt32 position)
{
    QString signature;
    bool inBlank = false;
    for (qsizetype i = std::max<SInt32>(position, 0); i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (IsBreak(c)) {
            signature.append(QChar(c));
            break;
        }
        if (c == u' ' || c == u'\t') {
            if (!inBlank)
                signature.append(QChar(u' '));
            inBlank = true;
            continue;
        }
        inBlank = false;
        if (c < 0x20)
            continue;
        signature.append(QChar(Fold(c)));
    }
    return signature;
}

// Normalises the text while reading, by the rules of Signature, so no copy is made for each
// position tried. It is a prefix test: text after the signature is not looked at, and an empty
// signature matches at once.
bool TLSmartRange::MatchesAt(QStringView text, const QString& signature, SInt32 position)
{
    qsizetype i = position;
    char16_t previous = 0;
    for (const QChar wanted : signature) {
        char16_t c = 0;
        for (;;) {
            if (i >= text.size())
                return false;
            c = text[i++].unicode();
            if (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
                continue;
            // The signature holds one space for a run of blanks, so the rest of the run is passed
            // over here.
            if (previous == u' ' && (c == u' ' || c == u'\t'))
                continue;
            break;
        }
        const char16_t folded = Fold(c);
        // Breaks of different kinds are equal, so a match survives a change of line endings.
        const bool equal = folded == wanted.unicode() || (IsBreak(folded) && IsBreak(wanted.unicode()));
        if (!equal)
            return false;
        previous = folded;
    }
    return true;
}

// Tries the position and onwards to the end of its paragraph, then backwards to the paragraph's
// start. In "beep", return, "set x", return, the signature "X" plus return searched from 5 is
// found at 9. Without a match the position itself is the answer, limited to the text length.
SInt32 TLSmartRange::Search(QStringView text, const QString& signature, SInt32 position)
{
    const SInt32 L = SInt32(text.size());
    position = std::max<SInt32>(position, 0);
    for (SInt32 i = position; i < L; ++i) {
        if (MatchesAt(text, signature, i))
            return i;
        // Tested after the match, so that the break itself can be found: an end recorded at the
        // end of a line has only the break as its signature.
        if (IsBreak(text[i].unicode()) || i == L - 1)
            break;
    }
    for (SInt32 j = std::min(position, L) - 1; j >= 0; --j) {
        if (IsBreak(text[j].unicode()))
            break;
        if (MatchesAt(text, signature, j))
            return j;
    }
    return std::min(position, L);
}

// Without a view the search starts from the old offset. With one, it starts from the character the
// view reports near the top of the recorded paragraph, plus an offset into it.
SInt32 TLSmartRange::restoreEnd(const TLOSAScriptModel& model, const TLSmartRangeView* view, bool eof, SInt32 para,
                                SInt32 paraOffset, SInt32 stored, const QString& signature) const
{
    const QString& text = model.sourceString();
    const SInt32 L = SInt32(text.size());
    if (eof)
        return L;
    SInt32 guess = stored;
    if (view) {
        const QRectF area = view->paragraphArea(para);
        SInt32 toBreak = 0;
        if (stored < L) {
            SInt32 i = stored;
            while (i < L && !IsBreak(text[i].unicode()))
                ++i;
            toBreak = i - stored;
        }
        // The added offset is capped by the distance from the old offset to the next break: an
        // offset of 6 with 4 characters left adds 4. It is 0 when the old offset is past the end.
        guess = SInt32(view->characterAtPoint(QPointF(0, area.top() + 3))) + std::min(paraOffset, toBreak);
    }
    return Search(text, signature, guess);
}

std::pair<SInt32, SInt32> TLSmartRange::rangeWithScriptModel(const TLOSAScriptModel& model, const TLSmartRangeView* view)
{
    SInt32 start = 0, end = 0;
    // The alignment is preferred because it maps offsets directly, with no guess that a repeated
    // line could mislead.
    const TLSourceAlignment* alignment = mTextGeneration ? model.replacedTextAlignment(*mTextGeneration) : nullptr;
    if (alignment) {
        const SInt32 L = SInt32(model.sourceString().size());
        start = mSelStartEOF ? L : alignment->mapOffset(mSelStart);
        end = mSelEndEOF ? L : alignment->mapOffset(mSelEnd);
    } else {
        start = restoreEnd(model, view, mSelStartEOF, mSelStartPara, mSelStartOffset, mSelStart, mMatchStart);
        end = restoreEnd(model, view, mSelEndEOF, mSelEndPara, mSelEndOffset, mSelEnd, mMatchEnd);
    }
    // Offsets and generation must move together: the next call maps the offsets stored below from
    // this generation.
    mTextGeneration = model.textGeneration();
    // The ends are restored independently and can cross; the selection then collapses to its end,
    // so the length is not negative.
    if (start > end)
        start = end;
    mSelStart = start;
    mSelEnd = end;
    return {start, end - start};
}

// The keys must match those in decode. The text generation is not part of the archive.
QVariantMap TLSmartRange::encode() const
{
    return {{QStringLiteral("mMatchStart"), mMatchStart},
            {QStringLiteral("mMatchEnd"), mMatchEnd},
            {QStringLiteral("mSelStart"), int(mSelStart)},
            {QStringLiteral("mSelEnd"), int(mSelEnd)},
            {QStringLiteral("mSelWasVisible"), mSelWasVisible},
            {QStringLiteral("mSelStartEOF"), mSelStartEOF},
            {QStringLiteral("mSelEndEOF"), mSelEndEOF},
            {QStringLiteral("mSelStartPara"), int(mSelStartPara)},
            {QStringLiteral("mSelEndPara"), int(mSelEndPara)},
            {QStringLiteral("mSelStartOffset"), int(mSelStartOffset)},
            {QStringLiteral("mSelEndOffset"), int(mSelEndOffset)}};
}

// Each field is checked on its own; a missing value or one of the wrong type leaves that field at
// its default.
TLSmartRange TLSmartRange::decode(const QVariantMap& archive)
{
    TLSmartRange range;
    auto integer = [&](const char* key, SInt32& field) {
        const QVariant value = archive.value(QString::fromLatin1(key));
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // Strings are refused even if they hold digits, and so are negative numbers and those too
        // large for the field, which the cast would change.
        if (value.typeId() != QMetaType::QString && ok && number >= 0 && number <= std::numeric_limits<SInt32>::max())
            field = SInt32(number);
    };
    auto boolean = [&](const char* key, bool& field) {
        const QVariant value = archive.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::Bool)
            field = value.toBool();
    };
    auto string = [&](const char* key, QString& field) {
        const QVariant value = archive.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QString)
            field = value.toString();
    };
    string("mMatchStart", range.mMatchStart);
    string("mMatchEnd", range.mMatchEnd);
    integer("mSelStart", range.mSelStart);
    integer("mSelEnd", range.mSelEnd);
    boolean("mSelWasVisible", range.mSelWasVisible);
    boolean("mSelStartEOF", range.mSelStartEOF);
    boolean("mSelEndEOF", range.mSelEndEOF);
    integer("mSelStartPara", range.mSelStartPara);
    integer("mSelEndPara", range.mSelEndPara);
    integer("mSelStartOffset", range.mSelStartOffset);
    integer("mSelEndOffset", range.mSelEndOffset);
    // The ends are read separately and may disagree: 20 and 12 become an empty selection at 20.
    if (range.mSelEnd < range.mSelStart)
        range.mSelEnd = range.mSelStart;
    return range;
}
