#include "QVXTextEditor/QVXTextView.h"
#include "QVXTextEditor/QVXUndoStepNames.h"

#include "QVXTextEditor/QVXTextScrollView.h"
#include "QVXTextEditor/QVXWrapLinesButton.h"

#include "AppKit/Application.h"
#include "MacToolboxLib/LineSplitting.h"
#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using AppKit::TextRange;

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// The gap between the left margin and the text, as wide as a line fragment's padding.
constexpr int kTextPadding = 8;

}  // namespace

QVXTextView::QVXTextView(QWidget* parent) : AppKit::TextView(parent)
{
    setupView();
}

QVXTextView::~QVXTextView()
{
    if (mUndoStepNames)
        mUndoStepNames->letGo(this);
    abandonKiss();
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

const QColor QVXTextView::kDefaultHighlightColor(255, 255, 190);

QVariantMap QVXTextView::registeredPreferences()
{
    QVariantMap defaults;
    QVX::SetBool(defaults, false, QStringLiteral("PrefEditorNewLineIsCR"));
    QVX::SetBool(defaults, false, QStringLiteral("PrefEditorTL40StyleTabStops"));
    QVX::SetBool(defaults, true, QStringLiteral("kPrefEditorBalanceIncludesEnclosingCharacter"));
    QVX::SetBool(defaults, false, QStringLiteral("kPrefEditorExpandTabs"));
    QVX::SetColor(defaults, QColor(Qt::white), QStringLiteral("PrefEditorBackgroundColor"));
    QVX::SetColor(defaults, QColor(Qt::black), QStringLiteral("PrefEditorCursorColor"));
    QVX::SetColor(defaults, kDefaultHighlightColor, QStringLiteral("PrefEditorHighlightInsertionColor"));
    QVX::SetInteger(defaults, 4, QStringLiteral("PrefEditorTabSpaces"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorAutoIndent"));
    QVX::SetBool(defaults, false, QStringLiteral("PrefEditorGutterParaSelection"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorParenKissing"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorParenKissingScroll"));
    QVX::SetFloat(defaults, 0.2f, QStringLiteral("PrefEditorParenKissDelay"));
    QVX::SetBool(defaults, true, QStringLiteral("kPrefEditorHighlightInsertionPoint"));
    QVX::SetBool(defaults, true, QStringLiteral("PrefEditorDoTextSubstitution"));
    return defaults;
}

void QVXTextView::initializePreferences()
{
    Defaults().registerDefaults(registeredPreferences());
}

QVXTextScrollView* QVXTextView::makeTextViewInFrame(const QRect& frame, QWidget* parent)
{
    auto* view = new QVXTextView();
    view->resize(100, 100);
    auto* scrollView = new QVXTextScrollView(parent, view);
    scrollView->setGeometry(frame);
    view->setWrapLines(false);
    scrollView->setWrapLines(view->wrapLines());
    return scrollView;
}

void QVXTextView::setupView()
{
    // Plain, editable text with undo; the editor underneath has no rich text to turn off.
    setReadOnly(false);
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] { selectionDidChangeForHighlight(); });
    connect(this, &QsciScintilla::selectionChanged, this, [this] { selectionDidChangeForHighlight(); });
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    followUndoSteps();
    // Identifiers for double-clicks: letters, digits, "_" and "." (letters beyond ASCII are
    // word characters already).
    SendScintilla(SCI_SETWORDCHARS, 0UL,
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.");
    // Every style starts from the typing font; styled source sets its own styles later.
    const QFont font = typingFont();
    setFont(font);
    SendScintilla(SCI_STYLESETFONT, (unsigned long)STYLE_DEFAULT, font.family().toUtf8().constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, long(std::lround(font.pointSizeF() * double(SC_FONT_SIZE_MULTIPLIER))));
    SendScintilla(SCI_STYLECLEARALL);
    // No margins of the editor's own: the text starts after a small padding (views that want
    // a gutter put one beside the view).
    for (int margin = 0; margin < int(SendScintilla(SCI_GETMARGINS)); ++margin)
        SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    SendScintilla(SCI_SETMARGINLEFT, 0, kTextPadding);
    SendScintilla(SCI_SETVSCROLLBAR, 1);
    setUtf8(true);
    // Tab types a tab (or spaces) in place of the selection; it never re-indents lines, and
    // Backspace deletes characters, not indentation levels.
    SendScintilla(SCI_SETTABINDENTS, 0);
    SendScintilla(SCI_SETBACKSPACEUNINDENTS, 0);
    // Several ranges can be selected (Control-drag, Control-double-click, Alt-Shift-arrows for a
    // block), and what is typed goes into each of them.
    SendScintilla(SCI_SETMULTIPLESELECTION, 1);
    SendScintilla(SCI_SETADDITIONALSELECTIONTYPING, 1);
    keepOnlyDefinedKeyBindings();

    auto& center = Foundation::NotificationCenter::defaultCenter();
    const void* defaults = &Defaults();
    center.addObserver(this, QStringLiteral("kPrefBackgroundColorChanged"), defaults,
                       [this](const Foundation::Notification&) { backgroundColorPrefDidChange(); });
    center.addObserver(this, QStringLiteral("kPrefTabSpacesChanged"), defaults,
                       [this](const Foundation::Notification&) { tabWidthPrefDidChange(); });
    center.addObserver(this, QStringLiteral("PrefCorrectionDidEditSubstitutions"), nullptr,
                       [](const Foundation::Notification&) { discardSubstitutionTable(); });

    mExtraState.clear();
    mDisplay = {};
    mHightlightingBalance = false;

    mTabSpaces = 0;   // so that the first setTabSpaces applies
    setTabSpaces(int(std::clamp<qint64>(Defaults().integerForKey(QStringLiteral("PrefEditorTabSpaces")), -1, 1000)));
    backgroundColorPrefDidChange();
    setWrapLines(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

QFont QVXTextView::typingFont() const
{
    static const QFont font = [] {
        auto fixed = [](QFont candidate) {
            candidate.setPointSizeF(9.0);
            return QFontInfo(candidate).fixedPitch() ? std::optional<QFont>(candidate) : std::nullopt;
        };
        QFont monaco(QStringLiteral("Monaco"));
        monaco.setPointSizeF(9.0);
        // A family the font database lacks is not loaded to find out: its stand-in would be.
        if (QFontDatabase::families().contains(monaco.family(), Qt::CaseInsensitive)
            && QFontInfo(monaco).family().compare(QStringLiteral("Monaco"), Qt::CaseInsensitive) == 0 && QFontInfo(monaco).fixedPitch())
            return monaco;
        // The platform's fixed-pitch font, else any fixed-pitch family there is.
        if (auto font = fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont)))
            return *font;
        QFont typewriter(QStringLiteral("monospace"));
        typewriter.setStyleHint(QFont::TypeWriter);
        if (auto font = fixed(typewriter))
            return *font;
        for (const QString& family : QFontDatabase::families()) {
            if (!QFontDatabase::isFixedPitch(family))
                continue;
            if (auto font = fixed(QFont(family)))
                return *font;
        }
        return typewriter;
    }();
    return font;
}

QString QVXTextView::string() const
{
    // Read with its length: the text may hold NUL characters.
    auto* self = const_cast<QVXTextView*>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    return bytes ? QString::fromUtf8(bytes, length) : QString();
}

QString QVXTextView::selectedString() const
{
    const TextRange range = selectedRange();
    return string().mid(range.location, range.length);
}

// ---- Tabs

qreal QVXTextView::indentWidthFromSpaces(int spaces) const
{
    if (spaces == 0)
        spaces = 4;
    // The editor lays tabs out by the width of a space of the default style.
    const long space = const_cast<QVXTextView*>(this)->SendScintilla(SCI_TEXTWIDTH, (unsigned long)STYLE_DEFAULT, " ");
    qreal width = qreal(space);
    if (width <= 0)
        width = QFontMetricsF(typingFont()).maxWidth();
    return std::ceil(width) * spaces;
}

qreal QVXTextView::tabWidth() const
{
    return indentWidthFromSpaces(mTabSpaces);
}

void QVXTextView::setTabSpaces(int spaces)
{
    if (spaces < 1)
        spaces = 4;
    if (spaces == mTabSpaces)
        return;
    mTabSpaces = spaces;
    // The width is the document's: another view of the same document (the script's model)
    // may have set it already, which leaves this view's lines laid out with the old width.
    // Setting it again here lays them out anew.
    SendScintilla(SCI_SETTABWIDTH, mTabSpaces);
    applyDocumentSettings();
    if (mDisplay.showTabStops)
        viewport()->update();
}

// Settings the editor keeps with the document rather than the view.
void QVXTextView::applyDocumentSettings()
{
    if (SendScintilla(SCI_GETTABWIDTH) != mTabSpaces)
        SendScintilla(SCI_SETTABWIDTH, mTabSpaces);
    if (SendScintilla(SCI_GETINDENT) != 0)
        SendScintilla(SCI_SETINDENT, 0);
    if (SendScintilla(SCI_GETUSETABS) == 0)
        SendScintilla(SCI_SETUSETABS, 1);
}

void QVXTextView::setDocument(const QsciDocument& document)
{
    QsciScintilla::setDocument(document);
    applyDocumentSettings();
    followUndoSteps();
}

// --- Names of undo steps -------------------------------------------------------------------------

void QVXTextView::followUndoSteps()
{
    if (currentUndoStepNames())
        return;
    if (mUndoStepNames)
        mUndoStepNames->letGo(this);
    mUndoStepNames = QVXUndoStepNames::forEditor(this);
}

const QVXUndoStepNames* QVXTextView::currentUndoStepNames() const
{
    // A document shown through the base class has a record of its own.
    const void* shown = const_cast<QVXTextView*>(this)->SendScintillaPtrResult(SCI_GETDOCPOINTER);
    return mUndoStepNames && mUndoStepNames->document() == shown ? mUndoStepNames.get() : nullptr;
}

void QVXTextView::setUndoActionName(const QString& name)
{
    mUndoActionName = name;
    followUndoSteps();
    if (mUndoStepNames)
        mUndoStepNames->nameLastStep(name);
}

QString QVXTextView::undoStepName() const
{
    const QVXUndoStepNames* names = currentUndoStepNames();
    return names && isUndoAvailable() ? names->undoName() : QString();
}

QString QVXTextView::redoStepName() const
{
    const QVXUndoStepNames* names = currentUndoStepNames();
    return names && isRedoAvailable() ? names->redoName() : QString();
}

void QVXTextView::paintEvent(QPaintEvent* event)
{
    // A document set through the base class brings its own tab width; it is put right before
    // anything is drawn with it.
    applyDocumentSettings();
    AppKit::TextView::paintEvent(event);
    QPainter painter(viewport());
    drawViewBackground(painter, event->rect());
}

QString QVXTextView::tabString()
{
    if (!Defaults().boolForKey(QStringLiteral("kPrefEditorExpandTabs")))
        return QStringLiteral("\t");
    const qint64 spaces = Defaults().integerForKey(QStringLiteral("PrefEditorTabSpaces"));
    if (spaces < 1)
        return QString();
    return QString(int(std::min<qint64>(spaces, 1000)), QLatin1Char(' '));
}

QString QVXTextView::preferredNewlineString()
{
    return Defaults().boolForKey(QStringLiteral("PrefEditorNewLineIsCR")) ? QStringLiteral("\r") : QStringLiteral("\n");
}

QString QVXTextView::newlineString() const
{
    // Counted in the editor's own bytes: every Return asks, and line ends are ASCII in UTF-8.
    auto* self = const_cast<QVXTextView*>(this);
    const auto length = qsizetype(self->SendScintilla(SCI_GETLENGTH));
    const auto* bytes = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    const int kind = PrevailingLineEndKind(bytes, std::size_t(length));
    if (kind < 0)
        return preferredNewlineString();
    static const QString ends[] = {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n")};
    return ends[kind];
}

void QVXTextView::tabWidthPrefDidChange()
{
    setTabSpaces(int(std::clamp<qint64>(Defaults().integerForKey(QStringLiteral("PrefEditorTabSpaces")), -1, 1000)));
}

void QVXTextView::backgroundColorPrefDidChange()
{
    const QColor background = Defaults().color(QStringLiteral("PrefEditorBackgroundColor")).value_or(QColor(Qt::white));
    const QColor cursor = Defaults().color(QStringLiteral("PrefEditorCursorColor")).value_or(QColor(Qt::black));
    setPaper(background);
    SendScintilla(SCI_STYLESETBACK, (unsigned long)STYLE_DEFAULT, background);
    setCaretForegroundColor(cursor);
    viewport()->update();
}

// ---- Newlines and text operations

Qt::KeyboardModifiers QVXTextView::currentModifiers() const
{
    return mKeyEvent ? mKeyEvent->modifiers() : QGuiApplication::keyboardModifiers();
}

void QVXTextView::insertNewline(QObject*)
{
    QString insertion = newlineString();
    if (!(currentModifiers() & Qt::ShiftModifier) && Defaults().boolForKey(QStringLiteral("PrefEditorAutoIndent"))) {
        const TextRange selection = selectedTotalRange();
        const QString text = string();
        qsizetype lineStart = selection.location;
        while (lineStart > 0) {
            const QChar c = text.at(lineStart - 1);
            if (c == QChar(10) || c == QChar(13) || c == QChar(0x2029))
                break;
            --lineStart;
        }
        for (qsizetype i = lineStart; i < selection.location; ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                break;
            insertion += c;
        }
    }
    insertText(insertion);
}

void QVXTextView::insertText(const QString& text)
{
    // One undo step, the caret after the insertion, scrolled into view as typing does.
    const TextRange selection = selectedRange();
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, positionFromOffset(selection.location), positionFromOffset(selection.end()));
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    setSelectedRange({selection.location + text.size(), 0});
    SendScintilla(SCI_SCROLLCARET);
}

void QVXTextView::setString(const QString& text)
{
    fastSetString(text);
}

void QVXTextView::appendString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_APPENDTEXT, uintptr_t(bytes.size()), bytes.constData());
}

bool QVXTextView::shouldChangeTextInRange(TextRange, const QString&)
{
    return true;
}

bool QVXTextView::replaceCharactersInRange(TextRange range, const QString& text)
{
    const TextRange clipped = makeClippedRange(range.location, range.length);
    if (!shouldChangeTextInRange(clipped, text))
        return false;
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_SETTARGETRANGE, positionFromOffset(clipped.location), positionFromOffset(clipped.end()));
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    return true;
}

void QVXTextView::deleteCharactersInRange(TextRange range)
{
    const TextRange clipped = makeClippedRange(range.location, range.length);
    const long start = positionFromOffset(clipped.location);
    SendScintilla(SCI_DELETERANGE, start, positionFromOffset(clipped.end()) - start);
}

// ---- The clipboard

namespace {

// The plain text on the clipboard, and the same as styled text in the view's font.
void AddStyledText(const QFont& font)
{
    QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* current = clipboard->mimeData();
    if (!current || !current->hasText())
        return;
    const QString text = current->text();
    auto* data = new QMimeData();
    data->setText(text);
    data->setHtml(QStringLiteral("<pre style=\"font-family: '%1'; font-size: %2pt\">%3</pre>")
                      .arg(font.family().toHtmlEscaped())
                      .arg(font.pointSizeF())
                      .arg(text.toHtmlEscaped()));
    clipboard->setMimeData(data);
}

}  // namespace

void QVXTextView::followTextLineEnds()
{
    const QString end = newlineString();
    const int mode = end == QStringLiteral("\r") ? SC_EOL_CR : end == QStringLiteral("\n") ? SC_EOL_LF : SC_EOL_CRLF;
    SendScintilla(SCI_SETEOLMODE, mode);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);
}

void QVXTextView::paste()
{
    // Pasted lines end as the text's own do, whatever the clipboard's text used.
    followTextLineEnds();
    AppKit::TextView::paste();
}

void QVXTextView::dropEvent(QDropEvent* event)
{
    // Dropped text too.
    followTextLineEnds();
    AppKit::TextView::dropEvent(event);
}

void QVXTextView::copy()
{
    if (selectedRange().length == 0)
        return;
    AppKit::TextView::copy();
    AddStyledText(typingFont());
}

void QVXTextView::cut()
{
    if (selectedRange().length == 0 || isReadOnly())
        return;
    AppKit::TextView::copy();
    AddStyledText(typingFont());
    removeSelectedText();
}

// ---- Display flags

void QVXTextView::applyInvisibles()
{
    // Tabs and line ends show as marks while invisibles are shown; spaces only when asked.
    SendScintilla(SCI_SETVIEWWS, mDisplay.showInvisibles ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);
    SendScintilla(SCI_SETWHITESPACESIZE, mDisplay.showInvisibles && mDisplay.showSpaces ? 2 : 0);
    SendScintilla(SCI_SETVIEWEOL, mDisplay.showInvisibles ? 1 : 0);
    // A no-break space looks like a space; shown invisibles mark it as the control
    // characters are marked.
    static const char kNoBreakSpace[] = "\xC2\xA0";
    if (mDisplay.showInvisibles)
        SendScintilla(SCI_SETREPRESENTATION, kNoBreakSpace, "NBSP");
    else
        SendScintilla(SCI_CLEARREPRESENTATION, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(kNoBreakSpace)), 0L);
}

void QVXTextView::setDisplayOptions(const TextDisplayOptions& options)
{
    setWrapLines(options.wrapLines);
    setShowInvisibles(options.showInvisibles);
    setShowSpaces(options.showSpaces);
    setShowTabStops(options.showTabStops);
}

void QVXTextView::setShowInvisibles(bool show)
{
    if (show == mDisplay.showInvisibles)
        return;
    mDisplay.showInvisibles = show;
    applyInvisibles();
    emit showInvisiblesChanged(show);
}

void QVXTextView::setShowSpaces(bool show)
{
    if (show == mDisplay.showSpaces)
        return;
    mDisplay.showSpaces = show;
    if (mDisplay.showInvisibles)
        applyInvisibles();
    emit showSpacesChanged(show);
}

void QVXTextView::setShowTabStops(bool show)
{
    if (show == mDisplay.showTabStops)
        return;
    mDisplay.showTabStops = show;
    SendScintilla(SCI_SETINDENTATIONGUIDES, show ? SC_IV_REAL : SC_IV_NONE);
    emit showTabStopsChanged(show);
}

void QVXTextView::setWrapLines(bool wrap)
{
    if (wrap == mDisplay.wrapLines)
        return;
    const bool selectionVisible = rangeVisible(selectedTotalRange());
    if (QVXTextViewContainer* scrollView = enclosingTextScrollView())
        scrollView->setWrapLines(wrap);
    mDisplay.wrapLines = wrap;
    SendScintilla(SCI_SETWRAPMODE, wrap ? SC_WRAP_WORD : SC_WRAP_NONE);
    if (wrap)
        SendScintilla(SCI_SETXOFFSET, 0);
    emit wrapLinesChanged(wrap);
    if (selectionVisible)
        scrollRangeToVisible(selectedTotalRange());
    // Wrapped lines start at the left edge, and nothing scrolls sideways any more: the scroll
    // above may have measured the caret with the lines as they were before wrapping.
    if (wrap)
        SendScintilla(SCI_SETXOFFSET, 0);
    viewport()->update();
}

void QVXTextView::doToggleWrapLines(QObject*)
{
    setWrapLines(!wrapLines());
}

QVXTextViewContainer* QVXTextView::enclosingTextScrollView() const
{
    return dynamic_cast<QVXTextViewContainer*>(parentWidget());
}

QVXTextView::ControlSize QVXTextView::controlSize() const
{
    if (QVXTextViewContainer* scrollView = enclosingTextScrollView())
        return scrollView->controlSize();
    return RegularControlSize;
}

void QVXTextView::setControlSize(ControlSize size)
{
    if (QVXTextViewContainer* scrollView = enclosingTextScrollView())
        scrollView->setControlSize(size);
}

void QVXTextView::changeEvent(QEvent* event)
{
    AppKit::TextView::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        if (QVXTextViewContainer* scrollView = enclosingTextScrollView())
            scrollView->setTextView(this);
    }
}

// ---- Scrolling

void QVXTextView::scrollRectToVisible(const QRectF& target)
{
    QRectF rect = target;
    const QRectF visible = visibleRect();
    // Targets in the left padding scroll fully left (the rectangle is in view coordinates,
    // the visible rectangle starts after the margins).
    const qreal left = rect.x() - visible.x() + qreal(SendScintilla(SCI_GETXOFFSET));
    if (left > 0 && left <= kTextPadding) {
        rect.setLeft(rect.left() - left);
    }
    const bool typing = mKeyEvent != nullptr;
    if (typing && !wrapLines() && !visible.contains(rect)) {
        const qreal margin = std::min<qreal>(75, visible.width() * 0.25);
        if (visible.x() >= rect.x())
            rect.setLeft(rect.left() - margin);
        else if (rect.right() >= visible.right())
            rect.setRight(rect.right() + margin);
    }
    AppKit::TextView::scrollRectToVisible(rect);
}

bool QVXTextView::isLaidOut() const
{
    return isVisible() && viewport()->width() > 1 && viewport()->height() > 1;
}

void QVXTextView::scrollWhenLaidOut()
{
    if (mLaidOut || !isLaidOut())
        return;
    mLaidOut = true;
    // The selection set before (a document's restored state) may have scrolled the text
    // against the view's first, empty size: the text starts at its left edge again.
    const unsigned long leftEdge = 0;
    SendScintilla(SCI_SETXOFFSET, leftEdge);
    if (mRangeToShowWhenLaidOut) {
        const AppKit::TextRange range = *mRangeToShowWhenLaidOut;
        mRangeToShowWhenLaidOut.reset();
        scrollRangeToVisible(range);
    } else {
        SendScintilla(SCI_SCROLLCARET);
    }
}

void QVXTextView::resizeEvent(QResizeEvent* event)
{
    AppKit::TextView::resizeEvent(event);
    scrollWhenLaidOut();
}

void QVXTextView::showEvent(QShowEvent* event)
{
    AppKit::TextView::showEvent(event);
    scrollWhenLaidOut();
}

void QVXTextView::scrollRangeToVisible(TextRange range)
{
    if (!mLaidOut && !isLaidOut()) {
        mRangeToShowWhenLaidOut = range;
        return;
    }
    scrollRectToVisible(areaToShowRange(range));
}

// ---- State

QVariantMap QVXTextView::saveState() const
{
    QVariantMap state;
    state.insert(QStringLiteral("QVXTextViewWrapLines"), wrapLines());
    state.insert(QStringLiteral("QVXTextViewShowInvisibles"), mDisplay.showInvisibles);
    state.insert(QStringLiteral("QVXTextViewShowSpaces"), mDisplay.showSpaces);
    state.insert(QStringLiteral("QVXTextViewShowTabStops"), mDisplay.showTabStops);
    QVariantList ranges;
    const long count = const_cast<QVXTextView*>(this)->SendScintilla(SCI_GETSELECTIONS);
    for (long i = 0; i < count; ++i) {
        const qsizetype start = offsetFromPosition(const_cast<QVXTextView*>(this)->SendScintilla(SCI_GETSELECTIONNSTART, i));
        const qsizetype end = offsetFromPosition(const_cast<QVXTextView*>(this)->SendScintilla(SCI_GETSELECTIONNEND, i));
        ranges.append(QVariantMap{{QStringLiteral("location"), qlonglong(start)},
                                  {QStringLiteral("length"), qlonglong(end - start)}});
    }
    state.insert(QStringLiteral("QVXSelection"), ranges);
    const QRectF visible = visibleRect();
    state.insert(QStringLiteral("QVXVisibleRect"), QStringLiteral("{{%1, %2}, {%3, %4}}")
                                                       .arg(visible.x()).arg(visible.y())
                                                       .arg(visible.width()).arg(visible.height()));
    return state;
}

namespace {

// A flag of a saved state: a bool or a number; anything else counts as NO.
bool StateFlag(const QVariantMap& state, const QString& key)
{
    const QVariant value = state.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toBool();
    default:
        return false;
    }
}

// A number of a saved state, or nothing when the value is not a number.
std::optional<qint64> StateNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::clamp(d, -1e15, 1e15));
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

void QVXTextView::restoreState(const QVariantMap& state)
{
    if (state.isEmpty())
        return;
    setWrapLines(StateFlag(state, QStringLiteral("QVXTextViewWrapLines")));
    setShowInvisibles(StateFlag(state, QStringLiteral("QVXTextViewShowInvisibles")));
    setShowSpaces(StateFlag(state, QStringLiteral("QVXTextViewShowSpaces")));
    setShowTabStops(StateFlag(state, QStringLiteral("QVXTextViewShowTabStops")));
    const QVariant selection = state.value(QStringLiteral("QVXSelection"));
    if (selection.typeId() != QMetaType::QVariantList)
        return;
    QList<TextRange> ranges;
    for (const QVariant& entry : selection.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;   // an entry of another kind is skipped
        const QVariantMap map = entry.toMap();
        const auto location = StateNumber(map.value(QStringLiteral("location")));
        const auto length = StateNumber(map.value(QStringLiteral("length")));
        if (!location || !length)
            continue;
        ranges.append(makeClippedRange(*location, *length));
    }
    if (ranges.isEmpty())
        return;
    setSelectedRange(ranges.front());
    if (ranges.size() > 1) {
        SendScintilla(SCI_SETMULTIPLESELECTION, 1);
        for (qsizetype i = 1; i < ranges.size(); ++i)
            SendScintilla(SCI_ADDSELECTION, positionFromOffset(ranges[i].end()), positionFromOffset(ranges[i].location));
        SendScintilla(SCI_SETMAINSELECTION, 0);
    }
    scrollRectToVisible(rangeArea(ranges.front()));
}

// ---- First responder

void QVXTextView::focusInEvent(QFocusEvent* event)
{
    AppKit::TextView::focusInEvent(event);
    mOldSelectionArea = QRectF();
    selectionDidChangeForHighlight();
    if (event->reason() == Qt::PopupFocusReason)
        return;   // back from a menu of its own: the view never stopped being the one typed in
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXTextViewBecameFirstResponder, this);
}

void QVXTextView::focusOutEvent(QFocusEvent* event)
{
    AppKit::TextView::focusOutEvent(event);
    // The highlight turns from filled to framed.
    mOldSelectionArea = QRectF();
    selectionDidChangeForHighlight();
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // The window only stopped being key: a panel or an inspector took the keys, or the user
    // went to another program. The view stays its window's first responder and the one the
    // palettes act on; it resigns when the focus moves within its window or another window
    // becomes key.
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        const QWidget* key = QApplication::activeWindow();
        if (!key || AppKit::Application::isPanel(key))
            return;
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXTextViewResignedFirstResponder, this);
}

QVXTextView* QVXTextView::frontTextView()
{
    AppKit::Application* app = AppKit::App();
    return app ? qobject_cast<QVXTextView*>(app->mainFirstResponder()) : nullptr;
}

#include "moc_QVXTextView.cpp"
