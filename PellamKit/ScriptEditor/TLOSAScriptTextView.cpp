/*
 * Keeps one editor pane in step with the script model whose document it displays. Attaching a
 * model shares its text storage, applies its styles and subscribes to its notifications; detaching
 * undoes the subscription and the registration as a model view. A whole-text replacement arrives
 * as two notifications: the first stores the selections, first line and sideways scroll, the
 * second restores them in the new text, so they must come in that order. Edits go through
 * Scintilla's target range or, for many ranges at once, through the model. Ranges here count
 * UTF-16 units while Scintilla counts UTF-8 bytes, so offsets are converted between the two.
 */
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptScrollView.h"
#include "ScriptEditor/TLOSAScriptTypingAids.h"

#include "languages/AppleScriptHandlerNavigation.h"
#include "languages/COSALanguage.h"

#include "AppKit/Application.h"
#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "Foundation/UserDefaults.h"

#include <QClipboard>
#include <QScrollBar>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

using AppKit::TextRange;

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// Does nothing when there is no shared application object, so callers need not check for one.
void Beep()
{
    if (auto* application = AppKit::Application::shared())
        application->beep();
}

}  // namespace

TLOSAScriptTextView::TLOSAScriptTextView(TLOSAScriptModel* model, QWidget* gutterView, QWidget* parent)
    : QVXTextView(parent)
{
    setupScriptView();
    setEnterAction(QStringLiteral("doCheckSyntax:"));
    // The model goes in before the gutter, so setScriptModel finds no gutter to notify during
    // construction. A null gutter is not passed on, which leaves the place free for one later
    // setGutterView.
    setScriptModel(model);
    if (gutterView)
        setGutterView(gutterView);
}

TLOSAScriptTextView::~TLOSAScriptTextView()
{
    setScriptModel(nullptr);
    // When the model was destroyed first, mScriptModel is already null and setScriptModel(nullptr)
    // returns early without removing the observers. Their callbacks capture this view, so they are
    // removed here in any case; a second call finds an empty list.
    stopObservingModel();
    Q_ASSERT_X(!mScriptModel, "TLOSAScriptTextView", "mScriptModel == nil");
}

void TLOSAScriptTextView::setupScriptView()
{
    mShowLineNumbers = false;
    mShowBreakpoints = true;
    mShowCodeCoverage = true;
    // Negative values mean "none" for the drop location and the mouse offset, because 0 is a real
    // offset: the start of the text.
    mDropLocation = -1;
    mMouseSaved = QPointF(-1, -1);
    mMouseOffset = -1;
    mMouseBlockRange = {};
    // The automatic closers are marked, not drawn.
    SendScintilla(SCI_INDICSETSTYLE, TLOSAScriptTextViewParingIndicator, INDIC_HIDDEN);
}

QVariantMap TLOSAScriptTextView::registeredPreferences()
{
    QVariantMap defaults;
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorAutoCloseParens"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorAutoCloseBlocks"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorTOCUsesDotSyntax"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorAllowTextAutocompletion"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorSortTOC"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorShowCompiledState"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefShowLocationWhenScrolling"));
    QVX::SetBool(defaults, true, QStringLiteral("kPrefEditorHighlightIndentation"));
    defaults.insert(QStringLiteral("kPrefEditorASLineComment"), QStringLiteral("-- "));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorShowOSAFormatting"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorExpressionToolTips"));
    QVX::SetFloat(defaults, 2.0f, QStringLiteral("PrefEditorExpressionToolTipDelay"));
    QVX::SetBool(defaults, false, QStringLiteral("PrefEditorExpressionToolTipTell"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorExpressionToolTipEdit"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorSyncSplitViewAppearance"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorPasteNestedObjectSpecifier"));
    return defaults;
}

void TLOSAScriptTextView::initializePreferences()
{
    // The kit's defaults are registered first and the script editor's after them.
    QVXTextView::initializePreferences();
    Defaults().registerDefaults(registeredPreferences());
}

// --- Model ------------------------------------------------------------------------------------------

void TLOSAScriptTextView::setScriptModel(TLOSAScriptModel* model)
{
    if (model == mScriptModel)
        return;
    // The old model is let go while mScriptModel still points to it, since removeModelView needs
    // it.
    if (mScriptModel) {
        stopObservingModel();
        mScriptModel->removeModelView(this);
    }
    // Assigned before the steps below because applyModelStyles and observeModel read mScriptModel,
    // not the parameter.
    mScriptModel = model;
    if (model) {
        // Every pane shows the model's one document; style definitions are the view's own.
        setDocument(model->textStorage());
        applyModelStyles();
        setReadOnly(!model->isEditable());
        model->addModelView(this);
        observeModel();
        if (auto* scroller = qobject_cast<TLOSAScriptVScroller*>(verticalScrollBar()))
            scroller->setTextView(this);
        if (auto* gutter = qobject_cast<TLOSAScriptGutterView*>(mGutterView.data()))
            gutter->scriptModelDidChange();
    }
}

QString TLOSAScriptTextView::string() const
{
    return mScriptModel ? mScriptModel->sourceString() : QVXTextView::string();
}

void TLOSAScriptTextView::setGutterView(QWidget* gutter)
{
    // The gutter is held by a QPointer and not owned. Code that uses it goes through qobject_cast,
    // so a destroyed gutter, or a widget of another class, is simply skipped.
    Q_ASSERT_X(!mGutterView, "TLOSAScriptTextView", "!mGutterView");
    mGutterView = gutter;
}

void TLOSAScriptTextView::observeModel()
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // Used as the notification's object, so that this pane hears only its own model and not the
    // other scripts that are open.
    const void* object = mScriptModel.data();
    auto observe = [&](const QString& name, void (TLOSAScriptTextView::*handler)()) {
        mModelObservers.push_back(
            center.addObserver(this, name, object, [this, handler](const Foundation::Notification&) { (this->*handler)(); }));
    };
    observe(TLOSAScriptModelEditableDidChange, &TLOSAScriptTextView::scriptModelEditableDidChange);
    observe(TLOSAScriptModelWillReplaceSource, &TLOSAScriptTextView::scriptModelWillChangeSource);
    observe(TLOSAScriptModelDidReplaceSource, &TLOSAScriptTextView::scriptModelDidChangeSource);
    observe(TLOSAScriptModelLanguageDidChange, &TLOSAScriptTextView::applyModelStyles);
    observe(TLOSAScriptModelDidEditSource, &TLOSAScriptTextView::textDidChangeForHighlight);
    // Registered apart from the others because its handler needs the notification itself, which
    // the observe helper drops.
    mModelObservers.push_back(center.addObserver(this, TLOSAScriptModelCurrentParaDidChange, object,
                                                 [this](const Foundation::Notification& notification) {
                                                     scriptModelCurrentLineDidChange(notification);
                                                 }));
}

void TLOSAScriptTextView::stopObservingModel()
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    for (const Foundation::ObserverToken& token : mModelObservers)
        center.removeObserver(token);
    mModelObservers.clear();
}

void TLOSAScriptTextView::applyModelStyles()
{
    if (!mScriptModel)
        return;
    mScriptModel->applySourceStyles(this);
    // The model's styles replace the view's; the paring marks stay hidden.
    SendScintilla(SCI_INDICSETSTYLE, TLOSAScriptTextViewParingIndicator, INDIC_HIDDEN);
}

void TLOSAScriptTextView::scriptModelEditableDidChange()
{
    const bool editable = mScriptModel->isEditable();
    // Equal values mean a mismatch, since one flag is the opposite of the other: editable true
    // with read-only true calls setReadOnly(false).
    if (editable == isReadOnly())
        setReadOnly(!editable);
    // The "Locked" badge comes and goes with the state, also when the shared text storage
    // already carries the new read-only state.
    viewport()->update();
}

void TLOSAScriptTextView::scriptModelWillChangeSource()
{
    const TextRange selection = selectedRange();
    // Built while the model still holds the old text. The last argument records whether the
    // selection was in view, which later decides whether the pane may scroll to it.
    mMatchRange = TLSmartRange(SInt32(selection.location), SInt32(selection.length), *mScriptModel,
                               rangeVisible(selection));
    // A range has no direction, so the caret's side is kept separately: with the anchor at 15 and
    // the caret at 10 this is true, and a later Shift+arrow still extends from the same end.
    mMatchCaretAtStart = SendScintilla(SCI_GETCURRENTPOS) < SendScintilla(SCI_GETANCHOR);
    mMatchOtherSelections.clear();
    // For a rectangular selection only the main range is kept; its other rows are not stored one
    // by one.
    if (!SendScintilla(SCI_SELECTIONISRECTANGLE)) {
        const long count = long(SendScintilla(SCI_GETSELECTIONS));
        const long main = long(SendScintilla(SCI_GETMAINSELECTION));
        for (long i = 0; i < count; ++i) {
            if (i == main)
                continue;
            const qsizetype anchor = offsetFromPosition(long(SendScintilla(SCI_GETSELECTIONNANCHOR, i)));
            const qsizetype caret = offsetFromPosition(long(SendScintilla(SCI_GETSELECTIONNCARET, i)));
            const qsizetype start = std::min(anchor, caret);
            mMatchOtherSelections.push_back(
                {TLSmartRange(SInt32(start), SInt32(std::max(anchor, caret) - start), *mScriptModel, false), caret < anchor});
        }
    }
    // The first line shown, by its statement: reformatting moves the line's start with the
    // indentation it changes.
    const long firstLine = long(SendScintilla(SCI_DOCLINEFROMVISIBLE, SendScintilla(SCI_GETFIRSTVISIBLELINE)));
    const QString& text = mScriptModel->sourceString();
    // Stepping over blanks ties the line to its first real character: a line starting at offset
    // 120 with four spaces is kept as 124. The size check stops the loop at the end of the text.
    qsizetype first = offsetFromPosition(long(SendScintilla(SCI_POSITIONFROMLINE, firstLine)));
    while (first < text.size() && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    mMatchFirstLine = TLSmartRange(SInt32(first), 0, *mScriptModel, false);
    mMatchXOffset = long(SendScintilla(SCI_GETXOFFSET));
}

void TLOSAScriptTextView::scriptModelDidChangeSource()
{
    applyModelStyles();
    Q_ASSERT_X(mMatchRange, "TLOSAScriptTextView", "mMatchRange");
    if (!mMatchRange)
        return;
    auto place = [&](TLSmartRange& kept, bool caretAtStart, bool add) {
        // The kept range is worked out again in the new text, then clipped to it before the
        // conversion to byte positions.
        const auto [location, length] = kept.rangeWithScriptModel(*mScriptModel, this);
        const TextRange range = makeClippedRange(location, length);
        const long start = positionFromOffset(range.location), end = positionFromOffset(range.end());
        // For a range from 10 to 15 in plain ASCII with the caret at its start, caret is 10 and
        // anchor is 15; otherwise they are swapped.
        const long caret = caretAtStart ? start : end, anchor = caretAtStart ? end : start;
        if (add)
            SendScintilla(SCI_ADDSELECTION, caret, anchor);
        else
            setSelectedRange(range);
        if (!add && caretAtStart) {
            SendScintilla(SCI_SETANCHOR, anchor);
            SendScintilla(SCI_SETCURRENTPOS, caret);
        }
        return range;
    };
    // The main selection is placed first, by setSelectedRange, and the others are added to it; it
    // therefore has index 0.
    const TextRange range = place(*mMatchRange, mMatchCaretAtStart, false);
    for (KeptSelection& other : mMatchOtherSelections)
        place(other.range, other.caretAtStart, true);
    // SCI_ADDSELECTION makes the selection it adds the main one, so the role is handed back to
    // index 0.
    if (!mMatchOtherSelections.empty())
        SendScintilla(SCI_SETMAINSELECTION, 0);
    // The pane shows what it showed: the same first line, scrolled sideways as far; a caret
    // that was in view and that the new layout put out of it is brought back in.
    if (mMatchFirstLine) {
        const SInt32 offset = mMatchFirstLine->rangeWithScriptModel(*mScriptModel, this).first;
        const long line = long(SendScintilla(SCI_LINEFROMPOSITION, positionFromOffset(offset)));
        SendScintilla(SCI_SETFIRSTVISIBLELINE, SendScintilla(SCI_VISIBLEFROMDOCLINE, line));
    }
    SendScintilla(SCI_SETXOFFSET, mMatchXOffset);
    // A caret the user had already scrolled away from stays out of view.
    if (mMatchRange->wasVisible() && !rangeVisible(range))
        scrollRangeToVisible(range);
}

const QString& TLOSAScriptTextView::sourceText() const
{
    if (mScriptModel)
        return mScriptModel->sourceString();
    // Without a model the reference returned is to this member, so its contents last only until
    // the next such call.
    mTextCopy = string();
    return mTextCopy;
}

QRectF TLOSAScriptTextView::paragraphArea(SInt32 paragraph) const
{
    if (!mScriptModel)
        return {};
    const NSRange range = mScriptModel->paragraphRange(paragraph);
    return rangeArea({range.location, range.length});
}

void TLOSAScriptTextView::finishEditing()
{
    // An empty undo group closes the typing group before it.
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_ENDUNDOACTION);
}

QFont TLOSAScriptTextView::typingFont() const
{
    return TLOSAScriptModel::typingFont();
}

qreal TLOSAScriptTextView::tabWidth() const
{
    return mScriptModel ? mScriptModel->tabWidth() : QVXTextView::tabWidth();
}

// --- View options -----------------------------------------------------------------------------------

TextDisplayOptions TLOSAScriptTextView::displayOptions() const
{
    TextDisplayOptions options = QVXTextView::displayOptions();
    options.showLineNumbers = mShowLineNumbers;
    return options;
}

void TLOSAScriptTextView::setDisplayOptions(const TextDisplayOptions& options)
{
    QVXTextView::setDisplayOptions(options);
    // Goes through the setter, so observers are told only when the value really changes.
    setShowLineNumbers(options.showLineNumbers);
}

void TLOSAScriptTextView::setShowLineNumbers(bool show)
{
    if (show == mShowLineNumbers)
        return;
    mShowLineNumbers = show;
    emit showLineNumbersChanged(show);
    // The cast fixes which address is posted: the class has two bases, and observers compare the
    // object with a QVXTextView pointer.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(TLOSAScriptTextViewShowLineNumbersDidChange,
                                                                         static_cast<QVXTextView*>(this));
}

void TLOSAScriptTextView::setShowBreakpoints(bool show)
{
    if (show == mShowBreakpoints)
        return;
    mShowBreakpoints = show;
    emit showBreakpointsChanged(show);
    if (auto* gutter = qobject_cast<TLOSAScriptGutterView*>(mGutterView.data()))
        gutter->reconfigure();
}

void TLOSAScriptTextView::setShowCodeCoverage(bool show)
{
    if (show == mShowCodeCoverage)
        return;
    mShowCodeCoverage = show;
    emit showCodeCoverageChanged(show);
    if (auto* gutter = qobject_cast<TLOSAScriptGutterView*>(mGutterView.data()))
        gutter->reconfigure();
    // The marker scroller shows coverage too.
    verticalScrollBar()->update();
}

// --- Words, replacement and insertion ---------------------------------------------------------------

TextRange TLOSAScriptTextView::extendRangeToWord(TextRange range) const
{
    const QString text = string();
    // Stays empty without a model, in which case WordRange gets no styled runs to work with.
    ScriptTypingAids::StyledRunAt runAt;
    if (mScriptModel)
        runAt = [this](qsizetype offset) -> std::optional<ScriptTypingAids::StyledRun> {
            NSRange run{0, 0};
            const int style = mScriptModel->tokenStyleAt(SInt32(offset), &run);
            // A negative style means the model has no token at this offset, which is passed on as
            // no run.
            if (style < 0)
                return std::nullopt;
            return ScriptTypingAids::StyledRun{style, {run.location, run.length}};
        };
    return ScriptTypingAids::WordRange(text, range, runAt);
}

void TLOSAScriptTextView::replaceRangeAsOneStep(TextRange range, const QString& text, const QString& actionName)
{
    SendScintilla(SCI_BEGINUNDOACTION);
    const QByteArray bytes = text.toUtf8();
    // Replacing through the target leaves the selection to the callers, which set it afterwards.
    // The length below is in bytes, not characters: "é" is one UTF-16 unit but two bytes.
    SendScintilla(SCI_SETTARGETRANGE, positionFromOffset(range.location), positionFromOffset(range.end()));
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    // An empty name leaves the current undo name as it is.
    if (!actionName.isEmpty())
        setUndoActionName(actionName);
}

void TLOSAScriptTextView::replaceSelectionWithString(const QString& string)
{
    const TextRange selection = selectedRange();
    if (isReadOnly() || !shouldChangeTextInRange(selection, string)) {
        Beep();
        return;
    }
    replaceRangeAsOneStep(selection, string, QStringLiteral("Replace"));
    // The new range is measured in UTF-16 units: replacing {10, 3} with "total" selects {10, 5}.
    setSelectedRange({selection.location, string.size()});
}

bool TLOSAScriptTextView::replaceCharactersInRanges(const std::vector<RangeReplacement>& replacements)
{
    if (!mScriptModel)
        return QVXTextView::replaceCharactersInRanges(replacements);
    std::vector<TLOSAScriptModel::Replacement> edits;
    edits.reserve(replacements.size());
    // Permission is asked for each range before any text changes, so a single refusal leaves the
    // whole document untouched.
    for (const RangeReplacement& r : replacements) {
        if (!shouldChangeTextInRange(r.range, r.text))
            return false;
        edits.push_back({NSRange{r.range.location, r.range.length}, r.text});
    }
    // One edit of the document, taken by the model as the separate replacements.
    mScriptModel->replaceRangesInOneEdit(edits);
    return true;
}

void TLOSAScriptTextView::insertSourceString(const QString& string)
{
    // Unlike replaceSelectionWithString, this neither asks shouldChangeTextInRange nor names an
    // undo step.
    const TextRange selection = selectedRange();
    const QByteArray bytes = string.toUtf8();
    SendScintilla(SCI_SETTARGETRANGE, positionFromOffset(selection.location), positionFromOffset(selection.end()));
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    const TextRange inserted{selection.location, string.size()};
    setSelectedRange(inserted);
    scrollRangeToVisible(inserted);
}

void TLOSAScriptTextView::appendSourceString(const QString& string)
{
    // An empty selection at the end makes the insertion replace nothing: with 200 units of text,
    // appending five selects {200, 5}.
    setSelectedRange({length(), 0});
    insertSourceString(string);
}

QString TLOSAScriptTextView::lastActionName() const
{
    // One store for the name, so a command that names its step after a replacement (Replace
    // All after each "Replace") is the one the menu shows.
    return undoActionName();
}

void TLOSAScriptTextView::doPasteAsStringLiteral(QObject*)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    QString text;
    // Text wins when the clipboard offers both text and URLs. With neither, the command ends
    // without a beep.
    if (data->hasText()) {
        text = data->text();
    } else if (data->hasUrls()) {
        QStringList names;
        // Local files give their path and other URLs their full form, one to a line.
        for (const QUrl& url : data->urls())
            names += url.isLocalFile() ? url.toLocalFile() : url.toString();
        text = names.join(QLatin1Char('\n'));
    } else {
        return;
    }
    const TextRange selection = selectedRange();
    if (isReadOnly() || !shouldChangeTextInRange(selection, text)) {
        Beep();
        return;
    }
    // Only the start of the selection decides whether the paste lands inside a string; it is read
    // before the replacement changes the text.
    const bool insideString = sourceState(selection.location, nullptr) == kSourceStateString;
    const QString literal = ScriptTypingAids::StringLiteralText(text, insideString);
    replaceRangeAsOneStep(selection, literal, QStringLiteral("Paste As String Literal"));
    // The caret goes after the literal, whose length can differ from the clipboard text's: a
    // literal of seven units pasted at 30 leaves it at 37.
    setSelectedRange({selection.location + literal.size(), 0});
}

#include "moc_TLOSAScriptTextView.cpp"
