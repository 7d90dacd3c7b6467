// Several replacements made as one undo step with few edits of the document. Replace All
// changes thousands of places; made one at a time, each is an edit of the document with its
// notices to every pane and to the model, which converts and processes each. Here the model
// hears none of the document's edits one by one: it takes the replacements as the separate
// edits they are (one batch), so the text, breakpoints, hits, current line and error range end
// exactly as with one edit per replacement. Nearby replacements on one line go to the document
// as one edit of the span they cover (see kJoinGap); what the document keeps for the text
// between them (its styles and indicator marks) is put back, and each pane's selections and
// first line follow their text. Undo and redo replay the step the same way: two container actions of the
// document's undo history frame the step and name its record here.
//
// The first range is always an edit of its own: an undo leaves the caret where its last
// undone edit ends, after the first replaced text, as when every replacement was an edit.
//
// Every editor attached to the document hears each of its edits and does its share for it
// (moves its selections, works out the area to redraw, re-lays its scroll bars when lines
// come or go), so while Replace All makes its edits the panes show an empty document of
// their own and only the model's hidden editor is attached; when the step ends each pane
// shows the model's document again with its selections, first line and horizontal scroll
// put back, and is redrawn once. Without panes to tell, nearby ranges on different lines
// are joined as well. (The undo and redo of a step are made by the document inside its own
// round of notices, where no editor may come or go: there the panes stay attached; so do
// they while one of them wraps its lines.)

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "languages/UTF16Scan.h"
#include "QVXTextEditor/QVXUndoStepNames.h"

#include "AppKit/TextView.h"

#include <Qsci/qsciscintillabase.h>

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using B = QsciScintillaBase;

bool IsBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0x2029;
}

bool HasBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), IsBreak);
}

// Ranges on one line and closer than this many bytes are replaced in one edit of the
// document with the text between them. The document's cost of an edit is a fixed part (its
// notices to every pane) and a part for each byte it removes and puts back; an edit that
// removes or adds line breaks costs far more again (every pane re-lays its scroll bars), so
// ranges on different lines are always edits of their own.
constexpr long kJoinGap = 64;

// While only the model's hidden editor is attached, an edit's fixed part is smaller and
// lines that come and go cost no pane anything: ranges closer than this many bytes are
// joined whatever lies between them.
constexpr long kDetachedJoinGap = 128;

// A line end of the document (which also breaks lines at U+2028 and U+0085).
bool HasLineEnd(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return IsBreak(c) || c.unicode() == 0x2028 || c.unicode() == 0x85;
    });
}

// Writes the document's bytes for a text at `to` and returns where they end: UTF-8, a lone
// surrogate as U+FFFD (as `storedLength` counts it). Scripts are mostly ASCII, copied unit by
// unit without a converted copy of their own.
char* WriteUtf8(char* to, QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Four ASCII units at a time.
        while (i + 4 <= n) {
            quint64 four;
            std::memcpy(&four, units + i, sizeof four);
            if (four & 0xFF80FF80FF80FF80ULL)
                break;
            to[0] = static_cast<char>(units[i]);
            to[1] = static_cast<char>(units[i + 1]);
            to[2] = static_cast<char>(units[i + 2]);
            to[3] = static_cast<char>(units[i + 3]);
            to += 4;
            i += 4;
        }
        if (i == n)
            break;
        char32_t c = units[i];
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
                *to++ = static_cast<char>(0xF0 | (c >> 18));
                *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *to++ = static_cast<char>(0x80 | (c & 0x3F));
                continue;
            }
            c = QChar::ReplacementCharacter;
        }
        *to++ = static_cast<char>(0xE0 | (c >> 12));
        *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return to;
}

// The value of an indicator at a byte position from its runs (sorted, not overlapping).
template <typename Run>
int ValueAt(const std::vector<Run>& runs, long position)
{
    auto it = std::upper_bound(runs.begin(), runs.end(), position, [](long p, const Run& r) { return p < r.from; });
    if (it == runs.begin())
        return 0;
    --it;
    return position < it->to ? it->value : 0;
}

}  // namespace

QString TLOSAScriptModel::storedText(const QString& text)
{
    // A lone surrogate has no UTF-8 form: the document stores U+FFFD. The copy is wanted even
    // without one: the model's text then holds a compact buffer of its own, not the caller's (a
    // styled source's string, grown piece by piece), which would keep the freed memory around
    // it from going back. It is made in one go and read through its constant side, so no
    // character pays for a check of whether the buffer is shared.
    QString stored(text.constData(), text.size());
    QChar* storedData = nullptr;
    const char16_t* units = QStringView(text).utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        i = qsizetype(UTF16Scan::FindSurrogate(units, i, text.size()));
        if (i >= text.size())
            break;
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!storedData)
            storedData = stored.data();
        storedData[i] = QChar(QChar::ReplacementCharacter);
    }
    return stored;
}

void TLOSAScriptModel::replaceRangesInOneEdit(const std::vector<Replacement>& replacements)
{
    flushPendingEdit();
    if (replacements.empty() || !mStorage)
        return;
    // The ranges as the document will hold them, each clipped to the text and after the one
    // before it.
    std::vector<SpanPiece> pieces;
    pieces.reserve(replacements.size());
    SInt32 after = 0;
    for (const Replacement& r : replacements) {
        const SInt32 loc = std::clamp<SInt32>(SInt32(r.range.location), after, SInt32(mSource.size()));
        const SInt32 end = std::clamp<SInt32>(SInt32(r.range.location + r.range.length), loc, SInt32(mSource.size()));
        // A text without surrogates is stored as it is: no copy for each of thousands.
        const char16_t* units = QStringView(r.text).utf16();
        const bool plain = UTF16Scan::FindSurrogate(units, 0, r.text.size()) == r.text.size();
        pieces.push_back({loc, end - loc, plain ? r.text : storedText(r.text)});
        after = end;
    }

    const bool recorded = mStorage->SendScintilla(B::SCI_GETUNDOCOLLECTION) != 0;
    const int token = mNextSpanToken++;
    if (recorded) {
        SpanStep step;
        step.pieces = pieces;
        step.replaced.reserve(pieces.size());
        for (const SpanPiece& p : pieces)
            step.replaced.push_back(mSource.mid(p.loc, p.length));
        mSpanSteps.emplace(token, std::move(step));
    }

    const bool readOnly = mStorage->isReadOnly();
    mStorage->setReadOnly(false);
    beginSpanEdit(std::move(pieces), false);
    if (recorded)
        mSpanSteps[token].layout = mSpanEdit->layout;
    detachPanes(*mSpanEdit);
    const SpanEdit& edit = *mSpanEdit;
    // The hidden editor's scroll bars are never seen: their changes need no new layout.
    const QSignalBlocker verticalBar(mStorage->verticalScrollBar());
    const QSignalBlocker horizontalBar(mStorage->horizontalScrollBar());
    const std::size_t n = edit.pieces.size();
    mStorage->SendScintilla(B::SCI_BEGINUNDOACTION);
    if (recorded) {
        mStorage->SendScintilla(B::SCI_ADDUNDOACTION, long(token), 0L);
        // A step that opens with an action of the model's own is not announced as a new step
        // by the editor: the names of the undo steps hear of it here.
        QVXUndoStepNames::stepBegunIn(mStorage);
    }
    // The first range alone, then each run of nearby ranges on one line as one replacement of
    // the document's bytes, its new text built in one pass.
    long shift = 0;
    std::string bytes;
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first;
        auto joins = [&](std::size_t i) {
            const SpanPiece& before = edit.pieces[i - 1];
            const SpanPiece& piece = edit.pieces[i];
            const SInt32 gap = before.loc + before.length;
            const long bytesBetween =
                edit.layout[i].position - (edit.layout[i - 1].position + edit.layout[i - 1].oldBytes);
            if (edit.panesDetached)
                return bytesBetween <= kDetachedJoinGap;
            return bytesBetween <= kJoinGap
                && !HasLineEnd(QStringView(mSource).mid(gap, piece.loc + piece.length - gap)) && !HasLineEnd(piece.text);
        };
        if (first > 0)
            while (last + 1 < n && joins(last + 1))
                ++last;
        const long from = edit.layout[first].position;
        const long to = edit.layout[last].position + edit.layout[last].oldBytes;
        // The new bytes: the text between the ranges as it is, and each range's new text (at
        // most three bytes a unit).
        qsizetype units = 0;
        for (std::size_t i = first; i <= last; ++i) {
            if (i > first)
                units += edit.pieces[i].loc - (edit.pieces[i - 1].loc + edit.pieces[i - 1].length);
            units += edit.pieces[i].text.size();
        }
        bytes.resize(std::size_t(3 * units));
        char* at = bytes.data();
        for (std::size_t i = first; i <= last; ++i) {
            if (i > first) {
                const SInt32 gap = edit.pieces[i - 1].loc + edit.pieces[i - 1].length;
                at = WriteUtf8(at, QStringView(mSource).mid(gap, edit.pieces[i].loc - gap));
            }
            at = WriteUtf8(at, edit.pieces[i].text);
        }
        bytes.resize(std::size_t(at - bytes.data()));
        mStorage->SendScintilla(B::SCI_SETTARGETRANGE, from + shift, to + shift);
        mStorage->SendScintilla(B::SCI_REPLACETARGET, long(bytes.size()), bytes.data());
        shift += long(bytes.size()) - (to - from);
        first = last + 1;
    }
    if (recorded)
        mStorage->SendScintilla(B::SCI_ADDUNDOACTION, long(token), 0L);
    mStorage->SendScintilla(B::SCI_ENDUNDOACTION);
    mStorage->setReadOnly(readOnly);
    endSpanEdit();
}

bool TLOSAScriptModel::takeSpanNotice(int type, int token)
{
    if (type & B::SC_MOD_CONTAINER) {
        const bool undo = type & B::SC_PERFORMED_UNDO;
        if (!undo && !(type & B::SC_PERFORMED_REDO))
            return false;
        const auto step = mSpanSteps.find(token);
        if (step == mSpanSteps.end())
            return false;
        if (mSpanEdit) {
            // The step's second frame: its edits are made.
            endSpanEdit();
            return true;
        }
        // An undo or redo of the step begins: its edits are the step's replacements, forward
        // for a redo, taken back from the last to the first for an undo.
        flushPendingEdit();
        std::vector<SpanPiece> pieces = step->second.pieces;
        std::vector<PieceBytes> layout = step->second.layout;
        if (undo) {
            SInt32 shift = 0;
            long byteShift = 0;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                SpanPiece& p = pieces[i];
                QString replaced = step->second.replaced[i];
                p.loc += shift;
                shift += SInt32(p.text.size()) - p.length;
                p.length = SInt32(p.text.size());
                p.text = std::move(replaced);
                if (i < layout.size()) {
                    PieceBytes& b = layout[i];
                    b.position += byteShift;
                    byteShift += b.newBytes - b.oldBytes;
                    std::swap(b.oldBytes, b.newBytes);
                }
            }
        }
        beginSpanEdit(std::move(pieces), undo, std::move(layout));
        return true;
    }
    // The step's own changes of the document are taken as its replacements.
    return mSpanEdit && (type & (B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE));
}

void TLOSAScriptModel::beginSpanEdit(std::vector<SpanPiece> pieces, bool undoing, std::vector<PieceBytes> layout)
{
    post(TLOSAScriptModelWillEditSource);
    SpanEdit edit;
    edit.undoing = undoing;
    edit.pieces = std::move(pieces);

    // Where each range lies in the document's bytes, and how long its new text is there (an
    // undo or redo has it from the step).
    if (layout.size() == edit.pieces.size()) {
        edit.layout = std::move(layout);
    } else {
        edit.layout.reserve(edit.pieces.size());
        // A text of ASCII characters only (a byte for each unit, so as long in bytes as in
        // units) has its byte positions at its offsets: the text between the ranges, most of
        // a script, is not read.
        if (long(mStorage->SendScintilla(B::SCI_GETLENGTH)) == mSource.size()) {
            for (const SpanPiece& p : edit.pieces)
                edit.layout.push_back({long(p.loc), long(p.length), storedLength(p.text)});
        } else {
            const SInt32 start = edit.pieces.front().loc;
            long byte = bytePosition(start);
            SInt32 at = start;
            for (const SpanPiece& p : edit.pieces) {
                byte += storedLength(QStringView(mSource).mid(at, p.loc - at));
                const long oldBytes = storedLength(QStringView(mSource).mid(p.loc, p.length));
                edit.layout.push_back({byte, oldBytes, storedLength(p.text)});
                byte += oldBytes;
                at = p.loc + p.length;
            }
        }
    }
    edit.byteStart = edit.layout.front().position;
    edit.byteEnd = edit.layout.back().position + edit.layout.back().oldBytes;
    edit.endStyled = long(mStorage->SendScintilla(B::SCI_GETENDSTYLED));
    // The step's own edits are not heard one by one: only its frames (and, by the names of
    // the undo steps, where a step begins and an undo or redo ends).
    edit.eventMask = long(mStorage->SendScintilla(B::SCI_GETMODEVENTMASK));
    mStorage->SendScintilla(B::SCI_SETMODEVENTMASK, long(B::SC_MOD_CONTAINER) | (edit.eventMask & QVXUndoStepNames::kNotices));

    // The styles of the span, unless the document has only style 0 (plain text: what the
    // replacements get anyway).
    if (mStyledText && edit.byteEnd > edit.byteStart) {
        const long length = edit.byteEnd - edit.byteStart;
        std::string styled(std::size_t(length) * 2 + 2, '\0');
        mStorage->SendScintilla(B::SCI_GETSTYLEDTEXT, edit.byteStart, edit.byteEnd, styled.data());
        edit.styles.resize(std::size_t(length));
        for (long i = 0; i < length; ++i)
            edit.styles[std::size_t(i)] = styled[std::size_t(2 * i + 1)];
    }

    // The indicator marks over the span and the byte either side of it.
    const long documentLength = long(mStorage->SendScintilla(B::SCI_GETLENGTH));
    const long from = std::max(0L, edit.byteStart - 1);
    const long to = std::min(documentLength, edit.byteEnd + 1);
    for (int indicator = 0; indicator <= B::INDIC_MAX; ++indicator) {
        std::vector<SpanMarkRun> runs;
        for (long position = from; position < to;) {
            const long end = long(mStorage->SendScintilla(B::SCI_INDICATOREND, indicator, position));
            if (end <= position)
                break;
            const int value = int(mStorage->SendScintilla(B::SCI_INDICATORVALUEAT, indicator, position));
            if (value != 0)
                runs.push_back({position, std::min(end, to), value});
            position = end;
        }
        if (!runs.empty())
            edit.indicators.push_back({indicator, std::move(runs)});
    }

    // Each pane's selections and first line, as byte positions.
    const long document = long(mStorage->SendScintilla(B::SCI_GETDOCPOINTER));
    for (QObject* object : std::as_const(mModelViews)) {
        auto* pane = qobject_cast<QsciScintillaBase*>(object);
        if (!pane || long(pane->SendScintilla(B::SCI_GETDOCPOINTER)) != document)
            continue;
        PaneState state{pane, {}, 0};
        if (!pane->SendScintilla(B::SCI_SELECTIONISRECTANGLE)) {
            const long count = long(pane->SendScintilla(B::SCI_GETSELECTIONS));
            for (long i = 0; i < count; ++i)
                state.selections.push_back({long(pane->SendScintilla(B::SCI_GETSELECTIONNANCHOR, i)),
                                            long(pane->SendScintilla(B::SCI_GETSELECTIONNCARET, i))});
            state.mainSelection = long(pane->SendScintilla(B::SCI_GETMAINSELECTION));
        }
        const long line = long(pane->SendScintilla(
            B::SCI_DOCLINEFROMVISIBLE, long(pane->SendScintilla(B::SCI_GETFIRSTVISIBLELINE))));
        state.firstLinePosition = long(pane->SendScintilla(B::SCI_POSITIONFROMLINE, line));
        edit.panes.push_back(std::move(state));
    }
    mSpanEdit = std::move(edit);
}

long TLOSAScriptModel::SpanEdit::moved(long position) const
{
    // As the document moves a position over a deletion then an insertion at one place: one
    // inside a deleted range goes to its start, one at a range's start stays.
    auto it = std::upper_bound(layout.begin(), layout.end(), position,
                               [](long p, const PieceBytes& b) { return p <= b.position; });
    if (it == layout.begin())
        return position;
    --it;
    long shift = 0;
    for (auto b = layout.begin(); b != it; ++b)
        shift += b->newBytes - b->oldBytes;
    if (position > it->position + it->oldBytes)
        return position + shift + it->newBytes - it->oldBytes;
    return it->position + shift;
}

void TLOSAScriptModel::endSpanEdit()
{
    if (!mSpanEdit)
        return;
    const SpanEdit edit = std::move(*mSpanEdit);
    mSpanEdit.reset();
    mStorage->SendScintilla(B::SCI_SETMODEVENTMASK, edit.eventMask);

    const long newEnd = edit.byteEnd + [&] {
        long delta = 0;
        for (const PieceBytes& b : edit.layout)
            delta += b.newBytes - b.oldBytes;
        return delta;
    }();

    // Styles: the text between the ranges keeps its own, the new texts have style 0.
    if (!edit.styles.empty() && newEnd > edit.byteStart) {
        std::string styles;
        styles.reserve(std::size_t(newEnd - edit.byteStart));
        long at = edit.byteStart;
        for (const PieceBytes& b : edit.layout) {
            styles.append(edit.styles, std::size_t(at - edit.byteStart), std::size_t(b.position - at));
            styles.append(std::size_t(b.newBytes), '\0');
            at = b.position + b.oldBytes;
        }
        mStyling = true;
        mStorage->SendScintilla(B::SCI_STARTSTYLING, edit.byteStart, 0L);
        mStorage->SendScintilla(B::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.data());
        mStorage->SendScintilla(B::SCI_STARTSTYLING, std::min(edit.endStyled, edit.byteStart), 0L);
        mStyling = false;
    }

    // Indicator marks: the text between the ranges keeps its marks; a new text takes the mark
    // the document gives an insertion (the one it continues: of the text before it when the
    // text after it has the mark too or starts another), except that the pane's automatic
    // closers mark only what the pane inserted itself.
    if (!edit.indicators.empty()) {
        const long current = long(mStorage->SendScintilla(B::SCI_GETINDICATORCURRENT));
        const long currentValue = long(mStorage->SendScintilla(B::SCI_GETINDICATORVALUE));
        for (const SpanIndicator& marks : edit.indicators) {
            mStorage->SendScintilla(B::SCI_SETINDICATORCURRENT, long(marks.indicator));
            mStorage->SendScintilla(B::SCI_INDICATORCLEARRANGE, edit.byteStart, newEnd - edit.byteStart);
            auto fill = [&](long from, long length, int value) {
                if (length <= 0 || value == 0)
                    return;
                mStorage->SendScintilla(B::SCI_SETINDICATORVALUE, long(value));
                mStorage->SendScintilla(B::SCI_INDICATORFILLRANGE, from, length);
            };
            long oldAt = edit.byteStart;
            long shift = 0;
            std::size_t first = 0;
            int before = edit.byteStart > 0 ? ValueAt(marks.runs, edit.byteStart - 1) : 0;
            for (const PieceBytes& b : edit.layout) {
                // The marks of the text between the previous range and this one.
                while (first < marks.runs.size() && marks.runs[first].to <= oldAt)
                    ++first;
                for (std::size_t k = first; k < marks.runs.size() && marks.runs[k].from < b.position; ++k) {
                    const long from = std::max(marks.runs[k].from, oldAt);
                    fill(from + shift, std::min(marks.runs[k].to, b.position) - from, marks.runs[k].value);
                }
                if (b.position > oldAt)
                    before = ValueAt(marks.runs, b.position - 1);
                const int next = ValueAt(marks.runs, b.position + b.oldBytes);
                int value = before == next ? next : next != 0 ? before : 0;
                if (b.position + shift == 0 || marks.indicator == TLOSAScriptTextViewParingIndicator)
                    value = 0;
                fill(b.position + shift, b.newBytes, value);
                if (b.newBytes > 0)
                    before = value;
                shift += b.newBytes - b.oldBytes;
                oldAt = b.position + b.oldBytes;
            }
        }
        mStorage->SendScintilla(B::SCI_SETINDICATORCURRENT, current);
        mStorage->SendScintilla(B::SCI_SETINDICATORVALUE, currentValue);
    }

    // Each pane's selections and first line follow their text.
    reattachPanes(edit);
    for (const PaneState& state : edit.panes) {
        if (!state.pane)
            continue;
        QsciScintillaBase* pane = state.pane;
        for (std::size_t i = 0; i < state.selections.size(); ++i) {
            const long anchor = edit.moved(state.selections[i].first);
            const long caret = edit.moved(state.selections[i].second);
            if (i == 0)
                pane->SendScintilla(B::SCI_SETSELECTION, caret, anchor);
            else
                pane->SendScintilla(B::SCI_ADDSELECTION, caret, anchor);
        }
        if (state.selections.size() > 1)
            pane->SendScintilla(B::SCI_SETMAINSELECTION, state.mainSelection);
        const long line = long(pane->SendScintilla(B::SCI_LINEFROMPOSITION, edit.moved(state.firstLinePosition)));
        pane->SendScintilla(B::SCI_SETFIRSTVISIBLELINE, long(pane->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, line)));
        if (edit.panesDetached)
            pane->SendScintilla(B::SCI_SETXOFFSET, state.xOffset);
    }

    // The model takes the replacements as the edits they are: in text order, each where the
    // ones before it left it, as Replace All and a redo make them; from the last to the first
    // as an undo takes them back.
    const QString& text = mSource;
    const std::size_t n = edit.pieces.size();
    std::vector<BatchEdit> batch;
    batch.reserve(n);
    // The character right before each range once the ranges before it are made, as Replace
    // All and a redo make them, and right after it once the ranges after it are made, as an
    // undo takes them back (0 for none). Ranges side by side pass it on: one whose new text is
    // empty shows what lies before (or after) it in turn.
    std::vector<char16_t> madeBefore(n, 0);
    std::vector<char16_t> madeAfter(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const SpanPiece& p = edit.pieces[i];
        char16_t c = p.loc > 0 ? text.at(p.loc - 1).unicode() : 0;
        if (i > 0 && edit.pieces[i - 1].loc + edit.pieces[i - 1].length == p.loc) {
            const QString& before = edit.pieces[i - 1].text;
            c = before.isEmpty() ? madeBefore[i - 1] : before.back().unicode();
        }
        madeBefore[i] = c;
    }
    for (std::size_t i = n; i-- > 0;) {
        const SpanPiece& p = edit.pieces[i];
        const SInt32 end = p.loc + p.length;
        char16_t c = end < text.size() ? text.at(end).unicode() : 0;
        if (i + 1 < n && edit.pieces[i + 1].loc == end) {
            const QString& after = edit.pieces[i + 1].text;
            c = after.isEmpty() ? madeAfter[i + 1] : after.front().unicode();
        }
        madeAfter[i] = c;
    }
    SInt32 shift = 0;
    long byteShift = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SpanPiece& p = edit.pieces[i];
        // Whether the edit may join or part a CR LF pair: a CR before it and an LF after it,
        // in the text as it was or as the ranges next to it leave it (whichever is made first).
        const bool oldCrBefore = p.loc > 0 && text.at(p.loc - 1) == QLatin1Char('\r');
        const bool afterRange = i > 0 && edit.pieces[i - 1].loc + edit.pieces[i - 1].length == p.loc;
        const bool crBefore = oldCrBefore || madeBefore[i] == u'\r';
        const bool lfAfter = (p.loc + p.length < text.size() && text.at(p.loc + p.length) == QLatin1Char('\n'))
            || madeAfter[i] == u'\n';
        const bool seam = crBefore && lfAfter && (p.length > 0 || !p.text.isEmpty());
        const bool lineLocal = !seam && !HasBreak(QStringView(text).mid(p.loc, p.length)) && !HasBreak(p.text);
        // The document's UTF-16 line index goes wrong where an edit joins or parts a CR LF pair,
        // which takes a CR right before the new text or at its end. Before it in the document
        // lies the old text's character, or, right after another range, whatever that range
        // left (the document is read then).
        const PieceBytes& b = edit.layout[i];
        if (oldCrBefore || afterRange || p.text.endsWith(QLatin1Char('\r')))
            repairLineIndex(b.position + byteShift, b.newBytes);
        byteShift += b.newBytes - b.oldBytes;
        batch.push_back({edit.undoing ? p.loc : p.loc + shift, SInt32(p.text.size()), p.length, p.text, lineLocal});
        shift += SInt32(p.text.size()) - p.length;
    }
    if (edit.undoing)
        std::reverse(batch.begin(), batch.end());
    if (mBatchDepth > 0)
        mBatch.insert(mBatch.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    else
        processBatch(std::move(batch));
}

void TLOSAScriptModel::detachPanes(SpanEdit& edit)
{
    // A pane that wraps its lines would have to wrap the whole text again once it shows the
    // document anew; it rather follows the edits one by one, and so do the others.
    for (const PaneState& state : edit.panes)
        if (state.pane && state.pane->SendScintilla(B::SCI_GETWRAPMODE) != B::SC_WRAP_NONE)
            return;
    for (PaneState& state : edit.panes) {
        if (!state.pane)
            continue;
        state.xOffset = long(state.pane->SendScintilla(B::SCI_GETXOFFSET));
        // A document of the pane's own, empty, until the step ends.
        state.pane->SendScintilla(B::SCI_SETDOCPOINTER, 0UL, static_cast<void*>(nullptr));
    }
    edit.panesDetached = true;
}

void TLOSAScriptModel::reattachPanes(const SpanEdit& edit)
{
    if (!edit.panesDetached)
        return;
    void* document = mStorage->SendScintillaPtrResult(B::SCI_GETDOCPOINTER);
    for (const PaneState& state : edit.panes)
        if (state.pane)
            state.pane->SendScintilla(B::SCI_SETDOCPOINTER, 0UL, document);
}
