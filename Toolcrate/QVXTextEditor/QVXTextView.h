#pragma once
// QVXTextView: the kit's code text view for plain program text in a fixed-pitch font. It adds
// to the base text view tab widths counted in spaces, newlines with auto-indent, line
// wrapping, display flags, a saved view state, bracket balancing with paren kissing, the
// kit's keyboard and mouse behaviour with text substitution, and clipping insertion.
//
// Everything here counts text in UTF-16 code units (AppKit::TextRange).
//
// The editor preferences are read when they are needed, so a change in the preferences takes
// effect at the next use; the background colour and the tab width reach open views at once
// through "kPrefBackgroundColorChanged" and "kPrefTabSpacesChanged".
//
// The tab width is a property of the shown document in the editor underneath: a document
// set later (panes that share one document) comes with its own. The view applies its tab
// width to every document it shows, also when the document was set through the base class.

#include "AppKit/TextView.h"
#include "AppKit/Validation.h"
#include "Foundation/NotificationCenter.h"
#include "QVXTextEditor/TextDisplayOptions.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;
class QTimer;
namespace AppKit {
class MenuItem;
}
class QVXTextScrollView;
class QVXTextViewContainer;
class QVXClipping;
class QVXUndoStepNames;

// Notifications the view posts, with itself as the object and no user info.
inline const QString QVXTextViewBecameFirstResponder = QStringLiteral("QVXTextViewBecameFirstResponder");
inline const QString QVXTextViewResignedFirstResponder = QStringLiteral("QVXTextViewResignedFirstResponder");
// Posted while the mouse drags a selection, ten times a second when the selection changed,
// with the old range under "NSOldSelectedCharacterRange" ({"location", "length"}).
inline const QString QVXTextViewDidChangeSelectionNotification = QStringLiteral("NSTextViewDidChangeSelectionNotification");

// Balancing results (the same codes as the scripting languages' balancing).
enum QVXBalanceResult {
    kQVXBalanceFound = 0,       // balanced: the new range is set
    kQVXBalanceUnbalanced = 1,  // no closer before the end of the text, or a nested pair failed
    kQVXBalanceMismatch = 2,    // a closer of another kind came first
    kQVXBalanceNothing = 3,     // nothing (more) to balance
};

class QVXTextView : public AppKit::TextView, public AppKit::ItemValidation, public TextDisplayOptionsView {
    Q_OBJECT
    Q_PROPERTY(bool showInvisibles READ showInvisibles WRITE setShowInvisibles NOTIFY showInvisiblesChanged)
    Q_PROPERTY(bool showSpaces READ showSpaces WRITE setShowSpaces NOTIFY showSpacesChanged)
    Q_PROPERTY(bool showTabStops READ showTabStops WRITE setShowTabStops NOTIFY showTabStopsChanged)
    Q_PROPERTY(bool wrapLines READ wrapLines WRITE setWrapLines NOTIFY wrapLinesChanged)

public:
    enum ControlSize { RegularControlSize = 0, SmallControlSize = 1, MiniControlSize = 2 };

    explicit QVXTextView(QWidget* parent = nullptr);
    ~QVXTextView() override;

    // Registers the editor defaults in the standard user defaults.
    static void initializePreferences();
    static QVariantMap registeredPreferences();
    // The current line's highlight until the user picks a colour of their own: pale yellow.
    static const QColor kDefaultHighlightColor;

    // The text view of the front document window: the main window's first responder when it
    // is one. Palettes and inspectors act on it; clicking into them does not change it.
    static QVXTextView* frontTextView();

    // A scroll view holding a new, not wrapping text view.
    static QVXTextScrollView* makeTextViewInFrame(const QRect& frame, QWidget* parent = nullptr);

    // The text as a whole and the text of the main selection. A view whose text is also kept
    // as characters elsewhere gives that copy rather than converting the document's bytes.
    virtual QString string() const;
    QString selectedString() const;

    // Typing font and tabs. The font is "Monaco" at 9 points, or the platform's fixed-pitch
    // font at that size where there is no "Monaco".
    virtual QFont typingFont() const;
    // The tab width in pixels, from tabSpaces().
    virtual qreal tabWidth() const;
    qreal indentWidthFromSpaces(int spaces) const;
    int tabSpaces() const { return mTabSpaces; }
    // Below 1 means 4.
    virtual void setTabSpaces(int spaces);
    // What one Tab inserts: a tab, or "PrefEditorTabSpaces" spaces when tabs are expanded.
    static QString tabString();
    // The line end a typed, pasted or inserted line break puts into the text: the one the text
    // already ends its lines with (the one most of its lines end with, CR LF as one; of those
    // used equally often, the first), so that a text keeps its own line ends; for a text
    // without line ends, the one "PrefEditorNewLineIsCR" chooses.
    QString newlineString() const;
    // The line end "PrefEditorNewLineIsCR" chooses for a text that has none yet.
    static QString preferredNewlineString();

    // Shows another document (tab width and the view's settings follow it).
    void setDocument(const QsciDocument& document);

    // Filling and changing the text. setString replaces everything in one undoable step
    // without asking; replaceCharactersInRange asks shouldChangeTextInRange first and does
    // nothing when refused; deleteCharactersInRange does not ask.
    void setString(const QString& string);
    void appendString(const QString& string);
    bool replaceCharactersInRange(AppKit::TextRange range, const QString& string);
    void deleteCharactersInRange(AppKit::TextRange range);
    // Whether an edit may go ahead; the kit allows all. Subclasses ask their document.
    virtual bool shouldChangeTextInRange(AppKit::TextRange range, const QString& replacement);
    // Replaces the selection with the text as typing does (one undo step), caret after it.
    void insertText(const QString& text);

    // Display flags: the view draws the wrapping, invisibles, spaces and tab stops of its
    // display options (a subclass may add others; the rest keep their defaults here). Setting
    // them applies each that changed through its setter, which announces it.
    TextDisplayOptions displayOptions() const override { return mDisplay; }
    void setDisplayOptions(const TextDisplayOptions& options) override;
    bool showInvisibles() const { return mDisplay.showInvisibles; }
    void setShowInvisibles(bool show);
    bool showSpaces() const { return mDisplay.showSpaces; }
    void setShowSpaces(bool show);
    bool showTabStops() const { return mDisplay.showTabStops; }
    void setShowTabStops(bool show);
    bool wrapLines() const { return mDisplay.wrapLines; }
    void setWrapLines(bool wrap);

    // What the Enter key performs: the action (a selector such as "doCheckSyntax:") sent to
    // the target, or along the responder chain without one.
    QObject* enterTarget() const { return mEnterTarget; }
    void setEnterTarget(QObject* target) { mEnterTarget = target; }
    QString enterAction() const { return mEnterAction; }
    void setEnterAction(const QString& action) { mEnterAction = action; }

    // Forwarded to the enclosing scroll view.
    ControlSize controlSize() const;
    void setControlSize(ControlSize size);
    // The scroll view that holds the view, when it is one of the kit's.
    QVXTextViewContainer* enclosingTextScrollView() const;

    // Scrolling with margins: a rectangle close to the left edge scrolls fully left, and
    // while typing the view jumps by up to 75 pixels at the side edges.
    void scrollRectToVisible(const QRectF& rect);
    void scrollRangeToVisible(AppKit::TextRange range);

    // The view's appearance as a property list ("QVXTextViewWrapLines", "QVXSelection", ...).
    virtual QVariantMap saveState() const;
    virtual void restoreState(const QVariantMap& state);
    // Last options of the command sheets, kept per view.
    QVariantMap& extraState() { return mExtraState; }

    // Balancing (the default is a scan over five bracket pairs; subclasses ask their
    // language). Returns a QVXBalanceResult; newRange may be null.
    virtual int balanceRange(AppKit::TextRange range, AppKit::TextRange* newRange, bool* balancedBlock,
                             bool forceIncludeEnclosingCharacters);
    bool balanceRange(AppKit::TextRange range, bool forceIncludeEnclosingCharacters);
    bool balanceSelection(bool forceIncludeEnclosingCharacters);
    // Shows the range for "PrefEditorParenKissDelay" seconds or until the next key or click,
    // then restores the selection and the scroll position.
    void highlightKissRange(AppKit::TextRange range);
    bool hightlightingBalance() const { return mHightlightingBalance; }

    // The identifier (letters, digits, "_" and ".") around two character indexes.
    AppKit::TextRange doubleClickFrom(qsizetype from, qsizetype to) const;

    // Inserts a clipping in place of the selection, its placeholders expanded; answers
    // whether the clipping set the selection. Refused (with a beep) while the window shows a
    // sheet. The undo step is named "Insert Clipping".
    bool insertClipping(const QString& clipping);
    bool insertClipping(const QVXClipping& clipping);
    // The same for the replacement of a typed abbreviation, which is selected: the clipping
    // replaces it, and its placeholders see an empty selection (they insert their defaults).
    bool insertClippingForAbbreviation(const QString& clipping);
    // The blanks at the start of the selection's line, up to the selection start / to the
    // end of that line's run of blanks.
    QString indentString() const;
    QString indentStringForSelectedLine() const;
    // The name of the last undoable action the view performed ("Insert Clipping").
    QString undoActionName() const { return mUndoActionName; }

    // Throws the process-wide substitution table away (the list was edited).
    static void discardSubstitutionTable();

    // The contextual menu for a click at the point (viewport coordinates): the editing,
    // balancing, selection, shifting and display commands the view can take, then what the
    // enclosing views add (buildContextualMenu). A click outside the selection moves the caret
    // there first. The caller owns the menu.
    virtual QMenu* menuForEvent(QPointF point);
    // Adds an item titled by the key (string table "QVXTextEditor") that sends the action to
    // this view, with the user's key equivalent for the action.
    AppKit::MenuItem* addMenuItem(QMenu* menu, const QString& titleKey, const QString& action);
    // Whether the view is read-only / has an action of that name.
    bool isEditable() const { return !isReadOnly(); }
    bool answersAction(const QString& action) const;

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    // The editor's own clear() (the whole text) stays reachable beside the Delete command.
    using QsciScintilla::clear;

    // ---- Find engine and text commands (QVXFindEngine, QVXTextView_Commands.cpp)
    // Replaces the selection as one undo step named "Replace" and selects the new text; beeps
    // in a read-only view or when the change is refused.
    virtual void replaceSelectionWithString(const QString& string);
    bool isReallyEditable() const { return isEditable(); }
    // Names the undo step the view's last command made; the Edit menu's Undo item shows it.
    void setUndoActionName(const QString& name);
    // The names of the steps Undo and Redo would take back or do again (empty: none known).
    QString undoStepName() const;
    QString redoStepName() const;
    // ---- Replace All: many ranges replaced in one step (QVXTextView_Commands.cpp)
    struct RangeReplacement {
        AppKit::TextRange range;
        QString text;
    };
    // Replaces each range (offsets of the text as it is now, in text order, not overlapping),
    // as one undo step; each range is asked of
    // shouldChangeTextInRange first and nothing changes when one is refused (false).
    virtual bool replaceCharactersInRanges(const std::vector<RangeReplacement>& replacements);
    // ---- Background marks: tab stops and the insertion point's line (QVXTextView_Marks.cpp)
    // The marks for the tab stops in an area r (content coordinates): 1-point lines one point
    // left of each stop m + k·w, or (bands) every other column shaded, the first with the
    // margin m.
    static std::vector<QRectF> tabStopMarks(const QRectF& r, qreal w, qreal m, bool bands);
    // The highlight of the line holding a range (content coordinates, the view's width less a
    // point each side); empty when the view is not editable, the range leaves its line or
    // takes in its line end.
    QRectF selectionHighlightAreaForRange(AppKit::TextRange range) const;
    // The highlight for the selection: one range selected and the preference on.
    QRectF selectionHighlightArea() const;
    QRectF contentRectToViewport(const QRectF& rect) const;
    // ----
    // All selected ranges (Scintilla's multiple selections), in text order.
    QList<AppKit::TextRange> selectedRanges() const;
    void setSelectedRanges(const QList<AppKit::TextRange>& ranges);
    // Line prefix and suffix over the selected ranges; YES when the text changed.
    bool prefixSelectedRanges(const QString& prefix, const QString& suffix);
    bool unprefixSelectedRanges(const QString& prefix, const QString& suffix);
    // Sheet ends (return code 1 is OK) with the sheet's choices.
    void didEndChangeCaseSheet(int returnCode, int tag);
    void didEndPrefixSuffixSheet(int returnCode, int tag, const QString& prefix, const QString& suffix);
    void didEndZapGremlinsSheet(int returnCode, int tag, const QString& replaceWith, bool zapNonASCII,
                                bool zapControl, bool zapNull);

public slots:
    // Inserts the newline character and, unless Shift is held or auto-indent is off, the
    // blanks that begin the current line up to the caret.
    virtual void insertNewline(QObject* sender = nullptr);
    virtual void deleteBackward(QObject* sender = nullptr);
    void doToggleWrapLines(QObject* sender = nullptr);
    void doToggleShowInvisibles(QObject* sender = nullptr);
    void doToggleShowSpaces(QObject* sender = nullptr);
    void doToggleShowTabStops(QObject* sender = nullptr);
    // Delete: removes the selection (never the whole text).
    void clear(QObject* sender);
    void doBalance(QObject* sender = nullptr);
    // Copying and cutting put the text with its font on the clipboard as well as plain text.
    void copy() override;
    void cut() override;
    void paste() override;
    // Text commands.
    void doShiftRight(QObject* sender = nullptr);
    void doShiftLeft(QObject* sender = nullptr);
    // The toolbar's names for Shift Right and Shift Left.
    void doIndent(QObject* sender = nullptr) { doShiftRight(sender); }
    void doDeindent(QObject* sender = nullptr) { doShiftLeft(sender); }
    void doEntab(QObject* sender = nullptr);
    void doDetab(QObject* sender = nullptr);
    void doPasteAsStringLiteral(QObject* sender = nullptr);
    void doSelectWord(QObject* sender = nullptr);
    void doSelectParagraph(QObject* sender = nullptr);
    void doChangeCase(QObject* sender = nullptr);
    void doPrefixSuffix(QObject* sender = nullptr);
    void doZapGremlins(QObject* sender = nullptr);

signals:
    void showInvisiblesChanged(bool show);
    void showSpacesChanged(bool show);
    void showTabStopsChanged(bool show);
    void wrapLinesChanged(bool wrap);

protected:
    // Sets the view up; subclasses extend it and call the kit's version first.
    virtual void setupView();

    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The modifiers of the key event being handled, else those held now.
    Qt::KeyboardModifiers currentModifiers() const;
    // Key handling steps subclasses reuse.
    void performEnterAction();
    bool trySubstitution();
    virtual void kissAfterTypedCloser(QChar closer);

private:
    // Makes the editor's own line-end mode (used by its paste and drop) the text's.
    void followTextLineEnds();
    // Text command helpers (QVXTextView_Commands.cpp).
    AppKit::TextRange paragraphRange(AppKit::TextRange range) const;
    bool changeSelectedRanges(const std::function<QString(const QString&)>& transform, const QString& undoName,
                              bool selectUnchanged);
    void applyEntabDetab(bool entab);

    void applyDocumentSettings();
    void applyInvisibles();
    // Leaves the editor underneath only the key bindings of the program's own key tables
    // (QVXTextView_Keyboard.cpp).
    void keepOnlyDefinedKeyBindings();
    enum class ClippingSelection { Selected, Abbreviation };
    bool insertClipping(const QVXClipping& clipping, ClippingSelection selected);
    void backgroundColorPrefDidChange();
    void tabWidthPrefDidChange();
    void updateSelectionWhileMouseDown();
    bool inLeftMargin(QPointF point) const;
    bool openURLAtClick(qsizetype index);
    void endKiss();
    void abandonKiss();

    int mTabSpaces = 4;
    // Scrolling asked for before the view was first laid out: measured against no width, it
    // would shift the text sideways. It is done once the view has its size.
    void scrollWhenLaidOut();
    bool isLaidOut() const;
    bool mLaidOut = false;
    std::optional<AppKit::TextRange> mRangeToShowWhenLaidOut;

    TextDisplayOptions mDisplay;
    bool mHightlightingBalance = false;
    QPointer<QObject> mEnterTarget;
    QString mEnterAction;
    AppKit::TextRange mOldSelectionRange;
    // Background marks (QVXTextView_Marks.cpp): drawn after the editor's own painting; the
    // last highlight drawn, so that a stale one is always erased.
    void drawViewBackground(QPainter& painter, const QRect& dirty);
    void selectionDidChangeForHighlight();
    QRectF mOldSelectionArea;
    QVariantMap mExtraState;
    QString mUndoActionName;
    // The names of the undo steps of the document the view shows (QVXUndoStepNames).
    std::shared_ptr<QVXUndoStepNames> mUndoStepNames;
    const QVXUndoStepNames* currentUndoStepNames() const;
    void followUndoSteps();
    QTimer* mDragTimer = nullptr;
    const QKeyEvent* mKeyEvent = nullptr;
    // While a Control-click or Control-drag adds a range: the ranges selected before it.
    std::optional<QList<AppKit::TextRange>> mRangesBeforeAdding;
    // The ranges kept before a Control-click added to them, and the range it makes now.
    void addToRangesBeforeAdding(AppKit::TextRange added);

    // The kiss in progress: what to restore when it ends.
    struct Kiss;
    Kiss* mKiss = nullptr;
};
