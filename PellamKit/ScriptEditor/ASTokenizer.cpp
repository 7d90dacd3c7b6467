/*
 * Turns styled AppleScript source into a stream of tokens, letting the style of a run decide how
 * its text is read. NextToken fetches one run at a time from mSource and moves mPosition past it.
 * A run that can hold several tokens is parked in mRunText, and later calls go on through it with
 * ScanRun or ScanWords until it is used up. The current token lies in mKind, mToken and
 * mTokenStart, so a caller reads them before asking for the next.
 */
#include "ASTokenizer.h"

#include "TLOSAScriptModel.h"

#include <QVariant>

#include <algorithm>

ASTokenizer::ASTokenizer(const AttributedString& source)
    : mSource(source), mString(source.string()), mLength(source.length())
{
    // Reads ahead at once, so kind() and text() are valid before a caller's first NextToken.
    NextToken();
}

AttributedString ASTokenizer::StyledSource(const TLOSAScriptModel& model)
{
    AttributedString styled;
    const QString& text = model.sourceString();
    SInt32 offset = 0;
    while (offset < SInt32(text.size())) {
        NSRange run{};
        const int style = model.tokenStyleAt(offset, &run);
        SInt32 end = SInt32(run.location + run.length);
        if (style < 0 || end <= offset)
            end = offset + 1;  // never stand still on a run the model cannot name
        end = std::min(end, SInt32(text.size()));
        // A negative style is stored as 0, kUncompiledStyle, one code unit at a time, so the
        // tokenizer scans that text instead of skipping it.
        styled.append(text.mid(offset, end - offset), {{QString::fromLatin1(PellamTokenAttributeName), std::max(style, 0)}});
        offset = end;
    }
    return styled;
}

int ASTokenizer::NextToken()
{
    mKind = kNoToken;
    // Text left from an earlier run comes first. When it yields nothing more, the scanner clears
    // mRunText and returns kNoToken, and the loop below moves on to the next run.
    if (!mRunText.isEmpty())
        mKind = mKeywordRun ? ScanWords(mRunStart) : ScanRun(mRunStart);
    while (mKind == kNoToken) {
        if (mPosition >= mLength) {
            mKind = kEndOfText;
            mTokenStart = mLength;
            break;
        }
        qsizetype runStart = mPosition, runLength = 0;
        const QVariantMap attributes = mSource.attributesAt(mPosition, &runStart, &runLength);
        // A damaged run table must still move the position forward.
        runStart = mPosition;
        // With 3 units left, a reported length of 0 becomes 1 and one of 10 becomes 3.
        runLength = std::max<qsizetype>(1, std::min(runLength - (mPosition - runStart), mLength - mPosition));
        bool isInt = false;
        int style = attributes.value(PellamTokenAttributeName).toInt(&isInt);
        if (!isInt || style < 0)
            style = kUncompiledStyle;
        const QString run = mString.mid(runStart, runLength);
        switch (style) {
        case kUncompiledStyle:
        case kNormalStyle:
            mRunText = run;
            mRunStart = runStart;
            mRunPosition = 0;
            mKeywordRun = false;
            mKind = ScanRun(runStart);
            break;
        case kLanguageKeywordStyle:
            // The component writes neighbouring keywords as one run ("end repeat",
            // "repeat with ", "return result"): each word is a token of its own.
            mRunText = run;
            mRunStart = runStart;
            mRunPosition = 0;
            mKeywordRun = true;
            mKind = ScanWords(runStart);
            break;
        case kApplicationKeywordStyle:
        case kValueStyle:
        case kVariableStyle: {
            // The component may give a run the white space beside its word.
            qsizetype first = 0, last = run.size();
            while (first < last && run[first].isSpace())
                ++first;
            while (last > first && run[last - 1].isSpace())
                --last;
            if (first == last) {
                // Only white space: treat it as normal text so its line breaks count.
                mRunText = run;
                mRunStart = runStart;
                mRunPosition = 0;
                mKeywordRun = false;
                mKind = ScanRun(runStart);
                break;
            }
            // The run " foo " starting at 10 gives the token "foo" with start 11; nothing is
            // parked in mRunText.
            mToken = run.mid(first, last - first);
            mTokenStart = runStart + first;
            mKind = style == kApplicationKeywordStyle ? kAppKeywordToken
                    : style == kValueStyle          ? kValueToken
                                                    : kNameToken;
            break;
        }
        default:
            break;  // comments and further styles
        }
        // The position passes the whole run even when only its first token was read; the rest is
        // served from mRunText.
        mPosition = runStart + runLength;
    }
    return mKind;
}

// base is the run's index in the full text, so a token starts at base plus its offset in the run.
// Leading blanks are skipped once, before the loop, so a branch that continues skips its own.
int ASTokenizer::ScanRun(qsizetype base)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const qsizetype length = mRunText.size();
    if (mRunPosition >= 0)
        while (mRunPosition < length && isBlank(mRunText[mRunPosition]))
            ++mRunPosition;
    for (;;) {
        if (mRunPosition < 0 || mRunPosition >= length) {
            mRunText.clear();
            return kNoToken;
        }
        const QChar c = mRunText[mRunPosition];
        if (c == u'"') {
            ++mRunPosition;
            while (mRunPosition < length && isBlank(mRunText[mRunPosition]))
                ++mRunPosition;
            continue;
        }
        if (c == u'-' && mRunPosition + 1 < length && mRunText[mRunPosition + 1] == u'-') {
            mRunPosition = -1;
            continue;
        }
        // The continuation sign swallows the line breaks after it: "¬\r  x" gives "x" with no
        // kEndOfLine before it.
        if (c == QChar(0x00AC)) {
            ++mRunPosition;
            while (mRunPosition < length && (isBlank(mRunText[mRunPosition]) || mRunText[mRunPosition] == u'\r'
                                             || mRunText[mRunPosition] == u'\n'))
                ++mRunPosition;
            continue;
        }
        mTokenStart = base + mRunPosition;
        if (c == u'\'') {
            qsizetype end = mRunPosition + 1;
            while (end < length && !isBlank(mRunText[end]) && mRunText[end] != u'\r' && mRunText[end] != u'\n')
                ++end;
            mToken = mRunText.mid(mRunPosition, end - mRunPosition);
            mRunPosition = end;
            return kOtherToken;
        }
        mToken = QString(c);
        ++mRunPosition;
        // What remains is one token per code unit, so "\r\n" gives two kEndOfLine tokens.
        return c == u'\r' || c == u'\n' ? kEndOfLine : kOtherToken;
    }
}

// With base 20, "end repeat" gives "end" at 20 and, on the next call, "repeat" at 24. A line break
// in the run is a kEndOfLine token, not part of a word.
int ASTokenizer::ScanWords(qsizetype base)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    auto isLineEnd = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const qsizetype length = mRunText.size();
    while (mRunPosition < length && isBlank(mRunText[mRunPosition]))
        ++mRunPosition;
    if (mRunPosition >= length) {
        mRunText.clear();
        return kNoToken;
    }
    mTokenStart = base + mRunPosition;
    if (isLineEnd(mRunText[mRunPosition])) {
        mToken = QString(mRunText[mRunPosition++]);
        return kEndOfLine;
    }
    qsizetype end = mRunPosition;
    while (end < length && !isBlank(mRunText[end]) && !isLineEnd(mRunText[end]))
        ++end;
    mToken = mRunText.mid(mRunPosition, end - mRunPosition);
    mRunPosition = end;
    return kKeywordToken;
}
