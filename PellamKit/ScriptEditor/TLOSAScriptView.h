#pragma once
// TLOSAScriptView: the editor of one script as a window shows it: a split editor
// (TLOSAScriptSplitView) whose panes each hold a scroll view with a script text view, all on
// the one TLOSAScriptModel the editor view holds. Splitting a pane makes a new pane on the
// same model with the state of the pane it came from (selection, scroll position, view
// options). The editor view sets the view options of all panes at once and, while
// "PrefEditorSyncSplitViewAppearance" says so (inverted with Shift or Option held), keeps a
// change made in one pane in step in all of them.
//
// The pane classes come from overridable factories (the script document's editor view makes
// its own text views); a subclass constructs with DeferSetup and calls setupView() itself, so
// that its factories are the ones the first pane is made with.

#include "QVXSplitEditor/QVXSplitEditorView.h"
#include "QVXTextEditor/TextDisplayOptions.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "AppKit/TextRange.h"
#include "AppKit/Validation.h"
#include "Foundation/NotificationCenter.h"
#include "services/AttributedString.h"

#include <QList>

#include <memory>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QVXSplitEditorScrollView;
class TLOSAScriptNavBarView;
class TLOSAScriptPrintView;
class TLOSAScriptSplitView;

class TLOSAScriptView : public QWidget, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit TLOSAScriptView(QWidget* parent = nullptr);
    ~TLOSAScriptView() override;

    TLOSAScriptModel* scriptModel() const { return mModel; }
    void setScriptModel(TLOSAScriptModel* model);

    TLOSAScriptSplitView* splitView() const { return mSplitView; }
    // The navigation bar above the panes.
    TLOSAScriptNavBarView* navBar() const { return mNavBar; }
    TLOSAScriptTextView* currentTextView() const;
    QList<TLOSAScriptTextView*> textViews() const;

    // These act on the current text view.
    AppKit::TextRange selectedRange() const;
    void setSelectedRange(AppKit::TextRange range);
    void scrollRangeToVisible(AppKit::TextRange range);
    int controlSize() const;
    // The display options of the current text view (the defaults without one).
    TextDisplayOptions displayOptions() const;
    bool showLineNumbers() const { return displayOptions().showLineNumbers; }
    bool showBreakpoints() const;
    bool showCodeCoverage() const;
    bool showTabStops() const { return displayOptions().showTabStops; }
    bool showSpaces() const { return displayOptions().showSpaces; }
    bool showInvisibles() const { return displayOptions().showInvisibles; }
    bool wrapLines() const { return displayOptions().wrapLines; }

    // These apply to every text view; each keeps its other display options.
    void setDisplayOption(TextDisplayOption option, bool on);
    void setShowLineNumbers(bool show) { setDisplayOption(&TextDisplayOptions::showLineNumbers, show); }
    void setShowBreakpoints(bool show);
    void setShowCodeCoverage(bool show);
    void setShowTabStops(bool show) { setDisplayOption(&TextDisplayOptions::showTabStops, show); }
    void setShowSpaces(bool show) { setDisplayOption(&TextDisplayOptions::showSpaces, show); }
    void setShowInvisibles(bool show) { setDisplayOption(&TextDisplayOptions::showInvisibles, show); }
    void setWrapLines(bool wrap) { setDisplayOption(&TextDisplayOptions::wrapLines, wrap); }
    void setControlSize(int size);

    // Every text view ends its typing group.
    void finishEditing();
    // The current text view's state (the last text view's without a current one).
    QVariantMap saveState() const;
    void restoreState(const QVariantMap& state);

    // The script laid out for printing (the language prepares the text), the description on
    // a page of its own before it.
    std::unique_ptr<TLOSAScriptPrintView> printableView(const QString& title, const AttributedString& description = {}) const;

    // A new pane on the editor's model: the pane's scroll view holding a new script text view.
    QWidget* makeScriptEditorWithFrame(const QRect& frame);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;

public slots:
    // Inverts the model's editable flag.
    void doToggleEditable(QObject* sender = nullptr);

protected:
    enum DeferSetupTag { DeferSetup };
    TLOSAScriptView(QWidget* parent, DeferSetupTag);
    // Makes the split editor with its first pane; run once.
    void setupView();

    // The class hooks: the scroll view and the text view of a pane.
    virtual QVXSplitEditorScrollView* makeScriptScrollView(QWidget* parent);
    virtual TLOSAScriptTextView* makeScriptTextView(TLOSAScriptModel* model, QWidget* gutter);

    void focusInEvent(QFocusEvent* event) override;

private:
    friend class TLOSAScriptSplitView;
    // Applies the changed pane's flags to all panes, once at a time.
    void textViewStateDidChange(TLOSAScriptTextView* changed);

    QPointer<TLOSAScriptModel> mModel;
    TLOSAScriptSplitView* mSplitView = nullptr;
    TLOSAScriptNavBarView* mNavBar = nullptr;
    Foundation::ObserverToken mCompiledObserver;
};

// The split editor of a script editor view.
class TLOSAScriptSplitView : public QVXSplitEditorView {
    Q_OBJECT
public:
    TLOSAScriptSplitView(const QRect& frame, TLOSAScriptView* modelView, QWidget* parent = nullptr);
    ~TLOSAScriptSplitView() override;

    QWidget* makeEditorContentView(const QRect& frame, QWidget* source) override;
    QWidget* editorContentViewRemoved(QWidget* contentView) override;

    QList<TLOSAScriptTextView*> textViews() const;
    TLOSAScriptTextView* currentTextView() const { return mCurrentTextView; }
    QVariantMap saveState() const override;
    void restoreState(const QVariantMap& state) override;
    // The first script text view in the view or below it, depth first.
    static TLOSAScriptTextView* findTLOSAScriptTextViewIn(QWidget* view);

private:
    void observe(TLOSAScriptTextView* textView);
    void currentTextViewDidChange(const Foundation::Notification& notification);

    TLOSAScriptView* mModelView = nullptr;
    QList<QPointer<TLOSAScriptTextView>> mTextViews;
    QPointer<TLOSAScriptTextView> mCurrentTextView;
};
