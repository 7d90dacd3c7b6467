#pragma once
// TLOSAScriptModel: the editor's model of one script. Every pane of the script's editor, the
// gutter, the marker scroller and the navigation bar look at one model. It owns:
//   - the text storage: one QsciDocument that every pane shows (a view calls
//     `setDocument(model->textStorage())`), with a UTF-16 copy of its text for `source()`;
//   - the paragraph map with breakpoints, coverage hits and call counts;
//   - the script's language, the last error, the compiled and editable flags, the current
//     line and its state, the tab settings and the source-style table of the panes.
// It announces every change by notification on Foundation's default centre, with the model
// as the object (names below).
//
// Offsets. Scintilla counts UTF-8 bytes; the model and everything above it count UTF-16
// units, as QString does. The model is the one place that converts: it hears every change of
// its document through its own (never shown) storage editor, which is attached to the
// document like any pane, so each change arrives once whichever pane, undo step or program
// call made it. Views do not report edits to the model.
//
// Edits. A character edit is one triple in UTF-16 units: (start, inserted, deleted), the
// inserted characters being text[start, start + inserted) of the new text; the model announces
// each with `TLOSAScriptModelDidEditSource`. Scintilla reports a replacement (typing over a
// selection, paste, undo of a replacement, a whole-text set) as a deletion followed by an
// insertion at the same place; the model joins the two into one edit, so breakpoints and the
// current line follow the replaced text as one change. A deletion is held until the next
// notification shows whether an insertion at its place follows, and processed at the latest
// when the event loop next runs or any accessor of the model is called (`flushPendingEdit`
// does it at once). The model hears of each change just before Scintilla makes it and takes
// the change as made at its next notice or accessor call in the same way: the notice sent
// after a change would have the editor widget's accessibility support count the characters
// from the start of the text each time. Observers therefore read the model from `TLOSAScriptModelDidEditSource`,
// never from Scintilla's SCN_MODIFIED of a pane (between the two halves of a replacement).
// The model's own way to change the text in UTF-16 terms is `replaceCharacters`.
//
// Styles. Scintilla style number i (0 to 7) of a character is the index of the scripting
// component's source style it is drawn in (the token kind; index 5 continues statements over
// line breaks). Characters typed or set as plain text have style 0, the component's style
// of new, uncompiled text. Style definitions belong to each view, not to the document:
// every pane applies `applySourceStyles(view)` when it is given the model and again on
// `TLOSAScriptModelDidReplaceSource` and `TLOSAScriptModelLanguageDidChange`.
//
// Lines. A paragraph ends after CR, LF, CR LF (one break) or U+2029; U+2028 and U+0085 are
// ordinary characters. Paragraphs count from 0; an empty text has one paragraph. The document
// breaks its lines at U+2029 too, so panes start a line where a paragraph starts (see
// TLOSAScriptModel_LineEnds.cpp for U+2028 and U+0085 in a pane).
//
// Main thread only.

#include "ScriptEditor/TLOSAScriptError.h"
#include "ScriptEditor/TLOSAScriptParagraphMap.h"
#include "ScriptEditor/TLPackedText.h"
#include "ScriptEditor/TLSmartRange.h"
#include "ScriptEditor/TLSourceAlignment.h"

#include "languages/TellContextModel.h"
#include "services/AttributedString.h"
#include "services/DisplayText.h"

#include "Components/Components.h"

#include "AppKit/TextView.h"

#include <Qsci/qscidocument.h>

#include <QColor>
#include <QImage>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <optional>

class COSALanguage;
class QsciScintilla;
class TOCModel;
class TLOSAScriptTextView;

// Notification names (object: the model).
inline const QString TLOSAScriptModelCurrentParaDidChange = QStringLiteral("TLOSAScriptModelCurrentParaDidChange");
inline const QString TLOSAScriptModelCompiledDidChange = QStringLiteral("TLOSAScriptModelCompiledDidChange");
inline const QString TLOSAScriptModelEditableDidChange = QStringLiteral("TLOSAScriptModelEditableDidChange");
inline const QString TLOSAScriptModelWillEditSource = QStringLiteral("TLOSAScriptModelWillEditSource");
// userInfo "start", "inserted", "deleted" (UTF-16 units).
inline const QString TLOSAScriptModelDidEditSource = QStringLiteral("TLOSAScriptModelDidEditSource");
inline const QString TLOSAScriptModelAllParaInfoDidChange = QStringLiteral("TLOSAScriptModelAllParaInfoDidChange");
// userInfo "paragraph".
inline const QString TLOSAScriptModelParaInfoDidChange = QStringLiteral("TLOSAScriptModelParaInfoDidChange");
inline const QString TLOSAScriptModelLanguageDidChange = QStringLiteral("TLOSAScriptModelLanguageDidChange");
inline const QString TLOSAScriptModelWillReplaceSource = QStringLiteral("TLOSAScriptModelWillReplaceSource");
inline const QString TLOSAScriptModelDidReplaceSource = QStringLiteral("TLOSAScriptModelDidReplaceSource");

// Preference notifications the model follows (object: the standard user defaults).
inline const QString kPrefTabSpacesChanged = QStringLiteral("kPrefTabSpacesChanged");
inline const QString kPrefAppleScriptFormattingChanged = QStringLiteral("kPrefAppleScriptFormattingChanged");

// Line states of the current line: 0 none, 4 the line of the last error; the document's
// states (1 paused, 2 continuing, 3 run-time error, 5 warning) are stored as given.
enum : SInt32 {
    kParagraphStateNone = 0,
    kParagraphStateError = 4,
};

// Breakpoint states of a line.
enum : SInt32 {
    kParagraphNoBP = 0,
    kParagraphBP = 1,
    kParagraphTempBP = 2,
};

// The number of source styles and the style that continues a statement over a line break.
inline constexpr int kSourceStyleCount = 8;
inline constexpr int kContinuingTokenStyle = 5;

class TLOSAScriptModel;

// What the model tells its delegate (the script document) about breakpoints.
class TLOSAScriptModelDelegate {
public:
    virtual ~TLOSAScriptModelDelegate() = default;
    virtual void scriptModelDidSetBreakpoint(TLOSAScriptModel*, SInt32 /*paragraph*/) {}
    virtual void scriptModelWillClearBreakpoint(TLOSAScriptModel*, SInt32 /*paragraph*/) {}
    virtual void scriptModelWillClearAllBreakpoints(TLOSAScriptModel*) {}
};

// One source style as the panes draw it.
struct TLOSASourceStyle {
    QFont font;
    QColor color;
    bool underline = false;
    bool operator==(const TLOSASourceStyle&) const = default;
};

class TLOSAScriptModel : public QObject, public TellContextModel {
    Q_OBJECT
public:
    explicit TLOSAScriptModel(QObject* parent = nullptr);
    ~TLOSAScriptModel() override;

    // --- Text ------------------------------------------------------------------------------------
    // The document every pane shows (a handle on the storage editor's document).
    QsciDocument textStorage() const;
    // Forgets every undo step of the text (a text just read from a file has nothing to take
    // back).
    void emptyUndoHistory();
    // The text as a QString (a copy kept in step with the document).
    const QString& sourceString() const;
    SourceText source() const override;
    SInt32 length() const override;
    // Replaces the whole text with plain text in the typing attributes (style 0).
    void setString(const QString& source);
    // Replaces the whole text; each run's PellamTokenAttributeName (0 to 7) becomes its
    // style, and the first run of each style index sets that style's font and colour. Runs
    // without an index (or with one outside 0 to 7) are plain text, style 0.
    void setAttributedString(const AttributedString& source);
    // Replaces text[location, location + length) with `text` as one edit (clipped to the
    // text). The model's own way to edit; panes edit the document directly.
    void replaceCharacters(NSRange range, const QString& text);
    // The style index (0 to 7) of the character at `offset` and the range of the run of that
    // style around it; -1 outside the text.
    int tokenStyleAt(SInt32 offset, NSRange* run = nullptr) const;

    // Processes the edits Scintilla has made since their notices (a deletion held back, an
    // insertion, the steps of an undo or redo); the accessors call it.
    void flushPendingEdit() const;

    // A number that changes with every edit of the text: offsets taken at one generation
    // belong to that text.
    quint64 textGeneration() const;
    // Where the offsets of the text the latest whole replacement took away lie in the text
    // now: given when that text was the one of `generation` and nothing has changed since the
    // replacement, else null. Worked out at the first asking (the caret, selections, first
    // lines and breakpoints of the replaced text all ask).
    const TLSourceAlignment* replacedTextAlignment(quint64 generation) const;

    // --- Language and table of contents --------------------------------------------------------
    COSALanguage* language() const { return mLanguage; }
    void setLanguage(COSALanguage* language);
    // The table of contents, when the language has one (owned; replaced with the language).
    TOCModel* tocModel() const { return mTOCModel.get(); }
    void reparseRange(NSRange range);
    // The qualified name of the handler (or other entry) at the offset and its kind's icon;
    // "--" and no icon without a table of contents, empty outside every entry.
    QString locationName(SInt32 offset, QImage* icon = nullptr) const;

    // --- Flags ---------------------------------------------------------------------------------
    bool isCompiled() const;
    virtual void setCompiled(bool compiled);
    bool isEditable() const { return mEditable; }
    void setEditable(bool editable);
    // A script that may never be edited by its user (one handed over only to be debugged): no
    // pane, run or command makes it editable again; the program still puts its text in.
    void lockAgainstEditing();

    // --- Current line --------------------------------------------------------------------------
    SInt32 currentParagraph() const;
    SInt32 currentParagraphState() const;
    bool showCurrentParagraphHighlight() const { return mCurrParaHighlight; }
    void setCurrentParagraph(SInt32 paragraph, SInt32 state);
    void clearCurrentParagraph() { setCurrentParagraph(-1, 0); }
    void clearCurrentParagraphHightlight();
    SInt32 paragraphState(SInt32 paragraph) const;

    // --- Last error ----------------------------------------------------------------------------
    std::shared_ptr<TLOSAScriptError> lastError() const { return mError; }
    void setLastError(std::shared_ptr<TLOSAScriptError> error);
    // The error range as moved by the latest edits, applied when the change is complete.
    NSRange pendingErrorRange() const { return mNewErrorRange; }

    // --- Tabs, typing attributes and source styles ---------------------------------------------
    SInt32 tabSpaces() const { return mTabSpaces; }
    void setTabSpaces(SInt32 spaces);
    double tabWidth() const;
    double indentWidthFromSpaces(SInt32 spaces) const;
    static const QFont& typingFont();
    QVariantMap typingAttributes() const;
    const std::array<TLOSASourceStyle, kSourceStyleCount>& sourceStyles() const { return mStyles; }
    // Defines Scintilla styles 0 to 7 of `view` (and its default style) from the table.
    void applySourceStyles(QsciScintilla* view) const;

    // --- Views and delegate --------------------------------------------------------------------
    // Records a text view (not owned). Raises when it is recorded already.
    void addModelView(QObject* view);
    // Raises when the view is not recorded.
    void removeModelView(QObject* view);
    const QSet<QObject*>& modelViews() const { return mModelViews; }
    TLOSAScriptModelDelegate* delegate() const { return mDelegate; }
    void setDelegate(TLOSAScriptModelDelegate* delegate) { mDelegate = delegate; }
    // A registered view's change is complete: the current line is redrawn, the language
    // parses the edited lines, the table of contents and the error range follow. Runs by
    // itself once the event loop turns after an edit while views are registered.
    void textDidChange();

    // --- What a subclass supplies --------------------------------------------------------------
    virtual bool compileScriptSource();
    virtual void displayScriptSource();
    // Shows the compiled source again in the changed source styles. The text is the same, so
    // this is no edit of the script; a subclass that belongs to a document lets the document
    // redisplay it as its own compile does.
    virtual void redisplayInNewStyles();
    virtual ComponentInstance osaComponent() const { return nullptr; }

    // --- Paragraphs ------------------------------------------------------------------------------
    SInt32 paragraphCount() const override;
    SInt32 offsetToParagraph(SInt32 offset) const override;
    SInt32 paragraphToOffset(SInt32 paragraph) const override;
    NSRange paragraphRange(SInt32 paragraph) const override;
    const TLOSAScriptParagraphMap::ParagraphData* paragraphData(SInt32 paragraph) const;
    const LineInfo* paragraphLineInfo(SInt32 paragraph) const override;
    void setParagraphLineInfo(const LineInfo& info, SInt32 paragraph) override;
    void resetLineInfo() override;

    // --- Breakpoints ------------------------------------------------------------------------------
    bool paragraphCanBeBP(SInt32 paragraph) const;
    SInt32 paragraphBP(SInt32 paragraph) const;
    void setParagraphBP(SInt32 paragraph, SInt32 state);
    const TLOSAScriptParagraphMap::BreakpointList& breakpointSet() const;
    bool hasSetBreakpoints() const;
    void clearAllBreakpoints();
    void clearBreakpoints();
    // One map per breakpoint, in line order: "range" (TLSmartRange, empty, at the first
    // character of the line's statement after its indentation), "paraNo", "temp"; an empty
    // list without breakpoints.
    QVariantList saveBreakpoints() const;
    // Clears every breakpoint, then puts each saved one on the line its range finds when that
    // line can hold one. Entries of the wrong form are skipped.
    void restoreBreakpoints(const QVariantList& saved);

    // --- Hits and calls ----------------------------------------------------------------------------
    const TLOSAScriptParagraphMap::HitSet& hitsSet() const;
    void incrementParagraphHits(SInt32 paragraph, SInt32 count);
    void clearHits();
    void incrementParagraphCalled(SInt32 paragraph);
    void decrementParagraphCalled(SInt32 paragraph);

    // --- Statements ----------------------------------------------------------------------------------
    // The whole statement the paragraph belongs to, over lines continued with "¬" (or by a
    // token of style 5 that runs over a line break).
    NSRange statementRangeAtParagraph(SInt32 paragraph, bool lookingBackward) const;
    // The first line of the statement holding the offset.
    SInt32 offsetToStatement(SInt32 offset) const;

    // --- TellContextModel ----------------------------------------------------------------------------
    bool hasDefaultTarget() const override { return false; }
    FSRef defaultTargetFile() const override { return {}; }
    // The base model has no document to evaluate in: throws errOSACantOpenComponent.
    void evaluate(const CAEDescReader& source, DescType desiredType, bool allowInteraction, CAEDesc& result,
                  const TCLString& title, long limits) override;
    std::unique_ptr<EvaluationProgress> openProgress(const TCLString& title) override;

    // Installs the language layer's handlers that reach script models (source, line
    // information, the source-services view). Idempotent.
    static void InstallLanguageClients();

    // --- Edits taken in one go (TLOSAScriptModel_Batch.cpp) -----------------------------------
    // Between begin and end the document's edits are gathered and taken together at the end
    // (Replace All; the undo and redo of a step of several edits gather by themselves). The
    // text, breakpoints, coverage hits, current line and error range end as they would after
    // one edit at a time. Calls nest.
    void beginBatchEdit();
    void endBatchEdit();

    // --- Several replacements as one edit (TLOSAScriptModel_SpanEdit.cpp) --------------------
    struct Replacement {
        NSRange range;
        QString text;
    };
    // Replaces each range (offsets of the text as it is, in text order, not overlapping) with
    // its text in one edit of the document over the span from the first range to the last,
    // one undo step. The model takes the replacements as a batch of separate edits, so the
    // text, breakpoints, hits, current line and error range end as with one edit per range;
    // the styles and indicator marks of the text between the ranges stay, each pane's
    // selections and first line follow their text. Undo and redo of the step replay the same.
    void replaceRangesInOneEdit(const std::vector<Replacement>& replacements);

    // --- Completion (TLOSAScriptModel_Completion.cpp) -----------------------------------------
    // The words that may complete the partial word at the range, sorted without regard to
    // case: terms of the application the view's tell blocks address there, of the scripting
    // additions and of the language, and the script's own names visible there. Empty for an
    // empty range or when a dictionary cannot be read.
    QStringList completionsForPartialWordRange(TLOSAScriptTextView* textView, NSRange range);

protected:
    // Hooks around breakpoint changes; nothing here.
    virtual void _willAdjustBreakpoints() {}
    virtual void _didAdjustBreakpoints() {}
    virtual void _breakpointDidChange(SInt32 /*serial*/) {}
    virtual void _breakpointRemoved(SInt32 /*serial*/) {}
    virtual void _breakpointAdded(SInt32 /*serial*/) {}

    AppKit::TextView* storageEditor() const { return mStorage; }

private:
    void modified(int position, int type, const char* text, int length, int token);
    void repairLineIndex(long position, long inserted);
    long bytePosition(SInt32 offset) const;
    void processEdit(SInt32 loc, SInt32 ins, SInt32 del, const QString& inserted);
    // Replaces the whole text by `replace`, then lets `settle` parse the new lines: the text
    // replaced is kept so that breakpoints and the views' smart ranges find their statements in
    // the new one, and every breakpoint comes back on its statement (where its line can hold one).
    void replaceWholeText(const std::function<void()>& replace, const std::function<void()>& settle);
    void scheduleEndOfEdit();
    void post(const QString& name, const QVariantMap& userInfo = {}) const;
    void postParaInfo(SInt32 paragraph) const;
    void applyTabWidth();
    void applyStyleRuns(const AttributedString& source);
    SInt32 oldParagraphEnd(SInt32 paragraph, SInt32 oldLength) const;
    bool endsWithContinuation(SInt32 paragraph) const;
    void preferencesChanged(const QString& name);

    // --- Line ends of the shared document (TLOSAScriptModel_LineEnds.cpp) -------------------
    // Makes the document end its lines at U+2029 as well as at CR and LF, as the model does.
    void allowParagraphSeparatorBreaks();

    // --- Whole-text replacement --------------------------------------------------------------------
    // The text being put into the document by `replaceCharacters`, so that its insertion notice
    // need not decode the bytes again.
    struct ReplacingText {
        long bytePosition;
        long bytes;
        const QString* text;
        // When the whole text is replaced: the replaced range, in UTF-16 units, and its length
        // in bytes (else -1). The deletion's notice is answered from these, without the line
        // index.
        NSRange replaced;
        long replacedBytes;
    };
    std::optional<ReplacingText> mReplacing;
    // While the whole text is parsed, line-information changes are gathered into one
    // TLOSAScriptModelAllParaInfoDidChange instead of one notice per line.
    bool mBatchingParaInfo = false;
    bool mParaInfoBatched = false;

    struct PendingDelete {
        long bytePosition;
        SInt32 start;
        SInt32 length;
    };

    QSet<QObject*> mModelViews;
    std::unique_ptr<TLOSAScriptParagraphMap> mParagraphs;
    // The hidden editor, the one owner of the document: the panes hold handles only while
    // they show it, so the document is freed when the last of them and this editor have gone.
    // Guarded: a sweep of top-level widgets may delete the hidden editor before the model.
    QPointer<AppKit::TextView> mStorage;
    QString mSource;
    COSALanguage* mLanguage = nullptr;
    std::unique_ptr<TOCModel> mTOCModel;
    std::shared_ptr<TLOSAScriptError> mError;
    TLOSAScriptModelDelegate* mDelegate = nullptr;
    bool mCompiled = false;
    bool mEditable = true;
    bool mLockedAgainstEditing = false;
    NSRange mNewErrorRange{0, 0};
    NSRange mLastEditedRange{0, 0};
    SInt32 mLastEditedDelta = 0;
    bool mCurrParaHighlight = true;
    SInt32 mCurrPara = -1;
    SInt32 mCurrParaState = 0;
    SInt32 mTabSpaces = 0;
    SInt32 mTabWidth = 0;
    std::array<TLOSASourceStyle, kSourceStyleCount> mStyles;

    std::optional<PendingDelete> mPending;

    // --- Edits taken as made, after their notices ----------------------------------------------
    // The model hears only of changes to come (a notice after each change would cost a count
    // of characters from the text's start in the widget's accessibility support).
    struct PendingInsert {
        long bytePosition;
        long bytes;
        QString text;  // when known: the model's own text being put in
        bool known;
    };
    // The change announced last, now made: the line index repaired, an insertion taken.
    void takeMadeChange();
    // Takes a deletion held back for an insertion at its place that did not come.
    void takeHeldDeletion();
    std::optional<PendingInsert> mInserting;
    std::optional<long> mDeletedAt;
    // ------------------------------------------------------------------------------------------

    // --- Edits taken in one go (TLOSAScriptModel_Batch.cpp) -----------------------------------
    struct BatchEdit {
        SInt32 loc;
        SInt32 ins;
        SInt32 del;
        QString inserted;
        bool lineLocal;  // no line break inserted, deleted, joined or parted
    };
    // processEdit, or gathered while a batch is open.
    void takeEdit(SInt32 loc, SInt32 ins, SInt32 del, const QString& inserted, bool lineLocal);
    void processBatch(std::vector<BatchEdit> edits);
    // Whether a change of the document's bytes at a position leaves every line break alone:
    // `text` null for a deletion still to come, else the bytes just inserted.
    bool keepsLineBreaks(long position, const char* text, long length) const;
    // The end of the batch of an undo or redo (its edits replayed from the history).
    void endUndoBatch();
    int mBatchDepth = 0;
    bool mBatchFromUndo = false;
    bool mBatchReplaysHistory = false;
    bool mBatchWillEditPosted = false;
    bool mPendingLineLocal = true;
    std::vector<BatchEdit> mBatch;
    // --- Several replacements as one edit (TLOSAScriptModel_SpanEdit.cpp) --------------------
    // A replacement in offsets of the text as it is before the step (text order).
    struct SpanPiece {
        SInt32 loc;
        SInt32 length;
        QString text;
    };
    // A replacement in the document's bytes: where it starts, what it removes and puts in.
    struct PieceBytes {
        long position;
        long oldBytes;
        long newBytes;
    };
    // What an undo or redo of a step needs: its replacements, the texts they replaced and
    // where they lay in the document's bytes.
    struct SpanStep {
        std::vector<SpanPiece> pieces;
        std::vector<QString> replaced;
        std::vector<PieceBytes> layout;
    };
    struct SpanMarkRun {
        long from;
        long to;
        int value;
    };
    struct SpanIndicator {
        int indicator;
        std::vector<SpanMarkRun> runs;
    };
    struct PaneState {
        QPointer<QsciScintillaBase> pane;
        std::vector<std::pair<long, long>> selections;  // anchor, caret
        long mainSelection = 0;
        long firstLinePosition = 0;
        long xOffset = 0;
    };
    // A step being made: its replacements and what the document keeps for the span.
    struct SpanEdit {
        std::vector<SpanPiece> pieces;
        bool undoing = false;
        std::vector<PieceBytes> layout;
        long byteStart = 0;
        long byteEnd = 0;
        long endStyled = 0;
        long eventMask = 0;  // the notices the model hears outside a step
        std::string styles;  // of the span's bytes; empty when the document is plain
        std::vector<SpanIndicator> indicators;
        std::vector<PaneState> panes;
        // The panes show an empty document while the step's edits are made (see
        // `detachPanes`), and the model's document again when it ends.
        bool panesDetached = false;
        // Where a byte position before the step is after it.
        long moved(long position) const;
    };
    // The document's bytes for a text: a lone surrogate becomes U+FFFD.
    static QString storedText(const QString& text);
    static long storedLength(QStringView text);
    // Takes a notice that belongs to a step (its frames and its own edits of the document).
    bool takeSpanNotice(int type, int token);
    void beginSpanEdit(std::vector<SpanPiece> pieces, bool undoing, std::vector<PieceBytes> layout = {});
    void endSpanEdit();
    void detachPanes(SpanEdit& edit);
    void reattachPanes(const SpanEdit& edit);
    std::optional<SpanEdit> mSpanEdit;
    std::map<int, SpanStep> mSpanSteps;  // by the token of the step's undo frames
    int mNextSpanToken = 1;
    bool mStyledText = false;  // the document has styles other than 0
    // ------------------------------------------------------------------------------------------
    bool mEditedSinceChange = false;
    bool mEndOfEditScheduled = false;
    bool mStyling = false;

    // --- The text the latest whole replacement took away ---------------------------------------
    quint64 mTextGeneration = 0;
    // The next generation of the text, after an edit: the replaced text no longer serves.
    void advanceTextGeneration();
    struct ReplacedText {
        // The text while the replacement's notices place the views in the new one; once they
        // have, packed (a later question may come for as long as the new text stays unedited).
        QString text;
        TLPackedText packed;
        quint64 from = 0;  // its generation
        quint64 to = 0;    // the generation the replacement made
        mutable std::unique_ptr<TLSourceAlignment> alignment;
    };
    std::optional<ReplacedText> mReplacedText;
};
