#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TOCModel.h"

#include "languages/AppleScriptSourceClients.h"
#include "languages/COSALanguage.h"
#include "languages/LanguageClients.h"
#include "services/SProgressDialog.h"

#include "QVXTextEditor/QVXUndoStepNames.h"

#include "AppKit/Exceptions.h"
#include "AppKit/TextView.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr char kSourcePath[] = "PellamKit/ScriptEditor/TLOSAScriptModel.cpp";

bool gClientsInstalled = false;

class ProgressScope : public EvaluationProgress {
public:
    explicit ProgressScope(const TCLString& title) : mDialog(title) {}
    void SetMessage1(const TCLString& message) override { mDialog.SetMessage1(message); }
    void Run() override { mDialog.Run(); }
    bool IsInterrupted() const override { return mDialog.IsInterrupted(); }

private:
    SProgressDialog mDialog;
};

// The bytes of `text` in UTF-8, counted without making the copy.
long Utf8Length(QStringView text)
{
    long bytes = 0;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Scripts are mostly ASCII: eight units at a time while all are, then four.
        while (i + 8 <= size) {
            quint64 four[2];
            std::memcpy(four, units + i, sizeof four);
            if ((four[0] | four[1]) & 0xFF80FF80FF80FF80ULL)
                break;
            bytes += 8;
            i += 8;
        }
        while (i + 4 <= size) {
            quint64 four;
            std::memcpy(&four, units + i, sizeof four);
            if (four & 0xFF80FF80FF80FF80ULL)
                break;
            bytes += 4;
            i += 4;
        }
        if (i == size)
            break;
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;  // a lone surrogate is stored as U+FFFD
    }
    return bytes;
}

}  // namespace

long TLOSAScriptModel::storedLength(QStringView text) { return Utf8Length(text); }

// --- Creation ------------------------------------------------------------------------------------

TLOSAScriptModel::TLOSAScriptModel(QObject* parent)
    : QObject(parent), mParagraphs(std::make_unique<TLOSAScriptParagraphMap>())
{
    InstallLanguageClients();
    mStorage = new AppKit::TextView;
    mStorage->setAttribute(Qt::WA_DontShowOnScreen);
    allowParagraphSeparatorBreaks();
    mStorage->setReportsTextChanges(true);
    // Notices of changes to come only (see `takeMadeChange`), and the frames of a step of
    // several replacements made as one edit (see `replaceRangesInOneEdit`).
    mStorage->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                            QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE
                                | QsciScintillaBase::SC_MOD_CHANGESTYLE | QsciScintillaBase::SC_MOD_CONTAINER);
    connect(mStorage, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int token, int) {
                modified(position, type, text, length, token);
            });
    // The names of the undo steps hear the document through this editor too, rather than
    // through one more editor that every change would have to tell.
    QVXUndoStepNames::hearThrough(mStorage);

    const TLOSASourceStyle plain{typingFont(), QColor(Qt::black), false};
    mStyles.fill(plain);
    setTabSpaces(SInt32(Foundation::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("PrefEditorTabSpaces"))));

    auto& center = Foundation::NotificationCenter::defaultCenter();
    const void* defaults = &Foundation::UserDefaults::standardUserDefaults();
    for (const QString& name : {kPrefTabSpacesChanged, kPrefAppleScriptFormattingChanged})
        center.addObserver(this, name, defaults, [this](const Foundation::Notification& note) {
            AppKit::CatchAtBoundary("TLOSAScriptModel preferences", [&] { preferencesChanged(note.name); });
        });
}

TLOSAScriptModel::~TLOSAScriptModel()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // A hidden editor swept away with the top-level widgets has already given up its share of
    // the document; otherwise deleting it does, and frees the document unless a pane still
    // shows it (that pane's handle frees it in turn).
    if (!mStorage)
        return;
    disconnect(mStorage, nullptr, this, nullptr);
    delete mStorage;
}

void TLOSAScriptModel::emptyUndoHistory()
{
    if (mStorage)
        QVXUndoStepNames::emptyHistoryOf(mStorage);
}

QsciDocument TLOSAScriptModel::textStorage() const
{
    return mStorage ? mStorage->document() : QsciDocument();
}

void TLOSAScriptModel::post(const QString& name, const QVariantMap& userInfo) const
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(name, this, userInfo);
}

void TLOSAScriptModel::postParaInfo(SInt32 paragraph) const
{
    post(TLOSAScriptModelParaInfoDidChange, {{QStringLiteral("paragraph"), int(paragraph)}});
}

// --- Text ------------------------------------------------------------------------------------------

const QString& TLOSAScriptModel::sourceString() const
{
    flushPendingEdit();
    return mSource;
}

SourceText TLOSAScriptModel::source() const
{
    const QString& text = sourceString();
    return SourceText(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

SInt32 TLOSAScriptModel::length() const { return SInt32(sourceString().size()); }

void TLOSAScriptModel::setString(const QString& source)
{
    setAttributedString(AttributedString(source, typingAttributes()));
}

void TLOSAScriptModel::replaceCharacters(NSRange range, const QString& text)
{
    flushPendingEdit();
    range = ClampRange(range, mSource.size());
    const bool readOnly = mStorage->isReadOnly();
    mStorage->setReadOnly(false);
    const long start = bytePosition(SInt32(range.location));
    const long end = bytePosition(SInt32(range.location + range.length));
    // With its length given, Scintilla takes NUL characters as text too.
    const QString stored = storedText(text);
    const QByteArray bytes = stored.toUtf8();
    mStorage->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, start, end);
    // Scintilla keeps its UTF-16 line index up to date line by line as text goes in, which
    // for a whole script costs more than building it afresh in one pass afterwards. So when
    // the whole text is replaced, the index is let go for the replacement (the model answers
    // the deletion's notice from the range it knows) and taken again, for as many holders as
    // had it, once the new text is in.
    const bool wholeText = range.location == 0 && range.length == mSource.size();
    int indexHolders = 0;
    while (wholeText && indexHolders < 1000
           && (mStorage->SendScintilla(QsciScintillaBase::SCI_GETLINECHARACTERINDEX) & QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16) != 0) {
        mStorage->SendScintilla(QsciScintillaBase::SCI_RELEASELINECHARACTERINDEX, QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
        ++indexHolders;
    }
    // The insertion's notice carries these bytes; the model takes the text it already has
    // rather than decoding them again (a whole script is a megabyte).
    mReplacing = ReplacingText{start, long(bytes.size()), &stored, range, wholeText ? end - start : -1};
    mStorage->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, long(bytes.size()), bytes.constData());
    mReplacing.reset();
    for (int i = 0; i < indexHolders; ++i)
        mStorage->SendScintilla(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
    mStorage->setReadOnly(readOnly);
    flushPendingEdit();
}

void TLOSAScriptModel::setAttributedString(const AttributedString& source)
{
    flushPendingEdit();
    post(TLOSAScriptModelWillReplaceSource);
    replaceWholeText(
        [&] {
            replaceCharacters(NSRange{0, mSource.size()}, source.string());
            applyStyleRuns(source);
        },
        [&] {
            post(TLOSAScriptModelDidReplaceSource);
            const SInt32 n = SInt32(mSource.size());
            if (mLanguage && mLanguage->SupportsRealtimeParsing()) {
                // Every line is parsed afresh: one notice for all of them rather than one per line.
                mBatchingParaInfo = true;
                mParaInfoBatched = false;
                try {
                    mLanguage->ParseText(this, NSRange{0, n}, n);
                } catch (...) {
                    mBatchingParaInfo = false;
                    throw;
                }
                mBatchingParaInfo = false;
                if (mParaInfoBatched)
                    post(TLOSAScriptModelAllParaInfoDidChange);
            }
            reparseRange(NSRange{0, n});
        });
    // The replacement is complete: nothing is left for the views' change to do.
    mEditedSinceChange = false;
    mNewErrorRange = mError ? mError->errorRange() : NSRange{0, 0};
}

void TLOSAScriptModel::replaceWholeText(const std::function<void()>& replace, const std::function<void()>& settle)
{
    const QVariantList saved = mSource.isEmpty() ? QVariantList() : saveBreakpoints();

    // What is about to go, so that breakpoints and the views' carets, selections and first
    // lines can be placed in the new text by the text itself.
    ReplacedText replaced{mSource, {}, mTextGeneration, 0, nullptr};
    mReplacedText.reset();
    replace();
    replaced.to = mTextGeneration;
    mReplacedText = std::move(replaced);

    // Whether a line can hold a breakpoint is known once the new lines are parsed.
    settle();
    if (!saved.isEmpty())
        restoreBreakpoints(saved);
    // The alignment has placed the carets, selections, first lines and breakpoints the
    // replacement's notices asked for; kept, its token lists of both texts would hold several
    // times the script's size for as long as the text stays. A later question works it out
    // again, from the replaced text unpacked.
    if (mReplacedText) {
        mReplacedText->alignment.reset();
        mReplacedText->packed = TLPackedText(mReplacedText->text);
        mReplacedText->text = QString();
    }
}

quint64 TLOSAScriptModel::textGeneration() const
{
    flushPendingEdit();
    return mTextGeneration;
}

const TLSourceAlignment* TLOSAScriptModel::replacedTextAlignment(quint64 generation) const
{
    flushPendingEdit();
    if (!mReplacedText || mReplacedText->from != generation || mReplacedText->to != mTextGeneration)
        return nullptr;
    if (!mReplacedText->alignment) {
        const QString replaced = mReplacedText->text.isNull() ? mReplacedText->packed.text() : mReplacedText->text;
        mReplacedText->alignment = std::make_unique<TLSourceAlignment>(replaced, mSource);
    }
    return mReplacedText->alignment.get();
}

void TLOSAScriptModel::advanceTextGeneration()
{
    ++mTextGeneration;
    mReplacedText.reset();
}

void TLOSAScriptModel::applyStyleRuns(const AttributedString& source)
{
    std::array<bool, kSourceStyleCount> seen{};
    post(TLOSAScriptModelWillEditSource);
    mStyling = true;
    static const QString kTokenKey = QString::fromLatin1(PellamTokenAttributeName);
    static const QString kFontKey = QString::fromLatin1(NSFontAttributeName);
    static const QString kColorKey = QString::fromLatin1(NSForegroundColorAttributeName);
    static const QString kUnderlineKey = QString::fromLatin1(NSUnderlineStyleAttributeName);
    // The style of a run's attributes; the first run of each style index also gives that
    // style its font, colour and underline.
    auto resolve = [&](const QVariantMap& attributes) {
        // A run holds a few attributes: going through them, each key is set aside by its
        // length at once, where the map's ordered search compares whole keys at every step.
        bool ok = false;
        int index = -1;
        for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
            if (attribute.key() == kTokenKey) {
                index = attribute.value().toInt(&ok);
                break;
            }
        if (!ok || index < 0 || index >= kSourceStyleCount)
            return 0;
        if (!seen[std::size_t(index)]) {
            seen[std::size_t(index)] = true;
            TLOSASourceStyle& entry = mStyles[std::size_t(index)];
            const QVariant font = attributes.value(kFontKey);
            if (font.canConvert<QFont>())
                entry.font = font.value<QFont>();
            const QVariant colour = attributes.value(kColorKey);
            if (colour.canConvert<QColor>() && colour.value<QColor>().isValid())
                entry.color = colour.value<QColor>();
            entry.underline = attributes.value(kUnderlineKey).toInt() > 0;
        }
        return index;
    };
    // A styled source has a hundred thousand runs but few distinct attribute sets, one for
    // each syntax style, which its runs share: a set is read once and its style looked up
    // again by the set's identity. A source whose runs each carry a set of their own fills
    // the short list of known sets at once, and from then on every run is read.
    struct KnownSet {
        QVariantMap attributes;  // held, so that its identity is not taken by another set
        int style;
    };
    constexpr std::size_t kMaxKnownSets = 32;
    std::vector<KnownSet> known;
    std::size_t lastKnown = 0;
    auto styleOf = [&](const QVariantMap& attributes) {
        if (known.size() >= kMaxKnownSets)
            return resolve(attributes);
        if (lastKnown < known.size() && known[lastKnown].attributes.isSharedWith(attributes))
            return known[lastKnown].style;
        for (std::size_t i = 0; i < known.size(); ++i)
            if (known[i].attributes.isSharedWith(attributes)) {
                lastKnown = i;
                return known[i].style;
            }
        const int style = resolve(attributes);
        lastKnown = known.size();
        known.push_back({attributes, style});
        return style;
    };

    // Scintilla keeps one style byte for each byte of its UTF-8 text: the runs become that
    // buffer in one pass over the text and reach the document in a single call, so a long
    // script is restyled with one change notice rather than one for each run. Text of ASCII
    // characters alone (as many bytes as UTF-16 units) needs no count of a run's bytes.
    const long documentBytes = long(mStorage->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const bool ascii = documentBytes == mSource.size();
    std::string styles(std::size_t(std::max(documentBytes, 0L)), '\0');
    std::size_t filled = 0;
    bool styled = false;
    qsizetype unit = 0;
    for (const AttributedString::Run& run : source.runs()) {
        // Every run's set is read, an overlapped one's too: it may be the one that gives its
        // style the font.
        const int style = styleOf(run.attributes);
        // The text holds what Scintilla stored (a lone surrogate became U+FFFD), so a run ends
        // within it; a gap before a run takes the run's style, overlapped text keeps its own. A
        // run that ends between the two halves of a surrogate pair takes the whole character.
        qsizetype end = std::min<qsizetype>(run.start + run.length, mSource.size());
        if (end <= unit)
            continue;
        if (!ascii && end < mSource.size() && mSource.at(end - 1).isHighSurrogate() && mSource.at(end).isLowSurrogate())
            ++end;
        const std::size_t bytes = std::min(styles.size() - filled,
                                           std::size_t(ascii ? end - unit : Utf8Length(QStringView(mSource).mid(unit, end - unit))));
        if (style != 0 && bytes > 0) {
            std::memset(styles.data() + filled, style, bytes);
            styled = true;
        }
        filled += bytes;
        unit = end;
    }
    styles.resize(filled);
    mStyledText = styled;
    mStorage->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0L, 0L);
    if (!styles.empty())
        mStorage->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.data());
    mStyling = false;
}

// The byte position of a UTF-16 offset of the current text: the start of its Scintilla line
// from the UTF-16 line index, then the bytes of the characters before it on that line. Unlike
// a pane's conversion it reaches the place between CR and LF; an offset inside a surrogate
// pair stands for the pair's start.
long TLOSAScriptModel::bytePosition(SInt32 offset) const
{
    offset = std::clamp<SInt32>(offset, 0, SInt32(mSource.size()));
    if (offset > 0 && offset < mSource.size() && mSource[offset].isLowSurrogate() && mSource[offset - 1].isHighSurrogate())
        --offset;
    const long line = mStorage->SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, long(offset),
                                              long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    const SInt32 lineOffset = SInt32(mStorage->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, line,
                                                             long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16)));
    const long lineStart = mStorage->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const SInt32 from = std::min(lineOffset, offset);
    return lineStart + Utf8Length(QStringView(mSource).mid(from, offset - from));
}

int TLOSAScriptModel::tokenStyleAt(SInt32 offset, NSRange* run) const
{
    flushPendingEdit();
    if (offset < 0 || offset >= mSource.size()) {
        if (run)
            *run = NSRange{offset, 0};
        return -1;
    }
    const long position = mStorage->positionFromOffset(offset);
    const int style = int(mStorage->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
    if (run) {
        const long end = mStorage->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        long first = position;
        while (first > 0 && int(mStorage->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, first - 1)) == style)
            --first;
        long last = position + 1;
        while (last < end && int(mStorage->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, last)) == style)
            ++last;
        const qsizetype from = mStorage->offsetFromPosition(first);
        *run = NSRange{from, mStorage->offsetFromPosition(last) - from};
    }
    return style;
}

// --- Edits -------------------------------------------------------------------------------------------

void TLOSAScriptModel::modified(int position, int type, const char* text, int length, int token)
{
    // The notices of the first change of a step and the last of an undo or redo are the
    // undo steps' names' (QVXUndoStepNames::hearThrough), not the model's.
    constexpr int kModelNotices = QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE
        | QsciScintillaBase::SC_MOD_CHANGESTYLE | QsciScintillaBase::SC_MOD_CONTAINER;
    if (!(type & kModelNotices))
        return;
    AppKit::CatchAtBoundary("TLOSAScriptModel edit", [&] {
        if (takeSpanNotice(type, token))
            return;
        // The change announced before this one has been made.
        takeMadeChange();
        const int change = QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;
        // The steps of an undo or redo come one after another within one call to the editor:
        // they are taken in one go, the batch ending at the first notice or accessor call
        // after them.
        if (type & change) {
            const bool fromUndo = type & (QsciScintillaBase::SC_PERFORMED_UNDO | QsciScintillaBase::SC_PERFORMED_REDO);
            if (fromUndo && !mBatchFromUndo) {
                beginBatchEdit();
                mBatchFromUndo = true;
            } else if (!fromUndo && mBatchFromUndo) {
                endUndoBatch();
            }
        }
        // Within a batch the views hear of the edit once.
        const bool announce = mBatchDepth == 0 || !std::exchange(mBatchWillEditPosted, true);
        if (type & QsciScintillaBase::SC_MOD_BEFOREDELETE) {
            takeHeldDeletion();
            if (announce)
                post(TLOSAScriptModelWillEditSource);
            const bool known = mReplacing && mReplacing->bytePosition == position && mReplacing->replacedBytes == length;
            const SInt32 start = known ? SInt32(mReplacing->replaced.location) : SInt32(mStorage->offsetFromPosition(position));
            const SInt32 end = known ? SInt32(mReplacing->replaced.location + mReplacing->replaced.length)
                                     : SInt32(mStorage->offsetFromPosition(position + length));
            mPending = PendingDelete{position, start, end - start};
            mPendingLineLocal = mBatchDepth == 0 || keepsLineBreaks(position, nullptr, length);
            mDeletedAt = position;
            scheduleEndOfEdit();
        } else if (type & QsciScintillaBase::SC_MOD_BEFOREINSERT) {
            if (!(mPending && mPending->bytePosition == position)) {
                takeHeldDeletion();
                if (announce)
                    post(TLOSAScriptModelWillEditSource);
            }
            // The notice carries no bytes: they are read from the document once inserted,
            // unless the model is putting in text it already has.
            Q_UNUSED(text);
            const bool known = mReplacing && mReplacing->bytePosition == position && mReplacing->bytes == length;
            mInserting = PendingInsert{position, long(length), known ? *mReplacing->text : QString(), known};
            scheduleEndOfEdit();
        } else if (type & QsciScintillaBase::SC_MOD_CHANGESTYLE) {
            if (!mStyling)
                post(TLOSAScriptModelWillEditSource);
        }
    });
}

void TLOSAScriptModel::takeMadeChange()
{
    if (!mStorage) {
        mDeletedAt.reset();
        mInserting.reset();
        return;
    }
    if (mDeletedAt)
        repairLineIndex(*std::exchange(mDeletedAt, std::nullopt), 0);
    if (!mInserting)
        return;
    const PendingInsert insert = std::move(*mInserting);
    mInserting.reset();
    const long position = insert.bytePosition;
    const long length = insert.bytes;
    QString inserted = insert.text;
    if (!insert.known && length > 0) {
        const auto* bytes = reinterpret_cast<const char*>(
            mStorage->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, position, length));
        if (bytes)
            inserted = QString::fromUtf8(bytes, length);
    }
    repairLineIndex(position, length);
    // Text inserted right after a closer a pane marked as automatic would continue its mark:
    // only the closer the pane inserted itself is automatic. The marks belong to the document.
    const int indicator = TLOSAScriptTextViewParingIndicator;
    if (length > 0
        && (mStorage->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, indicator, position) != 0
            || mStorage->SendScintilla(QsciScintillaBase::SCI_INDICATOREND, indicator, position) < position + length)) {
        mStorage->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
        mStorage->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, position, length);
    }
    const bool lineLocal = mBatchDepth == 0 || keepsLineBreaks(position, nullptr, length);
    if (mPending && mPending->bytePosition == position) {
        const PendingDelete pending = *mPending;
        mPending.reset();
        takeEdit(pending.start, SInt32(inserted.size()), pending.length, inserted, lineLocal && mPendingLineLocal);
    } else {
        takeHeldDeletion();
        takeEdit(SInt32(mStorage->offsetFromPosition(position)), SInt32(inserted.size()), 0, inserted, lineLocal);
    }
}

// Scintilla's UTF-16 line index goes wrong when an edit joins a CR and an LF into one line
// end or parts them: its count of lines changes in a way the index does not follow. After such
// an edit (rare: a line feed typed after a lone carriage return, text put between the two) the
// index is built afresh, for every holder of it.
void TLOSAScriptModel::repairLineIndex(long position, long inserted)
{
    auto at = [&](long p) {
        return p < 0 ? 0 : int(mStorage->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, p)) & 0xFF;
    };
    const long end = position + inserted;
    const bool seam = (at(position - 1) == '\r' && (at(position) == '\n' || at(end) == '\n'))
        || (inserted > 0 && at(end - 1) == '\r' && at(end) == '\n');
    if (!seam)
        return;
    int holders = 0;
    while ((mStorage->SendScintilla(QsciScintillaBase::SCI_GETLINECHARACTERINDEX) & QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16) != 0
           && holders < 1000) {
        mStorage->SendScintilla(QsciScintillaBase::SCI_RELEASELINECHARACTERINDEX, QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
        ++holders;
    }
    for (int i = 0; i < std::max(holders, 1); ++i)
        mStorage->SendScintilla(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
}

void TLOSAScriptModel::flushPendingEdit() const
{
    auto* self = const_cast<TLOSAScriptModel*>(this);
    self->takeMadeChange();
    if (mBatchFromUndo) {
        // The end of an undo or redo: its edits, with a deletion still held, in one go.
        self->endUndoBatch();
        return;
    }
    self->takeHeldDeletion();
}

void TLOSAScriptModel::takeHeldDeletion()
{
    if (!mPending)
        return;
    const PendingDelete pending = *mPending;
    mPending.reset();
    takeEdit(pending.start, 0, pending.length, QString(), mPendingLineLocal);
}

void TLOSAScriptModel::scheduleEndOfEdit()
{
    if (mEndOfEditScheduled)
        return;
    mEndOfEditScheduled = true;
    QTimer::singleShot(0, this, [this] {
        mEndOfEditScheduled = false;
        AppKit::CatchAtBoundary("TLOSAScriptModel end of edit", [&] {
            flushPendingEdit();
            if (mEditedSinceChange && !mModelViews.isEmpty())
                textDidChange();
        });
    });
}

SInt32 TLOSAScriptModel::oldParagraphEnd(SInt32 paragraph, SInt32 oldLength) const
{
    SInt32 start = 0, end = 0;
    mParagraphs->GetParagraphRange(paragraph, oldLength, start, end);
    return end;
}

void TLOSAScriptModel::processEdit(SInt32 loc, SInt32 ins, SInt32 del, const QString& inserted)
{
    const SInt32 oldLength = SInt32(mSource.size());
    loc = std::clamp<SInt32>(loc, 0, oldLength);
    del = std::clamp<SInt32>(del, 0, oldLength - loc);
    ins = SInt32(inserted.size());

    // 1, 2: the text is no longer the compiled source; the edited range, joined with those of
    // earlier edits that the views have not yet reported complete.
    setCompiled(false);
    if (mEditedSinceChange) {
        auto moved = [&](long at) { return at <= loc ? at : at >= loc + del ? at + ins - del : long(loc); };
        const long from = std::min<long>(moved(mLastEditedRange.location), loc);
        const long to = std::max<long>(moved(mLastEditedRange.location + mLastEditedRange.length), loc + ins);
        mLastEditedRange = NSRange{from, to - from};
        mLastEditedDelta += ins - del;
    } else {
        mLastEditedRange = NSRange{loc, ins};
        mLastEditedDelta = ins - del;
    }

    // 3: the current line follows its text; line 0 never moves.
    std::optional<SInt32> currentStart;
    if (mCurrPara > 0) {
        const SInt32 s = mParagraphs->ParagraphToOffset(mCurrPara);
        const SInt32 e = oldParagraphEnd(mCurrPara, oldLength);
        if (loc > s)
            currentStart = s;
        else if (del > 0 && loc + del >= e)
            clearCurrentParagraph();
        else
            currentStart = s + ins - std::min(s - loc, del);
    }

    // 4: breakpoints from the edited line on.
    struct Noted {
        SInt32 serial;
        SInt32 newStart;
    };
    std::vector<Noted> noted;
    std::vector<SInt32> removed;
    const SInt32 firstPara = mParagraphs->OffsetToParagraph(loc);
    for (const auto& bp : mParagraphs->GetBreakpoints()) {
        if (bp.paragraph < firstPara)
            continue;
        const SInt32 s = mParagraphs->ParagraphToOffset(bp.paragraph);
        const SInt32 e = oldParagraphEnd(bp.paragraph, oldLength);
        if (loc > s)
            continue;
        if (del > 0 && loc + del >= e)
            removed.push_back(bp.paragraph);
        else
            noted.push_back({bp.serial, s + ins - std::min(s - loc, del)});
    }
    for (SInt32 paragraph : removed)
        setParagraphBP(paragraph, kParagraphNoBP);

    // 5: the error range, applied when the change is complete.
    if (mError) {
        NSRange& r = mNewErrorRange;
        if (loc <= r.location) {
            if (loc + del >= r.location + r.length)
                r = NSRange{loc, 0};
            else
                r.location = r.location - std::min<long>(r.location - loc, del) + ins;
        }
    }

    // 6: the paragraph map. An edit next to a CR LF pair that it splits or joins is widened
    // over the pair, so the map counts the pair as one break as the text now has it.
    SInt32 mapLoc = loc, mapDel = del, mapIns = ins;
    auto oldAt = [&](SInt32 i) -> char16_t { return (i >= 0 && i < oldLength) ? mSource[i].unicode() : 0; };
    auto newAt = [&](SInt32 i) -> char16_t {
        if (i < loc)
            return oldAt(i);
        if (i < loc + ins)
            return inserted[i - loc].unicode();
        return oldAt(i - ins + del);
    };
    if (ins > 0 || del > 0) {
        if (oldAt(loc - 1) == u'\r' && (oldAt(loc) == u'\n' || newAt(loc) == u'\n')) {
            --mapLoc;
            ++mapDel;
            ++mapIns;
        }
        if (oldAt(loc + del) == u'\n' && (oldAt(loc + del - 1) == u'\r' || newAt(loc + ins - 1) == u'\r')) {
            ++mapDel;
            ++mapIns;
        }
    }
    if (mapDel > 0)
        mParagraphs->DeleteText(mapLoc, mapLoc + mapDel);
    if (loc == 0 && del == oldLength)
        mSource = inserted;
    else
        mSource.replace(loc, del, inserted);
    advanceTextGeneration();
    if (mapIns > 0)
        mParagraphs->InsertText(mapLoc, mapLoc + mapIns, mSource);

    // 7
    if (currentStart && mCurrPara > 0)
        setCurrentParagraph(mParagraphs->OffsetToParagraph(*currentStart), mCurrParaState);

    // 8: the noted breakpoints take the lines that now hold their starts. A deletion from one
    // breakpoint line into another joins both onto one line, which keeps one record: the one
    // of the upper line, whose text the joined line starts with.
    if (!noted.empty()) {
        _willAdjustBreakpoints();
        auto& list = mParagraphs->Breakpoints();
        for (const Noted& n : noted) {
            auto bp = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.serial == n.serial; });
            if (bp == list.end())
                continue;
            bp->paragraph = mParagraphs->OffsetToParagraph(n.newStart);
            _breakpointDidChange(bp->serial);
        }
        std::stable_sort(list.begin(), list.end(), TLOSAScriptParagraphMap::BPDataLess());
        std::vector<SInt32> dropped;
        for (std::size_t i = 1; i < list.size(); ++i)
            if (list[i].paragraph == list[i - 1].paragraph)
                dropped.push_back(list[i].serial);
        if (!dropped.empty()) {
            list.erase(std::unique(list.begin(), list.end(),
                                   [](const auto& a, const auto& b) { return a.paragraph == b.paragraph; }),
                       list.end());
            for (SInt32 serial : dropped)
                _breakpointRemoved(serial);
        }
        _didAdjustBreakpoints();
    }

    // 9
    mEditedSinceChange = true;
    // The table of contents is out of date from the edit on (it rescans when asked).
    if (mTOCModel)
        mTOCModel->TextChanged(SInt32(loc), SInt32(ins));
    post(TLOSAScriptModelDidEditSource,
         {{QStringLiteral("start"), int(loc)}, {QStringLiteral("inserted"), int(ins)}, {QStringLiteral("deleted"), int(del)}});
    scheduleEndOfEdit();
}

void TLOSAScriptModel::textDidChange()
{
    flushPendingEdit();
    if (mCurrPara >= 0)
        post(TLOSAScriptModelCurrentParaDidChange);
    if (mEditedSinceChange && mLanguage && mLanguage->SupportsRealtimeParsing())
        mLanguage->ParseText(this, mLastEditedRange, mLastEditedDelta);
    reparseRange(mLastEditedRange);
    mEditedSinceChange = false;
    if (mError && !(mNewErrorRange == mError->errorRange())) {
        mError->setErrorRange(mNewErrorRange);
        post(TLOSAScriptModelAllParaInfoDidChange);
    }
}

// --- Language -------------------------------------------------------------------------------------------

void TLOSAScriptModel::setLanguage(COSALanguage* language)
{
    if (language == mLanguage)
        return;
    flushPendingEdit();
    mLanguage = language;
    mTOCModel.reset();
    if (mLanguage && mLanguage->SupportsTOC())
        mTOCModel.reset(mLanguage->MakeTOCModel(this));
    const SInt32 n = SInt32(mSource.size());
    if (mLanguage) {
        mLanguage->ResetLineInfo(this);
        if (mLanguage->SupportsRealtimeParsing())
            mLanguage->ParseText(this, NSRange{0, n}, n);
    }
    reparseRange(NSRange{0, n});
    post(TLOSAScriptModelLanguageDidChange);
}

void TLOSAScriptModel::reparseRange(NSRange range)
{
    if (mTOCModel)
        mTOCModel->TextChanged(SInt32(range.location), SInt32(range.length));
}

QString TLOSAScriptModel::locationName(SInt32 offset, QImage* icon) const
{
    if (icon)
        *icon = QImage();
    if (!mTOCModel)
        return QStringLiteral("--");
    flushPendingEdit();
    return mTOCModel->GetLocationName(offset, icon);
}

// --- Flags -----------------------------------------------------------------------------------------------

bool TLOSAScriptModel::isCompiled() const
{
    flushPendingEdit();
    return mCompiled;
}

void TLOSAScriptModel::setCompiled(bool compiled)
{
    if (compiled == mCompiled)
        return;
    mCompiled = compiled;
    post(TLOSAScriptModelCompiledDidChange);
}

void TLOSAScriptModel::lockAgainstEditing()
{
    setEditable(false);
    mLockedAgainstEditing = true;
}

void TLOSAScriptModel::setEditable(bool editable)
{
    editable = editable && !mLockedAgainstEditing;
    if (editable == mEditable)
        return;
    mEditable = editable;
    // Read-only is a property of the document: every pane follows.
    mStorage->setReadOnly(!editable);
    post(TLOSAScriptModelEditableDidChange);
}

// --- Current line ---------------------------------------------------------------------------------------

SInt32 TLOSAScriptModel::currentParagraph() const
{
    flushPendingEdit();
    return mCurrPara;
}

SInt32 TLOSAScriptModel::currentParagraphState() const
{
    flushPendingEdit();
    return mCurrParaState;
}

void TLOSAScriptModel::setCurrentParagraph(SInt32 paragraph, SInt32 state)
{
    if (paragraph == mCurrPara && state == mCurrParaState)
        return;
    const SInt32 old = mCurrPara;
    mCurrPara = paragraph;
    mCurrParaState = state;
    if (paragraph >= 0)
        mCurrParaHighlight = true;
    post(TLOSAScriptModelCurrentParaDidChange, {{QStringLiteral("oldCurrPara"), int(old)}});
}

void TLOSAScriptModel::clearCurrentParagraphHightlight()
{
    if (!mCurrParaHighlight)
        return;
    mCurrParaHighlight = false;
    post(TLOSAScriptModelCurrentParaDidChange);
}

SInt32 TLOSAScriptModel::paragraphState(SInt32 paragraph) const
{
    flushPendingEdit();
    if (paragraph >= 0 && paragraph == mCurrPara)
        return mCurrParaState;
    if (mError && mParagraphs->OffsetToParagraph(SInt32(mError->errorRange().location)) == paragraph)
        return kParagraphStateError;
    return kParagraphStateNone;
}

// --- Last error -------------------------------------------------------------------------------------------

void TLOSAScriptModel::setLastError(std::shared_ptr<TLOSAScriptError> error)
{
    flushPendingEdit();
    if (error == mError)
        return;
    mError = std::move(error);
    if (mError) {
        mNewErrorRange = mError->errorRange();
        const SInt32 paragraph = mParagraphs->OffsetToParagraph(SInt32(mError->errorRange().location));
        setCurrentParagraph(paragraph, kParagraphStateError);
        postParaInfo(paragraph);
    } else {
        mNewErrorRange = NSRange{0, 0};
        clearCurrentParagraph();
    }
}

// --- Tabs and typing attributes ------------------------------------------------------------------------

const QFont& TLOSAScriptModel::typingFont()
{
    static const QFont font = [] {
        QFont monaco(QStringLiteral("Monaco"), 9);
        monaco.setStyleHint(QFont::Monospace);
        monaco.setFixedPitch(true);
        // Where that family is missing the system's fixed-pitch font stands in, at 9 points. A
        // family the font database lacks is not loaded to find out: its stand-in would be.
        const QFontMetricsF metrics(monaco);
        if (!QFontDatabase::families().contains(monaco.family(), Qt::CaseInsensitive)
            || QFontInfo(monaco).family() != monaco.family()
            || metrics.horizontalAdvance(QChar(u'i')) != metrics.horizontalAdvance(QChar(u'M'))) {
            monaco = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            monaco.setPointSize(9);
        }
        return monaco;
    }();
    return font;
}

double TLOSAScriptModel::indentWidthFromSpaces(SInt32 spaces) const
{
    const QFontMetricsF metrics(typingFont());
    double space = metrics.inFont(QChar(u' ')) ? metrics.horizontalAdvance(QChar(u' ')) : metrics.maxWidth();
    space = std::ceil(space);
    return space * (spaces == 0 ? 4 : spaces);
}

void TLOSAScriptModel::applyTabWidth()
{
    mTabWidth = SInt32(indentWidthFromSpaces(mTabSpaces));
    // The tab width is a property of the document in Scintilla: every pane follows.
    mStorage->setTabWidth(int(mTabSpaces));
}

void TLOSAScriptModel::setTabSpaces(SInt32 spaces)
{
    if (spaces < 1)
        spaces = 4;
    if (spaces == mTabSpaces)
        return;
    mTabSpaces = spaces;
    applyTabWidth();
}

double TLOSAScriptModel::tabWidth() const
{
    AK_ASSERT(mTabWidth > 1.0, "PellamKit/ScriptEditor/TLOSAScriptModel.cpp");
    return mTabWidth;
}

QVariantMap TLOSAScriptModel::typingAttributes() const
{
    return {{QString::fromLatin1(NSFontAttributeName), typingFont()},
            {QString::fromLatin1(NSForegroundColorAttributeName), QColor(Qt::black)}};
}

void TLOSAScriptModel::applySourceStyles(QsciScintilla* view) const
{
    if (!view)
        return;
    for (int i = 0; i < kSourceStyleCount; ++i) {
        const TLOSASourceStyle& style = mStyles[std::size_t(i)];
        // The family Qt actually uses for the style's font: a source style may name one the
        // system lacks ("Verdana"), and Scintilla would then measure its text in one substitute
        // and draw it in another, so that glyphs run over the spaces between tokens.
        const QByteArray family = QFontInfo(style.font).family().toUtf8();
        view->SendScintilla(QsciScintillaBase::SCI_STYLESETFONT, i, family.constData());
        view->SendScintilla(QsciScintillaBase::SCI_STYLESETSIZEFRACTIONAL, i,
                            long(std::lround(style.font.pointSizeF() * 100)));
        view->SendScintilla(QsciScintillaBase::SCI_STYLESETBOLD, i, long(style.font.bold()));
        view->SendScintilla(QsciScintillaBase::SCI_STYLESETITALIC, i, long(style.font.italic()));
        view->SendScintilla(QsciScintillaBase::SCI_STYLESETUNDERLINE, i, long(style.underline));
        view->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, i, style.color);
    }
}

void TLOSAScriptModel::preferencesChanged(const QString& name)
{
    if (name == kPrefTabSpacesChanged) {
        setTabSpaces(SInt32(Foundation::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("PrefEditorTabSpaces"))));
    } else if (name == kPrefAppleScriptFormattingChanged && isCompiled()) {
        redisplayInNewStyles();
    }
}

void TLOSAScriptModel::redisplayInNewStyles()
{
    displayScriptSource();
    setCompiled(true);
}

// --- Views -----------------------------------------------------------------------------------------------

void TLOSAScriptModel::addModelView(QObject* view)
{
    AK_ASSERT(view && !mModelViews.contains(view), "PellamKit/ScriptEditor/TLOSAScriptModel.cpp");
    mModelViews.insert(view);
}

void TLOSAScriptModel::removeModelView(QObject* view)
{
    AK_ASSERT(mModelViews.contains(view), "PellamKit/ScriptEditor/TLOSAScriptModel.cpp");
    mModelViews.remove(view);
}

// --- What a subclass supplies ------------------------------------------------------------------------

bool TLOSAScriptModel::compileScriptSource()
{
    AppKit::RaiseFailure(QString::fromLatin1(kSourcePath), __LINE__, QStringLiteral("subsclass should override"));
}

void TLOSAScriptModel::displayScriptSource()
{
    AppKit::RaiseFailure(QString::fromLatin1(kSourcePath), __LINE__, QStringLiteral("subsclass should override"));
}

void TLOSAScriptModel::evaluate(const CAEDescReader&, DescType, bool, CAEDesc&, const TCLString&, long)
{
    throw long(errOSACantOpenComponent);
}

std::unique_ptr<EvaluationProgress> TLOSAScriptModel::openProgress(const TCLString& title)
{
    return std::make_unique<ProgressScope>(title);
}

// --- Language clients ---------------------------------------------------------------------------------

void TLOSAScriptModel::InstallLanguageClients()
{
    if (gClientsInstalled)
        return;
    gClientsInstalled = true;
    LanguageClients::Handlers handlers;
    handlers.resetLineInfo = [](TLOSAScriptModel* model) { model->resetLineInfo(); };
    handlers.source = [](TLOSAScriptModel* model) { return model->sourceString(); };
    LanguageClients::Install(std::move(handlers));
    AppleScriptSourceClients::Handlers sourceHandlers;
    sourceHandlers.model = [](TLOSAScriptModel* model) -> TellContextModel* { return model; };
    sourceHandlers.textView = [](TLOSAScriptTextView* view) { return view->handlerNavigationView(); };
    sourceHandlers.makeTOCModel = [](COSALanguage* language, TLOSAScriptModel* model) -> TOCModel* {
        return new AppleScriptTOCModel(language, model);
    };
    AppleScriptSourceClients::Install(std::move(sourceHandlers));
}

#include "moc_TLOSAScriptModel.cpp"
