#pragma once
// TLOSAScriptTextView: the text view of one editor pane of a script. Every pane of a script
// shows the one document of its TLOSAScriptModel, each with its own selection and scroll
// position. On top of the kit's code text view it keeps its selection across the model's
// whole-text replacements (compiling, reverting), pastes as string literal, gives the word
// around a range for tooltips, and takes replacements and recorded source.
//
// Typing aids (TLOSAScriptTextView_TypingAids.cpp): brackets and quotes close themselves and
// the automatic closer is typed over or deleted with its opener; Return indents and closes
// AppleScript blocks with "end"; balancing goes through the script's language; lines are
// commented and uncommented with the language's comment strings.
//
// An automatically inserted closer is marked with the paring indicator: an indicator of the
// shared document whose value is the opening character, so every pane sees it and it moves
// with the text.

#include "QVXTextEditor/QVXTextView.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLSmartRange.h"

#include "Foundation/NotificationCenter.h"

#include "Files/FSRef.h"

#include <QPointer>

#include "MacToolboxLib/CAEDesc.h"
#include "QVXTextEditor/QVXClippingEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>


// Posted when a view shows or hides its line numbers (object: the view as QVXTextView).
inline const QString TLOSAScriptTextViewShowLineNumbersDidChange =
    QStringLiteral("TLOSAScriptTextViewShowLineNumbersDidChange");

// The indicator that marks a closing character inserted automatically.
inline constexpr int TLOSAScriptTextViewParingIndicator = 9;

class HandlerNavigationView;
class QMenu;
namespace AppKit {
class MenuItem;
class Pasteboard;
}

// The pasteboard type of a flattened object reference.
extern const QString TLOSAScriptTextViewObjectReferencePboardType;

class TLOSAScriptTextView : public QVXTextView, public TLSmartRangeView {
    Q_OBJECT
    Q_PROPERTY(bool showLineNumbers READ showLineNumbers WRITE setShowLineNumbers NOTIFY showLineNumbersChanged)
    Q_PROPERTY(bool showBreakpoints READ showBreakpoints WRITE setShowBreakpoints NOTIFY showBreakpointsChanged)
    Q_PROPERTY(bool showCodeCoverage READ showCodeCoverage WRITE setShowCodeCoverage NOTIFY showCodeCoverageChanged)

public:
    // A view on the model's document; the gutter beside it may be null.
    explicit TLOSAScriptTextView(TLOSAScriptModel* model = nullptr, QWidget* gutterView = nullptr,
                                 QWidget* parent = nullptr);
    ~TLOSAScriptTextView() override;

    // Registers the script editor's defaults (after the kit's own).
    static void initializePreferences();
    static QVariantMap registeredPreferences();

    TLOSAScriptModel* scriptModel() const { return mScriptModel; }
    void setScriptModel(TLOSAScriptModel* model);
    // The model's text: the document's characters, shared rather than converted anew (a
    // whole script for every search).
    QString string() const override;
    QWidget* gutterView() const { return mGutterView; }
    // Set once.
    void setGutterView(QWidget* gutter);

    // Ends the current typing group, so the next keystroke starts a new undo step.
    void finishEditing();

    // The model's font and tab width.
    QFont typingFont() const override;
    qreal tabWidth() const override;

    // View options kept per pane: the kit's display options with the gutter's line numbers,
    // and whether the gutter shows breakpoints and coverage.
    TextDisplayOptions displayOptions() const override;
    void setDisplayOptions(const TextDisplayOptions& options) override;
    bool showLineNumbers() const { return mShowLineNumbers; }
    void setShowLineNumbers(bool show);
    bool showBreakpoints() const { return mShowBreakpoints; }
    void setShowBreakpoints(bool show);
    bool showCodeCoverage() const { return mShowCodeCoverage; }
    void setShowCodeCoverage(bool show);

    // The word or styled token around a range (the expression tooltip's area).
    AppKit::TextRange extendRangeToWord(AppKit::TextRange range) const;
    // The find engine's replacement: replaces the selection in one undo step named "Replace"
    // and selects the new text; beeps when the view is read-only or the change is refused.
    void replaceSelectionWithString(const QString& string) override;
    // Replace All: the model takes the replacements in one go.
    bool replaceCharactersInRanges(const std::vector<RangeReplacement>& replacements) override;
    // Inserts at the selection (or, for append, at the end), selects what was inserted and
    // scrolls it into view. Used by script recording and the script document.
    void insertSourceString(const QString& string);
    void appendSourceString(const QString& string);

    // Balancing through the model's language (see ScriptTypingAids::BalanceRange).
    int balanceRange(AppKit::TextRange range, AppKit::TextRange* newRange, bool* balancedBlock,
                     bool forceIncludeEnclosingCharacters) override;
    using QVXTextView::balanceRange;

    // The paring indicator's value (the opening character) at an offset; null when none.
    QChar paringCharacterAt(qsizetype offset) const;

    // TLSmartRangeView
    QRectF paragraphArea(SInt32 paragraph) const override;
    qsizetype characterAtPoint(QPointF point) const override { return QVXTextView::characterAtPoint(point); }

    // --- Drawing and the mouse (TLOSAScriptTextView_Drawing.cpp) ------------------------------
    // Rectangles in content coordinates (AppKit::TextView), widened to the view's width.
    QRectF statementArea(SInt32 paragraph) const;
    QRectF currentLineArea(SInt32 paragraph) const;
    // The same rectangle as the viewport shows it now.
    QRectF contentToViewport(const QRectF& rect) const;
    // The block-structure shading that follows the mouse over the gutter. Points are in
    // content coordinates; a negative coordinate clears the shading.
    void updateIndentationHightlights(QPointF point);
    void clearIndentationHightlights() { updateIndentationHightlights(QPointF(-1, -1)); }
    bool pointInIndentationHightlight(QPointF point) const;
    void selectIndentationHightlight(int clickCount);
    // The shaded block (empty without shading) and how many ranges shade outward from it.
    bool showsIndentationHightlight() const { return mMouseOffset >= 0; }
    AppKit::TextRange indentationHightlightRange() const { return mMouseBlockRange; }
    std::vector<AppKit::TextRange> indentationHightlightRanges() const;
    // The offset where a drop would go (-1: none); the drop caret is drawn there.
    int dropLocation() const { return mDropLocation; }
    void setDropLocation(int location);

    // --- Menus, commands and view options (TLOSAScriptTextView_Commands.cpp) -----------------
    // The kit's state with "ShowLineNumbers".
    QVariantMap saveState() const override;
    void restoreState(const QVariantMap& state) override;
    // Fills the menu with the table of contents for the selection's start (items send
    // `action` to this view); answers the current entry's item. Without a table of contents
    // one disabled "EmptyMenu" item.
    AppKit::MenuItem* buildTOCMenu(QMenu* menu, const QString& action, bool showAll);
    // The kit's menu with the table-of-contents submenu, handler navigation, viewer and lookup
    // items and the breakpoint display toggle. Control or Option held lists every entry.
    QMenu* menuForEvent(QPointF point) override;
    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    // The paragraph of the selection's start when it can hold a breakpoint, else -1.
    SInt32 breakpointParagraph() const;
    // The application that the tell blocks around the selection address, when it is a file
    // (the tell context is evaluated under the tell-context limits); false when there is none
    // or anything fails.
    bool tellContextApplicationFile(FSRef& application) const;

    // What the editor asks of the program around it. The dictionary viewer installs the lookup
    // of the selected term in every known dictionary (Look Up Definition); the application
    // fills the Paste Tell submenu with its list of applications. Without a lookup the command
    // beeps; without a builder the submenu lists the known applications, each item sending
    // `doPasteAppTell:` up the responder chain with the application's file reference (the bytes
    // of an FSRef) as its represented object.
    using DefinitionLookup = std::function<void(TLOSAScriptTextView* view)>;
    using PasteTellMenuBuilder = std::function<void(QMenu* menu)>;
    static void setDefinitionLookup(DefinitionLookup lookup);
    static void setPasteTellMenuBuilder(PasteTellMenuBuilder builder);
    // The default Paste Tell items: the known applications by name.
    static void fillPasteTellMenuWithKnownApplications(QMenu* menu);
    // What handler navigation of the language moves.
    HandlerNavigationView* handlerNavigationView() const;

    // The last undo action's name that this view named ("Paste As String Literal", ...), or the
    // kit's.
    QString lastActionName() const;

    // --- Object references, drops and dropped files ------------------------------------------
    // (TLOSAScriptTextView_References.cpp, TLOSAScriptTextView_Drops.cpp, TLOSAScriptDropTask)
public:
    // The reference on the pasteboard as script text: nested tell blocks or a flat reference
    // ("PrefEditorPasteNestedObjectSpecifier", inverted while Option is held) fitted to the
    // tell context of the selection. Null when the pasteboard holds no reference or anything
    // fails. The clipping form keeps names and source texts literal.
    QString _objectReferencePboardToString(AppKit::Pasteboard* pasteboard, bool consideringTellContext);
    std::optional<QVXClipping> objectReferenceClipping(AppKit::Pasteboard* pasteboard, bool consideringTellContext);
    // Inserts the pasteboard's reference as text; nothing when there is none.
    void pasteReference(AppKit::Pasteboard* pasteboard);
    // Inserts text the editor made (a reference, a dropped file's path or alias, a script's
    // source, a dictionary term or tell block) at the selection, fitted to its line so that it
    // stands apart from the text around it: lines of their own after text on the line (with no
    // empty line left where the line ends); a single value is a word of the line where the
    // statement is left open for one (after a blank, an operator or a word such as "get" or
    // "of"), and after a finished statement goes on a line of its own below it. Answers the
    // range the clipping's own text took, without what set it apart.
    AppKit::TextRange insertGeneratedText(const QVXClipping& clipping);
    // The application and object the tell blocks around the selection (or a range) address;
    // errors leave the outputs as they are. An application given as a process is remembered
    // by its file, which stands in for it once the process has quit.
    void tellContextApplication(CAEDesc& application, CAEDesc& object);
    void tellContextApplication(CAEDesc& application, CAEDesc& object, AppKit::TextRange range);
    // A process a tell context names is remembered with its application's file; once that
    // process has quit, the application stands as that file (while the file is still there).
    // Any other descriptor is left alone. Throws the status of other failures. Used under the
    // scripting lock.
    static void followTellContextProcess(CAEDesc& application);
    // Inserts a descriptor at the selection as source text: text as a string literal, a
    // compiled script as its source, anything else as the component writes the value.
    // `selected` selects what was inserted (not for text). Failures insert nothing.
    virtual void insertAEDesc(const CAEDescReader& descriptor, bool selected);
    // The file of an application as a tell context or a reference names it; false when it
    // cannot be found. The view reads addresses and file references; the document-bound view
    // also finds application objects by name or identifier.
    virtual bool applicationFileOf(const CAEDescReader& application, FSRef& file) const;
    // Pasting a reference inserts its text; anything else pastes as usual.
    void paste() override;
    // Whether the drop sheet may offer to run the script's open handler with the dropped
    // files, and running it; the document-bound view asks its document.
    virtual bool canRunOpenHandlerForDrop() { return false; }
    virtual void runOpenEventForDrop(const AEDesc& event) { (void)event; }
    // Places the insertion point for a drop at `location`: outside the selection it becomes
    // the empty range there, inside the selection the selection stays (and is replaced).
    void placeInsertionPointForDrop(qsizetype location);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Performs a drop of the pasteboard's contents at mDropLocation; false refuses it.
    bool performDrop(AppKit::Pasteboard* pasteboard);

private:
    // Writes `reference` as nested tell blocks; the levels are worded in the terms of the
    // application at `wordingApplication` when there is one (as inside its tell block).
    void _tellBlockForDescriptor(CAEDesc& reference, unsigned indent, QVXClipping& stream,
                                 const FSRef* wordingApplication);
    bool _removeCommonContainers(CAEDesc& reference, CAEDesc& tellObject);
    bool _shouldBeWithinTellBlock(const CAEDescReader& container, const CAEDescReader& remainder);
    bool _isPropertyReference(const CAEDescReader& desc);
    bool isSpecialDrag(const QStringList& types) const;
    void trackDrop(QPointF viewportPoint);
    void updateDropArea(int location);
    void nameUndoStep(const QString& name);
    // --- End of object references, drops and dropped files -------------------------------------

public slots:
    void insertNewline(QObject* sender = nullptr) override;
    void deleteBackward(QObject* sender = nullptr) override;
    void moveRight(QObject* sender = nullptr);
    void doPasteAsStringLiteral(QObject* sender = nullptr);
    void doComment(QObject* sender = nullptr);
    void doUncomment(QObject* sender = nullptr);
    void doToggleShowLineNumbers(QObject* sender = nullptr);
    void doToggleShowBreakpoints(QObject* sender = nullptr);
    void doToggleShowCodeCoverage(QObject* sender = nullptr);
    void doToggleBreakpoint(QObject* sender = nullptr);
    void doToggleTempBreakpoint(QObject* sender = nullptr);
    // Sets a temporary breakpoint on the caret's line (unless it has one) and runs the script.
    void doExecuteToHere(QObject* sender = nullptr);
    void doGotoLine(QObject* sender = nullptr);
    void doGotoNextHandler(QObject* sender = nullptr);
    void doGotoPrevHandler(QObject* sender = nullptr);
    // Looks the selected term up in the dictionaries.
    void doFindDefinition(QObject* sender = nullptr);
    // Opens the dictionary of the application the tell blocks around the selection address:
    // an "open documents" event with the application's file to this program itself.
    void doOpenSelection(QObject* sender = nullptr);
    virtual void doCheckSyntax(QObject* sender = nullptr);
    // --- Completion (TLOSAScriptTextView_Completion.cpp, "complete:", Escape or F5) ---------
    // Offers the model's completions of the partial word before the caret in a popup list; the
    // chosen word replaces the partial one. Beeps when there is nothing to offer.
    void complete(QObject* sender = nullptr);
    // The partial word before the caret (empty when the caret follows no word character).
    AppKit::TextRange rangeForUserCompletion() const;
    // Whether the popup list of completions is shown.
    bool isCompletionListShown() const;
    // ------------------------------------------------------------------------------------------
    void _doTOCSelection(QObject* sender);

signals:
    void showLineNumbersChanged(bool show);
    void showBreakpointsChanged(bool show);
    void showCodeCoverageChanged(bool show);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Kissing balances through the language.
    void kissAfterTypedCloser(QChar closer) override;

private:
    // Where a reference inserted at the selection lands: whether the statement there is left
    // open for a value (the reference is a word of it), and the range whose tell context the
    // reference is written for (the line below, when it goes below a finished statement).
    struct ReferencePlace {
        AppKit::TextRange contextRange;
        bool valueOpen = false;
        bool outsideEveryTell = false;
    };
    ReferencePlace referencePlace() const;
    void setupScriptView();
    void observeModel();
    void stopObservingModel();
    void scriptModelEditableDidChange();
    void scriptModelWillChangeSource();
    void scriptModelDidChangeSource();
    void applyModelStyles();
    void scriptModelCurrentLineDidChange(const Foundation::Notification& notification);
    void textDidChangeForHighlight();
    void paintOverText(QPainter& painter, const QRect& dirty);
    // Typing aids.
    enum class TypeOver { None, Selected, Escaped };
    TypeOver typeOver(QChar c);
    bool autoClose(QChar c);
    void kissBeforeSelection();
    long sourceState(qsizetype offset, AppKit::TextRange* token) const;
    void markParing(qsizetype offset, QChar opener);
    bool isAppleScript() const;
    // The model's UTF-16 copy of the text (the view's own conversion without a model).
    const QString& sourceText() const;
    void replaceRangeAsOneStep(AppKit::TextRange range, const QString& text, const QString& actionName);

    QPointer<TLOSAScriptModel> mScriptModel;
    QPointer<QWidget> mGutterView;
    bool mShowLineNumbers = false;
    bool mShowBreakpoints = true;
    bool mShowCodeCoverage = true;
    int mDropLocation = -1;
    // The widget a drop being performed was dragged from, when it is in this process.
    QObject* mDragSource = nullptr;
    QPointF mMouseSaved{-1, -1};
    int mMouseOffset = -1;
    AppKit::TextRange mMouseBlockRange;
    // What the pane keeps while the model replaces its whole text: the main selection
    // (mMatchRange) and the other selections, each with the side its caret was on, the first
    // line shown (at its statement's first character) and the sideways scroll.
    struct KeptSelection {
        TLSmartRange range;
        bool caretAtStart = false;
    };
    std::optional<TLSmartRange> mMatchRange;
    bool mMatchCaretAtStart = false;
    std::vector<KeptSelection> mMatchOtherSelections;
    std::optional<TLSmartRange> mMatchFirstLine;
    long mMatchXOffset = 0;
    std::vector<Foundation::ObserverToken> mModelObservers;
    mutable QString mTextCopy;
    std::unique_ptr<HandlerNavigationView> mNavigation;
    bool mTyping = false;
};
